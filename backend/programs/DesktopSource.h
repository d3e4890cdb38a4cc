#pragma once

// The apps of a Linux desktop, from its desktop entries: the folders of the
// XDG base directory rules, most important first, each walked down its
// subfolders. An entry's desktop-file ID is its path below the folder with
// "/" as "-"; the first folder holding an ID decides what it is (a hidden
// entry there hides the ID's entries below it). Listed: the entries a menu
// shows (see Platform::read_desktop_entry).
//
// What was read is kept in memory: a scan lists again only the folders the
// watch or their times say changed, and reads again only the entries that
// changed in them, so that an entry added costs its folder and itself.

#include "Bundles.h"
#include "platform/DesktopEntries.h"
#include "platform/FolderWatch.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Programs::internal {

// A listed app: its entry file, its ID and what the catalogue keeps of it.
struct DesktopApp {
    QString path;
    QString id;   // "org.example.App.desktop"
    int rank = 0; // its folder's place among the desktop's folders
    BundleFacts facts;
    QString icon;
    QStringList categories;
    QString generic_name;
    QStringList keywords;
};

// The key of an entry, made as a bundle's is: the untranslated Name (spaces
// as "+", no "/" in it), "#", and the ID without ".desktop" as the bundle
// identifier; with an ID that is not one, the whole ID with spaces as "+".
AppKey desktop_appkey(const QString& name, const QString& id);

class DesktopSource {
public:
    struct Changes {
        std::vector<const DesktopApp*> gone; // as they were (valid until the next scan)
        std::vector<const DesktopApp*> found;
    };

    // Brings what is kept up to the folders; with keep false, every entry
    // is read again. The changes are those of the listed apps since the
    // last scan (all found at the first). What it costs is the folders
    // whose times moved (listed again), the entries the watch names, and
    // the IDs those touch: not every entry.
    Changes scan(bool keep = true);
    // The listed apps, most important folder first, then by path.
    const std::vector<DesktopApp>& apps() const;
    const DesktopApp* find(const QString& path) const;
    // Whether a scan would find something changed: never scanned, a folder
    // that appeared, went or changed its times, or an entry written in place.
    bool changed();
    // Whether any scan ran in this process.
    bool scanned() const { return scanned_; }
    void reset();

private:
    struct Item {
        bool folder = false;
        std::optional<Files::Signature> signature; // an entry's file
        Platform::DesktopEntry entry;
    };
    struct Folder {
        quint64 inode = 0;
        timespec modified{};
        timespec changed{};
        bool watched = false;      // the watch saw it from before its last look
        int rank = 0;              // its root's place, most important first
        QString prefix;            // of the IDs of its entries
        QMap<QString, Item> items; // by name: a walk in a fixed order
    };
    void visit(const QString& path, int rank, const QString& prefix,
               const QHash<QString, QStringList>& touched, QSet<QString>& reached);
    void list(const QString& path, Folder& folder);
    // Looks at one name of a folder again; an entry that came, went or
    // changed is noted.
    void look(const QString& path, const QString& name, Folder& folder, bool force);
    void forget_folder(const QString& path);
    void entry_came(const Folder& folder, const QString& full, const QString& name);
    void entry_went(const Folder& folder, const QString& full, const QString& name);
    const Item* item_at(const QString& full) const;
    std::optional<DesktopApp> listed_for(const QString& id) const;

    QStringList roots_;
    // By path; a map whose elements stay where they are while others come
    // and go (a look at one folder may forget the folders below it).
    std::unordered_map<QString, Folder> folders_;
    QHash<QString, QStringList> candidates_; // an ID's entry files, most important first
    QHash<QString, DesktopApp> listed_;      // by ID
    QHash<QString, QString> id_of_path_;     // of the listed apps
    QSet<QString> touched_ids_;              // of this scan
    mutable std::vector<DesktopApp> ordered_;
    mutable bool ordered_valid_ = false;
    std::vector<DesktopApp> retired_; // the last scan's gone apps, which its changes point to
    std::unique_ptr<Platform::FolderWatch> watch_;
    QHash<QString, QStringList> pending_; // what the watch told changed() and no scan took
    bool scanned_ = false;
};

// The source of this process (the GUI thread's).
DesktopSource& desktop_source();

// The first of an app's categories that is one of the desktop menus' main
// categories ("AudioVideo", "Development", ...); empty when none.
QString main_category(const QStringList& categories);

} // namespace Programs::internal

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
#include <vector>

namespace Programs::internal {

// A listed app: its entry file, its ID and what the catalogue keeps of it.
struct DesktopApp {
    QString path;
    QString id; // "org.example.App.desktop"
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
    // last scan (all found at the first).
    Changes scan(bool keep = true);
    // The listed apps, most important folder first.
    const std::vector<DesktopApp>& apps() const { return apps_; }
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
        QMap<QString, Item> items; // by name: a walk in a fixed order
    };
    void visit(const QString& path, const QHash<QString, QStringList>& touched,
               QHash<QString, Folder>& fresh);
    void list(const QString& path, Folder& folder, const Folder* known);
    static void look(const QString& path, const QString& name, Folder& folder, bool force);
    void collect(const QString& root, const QString& path, const QString& prefix,
                 const QHash<QString, Folder>& folders, QSet<QString>& ids,
                 std::vector<DesktopApp>& apps) const;

    QStringList roots_;
    QHash<QString, Folder> folders_;
    std::vector<DesktopApp> apps_;
    QHash<QString, size_t> by_path_;  // into apps_
    std::vector<DesktopApp> retired_; // the last scan's, which its changes point into
    std::unique_ptr<Platform::FolderWatch> watch_;
    QHash<QString, QStringList> pending_; // what the watch told changed() and no scan took
    bool scanned_ = false;
};

// The source of this process (the GUI thread's).
DesktopSource& desktop_source();

// The main category of the Desktop Menu Specification an app's categories
// name first ("AudioVideo", "Development", ...); empty when none.
QString main_category(const QStringList& categories);

} // namespace Programs::internal

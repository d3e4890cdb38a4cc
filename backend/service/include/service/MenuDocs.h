#pragma once

#include "programs/AppData.h"
#include "programs/Icons.h"
#include "service/WireJson.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The documents the back end answers menu requests with, built from the
// catalogue and its icon paths.
namespace MenuDocs {

using Json = WireJson::Json;
using Rename = std::pair<QString, QString>; // old name, new name

// One app: its seven stored fields, its two icon paths, where given whether
// it is pinned, and "hidden": true for an app hidden from the menus.
Json app_entry(const AppEntry& entry, const AppIcon& icon, std::optional<bool> pinned,
               bool hidden = false);

// Every app sorted by name, the hidden ones marked "hidden" (All Apps leaves
// them out; the menu's filter finds them, as the search window does), as
// the text of the document: each entry byte for byte what WireJson::to_text()
// makes of app_entry(), written directly (no tree, one pass over the apps, the icon of
// each asked for as it is written; the document of 50,000 apps is 24 MB).
QByteArray all_apps_text(const AppData& data, const std::function<AppIcon(const QString&)>& icon_of,
                         qsizetype* count = nullptr);

// all_apps_text() for a catalogue asked for again and again, at the cost of
// what changed since the last document. Each app's entry (all but its
// "pinned" member and the end) is kept in the last document with what it
// was written from, its place in the order and its sort key, and written
// again only when its entry or its icon changed: the apps that changed are
// found by walking the catalogue beside the last one (copies share their
// texts, so an unchanged app costs a comparison of pointers; a catalogue
// not changed at all since costs nothing), placed by
// merging, and the document is the kept texts copied in order. The icons
// are asked for again only for the apps icons_changed_since(generation)
// names (all of them when it names none, or cannot tell); icons_generation
// must change whenever an icon that icon_of gives for an app may have
// changed. The last document is the answer when nothing changed. When many
// apps are written anew (the first document), icon_of is called from
// several threads at once, after a first call on the calling thread.
class AllAppsWriter {
public:
    using IconOf = std::function<AppIcon(const QString&)>;
    using IconsChangedSince = std::function<std::optional<QSet<QString>>(quint64)>;
    QByteArray text(const AppData& data, const IconOf& icon_of, quint64 icons_generation,
                    qsizetype* count = nullptr, const IconsChangedSince& icons_changed_since = {});

private:
    // An app's entry in the last document, with what it was written from
    // (sharing the catalogue's texts).
    struct Placed {
        QString key;
        AppEntry entry;
        QByteArray sort_key;
        size_t position = 0;         // of the app in the catalogue
        size_t icon_fingerprint = 0; // of both paths
        qsizetype offset = 0;        // of its text in last_, up to its "pinned" member
        qsizetype size = 0;
        bool pinned = false;
        bool hidden = false;
        bool rewrite = false; // while a document is made
    };
    QByteArray write(const AppData& data, const IconOf& icon_of, bool flags_changed);
    // Every app written anew, over the cores when there are many.
    QByteArray writeAll(const AppData& data, const IconOf& icon_of);

    QByteArray last_;
    QByteArray spare_;              // the document before it, whose storage the next one takes
    std::vector<Placed> order_;     // the last document's, in its order
    std::vector<size_t> placed_at_; // the catalogue's position of each app -> index in order_
    // The catalogue's apps as they were at the last document (no copy of
    // them is held: one would make the catalogue copy them all at its next
    // change).
    OrderedMap<QString, AppEntry>::Version version_;
    QStringList hidden_;
    QStringList pinned_;
    quint64 icons_generation_ = 0;
    QString locale_;
    bool written_ = false;
    // The icons asked for while a document is made, of the apps written anew.
    QHash<QString, AppIcon> asked_;
};

// The shown categories sorted by name.
QStringList sorted_categories(const AppData& data);

// "appcats", "pinnedapps", "appcatapps", "renamedAppcats".
Json my_apps_document(const AppData& data, const AppIconMap& icons, const QList<Rename>& renamed);

// The status: "appFolderModified", "recentAppsModified", "appcatsModified",
// "pinnedAppsModified", written as text directly (it is asked for at every
// opening of the menu).
QByteArray status_text(bool app_folder_modified, bool recent_modified, bool appcats_modified,
                       bool pinned_modified);

// The preferences, every key with its JSON type.
Json prefs_document(const QVariantMap& prefs);

// The update state the front end polls for while an update may be under way.
// "checking" while a check the user asked for waits for the manifest: the
// front end keeps polling through a slow network instead of taking the
// silence for "noUpdate".
QString update_status(bool organizer_open, bool update_dlg_open, bool download_dlg_open,
                      bool restart_dlg_open, bool check_under_way);

} // namespace MenuDocs

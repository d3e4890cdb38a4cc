#pragma once

#include "programs/AppData.h"
#include "programs/Icons.h"
#include "service/WireJson.h"

#include <QHash>
#include <QList>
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

// all_apps_text() for a catalogue asked for again and again. Each app's entry
// (all but its "pinned" member) is kept with the entry it was written from and
// a fingerprint of its icon's paths, and written again only when one of them changed; the last
// document is kept as the store of those entries (the answer shares it). When the apps are the very
// ones of the last document (a copy that shares them), none is hidden or shown anew, the order's
// locale is the same and icons_generation has not moved, only the "pinned" members are written (or,
// with the same pins, the last document is the answer): no icon is asked for and nothing is sorted.
// Otherwise an app kept unchanged is not asked for its icon either while icons_generation stays.
// icons_generation must change whenever an icon that icon_of gives for an app may have changed.
class AllAppsWriter {
public:
    QByteArray text(const AppData& data, const std::function<AppIcon(const QString&)>& icon_of,
                    quint64 icons_generation, qsizetype* count = nullptr);

private:
    struct Written {
        AppEntry entry;
        size_t icon_fingerprint = 0;  // of both paths
        quint64 icons_generation = 0; // when the icon was asked for
        qsizetype index = 0;          // in order_
        quint64 pass = 0;             // the last document it was in
    };
    // An entry's place in the last document, in the document's order.
    struct Placed {
        QString key;
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    QByteArray last_;
    quint64 pass_ = 0; // the last document's
    std::vector<Placed> order_;
    QHash<QString, Written> written_;
    OrderedMap<QString, AppEntry> apps_;
    QStringList hidden_;
    QStringList pinned_;
    quint64 icons_generation_ = 0;
    QString locale_;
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

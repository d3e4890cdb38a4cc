#pragma once

#include <QList>
#include <QString>
#include <utility>

// What changed since the front end last asked: the menus it must rebuild,
// and the category renames it has not been told of yet. Set by the handlers
// and the dialogs; reported and reset by the status and my-apps documents.
struct ChangeFlags {
    // The catalogue changed from the folders outside a status request (a
    // launch found an app gone): reported as "appFolderModified".
    bool appfolder_dirty = false;
    bool recentmnu_dirty = false;
    bool appcats_dirty = false;
    bool pinnedapps_dirty = false;
    QList<std::pair<QString, QString>> renamed_appcats; // old name, new name
};

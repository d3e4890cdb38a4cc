#pragma once

#include "programs/Edits.h"

#include <QString>
#include <QStringList>

class CatalogueSignals;
class QWidget;
class UserPrefSignals;
struct AppData;

// What the back end's dialogs need of the controller that opens them: the
// reload that follows every saved change of the catalogue, the change flags
// that tell the front end which menus to fetch again, and the preference
// signals. The controller implements it; dialogs hold it, never own it.
class DialogController {
public:
    virtual ~DialogController() = default;

    // Reloads the catalogue from its file after a change was saved, and
    // tells the windows through catalogueSignals().
    virtual void rebuildAppMenu() = 0;
    virtual CatalogueSignals* catalogueSignals() = 0;
    virtual const AppData& appdata() const = 0;
    // The shown categories, in the order of the menu.
    virtual QStringList getAppCategories() const = 0;

    virtual void setRecentMenuDirty() = 0;
    virtual void setAppCatsDirty() = 0;
    virtual void setPinnedAppsDirty() = 0;
    virtual void addRenamedAppCategory(const QString& old_name, const QString& new_name) = 0;

    // What the catalogue's edits tell (Edits::set_listener): the flags of
    // the menus an edit changed, and the reload the windows follow.
    void takeEdit(const Edits::Change& change);

    // Launches an app as the menu's launch request does (the user is told
    // when it cannot start) and marks the recent apps changed.
    virtual void launchApp(const QString& appkey) = 0;

    virtual UserPrefSignals* userPrefSignals() = 0;
    // The interactive update check, its messages shown as sheets of parent.
    virtual void checkForUpdatesFrom(QWidget* parent) = 0;
};

#pragma once

#include "model/TreeItem.h"

#include <functional>

class OmbrixViewModel;
class QMenu;
class QWidget;

// The context menus of the rows and the control menu. Each entry's action
// dismisses the window first unless it changes pins or categories, which
// keep the window open and refresh it.
namespace ContextMenus {

struct Handlers {
    std::function<void()> dismiss;
    std::function<void(const QString&)> launch;
    std::function<void(const QString&, const QString&)> launchAction; // an app, an action id
    std::function<void()> quit;
};

// Where a row is shown: some entries belong to one list only.
enum class RowPlace { Other, RecentApps, PinnedApps };

QMenu* appContextMenu(OmbrixViewModel* vm, const TreeItem& item, const Handlers& handlers,
                      QWidget* parent, RowPlace place = RowPlace::Other);
QMenu* appCategoryContextMenu(OmbrixViewModel* vm, const TreeItem& item, const Handlers& handlers,
                              QWidget* parent);
// Entries are rebuilt each time the menu opens (the update entry's label
// follows the update state).
void fillControlMenu(QMenu* menu, OmbrixViewModel* vm, const Handlers& handlers);

} // namespace ContextMenus

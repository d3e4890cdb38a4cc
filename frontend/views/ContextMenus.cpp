/*
 * Builds the right-click menus for app rows and category rows, and fills the control menu. The two
 * builders return a new QMenu owned by the parent passed in and leave showing it to the caller.
 * Entries act through the view model or through the Handlers callbacks, and those that lead to a
 * dialog or another window dismiss the menu first. The lambdas copy the key, name and handlers,
 * because they run after the builder has returned, but they hold the view model as a bare pointer,
 * which must outlive the menus.
 */
#include "views/ContextMenus.h"

#include "model/OmbrixViewModel.h"
#include "platform/DesktopEntries.h"
#include "views/Assets.h"

#include <QMenu>

namespace ContextMenus {

QMenu* appContextMenu(OmbrixViewModel* vm, const TreeItem& item, const Handlers& handlers,
                      QWidget* parent, RowPlace place) {
    auto* menu = new QMenu(parent);
    const QString key = item.id;
    // No dismiss here, unlike Get Info below: the launch handler that OmbrixView passes in
    // dismisses by itself before it launches.
    menu->addAction(QObject::tr("Open"), [handlers, key] { handlers.launch(key); });
    // A desktop app's own actions (New Window, Compose…), as its entry names them.
    const QList<Platform::DesktopAction> actions = item.path.endsWith(QLatin1String(".desktop"))
                                                       ? Platform::desktop_entry_actions(item.path)
                                                       : QList<Platform::DesktopAction>();
    for (const Platform::DesktopAction& action : actions) {
        // The id is copied into the lambda because the action list is gone once this function
        // returns.
        QAction* entry = menu->addAction(
            action.name, [handlers, key, id = action.id] { handlers.launchAction(key, id); });
        entry->setData(action.id); // read by the tests
    }
    if (!actions.isEmpty()) {
        menu->addSeparator();
    }
    menu->addAction(QObject::tr("Get Info"), [vm, handlers, key] {
        handlers.dismiss();
        vm->getInfoApp(key);
    });
    // As My Apps says now: a row keeps the pin it was drawn with.
    menu->addAction(vm->isPinned(key) ? QObject::tr("Unpin App") : QObject::tr("Pin App"),
                    [vm, key] { vm->togglePinApp(key); });
    if (place == RowPlace::PinnedApps) {
        menu->addAction(QObject::tr("Sort Pinned Apps by Name"), [vm] { vm->sortPinnedApps(); });
    }
    if (place == RowPlace::RecentApps) {
        menu->addAction(QObject::tr("Remove from Recent Apps"),
                        [vm, key] { vm->removeRecentApp(key); });
    }
    menu->addSeparator();

    QMenu* categories = menu->addMenu(QObject::tr("App Categories"));
    // Read while the menu is built, so the marks show the memberships of that moment. An app in no
    // category gives an empty set and no marks.
    const QSet<QString> member_of = vm->appsAppcats().value(key);
    for (const TreeItem& row : vm->myAppsTreeData()) {
        // The tree also holds pinned apps at its top level. They carry no children and are
        // skipped, so that only categories are listed.
        if (!row.children) {
            continue;
        }
        const bool member = member_of.contains(row.id);
        QAction* entry =
            categories->addAction(Assets::icon(member ? QStringLiteral("checked-appcat-cxt")
                                                      : QStringLiteral("appcat-cxt")),
                                  row.name, [vm, key, name = row.name] {
                                      vm->toggleSetAppCategoryAndRefresh(key, name);
                                  });
        entry->setData(member); // read by the tests: the mark shown
    }
    categories->addSeparator();
    categories->addAction(QObject::tr("Add to New Category…"), [vm, handlers, key] {
        handlers.dismiss();
        vm->createNewAppCategoryFromContextMenu(key);
    });

    menu->addAction(QObject::tr("Organizer…"), [vm, handlers, key] {
        handlers.dismiss();
        // The number and the kind of key belong together: 1 goes with an app key here, 0 with a
        // category name in the category menu.
        vm->openOrganizer(1, key);
    });
    return menu;
}

QMenu* appCategoryContextMenu(OmbrixViewModel* vm, const TreeItem& item, const Handlers& handlers,
                              QWidget* parent) {
    auto* menu = new QMenu(parent);
    // A category row's id is what the view model's calls below take as the category's name.
    const QString name = item.id;
    menu->addAction(QObject::tr("Get Info"), [vm, handlers, name] {
        handlers.dismiss();
        vm->getInfoAppCategory(name);
    });
    menu->addAction(QObject::tr("Rename…"), [vm, handlers, name] {
        handlers.dismiss();
        vm->renameAppCategory(name);
    });
    menu->addAction(QObject::tr("Delete…"), [vm, handlers, name] {
        handlers.dismiss();
        vm->deleteAppCategory(name);
    });
    menu->addSeparator();
    menu->addAction(QObject::tr("Organizer…"), [vm, handlers, name] {
        handlers.dismiss();
        vm->openOrganizer(0, name);
    });
    return menu;
}

void fillControlMenu(QMenu* menu, OmbrixViewModel* vm, const Handlers& handlers) {
    // The same menu can be filled again and again. Clearing it deletes the entries it owns, so a
    // later call shows the current update state and doubles nothing.
    menu->clear();
    QAction* settings = menu->addAction(QObject::tr("Settings…"), [vm, handlers] {
        handlers.dismiss();
        vm->settings();
    });
    // The window's own shortcuts do the work; the entries show them.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Widget context keeps this entry from competing with OmbrixView's own shortcut for the same
    // keys. Two matching shortcuts in one window are ambiguous to Qt, and then neither action
    // runs.
    settings->setShortcutContext(Qt::WidgetShortcut);
    menu->addAction(QObject::tr("About…"), [vm, handlers] {
        handlers.dismiss();
        vm->about();
    });
    const bool update = vm->isUpdateAvailable();
    QAction* updates = menu->addAction(update ? QObject::tr("Install Ombrix Update")
                                              : QObject::tr("Check For Updates"),
                                       [vm, handlers] {
                                           handlers.dismiss();
                                           vm->checkUpdates();
                                       });
    if (update) {
        updates->setIcon(Assets::icon(QStringLiteral("menu-item-badge")));
    }
    menu->addSeparator();
    QAction* quit = menu->addAction(QObject::tr("Quit"), [handlers] {
        // OmbrixView's quit handler only emits a signal, so the window is dismissed here first, in
        // the order its Ctrl+Q shortcut keeps too.
        handlers.dismiss();
        handlers.quit();
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace ContextMenus

// The back end's windows opened from the menu under a real X server with real
// input (xdotool): the organizer, the search, the info sheets, a new
// category, and apps dragged onto a category, each seen in the menu.

#include "MenuActions.h"
#include "MenuXvfb.h"

#include <algorithm>

using namespace MenuXvfb;

class TestMenuWindowsXvfb : public QObject, public MenuUnderX {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { endMenu(); }
    void cleanup() { closeMenu(); }
    void organizer_changes_reach_the_menu();
    void search_info_and_new_category_from_the_menu();
    void dragging_an_app_onto_a_category();
    void dragging_a_pinned_app_puts_it_in_another_place();
};

void TestMenuWindowsXvfb::initTestCase() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    // An ordinary start on a machine that has run Ombrix before.
    startMenu({});
    if (QTest::currentTestFailed()) {
        return;
    }
    // Ready, and the menus built once, as after the first opening.
    QTRY_VERIFY_WITH_TIMEOUT(app_->viewModel()->isReady(), 30000);
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(!app_->viewModel()->allAppsMenuData().isEmpty());
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

// A category made, filled, renamed and deleted in the back end's organizer
// with real keys, and each step seen in the menu the next time it opens.
void TestMenuWindowsXvfb::organizer_changes_reach_the_menu() {
    OmbrixViewModel* vm = app_->viewModel();
    const auto open_menu = [this] {
        click_at(icon());
        QTRY_VERIFY(window_->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    };
    const auto close_menu = [this] {
        key("Escape");
        QTRY_VERIFY(!window_->isVisible());
    };

    // The menu's Organize button opens the organizer.
    open_menu();
    click_at(centre_of(view()->organizeButton()));
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Organize Categories").isEmpty(), 10000);
    QTRY_VERIFY(checked_pane_at(visible_windows("Organize Categories").first()) < 0.45);

    QTRY_COMPARE(vm->sendMessageAndAwaitResponse(R"({"id": "get-app-update-status"})")
                     ->toObject()
                     .value("status")
                     .toString(),
                 QString("settingsDlgOpen"));

    // "Add to New Category..." from an app's context menu while it is open:
    // a new category holding the app, its name ready to be typed over.
    QString calculator;
    for (const TreeItem& app : vm->allAppsMenuData()) {
        if (app.name == "Calculator") {
            calculator = app.id;
        }
    }
    QVERIFY(!calculator.isEmpty());
    if (window_->isVisible()) {
        close_menu();
    }
    vm->createNewAppCategoryFromContextMenu(calculator);
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Organize Apps").isEmpty(), 10000);
    const QString organizer = focus_window("Organize Apps");
    QVERIFY(!organizer.isEmpty());
    // The toolbar shows the pane it switched to (a window that painted only
    // part of itself showed the first pane's button still checked).
    QTRY_VERIFY(std::abs(checked_pane_at(organizer) - 0.5) < 0.05);
    key("Return"); // the default name stays for now
    open_menu();
    QTRY_VERIFY(my_category(vm, "New App Category"));
    QCOMPARE(app_names(my_category(vm, "New App Category")), QStringList({"Calculator"}));
    vm->setExpanded("New App Category", true);
    close_menu();

    // Renamed with the keyboard: F2, a name, Return. The menu follows and
    // keeps the category open.
    QVERIFY(!focus_window("Organize Apps").isEmpty());
    key("F2");
    xdotool({"type", "--delay", "20", "Number Tools"});

    key("Return");
    open_menu();
    QTRY_VERIFY(my_category(vm, "Number Tools"));
    QVERIFY(!my_category(vm, "New App Category"));
    QCOMPARE(app_names(my_category(vm, "Number Tools")), QStringList({"Calculator"}));
    QVERIFY(vm->expandedAppCats().value("Number Tools"));
    close_menu();

    // Deleted: Delete, then "Delete" in the confirmation (Tab, Space).
    QVERIFY(!focus_window("Organize Apps").isEmpty());
    key("Delete");
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Ombrix for Mac").isEmpty(), 10000);
    QVERIFY(!focus_window("Ombrix for Mac").isEmpty());
    key("Tab");
    key("space");
    QTRY_VERIFY(visible_windows("Ombrix for Mac").isEmpty());
    open_menu();
    QTRY_VERIFY(!my_category(vm, "Number Tools"));
    close_menu();

    // Escape closes the organizer; the menu is told no dialog is open.
    QVERIFY(!focus_window("Organize Apps").isEmpty());
    key("Escape");
    QTRY_VERIFY(visible_windows("Organize Apps").isEmpty());
    QCOMPARE(vm->sendMessageAndAwaitResponse(R"({"id": "get-app-update-status"})")
                 ->toObject()
                 .value("status")
                 .toString(),
             QString("noUpdate"));
}

// The menu's Search button, "Add to New Category..." without an organizer
// and "Get Info", with real keys in the back end's windows.
void TestMenuWindowsXvfb::search_info_and_new_category_from_the_menu() {
    OmbrixViewModel* vm = app_->viewModel();
    QString mail;
    QString calculator;
    for (const TreeItem& app : vm->allAppsMenuData()) {
        if (app.name == "Mail") {
            mail = app.id;
        } else if (app.name == "Calculator") {
            calculator = app.id;
        }
    }
    QVERIFY(!mail.isEmpty() && !calculator.isEmpty());
    const int launches_before = machine_.launches().size();

    // Search: the button, a part of the name, Return.
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    click_at(centre_of(view()->searchButton()));
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("search").isEmpty(), 10000);
    QVERIFY(!focus_window("search").isEmpty());
    xdotool({"type", "--delay", "20", "lcul"});
    key("Return");
    QTRY_VERIFY(visible_windows("search").isEmpty());
    QTRY_COMPARE(machine_.launches().size(), launches_before + 1);
    QVERIFY(machine_.launches().last().contains("Calculator"));
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QTRY_VERIFY(!vm->recentAppsMenuData().isEmpty());
    QCOMPARE(vm->recentAppsMenuData().first().id, calculator);
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());

    // "Add to New Category..." with no organizer: the dialog, a name, Return.
    vm->createNewAppCategoryFromContextMenu(mail);
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("New App Category").isEmpty(), 10000);
    QVERIFY(!focus_window("New App Category").isEmpty());
    xdotool({"type", "--delay", "20", "Mailroom"});
    key("Return");
    QTRY_VERIFY(visible_windows("New App Category").isEmpty());
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QTRY_VERIFY(my_category(vm, "Mailroom"));
    QCOMPARE(app_names(my_category(vm, "Mailroom")), QStringList({"Mail"}));
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());

    // "Get Info": the sheet, closed with Escape.
    vm->getInfoApp(mail);
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Info").isEmpty(), 10000);
    QVERIFY(!focus_window("Info").isEmpty());
    key("Escape");
    QTRY_VERIFY(visible_windows("Info").isEmpty());
}

// A real drag through the X server: pressed on an All Apps row, carried to
// My Apps' button (where it rests until the pane shows) and dropped on a
// category. The gesture runs as one xdotool chain beside this process,
// whose event loop carries the drag.
void TestMenuWindowsXvfb::dragging_an_app_onto_a_category() {
    OmbrixViewModel* vm = app_->viewModel();
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    view()->selectMenu(MenuPane::AllApps);
    QListView* all = view()->allAppsView();
    QModelIndex maps;
    for (int row = 0; row < all->model()->rowCount(); ++row) {
        if (all->model()->index(row, 0).data(Qt::DisplayRole).toString() == "Maps") {
            maps = all->model()->index(row, 0);
        }
    }
    QVERIFY(maps.isValid());
    const QString key = maps.data(MenuRoles::Key).toString();
    QTreeView* tree = view()->myAppsView();
    QModelIndex target;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex index = tree->model()->index(row, 0);
        if (index.data(MenuRoles::IsCategory).toBool() &&
            !vm->appsAppcats().value(key).contains(index.data(MenuRoles::Key).toString())) {
            target = index;
            break;
        }
    }
    QVERIFY(target.isValid());
    const QString category = target.data(MenuRoles::Key).toString();
    const QPoint from = all->viewport()->mapToGlobal(all->visualRect(maps).center());
    const QPoint button = centre_of(view()->selectorButton(MenuPane::MyApps));
    const QPoint onto = tree->viewport()->mapToGlobal(tree->visualRect(target).center());
    const auto gesture = [&](const QPoint& end) {
        QProcess* chain = new QProcess(this);
        const auto at = [](const QPoint& p) {
            return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
        };
        QStringList steps = at(from) + QStringList{"mousedown", "1", "sleep", "0.3"} +
                            at(from + QPoint(25, 0)) + QStringList{"sleep", "0.3"} + at(button) +
                            QStringList{"sleep", "0.3"} + at(button + QPoint(2, 1)) +
                            QStringList{"sleep", "1.2"} + at(end) + QStringList{"sleep", "0.3"} +
                            at(end + QPoint(2, 0)) + QStringList{"sleep", "0.3", "mouseup", "1"};
        chain->start("xdotool", steps);
        return chain;
    };
    QProcess* drag = gesture(onto);
    QTRY_VERIFY_WITH_TIMEOUT(vm->appsAppcats().value(key).contains(category), 20000);
    QCOMPARE(view()->selectedMenu(), MenuPane::MyApps); // the pane followed the resting pointer
    QTRY_VERIFY(drag->state() == QProcess::NotRunning);
    QVERIFY(tree->property("dropTarget").toString().isEmpty()); // no highlight left

    // Dropped again on the same category: it stays a member. A letter typed
    // after the gesture (the X server keeps the order of the input) starts
    // the filter once the drop has been taken.
    view()->selectMenu(MenuPane::AllApps);
    QTest::qWait(200);
    QProcess* again = gesture(onto);
    QTRY_VERIFY_WITH_TIMEOUT(again->state() == QProcess::NotRunning, 20000);
    xdotool({"type", "q"});
    QTRY_COMPARE(view()->filterField()->text(), QString("q"));
    QVERIFY(vm->appsAppcats().value(key).contains(category));
    RealInput::key("Escape"); // the local "key" names the app
    QTRY_VERIFY(!view()->filterField()->isVisible());
    QVERIFY(window_->isVisible());

    // A click that moves the pointer a few pixels is still a click.
    view()->selectMenu(MenuPane::AllApps);
    const int launches = machine_.launches().size();
    QProcess* click = new QProcess(this);
    click->start("xdotool",
                 {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                  "1", "sleep", "0.1", "mousemove", QString::number(from.x() + 3),
                  QString::number(from.y() + 1), "sleep", "0.1", "mouseup", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(machine_.launches().size() == launches + 1, 10000);
    QVERIFY(machine_.launches().last().contains("Maps"));
    QTRY_VERIFY(!window_->isVisible());
}

// A pinned app dragged within My Apps onto the upper half of the first
// pinned row takes the first place; "Sort Pinned Apps by Name" puts the
// names in order again. Both last: the record holds them.
void TestMenuWindowsXvfb::dragging_a_pinned_app_puts_it_in_another_place() {
    OmbrixViewModel* vm = app_->viewModel();
    const auto pinned = [vm] {
        QStringList names;
        for (const TreeItem& row : vm->myAppsTreeData()) {
            if (row.isPinnedAppMenuItem) {
                names.append(row.name);
            }
        }
        return names;
    };
    click_at(icon());
    QTRY_VERIFY(window_->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    view()->selectMenu(MenuPane::MyApps);
    QTreeView* tree = view()->myAppsView();
    const QStringList before = pinned();
    QVERIFY2(before.size() >= 3, qPrintable(before.join(", ")));
    const QString moved = before[2];
    const QRect first = tree->visualRect(tree->model()->index(0, 0));
    const QPoint from =
        tree->viewport()->mapToGlobal(tree->visualRect(tree->model()->index(2, 0)).center());
    const QPoint onto =
        tree->viewport()->mapToGlobal(first.center() - QPoint(0, first.height() / 4));
    const auto at = [](const QPoint& p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };
    xdotool(at(from) + QStringList{"mousedown", "1", "sleep", "0.3"} + at(from - QPoint(0, 12)) +
            QStringList{"sleep", "0.3"} + at(onto) + QStringList{"sleep", "0.3"} +
            at(onto + QPoint(2, 0)) + QStringList{"sleep", "0.3", "mouseup", "1"});
    QStringList expected = before;
    expected.move(2, 0);
    QTRY_COMPARE_WITH_TIMEOUT(pinned(), expected, 10000);
    QTRY_VERIFY(tree->property("dropTarget").toString().isEmpty()); // no highlight left
    QTest::qWait(300);                                              // painted
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() +
                                                         "/ombrix-pinned-moved.png");

    // Back to the order of the names, from the context menu of a pinned row.
    const QPoint row = tree->viewport()->mapToGlobal(first.center());
    xdotool(at(row) + QStringList{"click", "3"});
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QAction* sort = find_action(menu, "Sort Pinned Apps by Name");
    QVERIFY(sort);
    const QRect entry = menu->actionGeometry(sort);
    click_at(menu->mapToGlobal(entry.center()));
    QStringList by_name = before;
    std::sort(by_name.begin(), by_name.end());
    QTRY_COMPARE_WITH_TIMEOUT(pinned(), by_name, 10000);
    RealInput::key("Escape");
    QTRY_VERIFY(!window_->isVisible());
}

QTEST_MAIN(TestMenuWindowsXvfb)
#include "tst_menu_windows_xvfb.moc"

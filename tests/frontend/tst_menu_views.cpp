// The menu window against a scripted fake back end (offscreen): what each
// control shows and which request each one sends.

#include "FakeBackEnd.h"
#include "MenuActions.h"
#include "TestSupport.h"
#include "ViewModelSupport.h"
#include "model/OmbrixViewModel.h"
#include "model/UserDefaults.h"
#include "views/AppListModel.h"
#include "views/Assets.h"
#include "views/MenuPanes.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"
#include "views/RowDelegate.h"
#include "views/Styles.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <tuple>

using namespace TestSupport;
using Reply = FakeBackEnd::Reply;

namespace {

// The first arg fills %1, and the call with three strings then fills %2 to %4 in argument order,
// whatever their order in the text. So prefs_json(0, true, true, false) gives density 0,
// SaveLastMenu true, OneExpAppCat true and AnimationFx false. SaveExpAppCats is true in every
// reply.
QString prefs_json(int density, bool save_last, bool one_expanded, bool animation = true) {
    return QStringLiteral(
               R"({"AnimationFx": %4, "MenuDensity": %1, "OneExpAppCat": %3, "SaveExpAppCats": true, "SaveLastMenu": %2})")
        .arg(density)
        .arg(save_last ? "true" : "false", one_expanded ? "true" : "false",
             animation ? "true" : "false");
}

// Separators become "---", so comparing the list checks where the groups are divided as well as
// the entries and their order.
QStringList texts_of(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return texts;
}

// One fake back end, its view model and a menu window.
struct Fixture {
    // The map goes from request id to reply body. A test that needs another answer copies the
    // catalogue, replaces that entry and passes the map in; the view model gets the port the fake
    // back end is listening on.
    explicit Fixture(QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue())
        : fake(FakeBackEnd::answering(std::move(bodies))),
          vm(endpoint(fake.port()), quiet_options()), window(&vm) {}
    OmbrixView* view() { return window.view(); }
    // The ids the back end received after the given count of requests.
    QStringList idsSince(qsizetype first) {
        vm.getAppStatus(); // answered only after everything earlier has gone out
        QStringList ids;
        const QList<QByteArray> bodies = fake.requests();
        // The last request is the status call made above, so it is left out. If first is 5 and a
        // click sent one request, the list now holds 7 entries and only index 5 is returned.
        for (qsizetype i = first; i < bodies.size() - 1; ++i) {
            ids.append(FakeBackEnd::idOf(bodies[i]));
        }
        return ids;
    }
    // The order of these three is needed: the view model is built from the fake's port and the
    // window from the view model's address. Destruction runs the other way, so neither outlives
    // what it uses.
    FakeBackEnd fake;
    OmbrixViewModel vm;
    MenuWindow window;
};

} // namespace

// Each test builds its own Fixture, with a separate back end, view model and window, so requests
// and rows do not carry over. What can carry over is the stored settings, which sit in a temporary
// folder and are emptied before each test. Most checks count the requests so far, act on a
// control, and then look at what was sent after that count and whether the window is still open.
class TestMenuViews : public QObject {
    Q_OBJECT
private:
    QTemporaryDir settings_dir_;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    // Qt Test calls this before every test function and every data row. Without it a pane or an
    // expanded category stored by one test would decide how the next one's window opens.
    void init() { QSettings("ombrix.com", "Ombrix").clear(); }

    void window_layout_and_panes();
    void empty_states();
    void not_ready_closes_the_window();
    void last_menu_rules();
    void row_geometry_by_density_data();
    void row_geometry_by_density();
    void icon_file_by_display_scale();
    void category_expansion_rules();
    void context_menu_entries_send_their_requests();
    void control_bar_and_menu();
    void keyboard_moves_and_launches();
    void press_and_release_on_different_rows_launch_nothing();
    void pin_keeps_the_scroll_position();
    void hover_ends_with_the_window();
    void tool_tip_only_for_elided_names();
    void control_bar_buttons_share_their_height();
    void control_shapes_follow_macos_version();
    void placement_under_the_icon();
};

void TestMenuViews::window_layout_and_panes() {
    Fixture f;
    QCOMPARE(f.window.size(), QSize(360, 494));
    QVERIFY(f.window.windowFlags() & Qt::Popup);
    f.window.show();
    OmbrixView* view = f.view();
    QCOMPARE(view->allAppsView()->model()->rowCount(), 3);
    QCOMPARE(view->myAppsView()->model()->rowCount(), 4); // Alpha pinned, then three categories
    QCOMPARE(view->myAppsView()->model()->rowCount(view->myAppsView()->model()->index(1, 0)), 2);
    QVERIFY(!view->showsEmptyState(MenuPane::Recent));
    // Only the selected pane's button is checked.
    view->selectMenu(MenuPane::AllApps);
    QCOMPARE(view->currentPane()->isAncestorOf(view->allAppsView()), true);
    QVERIFY(view->selectorButton(MenuPane::AllApps)->styleSheet().contains("background: rgba"));
    QVERIFY(
        view->selectorButton(MenuPane::MyApps)->styleSheet().contains("background: transparent"));
    QVERIFY(view->searchButton()->styleSheet().contains("background: transparent"));
    // The control menu shows the badge while an update is available.
    QVERIFY(f.vm.isUpdateAvailable());
    QCOMPARE(view->controlMenuButton()->icon().pixmap(20).toImage(),
             Assets::icon("ctrl-menu-badge").pixmap(20).toImage());
}

void TestMenuViews::empty_states() {
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    bodies.insert("get-myapps-menu-data",
                  R"({"appcats": [], "pinnedapps": [], "appcatapps": {}, "renamedAppcats": []})");
    bodies.insert("get-recentapps-menu-data", "[]");
    Fixture f(bodies);
    f.window.show();
    QVERIFY(f.view()->showsEmptyState(MenuPane::MyApps));
    QVERIFY(f.view()->showsEmptyState(MenuPane::Recent));
    QVERIFY(!f.view()->showsEmptyState(MenuPane::AllApps));
}

void TestMenuViews::not_ready_closes_the_window() {
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    bodies.insert("get-app-status", R"({"ready": false, "updateFinished": false})");
    Fixture f(bodies);
    f.window.show();
    // Polled, because the window may close only after show() has returned and events have been
    // processed.
    QTRY_VERIFY(!f.window.isVisible());
}

void TestMenuViews::last_menu_rules() {
    {
        // Remembered, but nothing stored yet: My Apps.
        Fixture f;
        QCOMPARE(f.view()->selectedMenu(), MenuPane::MyApps);
        f.window.show();
        f.view()->selectorButton(MenuPane::Recent)->click();
        QCOMPARE(UserDefaults::lastMenu(), std::optional<int>(1));
        f.window.close();
        f.window.show();
        QCOMPARE(f.view()->selectedMenu(), MenuPane::Recent); // kept across openings
    }
    {
        Fixture f; // a new window starts on the stored pane
        QCOMPARE(f.view()->selectedMenu(), MenuPane::Recent);
    }
    // Not remembered: always My Apps, though every tap still writes "LastMenu".
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    bodies.insert("get-user-prefs", prefs_json(0, false, false).toUtf8());
    Fixture f(bodies);
    QCOMPARE(f.view()->selectedMenu(), MenuPane::MyApps);
    f.window.show();
    f.view()->selectorButton(MenuPane::AllApps)->click();
    QCOMPARE(UserDefaults::lastMenu(), std::optional<int>(2));
    f.window.close();
    f.window.show();
    QCOMPARE(f.view()->selectedMenu(), MenuPane::MyApps);
}

// The names given here are the ones QFETCH looks up in the test, so both must be changed together.
// Density 0 is normal and 1 is compact. All Apps icons have the same height in both, while the
// other sizes shrink.
void TestMenuViews::row_geometry_by_density_data() {
    QTest::addColumn<int>("density");
    QTest::addColumn<int>("all");
    QTest::addColumn<int>("recent");
    QTest::addColumn<int>("mine");
    QTest::addColumn<int>("pinned_pad");
    QTest::addColumn<int>("category_image");
    QTest::newRow("normal") << 0 << 18 << 24 << 24 << 8 << 24;
    QTest::newRow("compact") << 1 << 18 << 18 << 18 << 6 << 16;
}

void TestMenuViews::row_geometry_by_density() {
    QFETCH(int, density);
    QFETCH(int, all);
    QFETCH(int, recent);
    QFETCH(int, mine);
    QFETCH(int, pinned_pad);
    QFETCH(int, category_image);
    const bool compact = density == 1;
    QCOMPARE(RowDelegate::iconHeight(MenuPane::AllApps, compact), all);
    QCOMPARE(RowDelegate::iconHeight(MenuPane::Recent, compact), recent);
    QCOMPARE(RowDelegate::iconHeight(MenuPane::MyApps, compact), mine);
    QCOMPARE(RowDelegate::leadingPadding(MenuPane::MyApps, true, compact), pinned_pad);
    QCOMPARE(RowDelegate::leadingPadding(MenuPane::MyApps, false, compact), 36);
    QCOMPARE(RowDelegate::leadingPadding(MenuPane::AllApps, false, compact), 5);
    QCOMPARE(RowDelegate::leadingPadding(MenuPane::Recent, true, compact), 5);
    QCOMPARE(RowDelegate::categoryImageSize(compact), category_image);

    // The rows the views lay out follow the density the back end reports.
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    bodies.insert("get-user-prefs", prefs_json(density, true, false).toUtf8());
    Fixture f(bodies);
    f.window.show();
    const int text = f.view()->fontMetrics().height();
    QCOMPARE(f.view()
                 ->allAppsView()
                 ->sizeHintForIndex(f.view()->allAppsView()->model()->index(0, 0))
                 .height(),
             std::max(all, text) + 4);
    QCOMPARE(f.view()
                 ->recentView()
                 ->sizeHintForIndex(f.view()->recentView()->model()->index(0, 0))
                 .height(),
             std::max(recent, text) + 4);
    QCOMPARE(f.view()
                 ->myAppsView()
                 ->sizeHintForIndex(f.view()->myAppsView()->model()->index(1, 0))
                 .height(),
             std::max(category_image, text) + 4);
}

void TestMenuViews::icon_file_by_display_scale() {
    TreeItem item;
    item.iconPath = "/i/a.png";
    item.iconPath2x = "/i/a@2x.png";
    // The plain file serves scale 1.0 only. At 1.5 the larger file is already chosen, so that the
    // image is scaled down and not up.
    QCOMPARE(RowDelegate::iconPathFor(item, 1.0), QString("/i/a.png"));
    QCOMPARE(RowDelegate::iconPathFor(item, 2.0), QString("/i/a@2x.png"));
    QCOMPARE(RowDelegate::iconPathFor(item, 1.5), QString("/i/a@2x.png"));
    // A missing or unreadable file shows the default app icon, never nothing.
    QTemporaryDir dir;
    write_file(dir.filePath("broken.png"), "not an image");
    // Two different failures: a path with no file behind it, and a file that exists but cannot be
    // decoded as an image.
    for (const QString& path : {QString("/no/such/icon.png"), dir.filePath("broken.png")}) {
        const QPixmap icon = Assets::appIcon(path, 24, 1.0);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.height(), 24);
    }
}

void TestMenuViews::category_expansion_rules() {
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    // One category open at a time, and animation off. The tree's rows are 0 for the pinned app,
    // then 1 Games, 2 Work and 3 Empty.
    bodies.insert("get-user-prefs", prefs_json(0, true, true, false).toUtf8());
    Fixture f(bodies);
    f.window.show();
    OmbrixView* view = f.view();
    QTreeView* tree = view->myAppsView();
    view->setCategoryExpanded("Games", true);
    QVERIFY(tree->isExpanded(tree->model()->index(1, 0)));
    view->categoryLabelTapped("Work"); // the other one collapses
    // The map has an entry for every category, also for Empty, which has not been touched yet.
    // Collapsed is stored as false and not as a missing key.
    QCOMPARE(f.vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", true}, {"Empty", false}}));
    QVERIFY(!tree->isExpanded(tree->model()->index(1, 0)));
    QVERIFY(tree->isExpanded(tree->model()->index(2, 0)));
    QVERIFY(!tree->isAnimated());             // no animation effects for label taps
    view->setCategoryExpanded("Work", false); // collapsing leaves all collapsed
    QCOMPARE(f.vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));
    view->setCategoryExpanded("Empty", true); // an empty category still opens
    QVERIFY(f.vm.expandedAppCats().value("Empty"));
    // Closing the window stores the state.
    f.window.close();
    QCOMPARE(UserDefaults::expandedAppCats()->value("Empty"), true);

    // Clicking a row: the chevron writes through the indicator, the rest is the label.
    f.window.show();
    // With Empty collapsed as well, the clicks below start from a tree with nothing open.
    view->setCategoryExpanded("Empty", false);
    // Taken once and used for both clicks: the rows that Games opens appear below it, so its own
    // place does not move.
    const QRect games = tree->visualRect(tree->model()->index(1, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      RowDelegate::chevronRect(games).center());
    QVERIFY(f.vm.expandedAppCats().value("Games"));
    // 40 pixels left of the row's centre is on the label. Games was opened by the click before, so
    // this one closes it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, games.center() - QPoint(40, 0));
    QVERIFY(!f.vm.expandedAppCats().value("Games"));
    QVERIFY(f.window.isVisible()); // categories do not dismiss
}

void TestMenuViews::context_menu_entries_send_their_requests() {
    Fixture f;
    f.window.show();
    OmbrixView* view = f.view();
    const TreeItem gamma = f.vm.allAppsMenuData()[2];
    const TreeItem alpha = f.vm.allAppsMenuData()[0];

    std::unique_ptr<QMenu> menu(view->appContextMenu(gamma));
    QCOMPARE(texts_of(menu.get()),
             QStringList({"Open", "Get Info", "Pin App", "---", "App Categories", "Organizer…"}));
    QMenu* categories = find_action(menu.get(), "App Categories")->menu();
    QCOMPARE(texts_of(categories),
             QStringList({"Games", "Work", "Empty", "---", "Add to New Category…"}));
    QCOMPARE(find_action(categories, "Games")->data().toBool(), true); // Gamma is in Games and Work
    QCOMPARE(find_action(categories, "Empty")->data().toBool(), false);
    std::unique_ptr<QMenu> pinned(view->appContextMenu(alpha));
    QVERIFY(find_action(pinned.get(), "Unpin App"));
    // A row of the pinned section sorts them; a recent row leaves Recent Apps.
    TreeItem pinned_row = alpha;
    pinned_row.isPinnedAppMenuItem = true;
    std::unique_ptr<QMenu> pinned_section(view->appContextMenu(pinned_row));
    QCOMPARE(texts_of(pinned_section.get()).mid(0, 4),
             QStringList({"Open", "Get Info", "Unpin App", "Sort Pinned Apps by Name"}));
    QVERIFY(!find_action(pinned.get(), "Sort Pinned Apps by Name"));
    QListView* recent_view = view->findChild<MenuPanes*>()->recentView();
    std::unique_ptr<QMenu> recent(view->appContextMenu(gamma, recent_view));
    QCOMPARE(texts_of(recent.get()).mid(0, 4),
             QStringList({"Open", "Get Info", "Pin App", "Remove from Recent Apps"}));
    QVERIFY(!find_action(menu.get(), "Remove from Recent Apps"));
    for (const auto& [entry, item, place, id] :
         {std::tuple{"Sort Pinned Apps by Name", pinned_row, (QAbstractItemView*)nullptr,
                     "{\n    \"id\": \"sort-pinned-apps\"\n}"},
          std::tuple{"Remove from Recent Apps", gamma, (QAbstractItemView*)recent_view,
                     "{\n    \"id\": \"remove-recent-app\",\n    \"appkey\": \"C#c\"\n}"}}) {
        std::unique_ptr<QMenu> fresh(view->appContextMenu(item, place));
        const qsizetype first = f.fake.requests().size();
        find_action(fresh.get(), entry)->trigger();
        QCOMPARE(QString::fromUtf8(f.fake.requests().value(first)), QString(id));
        QVERIFY(f.window.isVisible()); // the menu stays, refreshed
    }

    struct Case {
        QString entry;
        QStringList ids;
        bool dismisses;
    };
    const QList<Case> cases = {
        {"Open", {"launch"}, true},
        {"Get Info", {"get-info-app"}, true},
        {"Pin App",
         {"toggle-pin-app", "get-menu-data-modified-status", "get-app-status", "get-user-prefs"},
         false},
        {"Games",
         {"toggle-set-appcat", "get-menu-data-modified-status", "get-app-status", "get-user-prefs"},
         false},
        {"Add to New Category…", {"create-new-appcat-cxtmnu"}, true},
        {"Organizer…", {"organizer"}, true},
    };
    for (const Case& c : cases) {
        f.window.show();
        QVERIFY(f.window.isVisible());
        std::unique_ptr<QMenu> fresh(view->appContextMenu(gamma));
        const qsizetype first = f.fake.requests().size();
        find_action(fresh.get(), c.entry)->trigger();
        const QStringList ids = f.idsSince(first);
        QVERIFY2(ids.mid(0, c.ids.size()) == c.ids, qPrintable(c.entry + ": " + ids.join(", ")));
        QCOMPARE(f.window.isVisible(), !c.dismisses);
    }

    const TreeItem games = f.vm.myAppsTreeData()[1];
    std::unique_ptr<QMenu> category(view->appCategoryContextMenu(games));
    QCOMPARE(texts_of(category.get()),
             QStringList({"Get Info", "Rename…", "Delete…", "---", "Organizer…"}));
    for (const auto& [entry, id] :
         {std::pair{"Rename…", "{\n    \"id\": \"rename-appcat\",\n    \"appcat\": \"Games\"\n}"},
          std::pair{"Delete…",
                    "{\n    \"id\": \"delete-appcat\",\n    \"appcat\": \"Games\"\n}"}}) {
        f.window.show();
        const qsizetype first = f.fake.requests().size();
        find_action(category.get(), entry)->trigger();
        f.vm.getAppStatus(); // answered after the request before it
        QCOMPARE(QString::fromUtf8(f.fake.requests().value(first)), QString(id));
        QVERIFY(!f.window.isVisible()); // the back end's window takes over
    }
    f.window.show();
    qsizetype first = f.fake.requests().size();
    find_action(category.get(), "Get Info")->trigger();
    QCOMPARE(f.idsSince(first), QStringList({"get-info-appcat"}));
    QVERIFY(!f.window.isVisible());
    first = f.fake.requests().size();
    find_action(category.get(), "Organizer…")->trigger();
    f.vm.getAppStatus();
    QCOMPARE(
        QString::fromUtf8(f.fake.requests().value(first)),
        QString("{\n    \"id\": \"organizer\",\n    \"pane\": 0,\n    \"itemkey\": \"Games\"\n}"));
}

void TestMenuViews::control_bar_and_menu() {
    Fixture f;
    OmbrixView* view = f.view();
    // A spy records only what is emitted after it is made, so it has to exist before Quit is
    // triggered.
    QSignalSpy quit(view, &OmbrixView::quitRequested);

    f.window.show();
    qsizetype first = f.fake.requests().size();
    view->organizeButton()->click();
    QVERIFY(!f.window.isVisible());
    f.vm.getAppStatus();
    // The same request as from a category's menu, but with a null item key, because the button
    // belongs to no row.
    QCOMPARE(QString::fromUtf8(f.fake.requests().value(first)),
             QString("{\n    \"id\": \"organizer\",\n    \"pane\": 0,\n    \"itemkey\": null\n}"));

    f.window.show();
    first = f.fake.requests().size();
    view->searchButton()->click();
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.idsSince(first), QStringList({"app-search"}));

    QMenu* menu = view->controlMenu();
    // The entries are brought up to date when the menu is about to open. The test never opens it,
    // so it emits the signal itself before looking at them.
    emit menu->aboutToShow();
    QCOMPARE(texts_of(menu),
             QStringList({"Settings…", "About…", "Install Ombrix Update", "---", "Quit"}));
    QVERIFY(!find_action(menu, "Install Ombrix Update")->icon().isNull());
    const QList<std::pair<QString, QStringList>> entries = {
        {"Settings…", {"organizer"}},
        {"About…", {"about"}},
        {"Install Ombrix Update", {"check-updates"}}};
    for (const auto& [entry, ids] : entries) {
        // Each entry closes the window, so it is opened again for the next one, and the count is
        // taken after that opening.
        f.window.show();
        first = f.fake.requests().size();
        emit menu->aboutToShow();
        find_action(menu, entry)->trigger();
        QVERIFY(!f.window.isVisible());
        // Only the first request is compared. Others may follow it, for example from the polling
        // that an update check starts.
        QCOMPARE(f.idsSince(first).mid(0, 1), ids);
    }
    QVERIFY(f.vm.runningUpdatePolls() >= 2);
    f.window.show();
    emit menu->aboutToShow();
    find_action(menu, "Quit")->trigger();
    QVERIFY(!f.window.isVisible());
    // The view only announces the wish to quit, and does so once. Ending the application is left
    // to whoever is connected to the signal, so the test can go on.
    QCOMPARE(quit.size(), 1);

    // An opening with the update state unchanged keeps the button's icon (its
    // files are not read again); a change shows the other one.
    const qint64 badge_icon = view->controlMenuButton()->icon().cacheKey();
    f.window.close();
    QVERIFY(f.window.popupUnder(QRect(600, 0, 24, 24)));
    QVERIFY(f.vm.isUpdateAvailable());
    QCOMPARE(view->controlMenuButton()->icon().cacheKey(), badge_icon);

    // Without an update, the plain entry.
    f.vm.setUpdateAvailable(false);
    QVERIFY(view->controlMenuButton()->icon().cacheKey() != badge_icon);
    // The menu still has the entries from its last opening until the signal is emitted again.
    emit menu->aboutToShow();
    QVERIFY(find_action(menu, "Check For Updates"));
    QCOMPARE(view->controlMenuButton()->icon().pixmap(20).toImage(),
             Assets::icon("ctrl-menu").pixmap(20).toImage());
}

void TestMenuViews::keyboard_moves_and_launches() {
    Fixture f;
    f.window.show();
    OmbrixView* view = f.view();
    view->selectMenu(MenuPane::AllApps);
    QListView* list = view->allAppsView();
    list->setFocus();
    // The first key shows the first row, the next one moves.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(list->property("keyboardNavigation").toBool()); // drawn as the row under the pointer
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    const qsizetype first = f.fake.requests().size();
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!f.window.isVisible());
    f.vm.getAppStatus();
    QCOMPARE(QString::fromUtf8(f.fake.requests().value(first)),
             QString("{\n    \"id\": \"launch\",\n    \"appkey\": \"B.app\"\n}"));

    f.window.show();
    QTest::keyClick(&f.window, Qt::Key_Escape);
    QVERIFY(!f.window.isVisible());

    // A click on a row launches it.
    f.window.show();
    const QRect row = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(!f.window.isVisible());
}

void TestMenuViews::press_and_release_on_different_rows_launch_nothing() {
    Fixture f;
    f.window.show();
    f.view()->selectMenu(MenuPane::AllApps);
    QListView* list = f.view()->allAppsView();
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    const QPoint third = list->visualRect(list->model()->index(2, 0)).center();
    const qsizetype before = f.fake.requests().size();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, third);
    QVERIFY(f.window.isVisible());
    QVERIFY(!f.idsSince(before).contains("launch"));
    // Pressed and released on the same row: launched.
    const qsizetype again = f.fake.requests().size();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, third);
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.idsSince(again), QStringList({"launch"}));
}

void TestMenuViews::pin_keeps_the_scroll_position() {
    // A long All Apps list, and a status that says the pins changed.
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    QByteArray all = "[";
    for (int i = 0; i < 200; ++i) {
        const QByteArray key = "app" + QByteArray::number(1000 + i);
        all += (i ? ", " : "") +
               FakeBackEnd::app(key.constData(), key.constData(), key.constData(), false);
    }
    bodies.insert("get-allapps-menu-data", all + "]");
    bodies.insert(
        "get-menu-data-modified-status",
        R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": true})");
    Fixture f(bodies);
    f.window.show();
    f.view()->selectMenu(MenuPane::AllApps);
    QListView* list = f.view()->allAppsView();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() - 40);
    const int scrolled = list->verticalScrollBar()->value();
    QVERIFY(scrolled > 1000);
    const QModelIndex row = list->indexAt(QPoint(20, 60));
    std::unique_ptr<QMenu> menu(
        f.view()->appContextMenu(row.data(MenuRoles::Item).value<TreeItem>()));
    find_action(menu.get(), "Pin App")->trigger();
    QVERIFY(f.window.isVisible());
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(list->indexAt(QPoint(20, 60)), row);
}

void TestMenuViews::hover_ends_with_the_window() {
    Fixture f;
    f.window.show();
    f.view()->selectMenu(MenuPane::AllApps);
    QListView* list = f.view()->allAppsView();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const auto highlighted = [list, second] {
        return list->viewport()->grab().toImage().pixelColor(
                   second.left() + 3, second.center().y()) == Styles::accent();
    };
    QTest::mouseMove(list->viewport(), second.center());
    QTRY_VERIFY(highlighted());
    f.window.close();
    f.window.show();
    QVERIFY(!highlighted()); // the pointer is elsewhere now, until it moves
}

void TestMenuViews::tool_tip_only_for_elided_names() {
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    bodies.insert("get-allapps-menu-data",
                  "[" + FakeBackEnd::app("s", "Short", "s", false) + ", " +
                      FakeBackEnd::app("l",
                                       "A Very Long Application Name That Cannot Fit In This "
                                       "Narrow Menu Pane At All",
                                       "l", false) +
                      "]");
    Fixture f(bodies);
    f.window.show();
    f.view()->selectMenu(MenuPane::AllApps);
    QListView* list = f.view()->allAppsView();
    const auto ask = [list](int row) {
        QToolTip::hideText();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(ask(0), QString());
    QVERIFY(ask(1).startsWith("A Very Long Application Name"));
    QToolTip::hideText();
}

void TestMenuViews::control_bar_buttons_share_their_height() {
    for (const char* version : {"15.4", "26.1"}) {
        // Set before the Fixture is built, because the buttons take their style while the window
        // is made. Both end with each round of the loop.
        ScopedEnv os("OMBRIX_OS_VERSION", version);
        Fixture f;
        f.window.show();
        QCOMPARE(f.view()->controlMenuButton()->height(), f.view()->organizeButton()->height());
        // The height is the style's minimum height plus its border of 2 above and below: 20 + 4 =
        // 24 for 15.4 and 24 + 4 = 28 for 26.1.
        QCOMPARE(f.view()->organizeButton()->height(), QString(version) == "26.1" ? 28 : 24);
    }
}

void TestMenuViews::control_shapes_follow_macos_version() {
    {
        // The inner block ends this setting before the next one is made, so the two versions do
        // not overlap.
        ScopedEnv os("OMBRIX_OS_VERSION", "15.4");
        QVERIFY(Styles::controlButtonStyle().contains(
            "min-height: 20px; padding: 0 8px; border: 2px solid transparent; border-radius: 6px"));
        QVERIFY(Styles::controlMenuButtonStyle().contains("min-height: 20px; padding: 0 0px"));
    }
    ScopedEnv os("OMBRIX_OS_VERSION", "26.1");
    // A radius of 14 is half of the full height of 28, which makes the ends round. With 15.4, a
    // radius of 6 on a height of 24 only rounds the corners.
    QVERIFY(Styles::controlButtonStyle().contains(
        "min-height: 24px; padding: 0 12px; border: 2px solid transparent; border-radius: 14px"));
    QVERIFY(Styles::controlMenuButtonStyle().contains(
        "min-height: 24px; padding: 0 2px; border: 2px solid transparent; border-radius: 14px"));
}

void TestMenuViews::placement_under_the_icon() {
    // Placement is worked out from the two rectangles alone, so no window is opened and the
    // screen's size is fixed by the test.
    const QRect screen(0, 0, 1280, 800);
    // Centred under the icon, 4 below it.
    QCOMPARE(MenuWindow::placement(QRect(600, 0, 24, 24), screen), QPoint(611 - 180, 27));
    // Centred, the window would start at 1261 - 180 = 1081 and end past 1280, so its left edge
    // moves back to 920.
    QCOMPARE(MenuWindow::placement(QRect(1250, 0, 24, 24), screen),
             QPoint(1280 - 360, 27)); // kept on screen
    // The centre is 16, and 16 - 180 would be off the left edge, so the position stops at 0.
    QCOMPARE(MenuWindow::placement(QRect(5, 0, 24, 24), screen), QPoint(0, 27));
    // Below this icon the window would start at 803, outside the screen's height of 800, so it
    // goes above instead: 776 less its own height of 494 and the gap of 4 is 278.
    QCOMPARE(MenuWindow::placement(QRect(600, 776, 24, 24), screen),
             QPoint(611 - 180, 776 - 494 - 4)); // a bar at the bottom
}

QTEST_MAIN(TestMenuViews)
#include "tst_menu_views.moc"

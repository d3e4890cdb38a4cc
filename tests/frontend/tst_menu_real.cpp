// The menu window over the real back end on a copy of the sample
// applications (offscreen): what the user's actions change.

#include "MenuActions.h"
#include "TestSupport.h"
#include "ViewModelSupport.h"
#include "app/OmbrixApp.h"
#include "model/MenuDecoding.h"
#include "plist/PropertyList.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <sys/wait.h>

using namespace TestSupport;

namespace {

// The pointer goes into the list that was passed in, so it is good only while that list stays
// alive and unchanged. Rows are therefore looked up again after an action that can replace them.
// With duplicate names the first row wins, and a missing name gives nullptr.
const TreeItem* find_row(const QList<TreeItem>& rows, const QString& name) {
    for (const TreeItem& row : rows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

// One machine, back end and window serve all the tests, which Qt Test runs in the order of their
// declaration. That order matters: the launch test expects Keynote to be the only launch so far,
// and the quit test has to come last because it ends the back end the others talk to.
class TestMenuReal : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the window goes before the app whose view model
    // it was built on, and the sample machine goes last.
    TestMachine machine_{TestMachine::Apps::Copy};
    QTemporaryDir settings_;
    std::unique_ptr<OmbrixApp> app_;
    std::unique_ptr<MenuWindow> window_;

    OmbrixViewModel* vm() { return app_->viewModel(); }
    OmbrixView* view() { return window_->view(); }
    QStringList launches() const { return machine_.launches(); }

private slots:
    void initTestCase();
    void pin_keeps_window_open_and_moves_row();
    void category_toggle_adds_and_removes();
    void launch_from_row_reaches_recent();
    void installed_app_appears_on_next_opening();
    void quit_ends_both();
};

void TestMenuReal::initTestCase() {
    machine_.enter();
    // The path has to be redirected before the app is built, since setPath does not affect
    // QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    app_ = std::make_unique<OmbrixApp>();
    // An empty optional means the back end started. On failure QVERIFY returns before the window
    // is made, and Qt Test then skips the remaining tests.
    QVERIFY(!app_->startBackEnd(OMBRIXSRV, {}).has_value());
    window_ = std::make_unique<MenuWindow>(vm());
}

void TestMenuReal::pin_keeps_window_open_and_moves_row() {
    window_->show();
    QVERIFY(window_->isVisible());
    const TreeItem* slack = find_row(vm()->allAppsMenuData(), "Slack");
    QVERIFY(slack && !slack->isPinned);
    QVERIFY(!names(vm()->myAppsTreeData()).contains("Slack"));
    std::unique_ptr<QMenu> menu(view()->appContextMenu(*slack));
    find_action(menu.get(), "Pin App")->trigger();
    QVERIFY(window_->isVisible());
    QVERIFY(find_row(vm()->myAppsTreeData(), "Slack")->isPinnedAppMenuItem);
    QVERIFY(find_row(vm()->allAppsMenuData(), "Slack")->isPinned);
    // Ties the tree on screen to the view model's data: a pin that reached only the data would
    // leave the two counts apart.
    QCOMPARE(view()->myAppsView()->model()->rowCount(),
             static_cast<int>(vm()->myAppsTreeData().size()));

    std::unique_ptr<QMenu> again(
        view()->appContextMenu(*find_row(vm()->allAppsMenuData(), "Slack")));
    find_action(again.get(), "Unpin App")->trigger();
    QVERIFY(!names(vm()->myAppsTreeData()).contains("Slack"));
    // All Apps follows the pins without being fetched again: every row's pin
    // is the one the back end's own document gives now.
    QVERIFY(!find_row(vm()->allAppsMenuData(), "Slack")->isPinned);
    std::unique_ptr<QMenu> unpinned(
        view()->appContextMenu(*find_row(vm()->allAppsMenuData(), "Slack")));
    QVERIFY(find_action(unpinned.get(), "Pin App"));
    // This asks the back end directly, so the reply can be compared with the lists the view model
    // kept up to date by itself.
    const auto fresh = vm()->sendMessageAndAwaitResponse(R"({"id": "get-allapps-menu-data"})");
    QVERIFY(fresh);
    const QList<TreeItem> fetched = MenuDecoding::appRows(*fresh);
    // The whole document is what the filter searches (apps hidden from All
    // Apps too): every pin followed there as well.
    QCOMPARE(fetched.size(), vm()->searchableApps().size());
    bool some_pinned = false;
    // The sizes were found equal above, so one index serves both lists. Comparing the ids first
    // makes sure that each pin is compared for the same app.
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        QCOMPARE(vm()->searchableApps()[i].id, fetched[i].id);
        QCOMPARE(vm()->searchableApps()[i].isPinned, fetched[i].isPinned);
        some_pinned = some_pinned || fetched[i].isPinned;
    }
    QVERIFY(some_pinned); // the sample catalogue pins some apps by default
    window_->close();
}

void TestMenuReal::category_toggle_adds_and_removes() {
    window_->show();
    // Gives an empty list both for a category that is not there and for a row without children.
    const auto members = [this](const QString& category) {
        const TreeItem* row = find_row(vm()->myAppsTreeData(), category);
        return row && row->children ? names(*row->children) : QStringList();
    };
    // A copy, not a pointer into the list: it is used again for the second menu, after the toggle
    // may have replaced the rows.
    const TreeItem spotify = *find_row(vm()->allAppsMenuData(), "Spotify");
    // Opened beforehand so that there is a true value to keep. A category missing from the map
    // would read as false.
    vm()->setExpanded("Utilities", true);
    std::unique_ptr<QMenu> menu(view()->appContextMenu(spotify));
    QAction* utilities = find_action(menu.get(), "Utilities");
    QCOMPARE(utilities->data().toBool(), false);
    utilities->trigger();
    QVERIFY(window_->isVisible());
    QVERIFY(members("Utilities").contains("Spotify"));
    QVERIFY(vm()->appsAppcats().value(spotify.id).contains("Utilities"));
    QVERIFY(vm()->expandedAppCats().value("Utilities")); // the expanded state stays

    std::unique_ptr<QMenu> again(view()->appContextMenu(spotify));
    QCOMPARE(find_action(again.get(), "Utilities")->data().toBool(), true);
    find_action(again.get(), "Utilities")->trigger();
    QVERIFY(!members("Utilities").contains("Spotify"));
    window_->close();
}

void TestMenuReal::launch_from_row_reaches_recent() {
    window_->show();
    view()->selectMenu(MenuPane::AllApps);
    QListView* list = view()->allAppsView();
    int row = -1;
    for (int i = 0; i < vm()->allAppsMenuData().size(); ++i) {
        if (vm()->allAppsMenuData()[i].name == "Keynote") {
            row = i;
        }
    }
    QVERIFY(row >= 0);
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
    QVERIFY(!window_->isVisible());
    QTRY_COMPARE(launches(), QStringList({machine_.apps() + "/Keynote.app"}));
    window_->show(); // the next opening shows it among the recent apps
    QCOMPARE(names(vm()->recentAppsMenuData()), QStringList({"Keynote"}));
    QVERIFY(!view()->showsEmptyState(MenuPane::Recent));
    window_->close();
}

void TestMenuReal::installed_app_appears_on_next_opening() {
    make_bundle(machine_.apps(), "Chess",
                {{"CFBundleIdentifier", "com.apple.Chess"}, {"CFBundleName", "Chess"}});
    // The folder's time as a later change leaves it, whatever the clock's resolution.
    set_modification_time(machine_.apps(), QDateTime::currentSecsSinceEpoch() + 5);
    window_->show();
    QVERIFY(find_row(vm()->allAppsMenuData(), "Chess"));
    // The key joins the bundle's name and identifier with "#". The category comes without any
    // toggle in this test.
    QVERIFY(vm()->appsAppcats().value("Chess#com.apple.Chess").contains("Entertainment"));
    QCOMPARE(view()->allAppsView()->model()->rowCount(),
             static_cast<int>(vm()->allAppsMenuData().size()));
    window_->close();
}

void TestMenuReal::quit_ends_both() {
    connect(window_.get(), &MenuWindow::quitRequested, app_.get(), &OmbrixApp::quit);
    window_->show();
    QMenu* control = view()->controlMenu();
    emit control->aboutToShow();
    // Quit has to fire inside exec(): triggered earlier, it would find no running event loop to
    // end, and exec() would then block.
    QTimer::singleShot(0, this, [control] { find_action(control, "Quit")->trigger(); });
    QCoreApplication::exec();
    int status = -1;
    // waitpid blocks until the back end has ended and returns its pid only for a child not yet
    // waited for, so nothing else may collect its status first.
    QCOMPARE(::waitpid(app_->backendPid(), &status, 0), app_->backendPid());
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(!QFileInfo::exists(machine_.home("Library/Caches/Ombrix4Mac/ombrix.pid")));
}

QTEST_MAIN(TestMenuReal)
#include "tst_menu_real.moc"

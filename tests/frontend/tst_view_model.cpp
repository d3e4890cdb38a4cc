// The front end's menu model against a scripted fake back end: the menus it
// builds, fetches again and reconciles, from the back end's documents.

#include "TestSupport.h"
#include "ViewModelFixture.h"
#include "model/RequestText.h"
#include "model/UserDefaults.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ViewModelFixture;

// Checks which requests a menu model sends, which trees and state it makes of the answers, and how
// the preference and status documents decode. Apart from the decoding test, a test takes the
// catalogue's answers by request id, replaces some of them, starts a fake back end and constructs
// a model on its port. With options(true) the constructor already builds the menus, so whatever
// that build is to see must be in place before it. The tests share one settings store, emptied
// before each test function and data row.
class TestViewModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir settings_dir_;

private slots:
    // Qt Test runs this once, before the tests. The path has to be set before the first QSettings
    // object is made, since setPath does not affect existing ones.
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    // Runs before each test function and each data row. Without it, an ExpandedAppCats map stored
    // by one row would still be there when the next row's model is built. The two names must match
    // those used where the tests store values.
    void init() { QSettings("ombrix.com", "Ombrix").clear(); }

    void reconnect_builds_everything_anew();
    void records_data();
    void records();
    void preferences_missing_a_key_still_build_the_menus();
    void full_build();
    void hidden_apps_are_only_for_the_filter();
    void build_ends_early_data();
    void build_ends_early();
    void incremental_build_fetches_only_empty_trees();
    void expanded_state_reconciliation_data();
    void expanded_state_reconciliation();
    void collapse_app_categories();
    void update_menu_refetches_what_changed_data();
    void update_menu_refetches_what_changed();
};

// Takes one model through a build, the loss of its back end and a reconnect to another back end on
// the same port.
void TestViewModel::reconnect_builds_everything_anew() {
    // Held by pointer so that the back end can be destroyed in mid-test while the model lives on.
    auto first = std::make_unique<FakeBackEnd>(answering(catalogue()));
    const quint16 port = first->port();
    OmbrixViewModel vm(endpoint(port), options(true));
    QSignalSpy lost(&vm, &OmbrixViewModel::connectionLost);
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    first.reset(); // the back end ends
    // Nobody is left to answer this request, so it gives no value. The signal is then waited for
    // with the event loop running, not expected at once.
    QVERIFY(!vm.getAppStatus().has_value());
    QTRY_COMPARE(lost.size(), 1);

    // A new one on the same port, with one app more.
    QMap<QString, QByteArray> bodies = catalogue();
    // Beta and Gamma are missing here and Delta is new, so the exact list compared below shows
    // that the old tree was replaced, not merged with the new one.
    bodies.insert("get-allapps-menu-data", "[" + FakeBackEnd::app("A#a", "Alpha", "a", true) +
                                               ", " + FakeBackEnd::app("D#d", "Delta", "d", false) +
                                               "]");
    FakeBackEnd second(answering(bodies), port);
    vm.reconnect("f00d");
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Delta"}));
    // The reconnect has to open with "hello", ahead of the requests that fetch the menus.
    QCOMPARE(FakeBackEnd::idOf(second.requests().value(0)), QString("hello"));
    QVERIFY(!vm.isConnectionBroken());
    // Still the one loss from before: reconnecting must not report another.
    QCOMPARE(lost.size(), 1);
}

// Each row's single document goes through two decoders. Preferences fall back member by member,
// while the status is taken whole or not at all.
void TestViewModel::records_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("density");   // as the preferences are taken
    QTest::addColumn<bool>("save_exp"); // as the preferences are taken
    // True needs both "ready" and "updateFinished" as booleans; of these rows only "complete" has
    // them.
    QTest::addColumn<bool>("status_ok");
    QTest::addColumn<QString>("shortcut"); // as the preferences are taken
    QTest::newRow("complete")
        << QByteArray(
               R"({"MenuDensity": 1, "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true, "GlobalShortcut": "Meta+F2", "ready": true, "updateFinished": false})")
        << 1 << false << true << QString("Meta+F2");
    // A member missing or of another type takes its delivered default; the
    // rest of the document still counts.
    QTest::newRow("density as text")
        << QByteArray(
               R"({"MenuDensity": "1", "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true})")
        << 0 << false << false << QString("Ctrl+Alt+Space");
    QTest::newRow("density fractional")
        << QByteArray(
               R"({"MenuDensity": 0.5, "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true})")
        << 0 << false << false << QString("Ctrl+Alt+Space");
    // 7 becomes the default 0 and is not clamped to the nearest valid density. The false flag
    // beside it differs from its default, true, and so shows that the rest of the document was
    // still read.
    QTest::newRow("density out of range")
        << QByteArray(R"({"MenuDensity": 7, "SaveExpAppCats": false})") << 0 << false << false
        << QString("Ctrl+Alt+Space");
    // Numbers do not count as booleans: SaveExpAppCats 0 gives the default true, not false, and
    // "ready": 1 leaves the document without a usable status.
    QTest::newRow("flag as number")
        << QByteArray(
               R"({"MenuDensity": 1, "AnimationFx": 1, "SaveExpAppCats": 0, "SaveLastMenu": true, "OneExpAppCat": true, "ready": 1, "updateFinished": false})")
        << 1 << true << false << QString("Ctrl+Alt+Space");
    // SaveExpAppCats is absent and becomes true. "ready" is valid here, but without
    // "updateFinished" there is still no status.
    QTest::newRow("key missing")
        << QByteArray(
               R"({"MenuDensity": 1, "AnimationFx": true, "SaveLastMenu": true, "OneExpAppCat": true, "ready": true})")
        << 1 << true << false << QString("Ctrl+Alt+Space");
    QTest::newRow("shortcut none") << QByteArray(R"({"MenuDensity": 1, "GlobalShortcut": ""})") << 1
                                   << true << false << QString();
    // A number is not converted to text or to a key code; the default shortcut stands.
    QTest::newRow("shortcut as number") << QByteArray(R"({"MenuDensity": 1, "GlobalShortcut": 32})")
                                        << 1 << true << false << QString("Ctrl+Alt+Space");
}

void TestViewModel::records() {
    QFETCH(QByteArray, json);
    QFETCH(int, density);
    QFETCH(bool, save_exp);
    QFETCH(bool, status_ok);
    QFETCH(QString, shortcut);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const UserPrefs prefs = UserPrefs::decode(object);
    QCOMPARE(prefs.menuDensity, density);
    QCOMPARE(prefs.saveExpAppCats, save_exp);
    QCOMPARE(prefs.globalShortcut, shortcut);
    QCOMPARE(AppStatus::decode(object).has_value(), status_ok);
    // From here on the checks do not depend on the row. They cover the modified-status decoder and
    // the conversion of pane numbers.
    const auto menu = MenuDataStatus::decode(
        QJsonDocument::fromJson(catalogue().value("get-menu-data-modified-status")).object());
    QVERIFY(menu && menu->recentAppsModified && !menu->appFolderModified);
    // 2 is the last number that names a pane; 3 gives an empty optional, not some fallback pane.
    QCOMPARE(menu_pane_from_int(2), std::optional<MenuPane>(MenuPane::AllApps));
    QVERIFY(!menu_pane_from_int(3).has_value());
}

// Preferences with members missing do not stop the build, in contrast to an answer that is not
// JSON, which ends it in build_ends_early.
void TestViewModel::preferences_missing_a_key_still_build_the_menus() {
    QMap<QString, QByteArray> bodies = catalogue();
    bodies.insert("get-user-prefs", R"({"MenuDensity": 1, "AnimationFx": false})");
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));
    QVERIFY(!vm.myAppsTreeData().isEmpty());
    QCOMPARE(vm.prefs()->menuDensity, 1);
    // Compared with defaults() and not with a literal, so the test holds if the delivered default
    // changes.
    QCOMPARE(vm.prefs()->saveLastMenu, UserPrefs::defaults().saveLastMenu);
}

void TestViewModel::full_build() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    // The order matters as well as the set: status and preferences come before the trees, and the
    // update check comes last.
    QCOMPARE(ids_requested(fake),
             QStringList({"get-app-status", "get-user-prefs", "get-allapps-menu-data",
                          "get-myapps-menu-data", "get-recentapps-menu-data", "get-launch-ranks",
                          "check-update-available"}));
    QVERIFY(vm.isReady());
    QVERIFY(vm.isUpdateFinished());
    QVERIFY(vm.isUpdateAvailable());
    QCOMPARE(vm.prefs()->menuDensity, 1);
    QCOMPARE(vm.prefs()->animationFx, false);

    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(vm.allAppsMenuData()[1].bundleID, std::optional<QString>(QString()));
    // Alpha is marked as pinned in All Apps but is not the pinned entry itself; that one stands at
    // the top of My Apps and has both flags.
    QVERIFY(vm.allAppsMenuData()[0].isPinned && !vm.allAppsMenuData()[0].isPinnedAppMenuItem);
    QCOMPARE(vm.allAppsMenuData()[2].iconPath2x, std::optional<QString>("/i/C#c@2x.png"));

    const QList<TreeItem>& mine = vm.myAppsTreeData();
    QCOMPARE(names(mine), QStringList({"Alpha", "Games", "Work", "Empty"}));
    QVERIFY(mine[0].isPinnedAppMenuItem && mine[0].isPinned && !mine[0].children);
    QCOMPARE(names(*mine[1].children), QStringList({"Beta", "Gamma"}));
    QVERIFY(!mine[1].bundleID && !mine[1].iconPath && mine[1].isAppCategory());
    // An empty category has a child list with nothing in it, whereas an app such as mine[0] has no
    // child list at all. Code that reads children must keep the two apart.
    QVERIFY(mine[3].children && mine[3].children->isEmpty());
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));

    // The tree turned round, from app key to category names: Gamma is listed under both Games and
    // Work.
    QCOMPARE(vm.appsAppcats().value("C#c"), QSet<QString>({"Games", "Work"}));
    QCOMPARE(vm.appsAppcats().value("A#a"), QSet<QString>());
    // value() also returns an empty set for an unknown key, so only contains() shows that an app
    // outside the categories has an entry.
    QVERIFY(vm.appsAppcats().contains("A#a"));
    // Nothing stored: every category starts collapsed, the empty one too.
    QCOMPARE(vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));

    QVERIFY(vm.getMenuDataModifiedStatus()->recentAppsModified);
}

// The all-apps document lists the apps hidden from the menus too, marked:
// All Apps leaves them out, the filter's list holds them in their place.
void TestViewModel::hidden_apps_are_only_for_the_filter() {
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    QByteArray hidden = FakeBackEnd::app("H#h", "Helper", "h", false);
    // Takes off the closing brace so that the next line can add one more member and close the
    // object again.
    hidden.chop(1);
    hidden += R"(, "hidden": true})";
    bodies.insert("get-allapps-menu-data", "[" + FakeBackEnd::app("A#a", "Alpha", "a", true) +
                                               ", " + hidden + ", " +
                                               FakeBackEnd::app("C#c", "Gamma", "c", false) + "]");
    FakeBackEnd fake(FakeBackEnd::answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Gamma"}));
    QCOMPARE(names(vm.searchableApps()), QStringList({"Alpha", "Helper", "Gamma"}));
    QVERIFY(vm.searchableApps()[1].isHidden);
    QVERIFY(!vm.searchableApps()[0].isHidden && !vm.searchableApps()[2].isHidden);
    // The filter's list carries the pins too, not just All Apps.
    QVERIFY(vm.searchableApps()[0].isPinned);
}

// "filled" names the trees fetched before the failing request. The order is all apps, my apps,
// recent apps, so a failure at recent apps leaves "all" and "mine".
void TestViewModel::build_ends_early_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("filled");
    QTest::newRow("status") << "get-app-status" << QStringList();
    QTest::newRow("preferences") << "get-user-prefs" << QStringList();
    QTest::newRow("all apps") << "get-allapps-menu-data" << QStringList();
    QTest::newRow("my apps") << "get-myapps-menu-data" << QStringList({"all"});
    QTest::newRow("recent apps") << "get-recentapps-menu-data" << QStringList({"all", "mine"});
}

void TestViewModel::build_ends_early() {
    QFETCH(QString, failing);
    QFETCH(QStringList, filled);
    QMap<QString, QByteArray> bodies = catalogue();
    // Not parseable as JSON, so the request is answered but yields no document.
    bodies.insert(failing, "{not json");
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(!vm.allAppsMenuData().isEmpty(), filled.contains("all"));
    QCOMPARE(!vm.myAppsTreeData().isEmpty(), filled.contains("mine"));
    QVERIFY(vm.recentAppsMenuData().isEmpty());
    // Empty even in the row where My Apps was filled: the category lookup and the expanded state
    // are not set by a build that stops at the recent apps.
    QVERIFY(vm.appsAppcats().isEmpty());
    QVERIFY(vm.expandedAppCats().isEmpty());
    QVERIFY(!vm.isUpdateAvailable());
    QVERIFY(!ids_requested(fake).contains("check-update-available"));
    // The failing request is the last one sent; nothing is retried or asked after it.
    QCOMPARE(ids_requested(fake).last(), failing);
    // The views go by the delivered defaults until a good answer comes.
    if (failing == "get-user-prefs") {
        QVERIFY(!vm.prefs().has_value());
        QCOMPARE(vm.effectivePrefs(), UserPrefs::defaults());
    }
}

void TestViewModel::incremental_build_fetches_only_empty_trees() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    // Requests of the constructor's build, skipped below so that only the second build is
    // compared.
    const int first = static_cast<int>(fake.requests().size());
    // The other two trees stay filled, so the second build must leave them alone. The launch ranks
    // are asked for again along with the recent apps.
    vm.setRecentAppsMenuData({});
    vm.buildAppMenu();
    QCOMPARE(ids_requested(fake).mid(first),
             QStringList({"get-app-status", "get-user-prefs", "get-recentapps-menu-data",
                          "get-launch-ranks", "check-update-available"}));
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));
}

void TestViewModel::expanded_state_reconciliation_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QByteArray>("renames");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("limit"); // "Limit one expanded category"
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap stored{{"Work", true}, {"Games", false}, {"Gone", true}};
    // Work keeps its true, Gone is not in My Apps and disappears, and Games and Empty, which have
    // no stored entry, come in as false.
    QTest::newRow("stored state kept, unknown dropped, new collapsed")
        << QVariant(QVariantMap{{"Work", true}, {"Gone", true}}) << QByteArray("[]") << true
        << false << QVariantMap{{"Work", true}, {"Games", false}, {"Empty", false}};
    QTest::newRow("renamed category keeps its state")
        << QVariant(QVariantMap{{"Jobs", true}, {"Games", true}})
        << QByteArray(R"([{"old": "Jobs", "new": "Work"}])") << true << false
        << QVariantMap{{"Work", true}, {"Games", true}, {"Empty", false}};
    // The state moves from A to B and then from B to Games. Applied the other way round, it would
    // stop at B, which is no category, and Games would stay collapsed.
    QTest::newRow("two renames in order")
        << QVariant(QVariantMap{{"A", true}})
        << QByteArray(R"([{"old": "A", "new": "B"}, {"old": "B", "new": "Games"}])") << true
        << false << QVariantMap{{"Work", false}, {"Games", true}, {"Empty", false}};
    // "Nothing" has no state to hand over, so Work loses its stored true and is treated as a new
    // category.
    QTest::newRow("rename of a name without entry clears the new name")
        << QVariant(QVariantMap{{"Work", true}})
        << QByteArray(R"([{"old": "Nothing", "new": "Work"}])") << true << false
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    QTest::newRow("not saving expanded categories")
        << QVariant(stored) << QByteArray("[]") << false << false
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    QTest::newRow("stored value of another type")
        << QVariant(QString("yes")) << QByteArray("[]") << true << false
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    // Turned on while several are open: one stays open, the first in the
    // order of My Apps (none was opened in this run).
    QTest::newRow("limit one of several open")
        << QVariant(QVariantMap{{"Work", true}, {"Games", true}, {"Empty", true}})
        << QByteArray("[]") << true << true
        << QVariantMap{{"Work", false}, {"Games", true}, {"Empty", false}};
    // Work stays open although Games comes first in My Apps: the order decides only when more than
    // one is open.
    QTest::newRow("limit one with one open")
        << QVariant(QVariantMap{{"Work", true}}) << QByteArray("[]") << true << true
        << QVariantMap{{"Work", true}, {"Games", false}, {"Empty", false}};
}

void TestViewModel::expanded_state_reconciliation() {
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, renames);
    QFETCH(bool, save);
    QFETCH(bool, limit);
    QFETCH(QVariantMap, expected);
    if (stored.isValid()) {
        // Has to be stored before the model is constructed, because the constructor's build reads
        // it.
        QSettings("ombrix.com", "Ombrix").setValue("ExpandedAppCats", stored);
    }
    QMap<QString, QByteArray> bodies = catalogue(renames);
    // The catalogue's own preferences serve the rows that save and do not limit; the others need a
    // document of their own.
    if (!save || limit) {
        bodies.insert(
            "get-user-prefs",
            QString(
                R"({"AnimationFx": true, "MenuDensity": 0, "OneExpAppCat": %1, "SaveExpAppCats": %2, "SaveLastMenu": true})")
                .arg(limit ? "true" : "false", save ? "true" : "false")
                .toUtf8());
    }
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QVariantMap actual;
    for (auto it = vm.expandedAppCats().cbegin(); it != vm.expandedAppCats().cend(); ++it) {
        actual.insert(it.key(), it.value());
    }
    QCOMPARE(actual, expected);
}

// collapseAppCats closes every category but the named one, whose own state it does not touch.
void TestViewModel::collapse_app_categories() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    vm.setExpandedAppCats({{"Games", true}, {"Work", true}, {"Empty", true}});
    vm.collapseAppCats("Work");
    QCOMPARE(vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", true}, {"Empty", false}}));
    // A name that matches no category spares none, so Work closes as well.
    vm.collapseAppCats("Not a category");
    QCOMPARE(vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));
    // With no entries to start from, the other categories are entered as collapsed, while Games,
    // the spared one, gets no entry.
    vm.setExpandedAppCats({});
    vm.collapseAppCats("Games");
    QCOMPARE(vm.expandedAppCats(), (QMap<QString, bool>{{"Work", false}, {"Empty", false}}));
}

// "fetched" lists only the requests that depend on the status, in the order they are sent; the
// fixed ones around them are checked in the test itself.
void TestViewModel::update_menu_refetches_what_changed_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("fetched");
    const QString all = "get-allapps-menu-data";
    const QString mine = "get-myapps-menu-data";
    const QString recent = "get-recentapps-menu-data";
    const QString ranks = "get-launch-ranks"; // asked with the recent apps: launches change both
    QTest::newRow("nothing changed")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": false})")
        << QStringList();
    QTest::newRow("recent")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": true, "appcatsModified": false, "pinnedAppsModified": false})")
        << QStringList({recent, ranks});
    QTest::newRow("categories")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": true, "pinnedAppsModified": false})")
        << QStringList({mine});
    QTest::newRow("pins")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": true})")
        << QStringList({mine, recent, ranks}); // All Apps takes its pins from My Apps
    // This flag alone fetches everything, although the other three are false.
    QTest::newRow("app folder wins")
        << QByteArray(
               R"({"appFolderModified": true, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": false})")
        << QStringList({all, mine, recent, ranks});
    // A number for a flag, and the other flags missing, make the status unusable. No tree is
    // fetched, but the update still asks for the preferences and the update check.
    QTest::newRow("no usable status") << QByteArray(R"({"appFolderModified": 1})") << QStringList();
}

void TestViewModel::update_menu_refetches_what_changed() {
    QFETCH(QByteArray, status);
    QFETCH(QStringList, fetched);
    QMap<QString, QByteArray> bodies = catalogue();
    bodies.insert("get-menu-data-modified-status", status);
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    // Stored only after the constructor's build, which therefore began with Work collapsed. The
    // next line opens it in the model too, so store and model agree before the update.
    QSettings("ombrix.com", "Ombrix").setValue("ExpandedAppCats", QVariantMap{{"Work", true}});
    vm.setExpanded("Work", true);
    const auto first = fake.requests().size();
    vm.updateMenu();
    QStringList ids = ids_requested(fake).mid(first);
    QCOMPARE(ids.takeFirst(), QString("get-app-status")); // the first update asks for readiness
    QCOMPARE(ids.takeFirst(), QString("get-menu-data-modified-status"));
    // The status is asked for a second time because the build that follows opens with it, as in
    // full_build.
    QCOMPARE(ids.takeFirst(), QString("get-app-status"));
    QCOMPARE(ids.takeFirst(), QString("get-user-prefs"));
    QCOMPARE(ids.takeLast(), QString("check-update-available"));
    // With the fixed requests taken off both ends, what is left must be exactly the row's fetches.
    QCOMPARE(ids, fetched);
    QVERIFY(vm.isLoadedOnStartup);
    QVERIFY(vm.prefs().has_value());
    QCOMPARE(vm.expandedAppCats().value("Work"), true); // never emptied
    // The second update does not ask for readiness first.
    const auto second = fake.requests().size();
    vm.updateMenu();
    QCOMPARE(ids_requested(fake).value(second), QString("get-menu-data-modified-status"));
}

// Runs the tests under a QCoreApplication, without a GUI; the QTRY checks need its event loop. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestViewModel)
#include "tst_view_model.moc"

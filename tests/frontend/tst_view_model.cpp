// The front end's client and menu model against a scripted fake back end.

#include "FakeBackEnd.h"
#include "TestSupport.h"

#include "model/OmbrixViewModel.h"
#include "model/RequestText.h"
#include "model/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace TestSupport;

namespace {

using Reply = FakeBackEnd::Reply;

QByteArray app(const char* key, const char* name, const char* id, bool pinned) {
    return QStringLiteral(R"({"bundleid": %1, "appkey": "%2", "name": "%3", "path": "/Applications/%3.app", "newinstc": false, )"
                          R"("runbkgd": false, "hideapp": false, "iconpath": "/i/%2.png", "iconpath2x": "/i/%2@2x.png", "pinned": %4})")
        .arg(id ? QStringLiteral("\"%1\"").arg(id) : QStringLiteral("null"), key, name, pinned ? "true" : "false")
        .toUtf8();
}

// What a small catalogue answers: three apps, three categories (one empty).
QMap<QString, QByteArray> catalogue(const QByteArray& renames = "[]") {
    const QByteArray alpha = app("A#a", "Alpha", "a", true);
    const QByteArray beta = app("B.app", "Beta", nullptr, false);
    const QByteArray gamma = app("C#c", "Gamma", "c", false);
    return {
        {"get-app-status", R"({"ready": true, "updateFinished": true})"},
        {"get-user-prefs", R"({"AnimationFx": false, "MenuDensity": 1, "OneExpAppCat": false, "SaveExpAppCats": true, "SaveLastMenu": true, "Version": "1.0"})"},
        {"get-allapps-menu-data", "[" + alpha + ", " + beta + ", " + gamma + "]"},
        {"get-myapps-menu-data", R"({"appcats": ["Games", "Work", "Empty"], "pinnedapps": [)" + alpha + R"(], "appcatapps": {"Games": [)" + beta + ", " + gamma +
                                     R"(], "Work": [)" + gamma + R"(], "Empty": []}, "renamedAppcats": )" + renames + "}"},
        {"get-recentapps-menu-data", "[" + gamma + "]"},
        {"check-update-available", R"({"isUpdateAvailable": true})"},
        {"get-menu-data-modified-status", R"({"appFolderModified": false, "recentAppsModified": true, "appcatsModified": false, "pinnedAppsModified": false})"},
    };
}

FakeBackEnd::Script answering(QMap<QString, QByteArray> bodies, QMap<QString, Reply> special = {}) {
    return [bodies, special](const QByteArray& body) -> Reply {
        const QString id = FakeBackEnd::idOf(body);
        if (special.contains(id)) {
            return special.value(id);
        }
        if (bodies.contains(id)) {
            return {FakeBackEnd::frame(bodies.value(id))};
        }
        return {};
    };
}

OmbrixViewModel::Options options(bool build = true, QByteArray token = {}) {
    OmbrixViewModel::Options o;
    o.build_now = build;
    o.token = std::move(token);
    o.on_connection_waiting = [](const QString&) {};
    return o;
}

OmbrixRT endpoint(int port) {
    OmbrixRT srv;
    srv.address = "localhost";
    srv.port = port;
    return srv;
}

QStringList names(const QList<TreeItem>& rows) {
    QStringList result;
    for (const TreeItem& row : rows) {
        result.append(row.name);
    }
    return result;
}

QStringList ids_requested(const FakeBackEnd& fake) {
    QStringList ids;
    for (const QByteArray& body : fake.requests()) {
        ids.append(FakeBackEnd::idOf(body));
    }
    return ids;
}

} // namespace

class TestViewModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir settings_dir_;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    void init() { QSettings("ombrix.com", "Ombrix").clear(); }

    void request_texts();
    void frames_on_the_wire();
    void oversized_request_is_not_sent();
    void responses_data();
    void responses();
    void oversized_response_fails_the_connection();
    void strict_records_data();
    void strict_records();
    void full_build();
    void build_ends_early_data();
    void build_ends_early();
    void incremental_build_fetches_only_empty_trees();
    void expanded_state_reconciliation_data();
    void expanded_state_reconciliation();
    void collapse_app_categories();
    void nothing_listening_reports_waiting();
};

void TestViewModel::request_texts() {
    QCOMPARE(RequestText::build("get-app-status"), QString("{\n    \"id\": \"get-app-status\"\n}"));
    QCOMPARE(RequestText::build("organizer", {{"pane", RequestText::number(1)}, {"itemkey", RequestText::null()}}),
             QString("{\n    \"id\": \"organizer\",\n    \"pane\": 1,\n    \"itemkey\": null\n}"));
    QCOMPARE(RequestText::string("Safari#com.apple.Safari"), QString("\"Safari#com.apple.Safari\""));
    QCOMPARE(RequestText::string("a\"b\\c\nd\te\x01"), QString("\"a\\\"b\\\\c\\nd\\te\\u0001\""));
    QCOMPARE(RequestText::string("Café 🦓"), QString("\"Café 🦓\"")); // UTF-8 as it is
    // Every text parses as the JSON it stands for.
    const QString text = RequestText::build("launch", {{"appkey", RequestText::string("odd\"key\\")}});
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object().value("appkey").toString(), QString("odd\"key\\"));
}

void TestViewModel::frames_on_the_wire() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(false, "f00d"));
    vm.sendMessage(RequestText::build("launch", {{"appkey", RequestText::string("Café#x")}}));
    QVERIFY(vm.getAppStatus().has_value()); // the launch went out before it
    const QByteArray hello = RequestText::build("hello", {{"token", RequestText::string("f00d")}}).toUtf8();
    const QByteArray launch = RequestText::build("launch", {{"appkey", RequestText::string("Café#x")}}).toUtf8();
    const QByteArray raw = fake.rawReceived();
    QVERIFY(raw.startsWith(QByteArray("\x00", 1) + char(hello.size()) + hello));
    const QByteArray launch_frame = QByteArray("\x00", 1) + char(launch.size()) + launch;
    QVERIFY(raw.mid(2 + hello.size()).startsWith(launch_frame)); // counts bytes: "é" is two
    QCOMPARE(ids_requested(fake), QStringList({"hello", "launch", "get-app-status"}));
}

void TestViewModel::oversized_request_is_not_sent() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    const QString prefix = "{\n    \"id\": \"x\",\n    \"pad\": \"";
    const QString suffix = "\"\n}";
    const QString exact = prefix + QString(65535 - prefix.size() - suffix.size(), 'p') + suffix;
    QCOMPARE(exact.toUtf8().size(), 65535);
    vm.sendMessage(exact);
    QByteArray out;
    out = capture_stdout([&] { vm.sendMessage(exact + " "); });
    QVERIFY(out.contains("Request of 65536 bytes is longer than 65535 bytes; not sent"));
    QVERIFY(vm.getAppStatus().has_value());
    const QByteArray raw = fake.rawReceived();
    QVERIFY(raw.startsWith("\xff\xff"));
    QCOMPARE(ids_requested(fake), QStringList({"x", "get-app-status"}));
}

void TestViewModel::responses_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("close_after");
    QTest::addColumn<bool>("has_data");
    QTest::addColumn<bool>("has_json");

    const QByteArray body = R"({"ready": true, "updateFinished": false})";
    QTest::newRow("whole") << FakeBackEnd::frame(body) << 0 << false << true << true;
    QTest::newRow("split in 3-byte segments") << FakeBackEnd::frame(body) << 3 << false << true << true;
    QTest::newRow("announced length 0") << FakeBackEnd::frame("") << 0 << false << false << false;
    QTest::newRow("closed after the header") << FakeBackEnd::frame(body).left(4) << 0 << true << false << false;
    QTest::newRow("closed mid body") << FakeBackEnd::frame(body).left(12) << 0 << true << false << false;
    QTest::newRow("not UTF-8") << FakeBackEnd::frame("{\"a\": \"\xff\xfe\"}") << 0 << false << false << false;
    QTest::newRow("UTF-8 but not JSON") << FakeBackEnd::frame("ready: yes") << 0 << false << true << false;
}

void TestViewModel::responses() {
    QFETCH(QByteArray, raw);
    QFETCH(int, chunk);
    QFETCH(bool, close_after);
    QFETCH(bool, has_data);
    QFETCH(bool, has_json);
    FakeBackEnd fake([&](const QByteArray&) { return Reply{raw, chunk, close_after}; });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    QCOMPARE(vm.sendMessageAndAwaitResponseData(RequestText::build("get-app-status")).has_value(), has_data);
    QCOMPARE(vm.sendMessageAndAwaitResponse(RequestText::build("get-app-status")).has_value(), has_json && !close_after);
}

void TestViewModel::oversized_response_fails_the_connection() {
    std::atomic<int> answered{0};
    FakeBackEnd fake([&](const QByteArray&) {
        ++answered;
        QByteArray header("\x00\x80\x00\x01", 4); // 8 MiB + 1, nothing after it
        return Reply{header};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    std::optional<QByteArray> data;
    const QByteArray out = capture_stdout([&] { data = vm.sendMessageAndAwaitResponseData(RequestText::build("get-allapps-menu-data")); });
    QVERIFY(!data.has_value());
    QVERIFY(out.contains("Response of 8388609 bytes is longer than 8388608 bytes"));
    // Nothing is read from the stream any more; later requests fail at once.
    QVERIFY(!vm.getAppStatus().has_value());
    QCOMPARE(answered.load(), 1);
}

void TestViewModel::strict_records_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("prefs_ok");
    QTest::addColumn<bool>("status_ok");
    QTest::newRow("complete") << QByteArray(R"({"MenuDensity": 1, "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true, "ready": true, "updateFinished": false})") << true << true;
    QTest::newRow("density as text") << QByteArray(R"({"MenuDensity": "1", "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true})") << false << false;
    QTest::newRow("density fractional") << QByteArray(R"({"MenuDensity": 0.5, "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true})") << false << false;
    QTest::newRow("flag as number") << QByteArray(R"({"MenuDensity": 0, "AnimationFx": 1, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true, "ready": 1, "updateFinished": false})") << false << false;
    QTest::newRow("key missing") << QByteArray(R"({"MenuDensity": 0, "AnimationFx": true, "SaveLastMenu": true, "OneExpAppCat": true, "ready": true})") << false << false;
}

void TestViewModel::strict_records() {
    QFETCH(QByteArray, json);
    QFETCH(bool, prefs_ok);
    QFETCH(bool, status_ok);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QCOMPARE(UserPrefs::decode(object).has_value(), prefs_ok);
    QCOMPARE(AppStatus::decode(object).has_value(), status_ok);
    const auto menu = MenuDataStatus::decode(QJsonDocument::fromJson(catalogue().value("get-menu-data-modified-status")).object());
    QVERIFY(menu && menu->recentAppsModified && !menu->appFolderModified);
    QCOMPARE(ombrix_from_int(2), std::optional<Ombrix>(Ombrix::AllApps));
    QVERIFY(!ombrix_from_int(3).has_value());
}

void TestViewModel::full_build() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(ids_requested(fake), QStringList({"get-app-status", "get-user-prefs", "get-allapps-menu-data", "get-myapps-menu-data",
                                               "get-recentapps-menu-data", "check-update-available"}));
    QVERIFY(vm.isReady());
    QVERIFY(vm.isUpdateFinished());
    QVERIFY(vm.isUpdateAvailable());
    QCOMPARE(vm.prefs()->menuDensity, 1);
    QCOMPARE(vm.prefs()->animationFx, false);

    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(vm.allAppsMenuData()[1].bundleID, std::optional<QString>(QString()));
    QVERIFY(vm.allAppsMenuData()[0].isPinned && !vm.allAppsMenuData()[0].isPinnedAppMenuItem);
    QCOMPARE(vm.allAppsMenuData()[2].iconPath2x, std::optional<QString>("/i/C#c@2x.png"));

    const QList<TreeItem>& mine = vm.myAppsTreeData();
    QCOMPARE(names(mine), QStringList({"Alpha", "Games", "Work", "Empty"}));
    QVERIFY(mine[0].isPinnedAppMenuItem && mine[0].isPinned && !mine[0].children);
    QCOMPARE(names(*mine[1].children), QStringList({"Beta", "Gamma"}));
    QVERIFY(!mine[1].bundleID && !mine[1].iconPath && mine[1].isAppCategory());
    QVERIFY(mine[3].children && mine[3].children->isEmpty());
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));

    QCOMPARE(vm.appsAppcats().value("C#c"), QSet<QString>({"Games", "Work"}));
    QCOMPARE(vm.appsAppcats().value("A#a"), QSet<QString>());
    QVERIFY(vm.appsAppcats().contains("A#a"));
    // Nothing stored: every category starts collapsed, the empty one too.
    QCOMPARE(vm.expandedAppCats(), (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));

    QVERIFY(vm.getMenuDataModifiedStatus()->recentAppsModified);
}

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
    bodies.insert(failing, "{not json");
    if (failing == "get-user-prefs") {
        bodies.insert(failing, R"({"MenuDensity": "big"})"); // JSON, but not preferences
    }
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(!vm.allAppsMenuData().isEmpty(), filled.contains("all"));
    QCOMPARE(!vm.myAppsTreeData().isEmpty(), filled.contains("mine"));
    QVERIFY(vm.recentAppsMenuData().isEmpty());
    QVERIFY(vm.appsAppcats().isEmpty());
    QVERIFY(vm.expandedAppCats().isEmpty());
    QVERIFY(!vm.isUpdateAvailable());
    QVERIFY(!ids_requested(fake).contains("check-update-available"));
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
    const int first = static_cast<int>(fake.requests().size());
    vm.setRecentAppsMenuData({});
    vm.buildAppMenu();
    QCOMPARE(ids_requested(fake).mid(first), QStringList({"get-app-status", "get-user-prefs", "get-recentapps-menu-data", "check-update-available"}));
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));
}

void TestViewModel::expanded_state_reconciliation_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QByteArray>("renames");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap stored{{"Work", true}, {"Games", false}, {"Gone", true}};
    QTest::newRow("stored state kept, unknown dropped, new collapsed")
        << QVariant(QVariantMap{{"Work", true}, {"Gone", true}}) << QByteArray("[]") << true
        << QVariantMap{{"Work", true}, {"Games", false}, {"Empty", false}};
    QTest::newRow("renamed category keeps its state")
        << QVariant(QVariantMap{{"Jobs", true}, {"Games", true}}) << QByteArray(R"([{"old": "Jobs", "new": "Work"}])") << true
        << QVariantMap{{"Work", true}, {"Games", true}, {"Empty", false}};
    QTest::newRow("two renames in order")
        << QVariant(QVariantMap{{"A", true}}) << QByteArray(R"([{"old": "A", "new": "B"}, {"old": "B", "new": "Games"}])") << true
        << QVariantMap{{"Work", false}, {"Games", true}, {"Empty", false}};
    QTest::newRow("rename of a name without entry clears the new name")
        << QVariant(QVariantMap{{"Work", true}}) << QByteArray(R"([{"old": "Nothing", "new": "Work"}])") << true
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    QTest::newRow("not saving expanded categories") << QVariant(stored) << QByteArray("[]") << false
                                                    << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    QTest::newRow("stored value of another type") << QVariant(QString("yes")) << QByteArray("[]") << true
                                                  << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
}

void TestViewModel::expanded_state_reconciliation() {
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, renames);
    QFETCH(bool, save);
    QFETCH(QVariantMap, expected);
    if (stored.isValid()) {
        QSettings("ombrix.com", "Ombrix").setValue("ExpandedAppCats", stored);
    }
    QMap<QString, QByteArray> bodies = catalogue(renames);
    if (!save) {
        bodies.insert("get-user-prefs", R"({"AnimationFx": true, "MenuDensity": 0, "OneExpAppCat": false, "SaveExpAppCats": false, "SaveLastMenu": true})");
    }
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QVariantMap actual;
    for (auto it = vm.expandedAppCats().cbegin(); it != vm.expandedAppCats().cend(); ++it) {
        actual.insert(it.key(), it.value());
    }
    QCOMPARE(actual, expected);
}

void TestViewModel::collapse_app_categories() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    vm.setExpandedAppCats({{"Games", true}, {"Work", true}, {"Empty", true}});
    vm.collapseAppCats("Work");
    QCOMPARE(vm.expandedAppCats(), (QMap<QString, bool>{{"Games", false}, {"Work", true}, {"Empty", false}}));
    vm.collapseAppCats("Not a category");
    QCOMPARE(vm.expandedAppCats(), (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));
    vm.setExpandedAppCats({});
    vm.collapseAppCats("Games");
    QCOMPARE(vm.expandedAppCats(), (QMap<QString, bool>{{"Work", false}, {"Empty", false}}));
}

void TestViewModel::nothing_listening_reports_waiting() {
    int port = 0;
    {
        FakeBackEnd closed(nullptr); // a port that was free a moment ago
        port = closed.port();
    }
    std::atomic<bool> waited{false};
    OmbrixViewModel::Options o = options(false);
    o.on_connection_waiting = [&waited](const QString& error) { waited = !error.isEmpty(); };
    QByteArray out = capture_stdout([&] {
        OmbrixViewModel vm(endpoint(port), o);
        QTRY_VERIFY(waited.load());
    });
    QVERIFY(out.contains("Ombrix: OmbrixViewModel: Error: "));
}

QTEST_GUILESS_MAIN(TestViewModel)
#include "tst_view_model.moc"

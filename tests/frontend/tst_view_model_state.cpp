// What the front end's menu model keeps and tells against a scripted fake
// back end: the preferences, the menu's state on disk, the user's actions as
// requests, the update's status and its notification.

#include "TestSupport.h"
#include "ViewModelFixture.h"
#include "model/RequestText.h"
#include "model/UserDefaults.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <sys/stat.h>

using namespace ViewModelFixture;

class TestViewModelState : public QObject {
    Q_OBJECT
private:
    QTemporaryDir settings_dir_;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    void init() { QSettings("ombrix.com", "Ombrix").clear(); }

    void preferences_are_told_only_when_they_change();
    void menu_state_is_written_only_when_it_changes();
    void action_requests();
    void update_status_polls();
    void settings_changed_while_the_organizer_is_open_reach_the_views();
    void update_poll_follows_a_slow_check_to_the_install();
    void post_update_notification();
};

void TestViewModelState::preferences_are_told_only_when_they_change() {
    // Every opening asks for the preferences; the views lay out every row
    // again when they are told, so the same answer must not tell them.
    auto prefs = std::make_shared<QByteArray>(catalogue().value("get-user-prefs"));
    auto prefs_mutex = std::make_shared<std::mutex>();
    const FakeBackEnd::Script base = answering(catalogue());
    FakeBackEnd fake([=](const QByteArray& body) {
        if (FakeBackEnd::idOf(body) == "get-user-prefs") {
            const std::lock_guard<std::mutex> lock(*prefs_mutex);
            return FakeBackEnd::Reply{FakeBackEnd::frame(*prefs)};
        }
        return base(body);
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QSignalSpy told(&vm, &OmbrixViewModel::prefsChanged);
    const auto answer = [&](const QByteArray& body) {
        const std::lock_guard<std::mutex> lock(*prefs_mutex);
        *prefs = body;
    };
    const QByteArray denser = R"({"MenuDensity": 0, "AnimationFx": false, "SaveExpAppCats": true,
                                  "SaveLastMenu": true, "OneExpAppCat": false})";
    struct Step {
        const char* what;
        QByteArray answer;
        int told;
        int density;
    };
    const QList<Step> steps = {
        {"the same answer", *prefs, 0, 1},
        {"the same again", *prefs, 0, 1},
        {"the density changed", denser, 1, 0},
        {"the changed answer again", denser, 1, 0},
        {"an unusable answer keeps the last good ones", "{not json", 1, 0},
        {"the last good ones once more", denser, 1, 0},
    };
    for (const Step& step : steps) {
        answer(step.answer);
        vm.updateMenu();
        QVERIFY2(told.size() == step.told, step.what);
        QVERIFY2(vm.effectivePrefs().menuDensity == step.density, step.what);
    }
}

void TestViewModelState::menu_state_is_written_only_when_it_changes() {
    // The menu saves its state on every close; the store rewrites its file
    // (durably, under a new inode) for each write, so the same state must not
    // write.
    const auto inode = [] {
        struct stat st {};
        return ::stat(QFile::encodeName(QSettings("ombrix.com", "Ombrix").fileName()), &st) == 0
                   ? qint64(st.st_ino)
                   : qint64(-1);
    };
    struct Step {
        const char* what;
        std::function<void()> write;
        bool writes;
    };
    const QList<Step> steps = {
        {"expanded categories",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", true}});
         },
         true},
        {"the same again",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", true}});
         },
         false},
        {"one collapsed",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", false}});
         },
         true},
        {"another added",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", false}, {"Work", true}});
         },
         true},
        {"the last menu", [] { UserDefaults::setLastMenu(2); }, true},
        {"the same menu", [] { UserDefaults::setLastMenu(2); }, false},
        {"the categories unchanged",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", false}, {"Work", true}});
         },
         false},
        {"another menu", [] { UserDefaults::setLastMenu(0); }, true},
    };
    for (const Step& step : steps) {
        const qint64 before = inode();
        step.write();
        QVERIFY2((inode() != before) == step.writes, step.what);
    }
    QCOMPARE(UserDefaults::lastMenu(), std::optional<int>(0));
    const QMap<QString, bool> expanded{{"Games", false}, {"Work", true}};
    QCOMPARE(UserDefaults::expandedAppCats().value_or(QMap<QString, bool>()), expanded);
}

void TestViewModelState::action_requests() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    vm.openOrganizer(0, QString());
    vm.openOrganizer(1, "A#a");
    QVERIFY(vm.toggleSetAppCategory("A#a", "Work"));
    vm.launch("B.app");
    vm.getInfoApp("B.app");
    vm.getInfoAppCategory("Games");
    vm.createNewAppCategoryFromContextMenu("C#c");
    vm.appSearch();
    vm.about();
    vm.checkUpdates();
    QVERIFY(vm.getAppStatus()); // everything before it has gone out
    const QList<QByteArray> bodies = fake.requests();
    const QStringList expected = {
        "{\n    \"id\": \"organizer\",\n    \"pane\": 0,\n    \"itemkey\": null\n}",
        "{\n    \"id\": \"organizer\",\n    \"pane\": 1,\n    \"itemkey\": \"A#a\"\n}",
        "{\n    \"id\": \"toggle-set-appcat\",\n    \"appkey\": \"A#a\",\n    \"appcat\": "
        "\"Work\"\n}",
        "{\n    \"id\": \"launch\",\n    \"appkey\": \"B.app\"\n}",
        "{\n    \"id\": \"get-info-app\",\n    \"appkey\": \"B.app\"\n}",
        "{\n    \"id\": \"get-info-appcat\",\n    \"appcat\": \"Games\"\n}",
        "{\n    \"id\": \"create-new-appcat-cxtmnu\",\n    \"appkey\": \"C#c\"\n}",
        "{\n    \"id\": \"app-search\"\n}",
        "{\n    \"id\": \"about\"\n}",
        "{\n    \"id\": \"check-updates\"\n}",
    };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(QString::fromUtf8(bodies.value(i)), expected[i]);
    }
    // Without an answer, nothing is known to have been added.
    FakeBackEnd silent(answering({}, {{"toggle-set-appcat", Reply{FakeBackEnd::frame("")}}}));
    OmbrixViewModel quiet(endpoint(silent.port()), options(false));
    QVERIFY(!quiet.toggleSetAppCategory("A#a", "Work"));
}

void TestViewModelState::update_status_polls() {
    // Organizer open for two ticks, then closed. Each tick also reads the
    // preferences (settings_changed_while_the_organizer_is_open_reach_the_views).
    std::atomic<int> ticks{0};
    FakeBackEnd fake([&](const QByteArray& body) -> Reply {
        if (FakeBackEnd::idOf(body) == "get-app-update-status") {
            return {FakeBackEnd::frame(++ticks <= 2 ? R"({"status": "settingsDlgOpen"})"
                                                    : R"({"status": "noUpdate"})")};
        }
        if (FakeBackEnd::idOf(body) == "get-user-prefs") {
            return {FakeBackEnd::frame("{}")};
        }
        return {};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    vm.openOrganizer(0, QString());
    QCOMPARE(vm.runningUpdatePolls(), 1);
    QTRY_COMPARE(vm.runningUpdatePolls(), 0);
    QCOMPARE(ticks.load(), 3);

    // Settings starts two polls; "readyToInstall" ends the front end.
    FakeBackEnd installing(
        answering({{"get-app-update-status", R"({"status": "readyToInstall"})"}}));
    OmbrixViewModel updating(endpoint(installing.port()), options(false));
    QSignalSpy terminate(&updating, &OmbrixViewModel::terminateRequested);
    updating.settings();
    QCOMPARE(updating.runningUpdatePolls(), 2);
    QTRY_COMPARE(updating.runningUpdatePolls(), 0);
    QVERIFY(terminate.size() >= 1);
    QCOMPARE(ids_requested(installing).first(), QString("organizer"));
}

// While the organizer is open, each tick of the poll reads the preferences
// too: the global shortcut changed there must count before the menu opens
// again. The views are told once, when what they go by changed.
void TestViewModelState::settings_changed_while_the_organizer_is_open_reach_the_views() {
    std::atomic<int> ticks{0};
    FakeBackEnd fake([&](const QByteArray& body) -> Reply {
        const QString id = FakeBackEnd::idOf(body);
        if (id == "get-app-update-status") {
            return {FakeBackEnd::frame(++ticks <= 3 ? R"({"status": "settingsDlgOpen"})"
                                                    : R"({"status": "noUpdate"})")};
        }
        if (id == "get-user-prefs") {
            return {FakeBackEnd::frame(ticks <= 1 ? R"({"GlobalShortcut": "Ctrl+Alt+Space"})"
                                                  : R"({"GlobalShortcut": ""})")};
        }
        return {};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    QSignalSpy changed(&vm, &OmbrixViewModel::prefsChanged);
    vm.openOrganizer(2, QString());
    QTRY_COMPARE(vm.runningUpdatePolls(), 0);
    QCOMPARE(vm.effectivePrefs().globalShortcut, QString());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(ids_requested(fake).count("get-user-prefs"), 4); // one a tick
}

// A check that waits for a slow server, then the update's steps: the poll
// goes on through them, ends the front end at "readyToInstall", and still
// knows the update was on its way once the back end has gone.
void TestViewModelState::update_poll_follows_a_slow_check_to_the_install() {
    const QStringList steps = {"checking",    "checking",    "checking",      "updateAvailable",
                               "downloading", "downloading", "readyToInstall"};
    std::atomic<int> ticks{0};
    FakeBackEnd fake([&](const QByteArray& body) -> Reply {
        if (FakeBackEnd::idOf(body) != "get-app-update-status") {
            return {};
        }
        const int tick = ticks++;
        if (tick >= steps.size()) {
            return {{}, 0, true}; // the back end has handed over and gone
        }
        return {
            FakeBackEnd::frame(QStringLiteral(R"({"status": "%1"})").arg(steps[tick]).toUtf8())};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    QSignalSpy terminate(&vm, &OmbrixViewModel::terminateRequested);
    QVERIFY(!vm.updateUnderWay());
    vm.checkUpdates();
    QCOMPARE(vm.runningUpdatePolls(), 1);
    QTRY_COMPARE(terminate.size(), 1);
    QCOMPARE(ticks.load(), steps.size());
    QCOMPARE(vm.runningUpdatePolls(), 0);
    QVERIFY(vm.updateUnderWay());

    // A check answered with nothing to install leaves nothing under way.
    FakeBackEnd idle(answering({{"get-app-update-status", R"({"status": "noUpdate"})"}}));
    OmbrixViewModel quiet(endpoint(idle.port()), options(false));
    quiet.checkUpdates();
    QTRY_COMPARE(quiet.runningUpdatePolls(), 0);
    QVERIFY(!quiet.updateUnderWay());
}

void TestViewModelState::post_update_notification() {
    FakeBackEnd fake(answering(catalogue())); // "updateFinished": true
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QSignalSpy posted(&vm, &OmbrixViewModel::notificationRequested);
    QVERIFY(posted.isEmpty()); // later, from the event loop
    QTRY_COMPARE(posted.size(), 1);
    QCOMPARE(posted.first().value(0).toString(), QString("Update Complete"));
    QCOMPARE(posted.first().value(1).toString(),
             QString("Ombrix for Mac was successfully updated."));
    vm.buildAppMenu(); // later builds post nothing
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(posted.size(), 1);
}

QTEST_GUILESS_MAIN(TestViewModelState)
#include "tst_view_model_state.moc"

// The controller in process, on the sample applications: what the
// organizer's settings do to it.

#include "HttpTestServer.h"
#include "TestSupport.h"
#include "core/Application.h"
#include "core/PrefsFile.h"
#include "core/SaveFailures.h"
#include "dialogs/CreateAppCategoryDlg.h"
#include "dialogs/MessageBox.h"
#include "dialogs/OrganizerDlg.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SearchAppDlg.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "service/RequestController.h"
#include "wire/Contract.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace TestSupport;

class TestController : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestMachine> machine_;

private slots:
    void init() {
        machine_ = std::make_unique<TestMachine>();
        machine_->enter();
        Application::reset();
        capture_stdout([] { Application::init(); });
    }
    void cleanup() {
        // Messages a case left open would count in the next one.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                window->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Programs::reset();
        machine_.reset();
        Application::reset();
    }

    void every_kind_of_request_has_one_handler();
    void update_checks_follow_the_settings_pane();
    void organizer_changes_reach_the_status_documents();
    void organizer_follows_the_menu_and_the_folders();
    void quiet_check_at_start_answers_check_update_available();
    void full_disk_is_told_once_and_saved_when_there_is_room();
    void unwritable_menu_dat_is_told_once();
    void launching_a_removed_app_tells_the_user();
    void requests_open_their_windows();
};

namespace {

// One request through the controller's table, as the listener hands it
// over; the answer, when there is one.
QJsonObject ask(RequestController& controller, const QByteArray& body) {
    QSignalSpy answers(&controller, &RequestController::respond);
    QString problem;
    const auto request = controller.requests().decode(body, &problem);
    if (!request) {
        qWarning("not a request: %s", qPrintable(problem));
        return {};
    }
    controller.requests().dispatch(*request);
    return answers.isEmpty()
               ? QJsonObject()
               : QJsonDocument::fromJson(answers.first().first().toByteArray()).object();
}

// The message boxes showing with this text.
int messages_shown(const QString& text, const QString& informative_start = {}) {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<MessageBox*>(window);
        if (!box || !box->isVisible() || box->textLabel()->text() != text) {
            continue;
        }
        const QString informative =
            box->informativeLabel() ? box->informativeLabel()->text() : QString();
        count += informative.startsWith(informative_start);
    }
    return count;
}

std::unique_ptr<RequestController> make_controller(int save_retry_interval_ms = 15000) {
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller = std::make_unique<RequestController>(
            false, RebuildMode::NO_REBUILD, false, false,
            RequestController::Timing{0, 0, 86400000, save_retry_interval_ms});
    });
    return controller;
}

void rename_in_place(QListWidget* list, const QString& from, const QString& to) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == from) {
            list->setCurrentRow(row);
            list->editItem(list->item(row));
            break;
        }
    }
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : list->viewport()->findChildren<QLineEdit*>()) {
        if (candidate->isVisible()) {
            editor = candidate;
        }
    }
    QVERIFY(editor);
    editor->setText(to);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

} // namespace

// The controller's table serves every kind of request of the wire contract
// once, and nothing else; an answered kind is answered, through the
// controller's respond signal.
void TestController::every_kind_of_request_has_one_handler() {
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller =
            std::make_unique<RequestController>(false, RebuildMode::NO_REBUILD, false, false,
                                                RequestController::Timing{0, 0, 86400000});
    });
    QStringList served;
    for (const RequestTable::Entry& entry : controller->requests().entries()) {
        // The contract's own kind, not one of the same id made elsewhere.
        QVERIFY2(std::find(Wire::REQUESTS.begin(), Wire::REQUESTS.end(), entry.kind) !=
                     Wire::REQUESTS.end(),
                 entry.kind->id);
        QVERIFY2(entry.handler, entry.kind->id);
        served.append(QString::fromLatin1(entry.kind->id));
    }
    QStringList contract;
    for (const Wire::RequestKind* kind : Wire::REQUESTS) {
        contract.append(QString::fromLatin1(kind->id));
    }
    served.sort();
    contract.sort();
    QCOMPARE(served, contract); // a kind served twice shows here too

    // The answered kinds that need no values: one answer each.
    for (const Wire::RequestKind* kind : Wire::REQUESTS) {
        if (!kind->answered() || !kind->members().empty()) {
            continue;
        }
        QSignalSpy answers(controller.get(), &RequestController::respond);
        QString problem;
        const auto request =
            controller->requests().decode(QByteArray(R"({"id": ")") + kind->id + R"("})", &problem);
        QVERIFY2(request, qPrintable(problem));
        capture_stdout([&] { controller->requests().dispatch(*request); });
        QVERIFY2(answers.size() == 1, kind->id);
        QVERIFY2(QJsonDocument::fromJson(answers.first().first().toByteArray()).isObject() ||
                     QJsonDocument::fromJson(answers.first().first().toByteArray()).isArray(),
                 kind->id);
    }
}

// Turning "Automatically check for updates" off and on in the organizer
// stops the periodic check and starts a new full period, without a check
// at once.
void TestController::update_checks_follow_the_settings_pane() {
    machine_->seedPrefs({{"CheckForUpdates", true}});
    constexpr int interval = 60 * 60 * 1000;
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller =
            std::make_unique<RequestController>(false, RebuildMode::NO_REBUILD, false, false,
                                                RequestController::Timing{0, 0, interval});
    });
    UpdateSchedule& updates = controller->updateSchedule();
    QVERIFY(updates.isRunning());
    // The check at start has answered (nothing listens where it asks).
    QTRY_VERIFY(!updates.isChecking());

    controller->dialogs().openOrganizer(controller.get(), controller->userPrefSignals(), 2, "");
    OrganizerDlg* organizer = controller->dialogs().organizer();
    QVERIFY(organizer && organizer->isVisible());
    auto* box = named<QCheckBox>(*organizer, "settings-check-updates");
    QVERIFY(box->isChecked());
    box->click();
    QVERIFY(!updates.isRunning());
    QTest::qWait(20);
    box->click();
    QVERIFY(updates.isRunning());
    QVERIFY(updates.remainingTimeMs() > interval - 5000);
    QVERIFY(!updates.isChecking()); // no check at once: one starts as it is asked for
    // Written as it changes, with the organizer open: the back end may end
    // before it closes.
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::CHECK_FOR_UPDATES), true);
    box->click();
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::CHECK_FOR_UPDATES), false);
    organizer->close();
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::CHECK_FOR_UPDATES), false);
    QVERIFY(!updates.isRunning());
}

// The status documents after the organizer's changes: the flags, the
// renames in order (once), and the organizer counted as an open dialog.
void TestController::organizer_changes_reach_the_status_documents() {
    machine_->seedPrefs();
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller =
            std::make_unique<RequestController>(false, RebuildMode::NO_REBUILD, false, false,
                                                RequestController::Timing{0, 0, 86400000});
    });
    const QByteArray status = R"({"id": "get-menu-data-modified-status"})";
    const QByteArray update_status = R"({"id": "get-app-update-status"})";
    // Every icon made now: icons made in the background later raise every
    // flag of the next status, which would blur what each step raises.
    capture_stdout([] {
        Programs::load_app_icons();
        Programs::wait_for_icons();
    });
    ask(*controller, status); // whatever the start left
    QCOMPARE(ask(*controller, update_status).value("status").toString(), QString("noUpdate"));

    ask(*controller, R"({"id": "organizer", "pane": 0, "itemkey": "Utilities"})");
    OrganizerDlg* organizer = controller->dialogs().organizer();
    QVERIFY(organizer && organizer->isVisible());
    QCOMPARE(ask(*controller, update_status).value("status").toString(),
             QString("settingsDlgOpen"));
    QJsonObject flags = ask(*controller, status);
    QCOMPARE(flags.value("appcatsModified").toBool(), true); // the pane became current
    QCOMPARE(ask(*controller, status).value("appcatsModified").toBool(), false);

    // Two renames, then one my-apps document holds both, in order.
    auto* categories = named<QListWidget>(*organizer, "cat-pane-appcats");
    rename_in_place(categories, "Utilities", "Tools");
    rename_in_place(categories, "Tools", "Helpers");
    QCOMPARE(ask(*controller, status).value("appcatsModified").toBool(), true);
    QSignalSpy answers(controller.get(), &RequestController::respond);
    QString problem;
    controller->requests().dispatch(
        *controller->requests().decode(R"({"id": "get-myapps-menu-data"})", &problem));
    const QJsonObject myapps =
        QJsonDocument::fromJson(answers.first().first().toByteArray()).object();
    QCOMPARE(myapps.value("renamedAppcats").toArray(),
             QJsonArray({QJsonObject{{"old", "Utilities"}, {"new", "Tools"}},
                         QJsonObject{{"old", "Tools"}, {"new", "Helpers"}}}));
    QVERIFY(myapps.value("appcats").toArray().contains("Helpers"));
    answers.clear();
    controller->requests().dispatch(
        *controller->requests().decode(R"({"id": "get-myapps-menu-data"})", &problem));
    QCOMPARE(QJsonDocument::fromJson(answers.first().first().toByteArray())
                 .object()
                 .value("renamedAppcats")
                 .toArray(),
             QJsonArray());

    // The pin box and "Clear Recent Apps", each told by the next status.
    organizer->setDlgMode(OrganizerDlgMode::ORGANIZE_APPS);
    organizer->selectApp("Safari#com.apple.Safari");
    ask(*controller, status);
    named<QCheckBox>(*organizer, "app-pane-pin")->click();
    flags = ask(*controller, status);
    QCOMPARE(flags.value("pinnedAppsModified").toBool(), true);
    // An app launched from the menu first: there is something to clear.
    ask(*controller, R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    QCOMPARE(ask(*controller, status).value("recentAppsModified").toBool(), true);
    organizer->setDlgMode(OrganizerDlgMode::SETTINGS);
    auto* clear_recent = named<QPushButton>(*organizer, "settings-clear-recent");
    QVERIFY(clear_recent->isEnabled());
    clear_recent->click();
    QCOMPARE(ask(*controller, status).value("recentAppsModified").toBool(), true);

    organizer->close();
    QCOMPARE(ask(*controller, update_status).value("status").toString(), QString("noUpdate"));
}

// The organizer stays open while the menu changes a category and an app is
// installed: its check marks and lists follow, Select acts on what the
// catalogue holds, and its search finds the new app.
void TestController::organizer_follows_the_menu_and_the_folders() {
    machine_ = std::make_unique<TestMachine>(TestMachine::Apps::Copy);
    machine_->enter();
    Application::reset();
    capture_stdout([] { Application::init(); });
    machine_->seedPrefs();
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller =
            std::make_unique<RequestController>(false, RebuildMode::NO_REBUILD, false, false,
                                                RequestController::Timing{0, 0, 86400000});
    });
    const QByteArray status = R"({"id": "get-menu-data-modified-status"})";
    ask(*controller, status);
    const QString category = "Utilities";
    const QStringList* members = Programs::app_record().apps.find(category);
    QVERIFY(members && !members->isEmpty());
    const QString app = members->first();

    ask(*controller, R"({"id": "organizer", "pane": 0, "itemkey": "Utilities"})");
    OrganizerDlg* organizer = controller->dialogs().organizer();
    QVERIFY(organizer && organizer->isVisible());
    auto* apps = named<QListWidget>(*organizer, "cat-pane-apps");
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < apps->count(); ++i) {
        if (apps->item(i)->data(Qt::UserRole).toString() == app) {
            row = apps->item(i);
        }
    }
    QVERIFY(row);
    apps->setCurrentItem(row);
    QCOMPARE(row->checkState(), Qt::Checked);

    // The menu's context menu takes the app out of the category.
    const QJsonObject toggled =
        ask(*controller,
            QJsonDocument(
                QJsonObject{{"id", "toggle-set-appcat"}, {"appkey", app}, {"appcat", category}})
                .toJson(QJsonDocument::Compact));
    QCOMPARE(toggled.value("isset").toBool(), false);
    QCOMPARE(row->checkState(), Qt::Unchecked);
    auto* select = named<QPushButton>(*organizer, "cat-pane-select");
    QVERIFY(select->isEnabled());
    select->click();
    QVERIFY(Programs::app_record().apps.find(category)->contains(app));
    QCOMPARE(row->checkState(), Qt::Checked);

    // A search typed before an app is installed; the status request that
    // sees the folder change brings it into the results.
    QTest::keyClicks(named<QLineEdit>(*organizer, "apps-srch"), "zebra");
    QCOMPARE(apps->count(), 0);
    make_bundle(machine_->apps(), "Zebra Notes",
                {{"CFBundleIdentifier", "com.example.zebra"}, {"CFBundleName", "Zebra Notes"}});
    set_modification_time(machine_->apps(), QDateTime::currentSecsSinceEpoch() + 5);
    QCOMPARE(ask(*controller, status).value("appFolderModified").toBool(), true);
    QCOMPARE(apps->count(), 1);
    QCOMPARE(apps->item(0)->data(Qt::UserRole).toString(),
             QString("Zebra+Notes#com.example.zebra"));
    organizer->close();
}

// The quiet check at start never holds up the requests; its answer, when it
// comes, is what "check-update-available" tells.
void TestController::quiet_check_at_start_answers_check_update_available() {
    HttpTestServer server;
    HttpTestServer::Answer slow{200, QByteArray("{\"") + Application::get_os_arch().toUtf8() +
                                         "\": {\"latestVersion\": \"9.0\", \"filename\": "
                                         "\"u.dmg\", \"checksum\": \"" +
                                         QByteArray(128, 'a') +
                                         "\", \"changelogURL\": \"n.html\"}}"};
    slow.delay_ms = 400;
    server.answer("/manifest.json", slow);
    const ScopedEnv url("OMBRIX_UPDATE_MANIFEST_URL", server.url("/manifest.json").toUtf8());
    machine_->seedPrefs({{"CheckForUpdates", true}});
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller =
            std::make_unique<RequestController>(false, RebuildMode::NO_REBUILD, false, false,
                                                RequestController::Timing{0, 0, 86400000});
    });
    const QByteArray available = R"({"id": "check-update-available"})";
    // Answered at once while the server is still thinking: the last result, false.
    QVERIFY(controller->updateSchedule().isChecking());
    QCOMPARE(ask(*controller, available).value("isUpdateAvailable"), QJsonValue(false));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*controller, available).value("isUpdateAvailable"),
                              QJsonValue(true), 10000);
}

// The disk fills up while Ombrix runs: changes stay in effect, the user is
// told once (not at every change), and once there is room again they reach
// the files without anything further from the user.
void TestController::full_disk_is_told_once_and_saved_when_there_is_room() {
    machine_->seedPrefs();
    std::unique_ptr<RequestController> controller;
    capture_stdout([&] {
        controller =
            std::make_unique<RequestController>(false, RebuildMode::NO_REBUILD, false, false,
                                                RequestController::Timing{0, 0, 86400000, 50});
    });
    QVERIFY(Programs::finish_saves());
    const QString menu_dat = Programs::get_app_data_file_path();
    const QByteArray before = read_file(menu_dat);
    QVERIFY(!before.isEmpty());
    const auto told = [] { return messages_shown("Ombrix could not save your changes."); };
    const QString slack = "Slack#com.tinyspeck.slackmacgap";
    {
        FileSizeLimit full(0);
        capture_stdout([&] {
            ask(*controller,
                R"({"id": "toggle-pin-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
            QTRY_COMPARE(told(), 1);
            // More changes, the preferences too, and retries that fail: no
            // further message. Each failure is reported once its save has
            // ended, and the window is asked for through the event queue.
            ask(*controller, R"({"id": "launch", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
            QVERIFY(!PrefsFile::write_one(Prefs::MAX_RECENT_APPS, qint64(5)));
            SaveFailures::retry_unsaved(); // as the controller's timer does
            QVERIFY(!Programs::finish_saves());
            QCoreApplication::sendPostedEvents();
        });
        QCOMPARE(told(), 1);
        QCOMPARE(read_file(menu_dat), before);
        QVERIFY(Programs::app_record().pinned_apps.contains(slack)); // in effect
    }
    // Room again: saved by the retries, nothing asked of the user.
    QTRY_VERIFY_WITH_TIMEOUT(!SaveFailures::has_retries(), 5000);
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record().pinned_apps.contains(slack));
    QCOMPARE(Programs::app_record().recent.value(0), slack);
    QCOMPARE(Prefs::get(machine_->prefs(), Prefs::MAX_RECENT_APPS), qint64(5));
    QCOMPARE(told(), 1);
}

// menu.dat cannot be replaced (a folder stands where it belongs): the user
// is told once, whatever the number of changes, and they stay in effect.
void TestController::unwritable_menu_dat_is_told_once() {
    machine_->seedPrefs();
    write_file(machine_->appdata("menu.dat/kept"), "kept");
    auto controller = make_controller();
    const QString slack = "Slack#com.tinyspeck.slackmacgap";
    const QByteArray pin =
        R"({"id": "toggle-pin-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})";
    capture_stdout([&] {
        for (int change = 0; change < 3; ++change) {
            ask(*controller, pin);
            QVERIFY(!Programs::finish_saves());
            QCoreApplication::sendPostedEvents(); // the window, asked for through the queue
        }
    });
    QCOMPARE(
        messages_shown("Ombrix could not save your changes.", "“menu.dat” could not be written"),
        1);
    QVERIFY(Programs::app_record().pinned_apps.contains(slack)); // three toggles: pinned
    QCOMPARE(read_file(machine_->appdata("menu.dat/kept")), QByteArray("kept"));
}

// An app that went while the menu was open: the launch says so, opens
// nothing, and the menus follow the folders.
void TestController::launching_a_removed_app_tells_the_user() {
    machine_ = std::make_unique<TestMachine>(TestMachine::Apps::Copy);
    machine_->enter();
    Application::reset();
    capture_stdout([] { Application::init(); });
    machine_->seedPrefs();
    auto controller = make_controller();
    const QByteArray status = R"({"id": "get-menu-data-modified-status"})";
    ask(*controller, status);
    // The folder's time does not tell (yet).
    const QDateTime before = QFileInfo(machine_->apps()).lastModified();
    QVERIFY(QDir(machine_->apps() + "/Slack.app").removeRecursively());
    set_modification_time(machine_->apps(), before.toSecsSinceEpoch(),
                          (before.toMSecsSinceEpoch() % 1000) * 1000000);

    capture_stdout([&] {
        ask(*controller, R"({"id": "launch", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    });
    QCOMPARE(
        messages_shown("“Slack” is no longer installed.", "It has been removed from the menu."), 1);
    QVERIFY(machine_->launches().isEmpty());
    QCOMPARE(ask(*controller, status).value("appFolderModified").toBool(), true);
    QVERIFY(!Programs::app_record().appinfo.contains("Slack#com.tinyspeck.slackmacgap"));
}

// The windows the menu's requests open, through the request table as the
// listener hands them over; names it does not know open nothing, and the
// new-category dialog makes nothing until a name is confirmed.
void TestController::requests_open_their_windows() {
    machine_->seedPrefs();
    auto controller = make_controller();
    DialogHost& dialogs = controller->dialogs();

    ask(*controller, R"({"id": "app-search"})");
    QVERIFY(dialogs.searchDlg() && dialogs.searchDlg()->isVisible());

    capture_stdout([&] {
        ask(*controller, R"({"id": "get-info-app", "appkey": "Safari#com.apple.Safari"})");
    });
    const QPointer<PropertySheet> app_sheet = dialogs.propertySheet();
    QVERIFY(app_sheet && app_sheet->isVisible());
    QCOMPARE(app_sheet->nameField()->text(), QString("Safari"));

    capture_stdout(
        [&] { ask(*controller, R"({"id": "get-info-appcat", "appcat": "Utilities"})"); });
    QVERIFY(!app_sheet); // replaced
    const QPointer<PropertySheet> category_sheet = dialogs.propertySheet();
    QVERIFY(category_sheet && category_sheet->isVisible());
    QCOMPARE(category_sheet->value("Number of apps:")->text(),
             QString::number(Programs::app_record().apps.find("Utilities")->size()));

    capture_stdout([&] {
        ask(*controller, R"({"id": "get-info-app", "appkey": "Nope#x"})");
        ask(*controller, R"({"id": "get-info-appcat", "appcat": "Nope"})");
        ask(*controller, R"({"id": "create-new-appcat-cxtmnu", "appkey": "Nope#x"})");
    });
    QCOMPARE(dialogs.propertySheet(), category_sheet.data());
    QVERIFY(!dialogs.newAppCategoryDlg());

    ask(*controller,
        R"({"id": "create-new-appcat-cxtmnu", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    QVERIFY(dialogs.newAppCategoryDlg() && dialogs.newAppCategoryDlg()->isVisible());
    QVERIFY(!Programs::app_record().categories.contains("New App Category"));
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"

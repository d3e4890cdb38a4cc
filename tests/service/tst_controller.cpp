// The controller in process, on the sample applications: what the
// organizer's settings do to it.

#include "TestSupport.h"
#include "core/Application.h"
#include "dialogs/OrganizerDlg.h"
#include "programs/Catalogue.h"
#include "service/OmbrixMainWnd.h"

#include <QCheckBox>
#include <QTest>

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
        Programs::reset();
        machine_.reset();
        Application::reset();
    }

    void update_checks_follow_the_settings_pane();
};

// Turning "Automatically check for updates" off and on in the organizer
// stops the periodic check and starts a new full period, without a check
// at once.
void TestController::update_checks_follow_the_settings_pane() {
    machine_->seedPrefs({{"CheckForUpdates", true}});
    constexpr int interval = 60 * 60 * 1000;
    std::unique_ptr<OmbrixMainWnd> controller;
    capture_stdout([&] {
        controller = std::make_unique<OmbrixMainWnd>(false, RebuildMode::NO_REBUILD, false, false,
                                                     OmbrixMainWnd::Timing{0, 0, interval});
    });
    UpdateSchedule& updates = controller->updateSchedule();
    QVERIFY(updates.isRunning());

    controller->dialogs().openOrganizer(controller.get(), controller->userPrefSignals(), 2, "");
    OrganizerDlg* organizer = controller->dialogs().organizer();
    QVERIFY(organizer && organizer->isVisible());
    QCheckBox* box = organizer->checkUpdatesBox();
    QVERIFY(box->isChecked());
    const QByteArray log = capture_stdout([&] {
        box->click();
        QVERIFY(!updates.isRunning());
        QTest::qWait(20);
        box->click();
    });
    QVERIFY(updates.isRunning());
    QVERIFY(updates.remainingTimeMs() > interval - 5000);
    QVERIFY2(!log.contains("checkForAppUpdate"), log.constData()); // no check at once
    // Written when the organizer closes.
    QCOMPARE(Prefs::get(Application::read_prefs(), Prefs::CHECK_FOR_UPDATES), true);
    box->click();
    QCOMPARE(Prefs::get(Application::read_prefs(), Prefs::CHECK_FOR_UPDATES), true);
    organizer->close();
    QCOMPARE(Prefs::get(Application::read_prefs(), Prefs::CHECK_FOR_UPDATES), false);
    QVERIFY(!updates.isRunning());
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"

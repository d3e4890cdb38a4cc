// The back end's start-up in process, on the sample applications: the
// set-up window and the icon build of a full rebuild, the welcome window,
// and when the listener may start. Waits are shortened to nothing.

#include "TestSupport.h"
#include "core/Application.h"
#include "dialogs/BuildOmbrixProgressDlg.h"
#include "dialogs/WelcomeDlg.h"
#include "programs/Catalogue.h"
#include "programs/IconBuild.h"
#include "service/ChangeFlags.h"
#include "service/DialogHost.h"
#include "service/EndWhenAlone.h"
#include "service/StartUp.h"
#include "service/UpdateSchedule.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

namespace {

// One start-up with everything it works with.
struct Start {
    explicit Start(const StartUp::Options& options)
        : dialogs(front), updates(86400000), startup(options, {0, 0}, dialogs, flags, updates),
          ready(&startup, &StartUp::ready), listener_due(&startup, &StartUp::listenerDue) {}

    QWidget front;
    DialogHost dialogs;
    ChangeFlags flags;
    UpdateSchedule updates;
    StartUp startup;
    QSignalSpy ready;
    QSignalSpy listener_due;
};

} // namespace

class TestStartUp : public QObject {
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

    void full_rebuild_shows_progress_then_lets_the_listener_start();
    void first_run_waits_for_the_welcome_window();
    void ordinary_start_is_ready_at_once();
    void ends_when_the_front_end_and_the_last_window_are_gone();
};

void TestStartUp::full_rebuild_shows_progress_then_lets_the_listener_start() {
    Start start({RebuildMode::FULL_REBUILD, false, false});
    start.startup.run();
    QVERIFY(start.startup.isAsyncIconBuild());
    QPointer<BuildOmbrixProgressDlg> progress(start.startup.progressDlg());
    QVERIFY(progress && progress->isVisible());
    QVERIFY(start.ready.isEmpty()); // not before the icons are made

    QTRY_COMPARE(start.listener_due.size(), 1);
    QCOMPARE(start.ready.size(), 1);
    QVERIFY(!progress || !progress->isVisible()); // closed when the build finished
    QVERIFY(Programs::is_app_data_loaded());
    QVERIFY(QFileInfo(Programs::get_app_data_file_path()).isFile());
    QVERIFY(!start.dialogs.welcomeDlg());
}

void TestStartUp::first_run_waits_for_the_welcome_window() {
    machine_->seedPrefs({{"FirstRun", true}, {"ShowWelcome", false}});
    Start start({RebuildMode::FULL_REBUILD, false, false});
    start.startup.run();
    QTRY_COMPARE(start.listener_due.size(), 1);
    QTRY_VERIFY(start.dialogs.welcomeDlg() && start.dialogs.welcomeDlg()->isVisible());
    QVERIFY(start.ready.isEmpty()); // until the user continues
    // A start that ends here (killed, logged out) is still the first run.
    QCOMPARE(machine_->prefs().value("FirstRun"), QVariant(true));
    start.dialogs.welcomeDlg()->continueButton()->click();
    QCOMPARE(start.ready.size(), 1);
    QCOMPARE(machine_->prefs().value("FirstRun"), QVariant(false));
}

void TestStartUp::ordinary_start_is_ready_at_once() {
    machine_->seedPrefs({{"CheckForUpdates", true}});
    Start start({RebuildMode::NO_REBUILD, true, false});
    capture_stdout([&] { start.startup.run(); });
    QVERIFY(!start.startup.isAsyncIconBuild());
    QVERIFY(!start.startup.progressDlg());
    QCOMPARE(start.ready.size(), 1);
    QVERIFY(start.listener_due.isEmpty()); // the controller starts it itself
    QVERIFY(start.flags.recentmnu_dirty);  // "--clear-recent"
    QVERIFY(start.updates.isRunning());
}

void TestStartUp::ends_when_the_front_end_and_the_last_window_are_gone() {
    QWidget own; // the controller's own window does not count
    own.show();
    int quits = 0;
    EndWhenAlone watch(&own, [&quits] { ++quits; });
    QWidget dialog;
    dialog.show();
    QCoreApplication::processEvents();
    QCOMPARE(quits, 0); // the front end is still there
    watch.frontEndGone();
    QCOMPARE(quits, 0); // a window of its own is open
    dialog.close();
    QTRY_COMPARE(quits, 1);

    EndWhenAlone alone(&own, [&quits] { ++quits; });
    alone.frontEndGone();
    QCOMPARE(quits, 2); // nothing open: at once
}

QTEST_MAIN(TestStartUp)
#include "tst_start_up.moc"

// What the stored files hold when the back end is killed in the middle of its
// saves, and when the disk is full.

#include "TestSupport.h"
#include "core/Application.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "plist/PropertyList.h"
#include "programs/AppData.h"
#include "programs/Catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// The child's part: starts as the back end does (cleaning what an earlier
// kill left, reading the files), writes one byte when ready, then saves
// without end: change N sets the preference "AppFolderLastModTS" to N and
// makes "app<N>" the most recent app, each saved at once; "N\n" is written
// once both are on disk. Never returns.
[[noreturn]] void save_until_killed(int acks) {
    Application::reset();
    Programs::reset();
    Application::set_log_enabled(false);
    Application::init();
    if (!Programs::load_app_data()) {
        AppData data;
        for (int i = 0; i < 20; ++i) {
            AppEntry entry;
            entry.appkey = QStringLiteral("App+%1#com.example.app%1").arg(i);
            entry.name = QStringLiteral("App %1").arg(i);
            entry.path = QStringLiteral("/Applications/App %1.app").arg(i);
            data.appinfo.insert_or_assign(entry.appkey, entry);
        }
        Programs::set_app_data(data);
    }
    auto n = static_cast<qint64>(Prefs::get(PrefsFile::read(), Prefs::APP_FOLDER_LAST_MOD_TS));
    (void)!::write(acks, "r", 1);
    for (;;) {
        ++n;
        PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, static_cast<double>(n));
        Programs::add_recent_app(QStringLiteral("app%1").arg(n));
        const QByteArray line = QByteArray::number(n) + '\n';
        (void)!::write(acks, line.constData(), static_cast<size_t>(line.size()));
    }
}

} // namespace

class TestDurableSaves : public QObject {
    Q_OBJECT
private slots:
    void kills_during_saves_never_cost_an_acknowledged_change();
    void full_disk_keeps_the_files_and_the_changes();
};

void TestDurableSaves::kills_during_saves_never_cost_an_acknowledged_change() {
    TempHome home;
    const QString prefs_path = Paths::prefs_file();
    const QString menu_dat = Programs::get_app_data_file_path();

    // The same moments in every run, to reproduce a failure.
    QRandomGenerator random(20261215);
    constexpr int CYCLES = 300;
    qint64 acknowledged = 0;
    qint64 last_stamp = 0;
    int killed_after_saves = 0;
    int expected_after_saves = 0;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        int acks[2];
        QCOMPARE(::pipe(acks), 0);
        std::fflush(stdout);
        const pid_t saver = ::fork();
        QVERIFY(saver >= 0);
        if (saver == 0) {
            ::close(acks[0]);
            save_until_killed(acks[1]);
        }
        ::close(acks[1]);
        // Started: it has cleaned up and read the files.
        char ready = 0;
        QCOMPARE(::read(acks[0], &ready, 1), ssize_t(1));
        // The kill comes after 0 to 3 acknowledged changes (so the moments
        // do not depend on the machine's speed), then up to 3 ms later: in
        // the middle of a write, a sync or a rename.
        const int wait_for = static_cast<int>(random.bounded(4));
        QByteArray output;
        while (output.count('\n') < wait_for) {
            char chunk[256];
            const ssize_t n = ::read(acks[0], chunk, sizeof chunk);
            QVERIFY(n > 0);
            output.append(chunk, n);
        }
        QThread::usleep(random.bounded(3000));
        ::kill(saver, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(saver, &status, 0), saver);
        char chunk[4096];
        for (ssize_t n; (n = ::read(acks[0], chunk, sizeof chunk)) > 0;) {
            output.append(chunk, n);
        }
        ::close(acks[0]);
        expected_after_saves += wait_for > 0 ? 1 : 0;
        const qint64 before = acknowledged;
        for (const QByteArray& line : output.split('\n')) {
            if (!line.isEmpty()) {
                acknowledged = std::max(acknowledged, line.toLongLong());
            }
        }
        killed_after_saves += acknowledged > before ? 1 : 0;

        // Both files read, and hold the last acknowledged change at least.
        // Before the first change, a file may not be there yet.
        if (acknowledged == 0 && !QFileInfo::exists(menu_dat)) {
            continue;
        }
        const auto prefs = PropertyList::read_dict_file(prefs_path);
        QVERIFY2(prefs, qPrintable(QString("cycle %1: preferences unreadable").arg(cycle)));
        // A change that was not acknowledged may have landed too, but what
        // the files hold never goes back.
        const auto stamp = static_cast<qint64>(prefs->value("AppFolderLastModTS").toDouble());
        QVERIFY2(stamp >= acknowledged && stamp >= last_stamp,
                 qPrintable(QString("cycle %1: preferences hold change %2, %3 acknowledged, %4 "
                                    "held before")
                                .arg(cycle)
                                .arg(stamp)
                                .arg(acknowledged)
                                .arg(last_stamp)));
        last_stamp = stamp;
        QStringList repairs;
        const auto record = AppData::from_json(read_file(menu_dat), &repairs);
        QVERIFY2(record && repairs.isEmpty(),
                 qPrintable(QString("cycle %1: menu.dat unreadable").arg(cycle)));
        if (acknowledged > 0) {
            const qint64 recent = record->recent.value(0).mid(3).toLongLong();
            // The record is saved after the preference of the same change.
            QVERIFY2(recent >= acknowledged && recent <= stamp,
                     qPrintable(QString("cycle %1: menu.dat holds change %2, %3 acknowledged")
                                    .arg(cycle)
                                    .arg(recent)
                                    .arg(acknowledged)));
        }
    }
    qInfo("%d kills, %d of them after new saves; %lld changes acknowledged", CYCLES,
          killed_after_saves, acknowledged);
    QVERIFY(killed_after_saves >= expected_after_saves);
}

void TestDurableSaves::full_disk_keeps_the_files_and_the_changes() {
    // A small file system of its own, mounted in a mount namespace of its
    // own, where the home folder lives.
    QTemporaryDir home;
    QProcess probe;
    probe.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                            "mount -t tmpfs -o size=1m tmpfs \"$0\"", home.path()});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        QSKIP(qPrintable("This machine does not allow a tmpfs in a mount namespace of its own "
                         "(unshare -m needs CAP_SYS_ADMIN): " +
                         QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("OMBRIX_DEBUG");
    run.setProcessEnvironment(environment);
    run.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                          "mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$1\" --disk-full "
                          "\"$0/filler\"",
                          home.path(), SAVE_LOOP});
    QVERIFY(run.waitForFinished(60000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QCOMPARE(run.exitCode(), 0);
    QStringList lines;
    for (const QString& line : output.split('\n')) {
        if (line.startsWith("> ")) {
            lines.append(line.mid(2));
        }
    }
    const QString reported = lines.filter("reported: ").value(0);
    lines.removeAll(reported);
    QCOMPARE(lines, QStringList({"first save: yes", "first preference: yes", "disk filled: yes",
                                 "save on a full disk: no", "preference on a full disk: no",
                                 "menu.dat as before: yes", "preferences as before: yes",
                                 "changes kept in memory: yes", "temporary files left: 0",
                                 "save with room again: yes", "preference with room again: yes",
                                 "saved changes read back: yes"}));
    // Told once, with the system's reason, however many files fail.
    QCOMPARE(reported, QString("reported: menu.dat (No space left on device)"));
}

QTEST_GUILESS_MAIN(TestDurableSaves)
#include "tst_durable_saves.moc"

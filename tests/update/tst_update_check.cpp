// The update check against a small HTTP server on loopback: the quiet check,
// the user's check with its messages, and the update dialog.

#include "BackEndSupport.h"
#include "HttpTestServer.h"
#include "Windows.h"
#include "core/Application.h"
#include "dialogs/MessageBox.h"
#include "update/AppUpdater.h"
#include "update/Manifest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

using namespace TestSupport;

namespace {

// Drives the updater's check end to end: a test sets what the local server answers for the
// manifest, starts a check, and lets the event loop run until the callback or a window brings the
// result. The updater finds the server through an environment variable that init() sets, so an
// answer must be in place before the check starts. Quiet checks report through a callback. User
// checks are judged by the window that appears, its parent and its text. Accepting the update is
// observed through a starter function passed in with the check's options, so the download itself
// stays out of these tests.
const QString DIGEST = QString(128, 'a');

// The entry sits under the processor's name, so a manifest("arm64", "2.0") reads {"arm64":
// {"latestVersion": "2.0", ...}} and offers nothing to another processor. The defaults form an
// entry the reader accepts; a test overrides just the field it wants refused.
QByteArray manifest(const QString& arch, const QString& version,
                    const QString& filename = "Ombrix-1.1.tar.gz", const QString& checksum = DIGEST,
                    const QString& notes = "http://127.0.0.1:9/notes.html") {
    return QJsonDocument(QJsonObject{{arch, QJsonObject{{"latestVersion", version},
                                                        {"filename", filename},
                                                        {"checksum", checksum},
                                                        {"changelogURL", notes}}}})
        .toJson();
}

// -1 unknown, 0 false, 1 true
int run_quiet_check(int time_limit_ms = 3000) {
    // Starts at a value that none of the three answers uses, so the wait below can tell "not
    // answered yet" from "unknown".
    int answer = -2;
    AppUpdater::is_update_available(
        [&answer](std::optional<bool> available) { answer = available ? int(*available) : -1; },
        time_limit_ms);
    // The answer arrives through the event loop, which this wait keeps running. Its 10 seconds lie
    // well above the request's own limit (3 seconds by default), so a slow server should end in
    // the updater's -1 and not in the -2 of a missing callback.
    if (!QTest::qWaitFor([&answer] { return answer != -2; }, 10000)) {
        return -2; // no answer came
    }
    return answer;
}

// The message box of the updater now showing (a free-standing one or a sheet).
void close_all() {
    // Closes the visible windows of the whole application, not just message boxes. Sheets are
    // among them, since Qt counts a window with a parent as top-level too. Hidden windows are left
    // alone.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            widget->close();
        }
    }
    // Handles the events that closing has posted before the caller goes on to take down the server
    // and the home.
    QCoreApplication::processEvents();
}

} // namespace

// The fixture is rebuilt for each test row, so rows share no server, request list or time limit
// through it. The updater's own state is static and does outlive a row, which is why cleanup()
// closes the windows and a test may first check that no check is under way.
class TestUpdateCheck : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<HttpTestServer> server_;
    std::unique_ptr<ScopedEnv> manifest_env_;
    QString arch_;

    // Each request's time limit; a test of a slow server shortens it.
    int time_limit_ms_ = 3000;
    // How the checks of a test go: its time limit, and what accepting the
    // update dialog starts (nothing unless given).
    AppUpdater::CheckOptions options(AppUpdater::DownloadStarter start = {}) const {
        // A test that has no interest in the download still needs something to be called on
        // acceptance; this stand-by does nothing, so no real download begins.
        if (!start) {
            start = [](QWidget*, bool, const UpdateData&) {};
        }
        // The limit is read at this moment. A test that shortens time_limit_ms_ must do so before
        // it calls options().
        return {time_limit_ms_, std::move(start)};
    }

    // Sets the answer for the path that init() has put into the updater's environment. A delay_ms
    // above time_limit_ms_ makes the check run into its limit; a smaller one just leaves time to
    // act before the answer.
    void serve_manifest(const QByteArray& body, int status = 200, int delay_ms = 0) {
        server_->answer("/manifest.json", {status, body, delay_ms});
    }

private slots:
    // QTest calls this before each test function and before each row of its data. The home comes
    // before Application::init(), and the server before the environment variable, because the URL
    // contains the port that the server got.
    void init() {
        home_ = std::make_unique<BackEndHome>();
        capture_stdout([] { Application::init(); });
        server_ = std::make_unique<HttpTestServer>();
        manifest_env_ = std::make_unique<ScopedEnv>("OMBRIX_UPDATE_MANIFEST_URL",
                                                    server_->url("/manifest.json").toUtf8());
        arch_ = Application::get_os_arch();
        time_limit_ms_ = 3000;
    }
    // Undoes init() in reverse: windows go first, while what they may still use exists, and the
    // variable goes before the server it points to.
    void cleanup() {
        close_all();
        manifest_env_.reset();
        server_.reset();
        home_.reset();
    }

    // QTest runs the slots in the order of declaration. One whose name ends in _data is not a test
    // but fills the table for the slot of the same name, so both names must be changed together.
    void urls_the_updater_fetches_from_data();
    void urls_the_updater_fetches_from();
    void quiet_check_data();
    void quiet_check();
    void quiet_check_without_a_server();
    void user_check_messages_data();
    void user_check_messages();
    void user_check_message_as_a_sheet();
    void answers_of_a_late_check_are_seen_data();
    void answers_of_a_late_check_are_seen();
    void user_check_under_way_until_answered_data();
    void user_check_under_way_until_answered();
    void update_dialog_offers_the_update();
    void update_dialog_apologises_for_missing_notes();
    void update_dialog_on_a_read_only_volume();
};

void TestUpdateCheck::urls_the_updater_fetches_from_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://updates.ombrix.app/mac/manifest.json" << true;
    QTest::newRow("http, loopback v4") << "http://127.0.0.1:8000/manifest.json" << true;
    QTest::newRow("http, loopback v6") << "http://[::1]:8000/manifest.json" << true;
    QTest::newRow("http, localhost") << "http://localhost:8000/manifest.json" << true;
    QTest::newRow("http, elsewhere") << "http://updates.ombrix.app/manifest.json" << false;
    QTest::newRow("http, a name like loopback") << "http://127.0.0.1.evil.example/m.json" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // Being on loopback excuses plain http, not other schemes.
    QTest::newRow("ftp") << "ftp://127.0.0.1/manifest.json" << false;
}

void TestUpdateCheck::urls_the_updater_fetches_from() {
    QFETCH(QString, url);
    QTEST(Manifest::is_allowed_url(QUrl(url)), "allowed");
}

// The answer column uses the numbers of run_quiet_check(): -1 unknown, 0 no update, 1 update. The
// version rows are measured against a running version of 1.0.
void TestUpdateCheck::quiet_check_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("answer");
    // Why the manifest reader refuses the body; empty where it takes it.
    QTest::addColumn<QString>("refused");
    // Asked for directly because QTest calls a data function before init(), when arch_ is not
    // filled in yet.
    const QString arch = Application::get_os_arch();
    const QString other = arch == "arm64" ? "x86_64" : "arm64";

    QTest::newRow("same version") << manifest(arch, "1.0") << 200 << 0 << QString();
    QTest::newRow("1.0.1") << manifest(arch, "1.0.1") << 200 << 1 << QString();
    // A release candidate of a later version counts as newer than 1.0.
    QTest::newRow("1.1rc1") << manifest(arch, "1.1rc1") << 200 << 1 << QString();
    // A trailing zero component makes no new version: 1.0.0 equals 1.0, while 1.0.1 above is
    // newer.
    QTest::newRow("1.0.0") << manifest(arch, "1.0.0") << 200 << 0 << QString();
    QTest::newRow("older") << manifest(arch, "0.9") << 200 << 0 << QString();
    QTest::newRow("other processor only")
        << manifest(other, "2.0") << 200 << -1 << QString("has no update for “%1”").arg(arch);
    // A manifest that offers an update, under an error status: the status alone refuses it.
    QTest::newRow("404") << manifest(arch, "2.0") << 404 << -1 << QString();
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << -1
                              << QString("is not a JSON object");
    QTest::newRow("a path for a file name")
        << manifest(arch, "2.0", "../../evil.dmg") << 200 << -1 << QString("plain file name");
    QTest::newRow("a backslash in the file name")
        << manifest(arch, "2.0", "..\\evil.dmg") << 200 << -1 << QString("plain file name");
    QTest::newRow("an empty file name")
        << manifest(arch, "2.0", "") << 200 << -1 << QString("plain file name");
    // The length is right and the digits are valid hexadecimal, but the digest must be in lower
    // case. The download compares digests with regard to case as well, so such an update could
    // never verify.
    QTest::newRow("upper-case digest")
        << manifest(arch, "2.0", "u.dmg", QString(128, 'A')) << 200 << -1 << QString("checksum");
    // One digit short of the 128 that a SHA-512 digest has in hexadecimal.
    QTest::newRow("short digest") << manifest(arch, "2.0", "u.dmg", QString(127, 'a')) << 200 << -1
                                  << QString("checksum");
}

void TestUpdateCheck::quiet_check() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, refused);
    serve_manifest(body, status);
    int answer = -2;
    capture_stdout([&] { answer = run_quiet_check(); });
    QTEST(answer, "answer");
    // Many rows expect -1, which a failed connection would give too. The single recorded request
    // shows that the answer was judged and that the check did not try again.
    QCOMPARE(server_->requested(), QStringList{"/manifest.json"}); // asked, and answered
    QString error;
    // The quiet check does not say why it refused, so the same body goes straight to the reader
    // for its reason. In the 404 row the reader accepts the body although the check answered -1,
    // which pins that refusal on the status.
    QCOMPARE(Manifest::update_data(body, arch_, &error).has_value(), refused.isEmpty());
    // Rows that name no reason pass here whatever the error says, because any string contains the
    // empty one.
    QVERIFY2(error.contains(refused), qPrintable(error));
    QVERIFY(!shown_window<MessageBox>() &&
            !shown_window<QMessageBox>()); // the quiet check shows nothing
}

void TestUpdateCheck::quiet_check_without_a_server() {
    // Nothing listening: unknown at once.
    {
        // Keeps hold of a port on which no server answers, so it has to live until the check is
        // over. The block limits the changed URL to this one check; the next one needs server_
        // again.
        const HeldPort nobody;
        const ScopedEnv nowhere("OMBRIX_UPDATE_MANIFEST_URL",
                                QByteArray("http://127.0.0.1:") +
                                    QByteArray::number(nobody.port()) + "/manifest.json");
        QCOMPARE(run_quiet_check(), -1);
    }
    // A server slower than the time limit: unknown when the limit is reached.
    serve_manifest(manifest(arch_, "2.0"), 200, 3000);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(run_quiet_check(300), -1);
    // The bound lies between the limit of 300 ms and the server's delay of 3000 ms. Finishing
    // below 2500 ms therefore shows that the limit ended the check, not the late answer.
    QVERIFY(timer.elapsed() < 2500);
    // Not HTTPS and not loopback: nothing is fetched.
    const ScopedEnv plain("OMBRIX_UPDATE_MANIFEST_URL", "http://updates.example/manifest.json");
    const QStringList before = server_->requested();
    QCOMPARE(run_quiet_check(), -1);
    QCOMPARE(server_->requested(), before);
}

void TestUpdateCheck::user_check_messages_data() {
    QTest::addColumn<QString>("kind"); // what the server does
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");
    const QString version = Application::get_app_ver(true);
    QTest::newRow("no connection") << "closed"
                                   << "Unable to connect to the update server."
                                   << "Check your network connection, or try again later.";
    QTest::newRow("time limit") << "slow"
                                << "The update server is currently unavailable."
                                << "Please try again later.";
    QTest::newRow("404") << "404"
                         << "Sorry, unable to check for updates."
                         << "HTTP status 404";
    QTest::newRow("other processor") << "other"
                                     << "Sorry, unable to check for updates."
                                     << "has no update for";
    QTest::newRow("up to date")
        << "same"
        << "Ombrix for Mac is up to date."
        << QString("Version %1 is currently the latest available.").arg(version);
}

void TestUpdateCheck::user_check_messages() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, informative);
    // Declared before the variable that carries its port, so it is destroyed after it and the port
    // stays held as long as the URL is in force.
    const HeldPort nobody;
    std::unique_ptr<ScopedEnv> closed;
    if (kind == "closed") {
        closed = std::make_unique<ScopedEnv>("OMBRIX_UPDATE_MANIFEST_URL",
                                             QByteArray("http://127.0.0.1:") +
                                                 QByteArray::number(nobody.port()) + "/m.json");
    } else if (kind == "slow") {
        // Must precede the options() call below, which copies the limit. The server answers after
        // 3000 ms, ten times as long.
        time_limit_ms_ = 300;
        serve_manifest(manifest(arch_, "2.0"), 200, 3000);
    } else if (kind == "404") {
        serve_manifest("gone", 404);
    } else if (kind == "other") {
        serve_manifest(manifest(arch_ == "arm64" ? "x86_64" : "arm64", "2.0"));
    } else {
        serve_manifest(manifest(arch_, "1.0"));
    }
    capture_stdout([this] { AppUpdater::check_for_updates(nullptr, true, options()); });
    // The text decides which kind of window to wait for. The "Sorry" rows come as a QMessageBox
    // whose text holds both the sentence and the cause, hence the two searches in one string; the
    // others use MessageBox, with a label for each part.
    if (text.startsWith("Sorry")) {
        QTRY_VERIFY_WITH_TIMEOUT(shown_window<QMessageBox>(), 5000);
        QMessageBox* warning = shown_window<QMessageBox>();
        QCOMPARE(warning->windowTitle(), QString("Software Update"));
        QVERIFY2(warning->text().contains(text), qPrintable(warning->text()));
        QVERIFY2(warning->text().contains(informative), qPrintable(warning->text()));
        QCOMPARE(warning->icon(), QMessageBox::Warning);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<MessageBox>(), 5000);
    MessageBox* box = shown_window<MessageBox>();
    QCOMPARE(box->textLabel()->text(), text);
    QCOMPARE(box->informativeLabel()->text(), informative);
    QVERIFY(!box->parentWidget()); // free-standing
    // This matters most in the slow row, whose manifest offers 2.0: an answer past the limit must
    // not open the update dialog.
    QVERIFY(!AppUpdater::app_update_dlg());
}

// With popup false and a visible asking window, the message belongs to that window. As its child
// it is also destroyed with it at the end of the test.
void TestUpdateCheck::user_check_message_as_a_sheet() {
    serve_manifest(manifest(arch_, "1.0"));
    QWidget organizer;
    organizer.show();
    capture_stdout([&] { AppUpdater::check_for_updates(&organizer, false, options()); });
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<MessageBox>(), 5000);
    QCOMPARE(shown_window<MessageBox>()->parentWidget(), &organizer);
}

void TestUpdateCheck::answers_of_a_late_check_are_seen_data() {
    QTest::addColumn<QString>("answer"); // "up to date" or "404"
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("asker_shown"); // the window asked from, when the answer comes
    QTest::newRow("message, organizer still open") << "up to date" << false << true;
    QTest::newRow("message, organizer closed meanwhile") << "up to date" << false << false;
    QTest::newRow("warning, organizer still open") << "404" << false << true;
    QTest::newRow("warning, organizer closed meanwhile") << "404" << false << false;
    // The controller asks from its own window, which never shows.
    QTest::newRow("warning for the menu's check") << "404" << true << false;
}

// An answer that comes after the window it was asked from was hidden is a
// window of its own, application-modal: a sheet of a hidden window would
// never show. While that window shows, the answer is its sheet.
void TestUpdateCheck::answers_of_a_late_check_are_seen() {
    QFETCH(QString, answer);
    QFETCH(bool, popup);
    QFETCH(bool, asker_shown);
    if (answer == "404") {
        // The 300 ms leave time to hide the asking window below before the answer is there.
        serve_manifest("gone", 404, 300);
    } else {
        serve_manifest(manifest(arch_, "1.0"), 200, 300);
    }
    QWidget asker;
    if (!popup) {
        asker.show();
    }
    capture_stdout([&] { AppUpdater::check_for_updates(&asker, popup, options()); });
    if (!asker_shown) {
        asker.hide();
    }
    QWidget* box = nullptr;
    // The assignment is part of the condition, so each poll looks again and box keeps the window
    // that was found. The casts give both branches a common type, as the two message classes are
    // unrelated for the conditional operator.
    QTRY_VERIFY_WITH_TIMEOUT(
        (box = answer == "404" ? static_cast<QWidget*>(shown_window<QMessageBox>())
                               : static_cast<QWidget*>(shown_window<MessageBox>())) != nullptr,
        5000);
    QVERIFY(box->isVisible());
    if (asker_shown) {
        QCOMPARE(box->parentWidget(), &asker);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
    } else {
        QVERIFY(!box->parentWidget());
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    }
}

void TestUpdateCheck::user_check_under_way_until_answered_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("up to date") << "up to date";
    QTest::newRow("newer version") << "newer";
    QTest::newRow("error status") << "404";
    QTest::newRow("asking window closed meanwhile") << "window gone";
}

// A slow server keeps the check under way (the front end polls on) until
// the user sees its answer; one asked from a window that has gone since
// ends with its request.
void TestUpdateCheck::user_check_under_way_until_answered() {
    QFETCH(QString, answer);
    // Long enough for the checks below to run while the server still holds back its answer, and
    // well within the 3000 ms limit, so the check ends by the answer.
    const int delay_ms = 1200;
    if (answer == "404") {
        serve_manifest("gone", 404, delay_ms);
    } else {
        serve_manifest(manifest(arch_, answer == "newer" ? "9.0" : "1.0"), 200, delay_ms);
    }
    // Held by pointer so that the "window gone" row can destroy it in the middle of the check.
    auto organizer = std::make_unique<QWidget>();
    organizer->show();
    QVERIFY(!AppUpdater::is_check_under_way());
    capture_stdout([&] { AppUpdater::check_for_updates(organizer.get(), false, options()); });
    QVERIFY(AppUpdater::is_check_under_way());
    // The server has the request and holds its answer back: still under way.
    QTRY_COMPARE(server_->requested(), QStringList{"/manifest.json"});
    QVERIFY(AppUpdater::is_check_under_way());
    if (answer == "window gone") {
        // Destroys the window instead of hiding it. No message is awaited here: the state has to
        // clear by itself, or a front end that polls it would wait on.
        organizer.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!AppUpdater::is_check_under_way(), 5000);
        return;
    }
    const auto answered = [&answer] {
        if (answer == "newer") {
            return AppUpdater::app_update_dlg() && AppUpdater::app_update_dlg()->isVisible();
        }
        return answer == "404" ? shown_window<QMessageBox>() != nullptr
                               : shown_window<MessageBox>() != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 5000);
    // Checked without a further wait: by the time the answer is visible, the check must already
    // count as finished.
    QVERIFY(!AppUpdater::is_check_under_way());
}

void TestUpdateCheck::update_dialog_offers_the_update() {
    server_->answer("/notes.html", {200, "<h2>What's new</h2><p>Faster search.</p>"});
    serve_manifest(
        manifest(arch_, "1.1", "Ombrix-1.1.tar.gz", DIGEST, server_->url("/notes.html")));
    // Stays empty until the starter runs, so it records both that the update was accepted and with
    // what data.
    std::optional<UpdateData> started;
    const AppUpdater::CheckOptions starting =
        options([&](QWidget*, bool popup, const UpdateData& data) {
            // The popup flag given to check_for_updates() has to reach the starter unchanged.
            QVERIFY(popup);
            started = data;
        });
    capture_stdout([&] { AppUpdater::check_for_updates(nullptr, true, starting); });
    QTRY_VERIFY_WITH_TIMEOUT(
        AppUpdater::app_update_dlg() && AppUpdater::app_update_dlg()->isVisible(), 5000);
    AppUpdateDlg* dlg = AppUpdater::app_update_dlg();
    QCOMPARE(dlg->windowTitle(), QString("Software Update"));
    QCOMPARE(dlg->size(), QSize(600, 380));
    QCOMPARE(dlg->heading()->text(), QString("A new version of Ombrix for Mac is available!"));
    QCOMPARE(dlg->description()->text(),
             QString("Ombrix for Mac 1.1 is now available—you have %1.  Would you like to "
                     "install it now?")
                 .arg(Application::get_app_ver(true)));
    QVERIFY(!dlg->readOnlyNote());
    // The notes are fetched by a request of their own, so they may arrive after the dialog is
    // already visible.
    QTRY_VERIFY(dlg->notesShown());
    QVERIFY(dlg->releaseNotes()->toPlainText().contains("Faster search."));
    QVERIFY(dlg->installButton()->isVisible());
    QCOMPARE(dlg->closeButton()->text(), QString("Not Now"));

    QTest::mouseClick(dlg->installButton(), Qt::LeftButton);
    // No wait after the click: the starter is expected to be called while the click is being
    // handled.
    QVERIFY(started);
    QCOMPARE(started->latestVersion, QString("1.1"));
    QCOMPARE(started->filename, QString("Ombrix-1.1.tar.gz"));
    QCOMPARE(started->checksum, DIGEST);
}

void TestUpdateCheck::update_dialog_apologises_for_missing_notes() {
    serve_manifest(manifest(arch_, "1.1", "u.tar.gz", DIGEST, server_->url("/missing.html")));
    bool started = false;
    capture_stdout([&] {
        AppUpdater::check_for_updates(
            nullptr, true, options([&](QWidget*, bool, const UpdateData&) { started = true; }));
        // The wait is inside the capture, so that output written while the notes are being fetched
        // is caught too.
        QTRY_VERIFY_WITH_TIMEOUT(
            AppUpdater::app_update_dlg() && AppUpdater::app_update_dlg()->notesShown(), 5000);
    });
    QCOMPARE(AppUpdater::app_update_dlg()->releaseNotes()->toPlainText().trimmed(),
             QString("Sorry, unable to retrieve information for this update."));
    // Asked for where the manifest says, and answered "not here".
    QCOMPARE(server_->requested(), QStringList({"/manifest.json", "/missing.html"}));
    // Rejecting does nothing else.
    QTest::mouseClick(AppUpdater::app_update_dlg()->closeButton(), Qt::LeftButton);
    // Can be checked at once, since accepting calls the starter within the click, as the test
    // above relies on.
    QVERIFY(!started);
}

void TestUpdateCheck::update_dialog_on_a_read_only_volume() {
    const UpdateData data{"1.1", "u.tar.gz", DIGEST, "http://127.0.0.1:9/notes.html"};
    // Built directly, with the read-only state as its last argument, so the test needs neither
    // such a volume nor a check. The dialog is examined without being shown.
    AppUpdateDlg dlg(nullptr, data, true);
    QVERIFY(dlg.readOnlyNote());
    QCOMPARE(dlg.readOnlyNote()->text(),
             QString("Ombrix for Mac can't be updated because it is running from a read-only "
                     "volume."));
    QCOMPARE(dlg.description()->text(), QString("Ombrix for Mac 1.1 is now available—you have %1.")
                                            .arg(Application::get_app_ver(true)));
    // The button does not exist at all here, rather than being hidden or disabled, so code that
    // uses installButton() must allow for null. The description accordingly ends without the
    // question whether to install.
    QVERIFY(!dlg.installButton());
    QCOMPARE(dlg.closeButton()->text(), QString("Close"));
}

// Supplies main() with an application object and runs the slots. The .moc include below is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"

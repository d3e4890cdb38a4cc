// The update's download, verification and attachment against an HTTP server
// on loopback, with the stand-in hdiutil.

#include "BackEndSupport.h"
#include "HttpTestServer.h"
#include "Windows.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/MessageBox.h"
#include "update/Download.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace TestSupport;

namespace {

QString sha512(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
}

QString plain(const QString& rich) {
    QTextDocument document;
    document.setHtml(rich);
    return document.toPlainText();
}

// A disk image as the stand-in hdiutil reads it: a tar archive of one
// volume, holding Ombrix.app (or another app).
QByteArray volume_image(const QString& work, const QString& volume, const QString& app = "Ombrix") {
    const QString program = work + "/" + volume + "/" + app + ".app/Contents/MacOS/" + app;
    QDir().mkpath(QFileInfo(program).absolutePath());
    write_script(program, "echo new version\n");
    QProcess tar;
    tar.setWorkingDirectory(work);
    tar.start("tar", {"czf", "image.dmg", volume});
    tar.waitForFinished();
    return read_file(work + "/image.dmg");
}

// What the update cache holds: images and parts of them.
QStringList cache_entries() {
    return folder_entries(Paths::update_cache());
}

} // namespace

class TestUpdateDownload : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<HttpTestServer> server_;
    std::unique_ptr<ScopedEnv> dist_env_;
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScopedEnv> root_env_;

    // The downloads of a test: short pauses, and the limits it sets.
    AppUpdater::DownloadOptions options_;
    void download(QWidget* parent, bool popup, const UpdateData& data) {
        AppUpdater::download_update(parent, popup, data, options_);
    }

    QString cached(const QString& name) const { return Paths::update_cache() + "/" + name; }

private slots:
    void init() {
        home_ = std::make_unique<BackEndHome>();
        capture_stdout([] { Application::init(); });
        options_ = {{10, 10, 10}, {}};
        server_ = std::make_unique<HttpTestServer>();
        dist_env_ =
            std::make_unique<ScopedEnv>("OMBRIX_UPDATE_DIST_URL", server_->url("/dist/").toUtf8());
        root_ = std::make_unique<QTemporaryDir>();
        root_env_ = std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", root_->path().toUtf8());
    }
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QCoreApplication::processEvents();
        // No worker of a test goes on into the next one.
        QTRY_COMPARE_WITH_TIMEOUT(AppUpdater::running_update_threads(), 0, 10000);
        root_env_.reset();
        root_.reset();
        dist_env_.reset();
        server_.reset();
        home_.reset();
    }

    void mount_points_data();
    void mount_points();
    void progress_of_a_ten_mebibyte_image();
    void cancel_during_the_download();
    void digest_in_other_letter_case_is_a_mismatch();
    void missing_content_length_and_error_status();
    void verified_image_is_attached_outside_the_bundle();
    void image_without_ombrix_is_detached_and_deleted();
    void download_beyond_its_limits_is_refused_data();
    void download_beyond_its_limits_is_refused();
    void second_download_stops_the_first();
};

void TestUpdateDownload::mount_points_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("mount");
    QTest::newRow("hdiutil's lines")
        << QByteArray("/dev/disk4          \tGUID_partition_scheme          \t\n"
                      "/dev/disk4s1        \tApple_HFS                      \t/Volumes/Ombrix\n")
        << "/Volumes/Ombrix";
    QTest::newRow("spaces in the name")
        << QByteArray("/dev/disk4s1\tApple_HFS\t/Volumes/Ombrix 1.1\n") << "/Volumes/Ombrix 1.1";
    QTest::newRow("no third field") << QByteArray("/dev/disk4s1\tApple_HFS\n") << "";
    QTest::newRow("nothing") << QByteArray() << "";
}

void TestUpdateDownload::mount_points() {
    QFETCH(QByteArray, output);
    QTEST(AppUpdater::mount_point_of(output), "mount");
}

// 10,485,760 bytes: the text ends at "10.0 of 10.0 MiB", the verification
// moves the bar to 20, 80 and 100; not a volume, so attaching fails with
// the tool's message and status, and the image is deleted.
void TestUpdateDownload::progress_of_a_ten_mebibyte_image() {
    const QByteArray image(10485760, 'u');
    server_->answer("/dist/Ombrix-1.1.dmg", {200, image});
    download(nullptr, true, {"1.1", "Ombrix-1.1.dmg", sha512(image), ""});
    DownloadProgressDlg* window = AppUpdater::download_progress_dialog();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->size(), QSize(350, 110));
    QCOMPARE(window->statusLine()->text(), QString("Downloading update…"));
    // Laid out inside the window, the bar with the rest.
    for (const QWidget* part : {static_cast<QWidget*>(window->progressBar()),
                                static_cast<QWidget*>(window->cancelButton())}) {
        QVERIFY(window->rect().contains(QRect(part->mapTo(window, QPoint(0, 0)), part->size())));
    }
    QList<int> bar_values;
    connect(window->progressBar(), &QProgressBar::valueChanged, window,
            [&bar_values](int value) { bar_values.append(value); });
    QString last_text;
    connect(window->progressBar(), &QProgressBar::valueChanged, window, [&, window] {
        if (!window->progressText()->text().isEmpty()) {
            last_text = window->progressText()->text();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(window->statusLine()->text() == "Verifying download…", 20000);
    QCOMPARE(plain(last_text), QString("10.0 of 10.0 MiB"));
    QVERIFY(last_text.contains("font-family:Menlo"));
    QVERIFY(!window->cancelButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<QMessageBox>(), 20000);
    QCOMPARE(bar_values.mid(bar_values.size() - 3), QList<int>({20, 80, 100}));
    QCOMPARE(cache_entries(), QStringList());
    QVERIFY(
        plain(shown_window<QMessageBox>()->text()).contains("An error occurred while attaching"));
    QVERIFY(plain(shown_window<QMessageBox>()->text()).contains("Return code: 1"));
    QVERIFY(!AppUpdater::download_progress_dialog() ||
            !AppUpdater::download_progress_dialog()->isVisible());
    QVERIFY(!Prefs::get(PrefsFile::read(), Prefs::UPDATE_IN_PROGRESS));
}

void TestUpdateDownload::cancel_during_the_download() {
    const QByteArray image(4 * 1024 * 1024, 'c');
    HttpTestServer::Answer slow{200, image};
    slow.trickle_ms = 50;
    server_->answer("/dist/slow.dmg", slow);
    download(nullptr, true, {"1.1", "slow.dmg", sha512(image), ""});
    const QPointer<DownloadProgressDlg> window = AppUpdater::download_progress_dialog();
    bool verifying = false;
    connect(window->progressBar(), &QProgressBar::valueChanged, window, [&verifying, &window] {
        verifying = verifying || window->statusLine()->text() == "Verifying download…";
    });
    QTRY_VERIFY_WITH_TIMEOUT(window->progressBar()->value() > 0, 10000);
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!window); // closed and gone
    // Stopped at once, and nothing of it left in the cache.
    QTRY_COMPARE_WITH_TIMEOUT(AppUpdater::running_update_threads(), 0, 5000);
    QCOMPARE(cache_entries(), QStringList());
    QVERIFY(!shown_window<QMessageBox>() && !shown_window<MessageBox>()); // no message
    QVERIFY(!verifying);                                                  // no verification
}

void TestUpdateDownload::digest_in_other_letter_case_is_a_mismatch() {
    const QByteArray image(100000, 'd');
    server_->answer("/dist/case.dmg", {200, image});
    download(nullptr, true, {"1.1", "case.dmg", sha512(image).toUpper(), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<MessageBox>(), 10000);
    QCOMPARE(shown_window<MessageBox>()->textLabel()->text(),
             QString("A problem occurred with the software update."));
    QVERIFY(!shown_window<QMessageBox>());    // never attached
    QCOMPARE(cache_entries(), QStringList()); // the rejected image is gone
}

void TestUpdateDownload::missing_content_length_and_error_status() {
    HttpTestServer::Answer unsized{200, QByteArray(1000, 'x')};
    unsized.content_length = false;
    server_->answer("/dist/unsized.dmg", unsized);
    download(nullptr, true, {"1.1", "unsized.dmg", QString(128, 'a'), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<QMessageBox>(), 10000);
    QVERIFY(plain(shown_window<QMessageBox>()->text())
                .contains("Sorry, the update is currently not available."));
    QVERIFY(!AppUpdater::download_progress_dialog() ||
            !AppUpdater::download_progress_dialog()->isVisible());
    shown_window<QMessageBox>()->close();
    QCoreApplication::processEvents();

    download(nullptr, true, {"1.1", "missing.dmg", QString(128, 'a'), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<QMessageBox>(), 10000);
    QVERIFY(plain(shown_window<QMessageBox>()->text()).contains("HTTP status 404"));
}

// Not running from the bundle (a development run): the image is attached
// and nothing further happens.
void TestUpdateDownload::verified_image_is_attached_outside_the_bundle() {
    QTemporaryDir work;
    const QByteArray image = volume_image(work.path(), "Ombrix 1.1");
    server_->answer("/dist/Ombrix-1.1.dmg", {200, image});
    download(nullptr, true, {"1.1", "Ombrix-1.1.dmg", sha512(image), ""});
    const QString mounted = root_->path() + "/Volumes/Ombrix 1.1/Ombrix.app/Contents/MacOS/Ombrix";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mounted), 20000);
    QVERIFY(read_file(mounted).contains("new version"));
    // The image is attached on this thread, and what follows the attachment
    // is done before this sees the volume; the workers end by themselves,
    // and what they posted before they ended is delivered here.
    QTRY_COMPARE(AppUpdater::running_update_threads(), 0);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!shown_window<QMessageBox>() && !shown_window<MessageBox>());
    QVERIFY(!AppUpdater::restart_app_dlg());
    QVERIFY(!Prefs::get(PrefsFile::read(), Prefs::UPDATE_IN_PROGRESS));
}

// A verified image without Ombrix in it would end Ombrix and install
// nothing: it is detached and deleted, and the user is told.
void TestUpdateDownload::image_without_ombrix_is_detached_and_deleted() {
    QTemporaryDir work;
    const QByteArray image = volume_image(work.path(), "Ombrix 1.1", "Other");
    server_->answer("/dist/Ombrix-1.1.dmg", {200, image});
    download(nullptr, true, {"1.1", "Ombrix-1.1.dmg", sha512(image), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<MessageBox>(), 20000);
    QCOMPARE(shown_window<MessageBox>()->textLabel()->text(),
             QString("A problem occurred with the software update."));
    QVERIFY(
        shown_window<MessageBox>()->informativeLabel()->text().contains("does not hold Ombrix"));
    QCOMPARE(folder_entries(root_->path() + "/Volumes"), QStringList()); // detached
    QCOMPARE(cache_entries(), QStringList());
    QVERIFY(!AppUpdater::restart_app_dlg());
    QVERIFY(!Prefs::get(PrefsFile::read(), Prefs::UPDATE_IN_PROGRESS));
}

void TestUpdateDownload::download_beyond_its_limits_is_refused_data() {
    QTest::addColumn<qint64>("max_bytes");  // 0: the default
    QTest::addColumn<qint64>("free_bytes"); // -1: the disk's own
    QTest::addColumn<qint64>("declared");   // -1: the body's size
    QTest::addColumn<QString>("error");
    const qint64 mib = 1024 * 1024; // the image has 2 MiB, the reserve 4 MiB
    QTest::newRow("larger than any update")
        << mib << qint64(-1) << qint64(-1) << "larger than any update";
    QTest::newRow("image and reserve beyond the free space")
        << qint64(0) << 5 * mib << qint64(-1) << "not enough free space";
    // Chunked coding frames the body, not the declared size: the download
    // stops where the declared size ends.
    QTest::newRow("more than declared") << qint64(0) << qint64(-1) << mib
                                        << "more than the "
                                           "update's size";
}

// Refused before the disk fills: a declared size no update has or the disk
// cannot spare (beside its reserve), and a body longer than declared. The
// user is told why; nothing stays in the cache.
void TestUpdateDownload::download_beyond_its_limits_is_refused() {
    QFETCH(qint64, max_bytes);
    QFETCH(qint64, free_bytes);
    QFETCH(qint64, declared);
    QFETCH(QString, error);
    const QByteArray image(2 * 1024 * 1024, 'L');
    DownloadLimits limits;
    limits.reserve_bytes = 4 * 1024 * 1024;
    if (max_bytes > 0) {
        limits.max_bytes = max_bytes;
    }
    limits.free_bytes = [free_bytes](const QString&) {
        return free_bytes >= 0 ? free_bytes : qint64(1) << 40;
    };
    options_.limits = limits;
    HttpTestServer::Answer answer{200, image};
    answer.declared_length = declared;
    server_->answer("/dist/big.dmg", answer);
    download(nullptr, true, {"1.1", "big.dmg", sha512(image), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_window<QMessageBox>(), 10000);
    const QString text = plain(shown_window<QMessageBox>()->text());
    QVERIFY2(text.contains("Sorry, the update is currently not available."), qPrintable(text));
    QVERIFY2(text.contains(error), qPrintable(text));
    QTRY_COMPARE_WITH_TIMEOUT(AppUpdater::running_update_threads(), 0, 5000);
    QCOMPARE(cache_entries(), QStringList());
}

// A second download (an update accepted again) stops the first one's
// worker at once; the second one's image is the one verified and attached.
void TestUpdateDownload::second_download_stops_the_first() {
    QTemporaryDir work;
    const QByteArray second = volume_image(work.path(), "Ombrix 1.2");
    const QByteArray first(8 * 1024 * 1024, 'f');
    HttpTestServer::Answer slow{200, first};
    slow.trickle_ms = 100;
    server_->answer("/dist/first/Ombrix.dmg", slow);
    server_->answer("/dist/second/Ombrix.dmg", {200, second});
    download(nullptr, true, {"1.1", "first/Ombrix.dmg", sha512(first), ""});
    QVERIFY(QDir().mkpath(cached("second")));
    QVERIFY(QDir().mkpath(cached("first")));
    const QPointer<DownloadProgressDlg> first_window = AppUpdater::download_progress_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(first_window && first_window->progressBar()->value() > 0, 10000);
    QCOMPARE(AppUpdater::running_update_threads(), 1);

    download(nullptr, true, {"1.2", "second/Ombrix.dmg", sha512(second), ""});
    QVERIFY(!first_window);
    const QString mounted = root_->path() + "/Volumes/Ombrix 1.2/Ombrix.app/Contents/MacOS/Ombrix";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mounted), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(AppUpdater::running_update_threads(), 0, 5000);
    QCOMPARE(folder_entries(cached("first")), QStringList()); // the stopped one left nothing
    QVERIFY(!shown_window<QMessageBox>() && !shown_window<MessageBox>());
}

QTEST_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"

// The update's download, verification and attachment against an HTTP server
// on loopback, with the stand-in hdiutil.

#include "BackEndSupport.h"
#include "HttpTestServer.h"
#include "core/Application.h"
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

QMessageBox* shown_warning() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

MessageBox* shown_message() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// A disk image as the stand-in hdiutil reads it: a tar archive of one volume.
QByteArray volume_image(const QString& work, const QString& volume) {
    QDir().mkpath(work + "/" + volume + "/Ombrix.app/Contents/MacOS");
    write_file(work + "/" + volume + "/Ombrix.app/Contents/MacOS/Ombrix", "new version\n");
    QProcess tar;
    tar.setWorkingDirectory(work);
    tar.start("tar", {"czf", "image.dmg", volume});
    tar.waitForFinished();
    return read_file(work + "/image.dmg");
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

    QString cached(const QString& name) const {
        return Application::get_app_update_cache_path() + "/" + name;
    }

private slots:
    void init() {
        home_ = std::make_unique<BackEndHome>();
        capture_stdout([] { Application::init(); });
        server_ = std::make_unique<HttpTestServer>();
        dist_env_ =
            std::make_unique<ScopedEnv>("OMBRIX_UPDATE_DIST_URL", server_->url("/dist/").toUtf8());
        root_ = std::make_unique<QTemporaryDir>();
        root_env_ = std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", root_->path().toUtf8());
        AppUpdater::set_pauses({10, 10, 10});
    }
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QCoreApplication::processEvents();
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
// the tool's message and status.
void TestUpdateDownload::progress_of_a_ten_mebibyte_image() {
    const QByteArray image(10485760, 'u');
    server_->answer("/dist/Ombrix-1.1.dmg", {200, image});
    AppUpdater::download_update(nullptr, true, {"1.1", "Ombrix-1.1.dmg", sha512(image), ""});
    DownloadProgressDlg* window = AppUpdater::dwnld_progress_dlg();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->size(), QSize(350, 110));
    QCOMPARE(window->statusLine()->text(), QString("Downloading update…"));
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
    QTRY_VERIFY_WITH_TIMEOUT(shown_warning(), 20000);
    QCOMPARE(bar_values.mid(bar_values.size() - 3), QList<int>({20, 80, 100}));
    QCOMPARE(read_file(cached("Ombrix-1.1.dmg")), image);
    QVERIFY(plain(shown_warning()->text()).contains("An error occurred while attaching"));
    QVERIFY(plain(shown_warning()->text()).contains("Return code: 1"));
    QVERIFY(!AppUpdater::dwnld_progress_dlg() || !AppUpdater::dwnld_progress_dlg()->isVisible());
    QVERIFY(!Prefs::get(Application::read_prefs(), Prefs::UPDATE_IN_PROGRESS));
}

void TestUpdateDownload::cancel_during_the_download() {
    const QByteArray image(4 * 1024 * 1024, 'c');
    HttpTestServer::Answer slow{200, image};
    slow.trickle_ms = 50;
    server_->answer("/dist/slow.dmg", slow);
    AppUpdater::download_update(nullptr, true, {"1.1", "slow.dmg", sha512(image), ""});
    const QPointer<DownloadProgressDlg> window = AppUpdater::dwnld_progress_dlg();
    bool verifying = false;
    connect(window->progressBar(), &QProgressBar::valueChanged, window, [&verifying, &window] {
        verifying = verifying || window->statusLine()->text() == "Verifying download…";
    });
    QTRY_VERIFY_WITH_TIMEOUT(window->progressBar()->value() > 0, 10000);
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!window); // closed and gone
    QTest::qWait(300);
    const qint64 partial = QFileInfo(cached("slow.dmg")).size();
    QTest::qWait(500);
    QCOMPARE(QFileInfo(cached("slow.dmg")).size(), partial); // stopped
    QVERIFY(partial > 0 && partial < image.size());          // the partial file stays
    QVERIFY(!shown_warning() && !shown_message());           // no message
    QVERIFY(!verifying);                                     // no verification
}

void TestUpdateDownload::digest_in_other_letter_case_is_a_mismatch() {
    const QByteArray image(100000, 'd');
    server_->answer("/dist/case.dmg", {200, image});
    AppUpdater::download_update(nullptr, true, {"1.1", "case.dmg", sha512(image).toUpper(), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_message(), 10000);
    QCOMPARE(shown_message()->textLabel()->text(),
             QString("A problem occurred with the software update."));
    QVERIFY(!shown_warning());                      // never attached
    QVERIFY(QFileInfo::exists(cached("case.dmg"))); // the image stays
}

void TestUpdateDownload::missing_content_length_and_error_status() {
    HttpTestServer::Answer unsized{200, QByteArray(1000, 'x')};
    unsized.content_length = false;
    server_->answer("/dist/unsized.dmg", unsized);
    AppUpdater::download_update(nullptr, true, {"1.1", "unsized.dmg", QString(128, 'a'), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_warning(), 10000);
    QVERIFY(
        plain(shown_warning()->text()).contains("Sorry, the update is currently not available."));
    QVERIFY(!AppUpdater::dwnld_progress_dlg() || !AppUpdater::dwnld_progress_dlg()->isVisible());
    shown_warning()->close();
    QCoreApplication::processEvents();

    AppUpdater::download_update(nullptr, true, {"1.1", "missing.dmg", QString(128, 'a'), ""});
    QTRY_VERIFY_WITH_TIMEOUT(shown_warning(), 10000);
    QVERIFY(plain(shown_warning()->text()).contains("HTTP status 404"));
}

// Not running from the bundle (a development run): the image is attached
// and nothing further happens.
void TestUpdateDownload::verified_image_is_attached_outside_the_bundle() {
    QTemporaryDir work;
    const QByteArray image = volume_image(work.path(), "Ombrix 1.1");
    server_->answer("/dist/Ombrix-1.1.dmg", {200, image});
    AppUpdater::download_update(nullptr, true, {"1.1", "Ombrix-1.1.dmg", sha512(image), ""});
    const QString mounted = root_->path() + "/Volumes/Ombrix 1.1/Ombrix.app/Contents/MacOS/Ombrix";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mounted), 20000);
    QCOMPARE(read_file(mounted), QByteArray("new version\n"));
    QTest::qWait(200);
    QVERIFY(!shown_warning() && !shown_message());
    QVERIFY(!AppUpdater::restart_app_dlg());
    QVERIFY(!Prefs::get(Application::read_prefs(), Prefs::UPDATE_IN_PROGRESS));
}

QTEST_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"

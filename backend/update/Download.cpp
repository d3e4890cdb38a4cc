// The update's download, its verification, the attachment of the disk image
// and the hand-off to the updater helper.

#include "update/Download.h"

#include "core/Application.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/Visual.h"
#include "platform/Tools.h"
#include "translation/Translation.h"
#include "update/AppUpdater.h"
#include "update/Handoff.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <unistd.h>

// Workers

DownloadWorker::DownloadWorker(QUrl url, QString destination, DownloadLimits limits)
    : url_(std::move(url)), destination_(std::move(destination)), limits_(std::move(limits)) {}

// partial_ holds a name from the moment start() picks one until the file is discarded or renamed.
// A worker deleted in between therefore removes its own leftover, and after a finished download
// there is nothing left to remove here.
DownloadWorker::~DownloadWorker() {
    if (!partial_.isEmpty()) {
        QFile::remove(partial_);
    }
}

// Called from the GUI thread while the worker lives on its own. The flag cuts short a read loop
// that is already running there; the queued call serves a worker that is waiting for the network.
void DownloadWorker::stop() {
    stop_ = true;
    // The request belongs to the worker's thread: it is ended there, at once,
    // not when the next bytes come (a stalled server sends none).
    QMetaObject::invokeMethod(
        this, [this] { abortNow(); }, Qt::QueuedConnection);
}

// abort_ is empty when start() refused the address and again once the reply has been destroyed, so
// a stop that arrives late does nothing.
void DownloadWorker::abortNow() {
    if (abort_) {
        abort_();
    }
}

// Returns at once; the work goes on in the handlers connected below, driven by the thread's event
// loop. Each run ends with one of downloadFailed, stopped or downloadFinished, and the thread is
// ended by that signal, so a new way out must emit one of them too.
void DownloadWorker::start() {
    if (!Manifest::is_allowed_url(url_)) {
        emit downloadFailed(Translation::text("“{}” is neither an HTTPS address nor a loopback one")
                                .replace(QStringLiteral("{}"), url_.toString()));
        return;
    }
    // Everything below lives on this worker's thread.
    auto* manager = new QNetworkAccessManager(this);
    // The bytes go to a temporary name beside the destination, so the final name never holds half
    // an image. The random number is padded to eight hex digits (0x1a2b gives ".00001a2b.part"),
    // which keeps this file apart from that of an earlier worker still winding down.
    partial_ =
        destination_ + QStringLiteral(".%1.part")
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Shared, because the lambdas below use the file long after start() has returned.
    auto file = std::make_shared<QFile>(partial_);
    QNetworkRequest request(url_);
    // Redirects are followed, except from HTTPS down to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    // With a bounded buffer the reply stops reading from the socket when the disk falls behind,
    // instead of gathering the whole image in memory.
    reply->setReadBufferSize(256 * 1024);
    // Started before any answer, so it also limits the wait for the connection and the headers.
    // Each readyRead that passes begin() starts it afresh: it measures silence, not the length of
    // the whole download. As a child of the reply it goes away with it.
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->start(STALL_LIMIT_MS);
    // What the handlers share about this one transfer. "started" means that the headers were
    // accepted and the file is open; "done" means that an end signal was or is being sent, after
    // which each handler must leave things alone.
    struct State {
        bool started = false;
        bool done = false;
        qint64 total = 0;
        qint64 received = 0;
    };
    auto state = std::make_shared<State>();
    // Nothing of a download that did not finish stays on the disk.
    const auto discard = [this, file] {
        file->close();
        QFile::remove(partial_);
        partial_.clear();
    };
    // The way out for errors. "done" is set before anything else because reply->abort() emits
    // finished() from within the call, and that handler must find the download already ended and
    // only dispose of the reply.
    const auto give_up = [this, reply, state, discard](const QString& error) {
        if (state->done) {
            return;
        }
        state->done = true;
        Application::log(QStringLiteral("DownloadWorker.exec_download(): ") + error);
        discard();
        emit downloadFailed(error);
        reply->abort();
    };
    // The same steps as give_up, but it emits stopped() instead of downloadFailed(), so a cancel
    // brings up no error message. Whichever of the two comes first wins; the other then finds
    // "done" set and returns.
    abort_ = [this, reply, state, discard] {
        if (state->done) {
            return;
        }
        state->done = true;
        Application::log("DownloadWorker.exec_download(): Download stopped!");
        discard();
        emit stopped();
        reply->abort();
    };
    // abort_ captures the bare reply pointer, so it must not outlive the reply.
    connect(reply, &QObject::destroyed, this, [this] { abort_ = nullptr; });
    connect(stall, &QTimer::timeout, reply,
            [give_up] { give_up(Translation::text("The download stalled.")); });
    // Checks the headers and opens the file, once; later calls return true straight away. Both
    // readyRead and finished call it, since an answer with an empty body may finish without any
    // readyRead. On false the download has already been given up and the caller just returns.
    const auto begin = [this, reply, file, state, give_up]() -> bool {
        if (state->started) {
            return true;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            give_up(Translation::text("The server answered with HTTP status {}.")
                        .replace(QStringLiteral("{}"), QString::number(status)));
            return false;
        }
        // The length is required because three things rest on it: the size checks here, the
        // progress bar's range and the test for completeness at the end.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) {
            give_up(Translation::text("The server did not say how large the update is."));
            return false;
        }
        const qint64 total = length.toLongLong();
        // A size no update has, or more than the disk can spare: refused
        // before a byte is written, so that nothing else runs out of space.
        if (total < 0 || total > limits_.max_bytes) {
            give_up(Translation::text("The update is larger than any update of Ombrix can be "
                                      "({} MB).")
                        .replace(QStringLiteral("{}"), QString::number(total / 1000000)));
            return false;
        }
        const QString folder = QFileInfo(destination_).absolutePath();
        // A free_bytes function given in the limits takes the place of asking the disk. A negative
        // answer, which QStorageInfo gives for a volume it cannot read, means "unknown" and skips
        // the check below.
        const qint64 free_bytes =
            limits_.free_bytes ? limits_.free_bytes(folder) : QStorageInfo(folder).bytesAvailable();
        // The reserve must remain free after the download: an update of 200,000,000 bytes with a
        // reserve of 50,000,000 needs 250,000,000 bytes, and exactly that many is enough.
        if (free_bytes >= 0 && total + limits_.reserve_bytes > free_bytes) {
            give_up(Translation::text("There is not enough free space on the disk for the update "
                                      "({} MB needed, {} MB free).")
                        .replace(QStringLiteral("{}"),
                                 QString::number((total + limits_.reserve_bytes) / 1000000))
                        .replace(QStringLiteral("{}"), QString::number(free_bytes / 1000000)));
            return false;
        }
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            give_up(Translation::text("The update could not be saved: {}")
                        .replace(QStringLiteral("{}"), file->errorString()));
            return false;
        }
        state->started = true;
        state->total = total;
        Application::log(QStringLiteral("DownloadWorker.exec_download(): Starting download in a "
                                        "separate thread.\nDownload size: %1 bytes")
                             .arg(total));
        emit totalKnown(total);
        return true;
    };
    // Takes what came; false when the download has ended meanwhile.
    const auto take = [this, file, state, give_up](const QByteArray& chunk) -> bool {
        // Tested before writing, so the file never grows beyond the size that was checked against
        // the limit and the free space.
        if (state->received + chunk.size() > state->total) {
            give_up(Translation::text("The server sent more than the update's size."));
            return false;
        }
        // A short write counts as a failure, as on a full disk: going on would leave a gap in the
        // image.
        if (file->write(chunk) != chunk.size()) {
            give_up(Translation::text("The update could not be saved: {}")
                        .replace(QStringLiteral("{}"), file->errorString()));
            return false;
        }
        state->received += chunk.size();
        emit received(state->received);
        return true;
    };
    // "done" is looked at first, so that bytes arriving after an end neither reopen the file nor
    // send a second end signal.
    connect(reply, &QNetworkReply::readyRead, reply, [this, reply, state, stall, begin, take] {
        if (state->done || !begin()) {
            return;
        }
        stall->start(STALL_LIMIT_MS);
        // Reading in pieces lets stop_ be noticed between two of them; the queued abort from
        // stop() cannot run until this handler returns.
        while (reply->bytesAvailable() > 0) {
            if (stop_) {
                abortNow();
                return;
            }
            if (!take(reply->read(CHUNK_SIZE))) {
                return;
            }
        }
    });
    // Runs for success, for failure and for the abort() calls above, so the reply is disposed of
    // here in each case, before the early returns.
    connect(reply, &QNetworkReply::finished, reply,
            [this, reply, file, state, begin, take, give_up] {
                reply->deleteLater();
                if (state->done) {
                    return;
                }
                // Without an HTTP status the request failed before any answer, and the network's
                // own error text is the useful one. With a status, begin() goes first, so that a
                // 404 is reported by its number.
                if (reply->error() != QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
                    give_up(reply->errorString());
                    return;
                }
                if (!begin()) {
                    return;
                }
                // Takes what is still in the buffer before the error and the total are judged; the
                // last bytes may not have been read by a readyRead.
                if (reply->bytesAvailable() > 0 && !take(reply->readAll())) {
                    return;
                }
                if (reply->error() != QNetworkReply::NoError) {
                    give_up(reply->errorString());
                    return;
                }
                // More than the total was refused in take(), so a difference here means that bytes
                // are missing.
                if (state->received != state->total) {
                    give_up(Translation::text("The download ended before the update was "
                                              "complete."));
                    return;
                }
                // flush() hands Qt's buffer to the system and fsync() asks for it to be written to
                // the disk. Both come before the rename, so that the final name is not given to
                // data that could still fail to be saved.
                if (!file->flush() || ::fsync(file->handle()) != 0) {
                    give_up(Translation::text("The update could not be saved: {}")
                                .replace(QStringLiteral("{}"), file->errorString()));
                    return;
                }
                file->close();
                // QFile::rename() does not overwrite, so an image left from an earlier run has to
                // go first.
                QFile::remove(destination_);
                if (!QFile::rename(partial_, destination_)) {
                    give_up(Translation::text("The update could not be saved: {}")
                                .replace(QStringLiteral("{}"), destination_));
                    return;
                }
                // The file now belongs to whoever takes the destination; the destructor must find
                // no partial file to remove.
                partial_.clear();
                state->done = true;
                Application::log("DownloadWorker.exec_download(): Download finished.");
                emit downloadFinished(true);
            });
}

VerifyDownloadWorker::VerifyDownloadWorker(QString path, QString expected)
    : path_(std::move(path)), expected_(std::move(expected)) {}

// Runs through without returning to the event loop. A stop is therefore looked at only after the
// hash, and a wrong checksum is reported as failed even when a stop was asked for. As with the
// download, exactly one end signal is sent.
void VerifyDownloadWorker::start() {
    Application::log("VerifyDownloadWorker.exec_verify(): Starting download verification in a "
                     "separate thread.");
    emit totalKnown(100);
    QFile file(path_);
    const bool opened = file.open(QIODevice::ReadOnly);
    // The progress values are fixed steps on the scale of 100 announced above, not measured: 20
    // once the file was opened, 80 once it was read, 100 once it was hashed.
    emit verifyProgress(20);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    emit verifyProgress(80);
    // toHex() gives lower-case digits, so the expected checksum must be lower case to match.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
    emit verifyProgress(100);
    if (!opened || digest != expected_) { // exact: letter case counts
        Application::log("VerifyDownloadWorker.exec_verify(): ❌ Checksum mismatch detected!  "
                         "Aborting software update.");
        emit verifyFailed();
        return;
    }
    Application::log("VerifyDownloadWorker.exec_verify(): ✅ Successfully verified SHA512 checksum");
    if (stop_) {
        Application::log("VerifyDownloadWorker.exec_verify(): Update stopped!");
        emit stopped();
        return;
    }
    emit verifyFinished();
}

// Windows

namespace {

// Constructing the row with the dialog makes it the dialog's layout, which also takes over the
// column. Call it once per dialog, after the column's widgets were created. Icon and column share
// the width 1 to 2.
QHBoxLayout* icon_and_column(QDialog* dialog, QVBoxLayout* column) {
    auto* icon = new QLabel(dialog);
    icon->setPixmap(Visual::create_pixmap(QStringLiteral("icon64")));
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* row = new QHBoxLayout(dialog);
    row->addWidget(icon, 1, Qt::AlignHCenter | Qt::AlignTop);
    row->addLayout(column, 2);
    return row;
}

// The text with each "{}" replaced by the next value, in order.
QString filled(QString text, const QStringList& values) {
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("{}"));
        // Values beyond the number of places are dropped.
        if (at < 0) {
            break;
        }
        text.replace(at, 2, value);
    }
    return text;
}

// Binary megabytes with one decimal: 1572864 bytes give "1.5". The result is markup, so the label
// showing it needs the rich text format.
QString mib(qint64 bytes) {
    return QStringLiteral("<span style=\"font-family:Menlo\">%1</span>")
        .arg(QString::number(double(bytes) / 1048576.0, 'f', 1));
}

} // namespace

// The parent passed in is not used: the window stands on its own and no other widget owns it. Its
// creator sets WA_DeleteOnClose to have it freed.
DownloadProgressDlg::DownloadProgressDlg(QWidget*) : QDialog(nullptr) {
    setWindowTitle(Translation::text("Software Update"));
    setFixedSize(350, 110);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    status_ = new QLabel(Translation::text("Downloading update…"), this);
    bar_ = new QProgressBar(this);
    // The bar takes the column's width: a fixed one ran past the window's edge.
    bar_->setMinimumWidth(120);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    progress_text_ = new QLabel(this);
    progress_text_->setTextFormat(Qt::RichText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_->setText(Translation::text("Cancel"));
    cancel_->setIcon(QIcon()); // some styles decorate standard buttons; macOS does not
    connect(buttons, &QDialogButtonBox::rejected, this, &DownloadProgressDlg::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(progress_text_, 1);
    row->addWidget(buttons);
    column->addWidget(status_);
    column->addWidget(bar_);
    column->addLayout(row);
    icon_and_column(this, column);
}

// Serves both phases, with downloading_ choosing the unit. A download of 209715200 bytes gives a
// range of 0 to 204800, while the verification's 100 stays 100 and ends the busy state. At least 1
// is kept as the maximum, because Qt shows a range of 0 to 0 as busy.
void DownloadProgressDlg::initProgressBar(qint64 maximum) {
    maximum_ = maximum;
    // The bar counts in KiB so that a large image fits its int range.
    bar_->setRange(0, int(std::max<qint64>(1, maximum / (downloading_ ? 1024 : 1))));
    bar_->setValue(0);
}

// The value must be in the unit given to initProgressBar(). For 52428800 bytes of 209715200 the
// bar stands at 51200 and the text reads "50.0 of 200.0 MiB"; the verification shows no text.
void DownloadProgressDlg::updateProgressBar(qint64 value) {
    bar_->setValue(int(value / (downloading_ ? 1024 : 1)));
    if (downloading_) {
        progress_text_->setText(
            filled(Translation::text("{} of {} MiB"), {mib(value), mib(maximum_)}));
    }
}

// Must run before the verification's first signals arrive, since clearing downloading_ is what
// makes their values count as they are, not as bytes.
void DownloadProgressDlg::showVerifyProgress() {
    downloading_ = false;
    progress_text_->clear();
    status_->setText(Translation::text("Verifying download…"));
    // An empty range shows a busy bar until the verification announces its scale.
    bar_->setRange(0, 0);
    cancel_->setEnabled(false);
}

// closing_ lets cancelled() go out only once, however often the window is rejected. The signal is
// sent before the window closes, so its handler still finds the window there.
void DownloadProgressDlg::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    closing_ = true;
    cancel_->setEnabled(false);
    emit cancelled();
    QDialog::reject();
}

// Has no button and no progress of its own: the empty range keeps the bar busy until
// attach_and_hand_off() closes the window.
RestartDlg::RestartDlg(QWidget*) : QDialog(nullptr) {
    setWindowTitle(Translation::text("Software Update"));
    setFixedSize(350, 110);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(new QLabel(Translation::text("Installing update…"), this));
    auto* bar = new QProgressBar(this);
    bar->setMinimumWidth(120);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    column->addWidget(bar);
    column->addSpacing(32);
    icon_and_column(this, column);
}

// The sequence

namespace AppUpdater {

namespace {

// Both windows delete themselves when closed, which turns these pointers null. Code that runs
// after a pause or from a signal must test them first.
QPointer<DownloadProgressDlg> progress_dlg;
QPointer<RestartDlg> restart_dlg;
// The workers of the last download, while they run: a new download stops them.
QPointer<DownloadWorker> download_worker;
QPointer<VerifyDownloadWorker> verify_worker;
// Threads started and not yet finished, including those of an earlier download that was stopped
// but is still ending. It is changed on the GUI thread alone, so a plain int will do.
int running_threads = 0;

// Runs a worker on a thread of its own. The thread ends when the worker
// says it is done (any of the given signals), and both are disposed of then.
template <typename Worker> struct Running {
    QThread* thread = nullptr;
    Worker* worker = nullptr;

    // "ends" must name each signal with which the worker can finish; after one left out, the
    // thread would go on running and neither object would be freed.
    template <typename... Ends> static Running start(Worker* worker, Ends... ends) {
        Running running{new QThread, worker};
        // Qt moves only objects without a parent, so the worker must be created without one. From
        // here on its slots run on the new thread.
        worker->moveToThread(running.thread);
        QObject::connect(running.thread, &QThread::started, worker, &Worker::start);
        (QObject::connect(worker, ends, running.thread, &QThread::quit), ...);
        // Qt still carries out deferred deletions after a thread's event loop has ended, so the
        // worker is destroyed on its own thread, where its network objects live.
        QObject::connect(running.thread, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(running.thread, &QThread::finished, running.thread, &QObject::deleteLater);
        // Counted on the GUI thread, which started it.
        QObject::connect(running.thread, &QThread::finished, QCoreApplication::instance(),
                         [] { --running_threads; });
        ++running_threads;
        running.thread->start();
        return running;
    }
};

// An image that was not installed goes at once: a rejected or partial image
// kept in the cache only takes space that the catalogue's saves need.
void discard_image(const QString& image) {
    // A file that is not there is no failure and is not logged.
    if (QFile::exists(image) && !QFile::remove(image)) {
        Application::log(
            QStringLiteral("❌ AppUpdater: Cannot delete the update image '%1'").arg(image));
    }
}

// The program the image brings, when it brings one.
bool holds_ombrix(const QString& mount) {
    return !mount.isEmpty() &&
           QFileInfo(mount + QStringLiteral("/Ombrix.app/Contents/MacOS/Ombrix")).isExecutable();
}

void attach_and_hand_off(QWidget* parent_dlg, bool msgbox_as_popup, const QString& image,
                         const QString& version, const Pauses& pauses) {
    // accept() closes the window without emitting cancelled(), which reject() would do.
    if (progress_dlg) {
        progress_dlg->accept();
    }
    const Platform::ToolResult result =
        Platform::run_tool(QStringLiteral("hdiutil"), {QStringLiteral("attach"), image});
    if (!result.ok()) {
        discard_image(image);
        // The tool's error text is escaped because it is set into HTML.
        show_warning(parent_dlg,
                     filled(Translation::text("<p>An error occurred while attaching the app update "
                                              "disk image:</p><p>{}</p><p>Return code: {}</p>"),
                            {QString::fromUtf8(result.err).trimmed().toHtmlEscaped(),
                             QString::number(result.exit_code)}));
        return;
    }
    const QString mount = mount_point_of(result.out);
    // Looked into before anything ends: an image without Ombrix in it would
    // end Ombrix and install nothing.
    if (!holds_ombrix(mount)) {
        Application::log(QStringLiteral("❌ AppUpdater.attach_dmg(): The image attached at '%1' "
                                        "holds no Ombrix.app")
                             .arg(mount));
        // The image was attached above, so it is detached before its file is deleted.
        if (!mount.isEmpty()) {
            Platform::run_tool(QStringLiteral("hdiutil"), {QStringLiteral("detach"), mount});
        }
        discard_image(image);
        show_message_box(
            parent_dlg, Translation::text("A problem occurred with the software update."),
            Translation::text("The downloaded update does not hold Ombrix. Nothing was "
                              "changed; please try again later."),
            msgbox_as_popup, true);
        return;
    }
    if (!Paths::in_bundle()) {
        Application::log("AppUpdater.attach_dmg(): Not running from the app bundle; the disk "
                         "image stays attached at " +
                         mount);
        return;
    }
    // Written before the hand-off is scheduled, so the mark is already set when Handoff::start()
    // runs.
    PrefsFile::write_one(Prefs::UPDATE_IN_PROGRESS, true);
    restart_dlg = new RestartDlg(parent_dlg);
    restart_dlg->setAttribute(Qt::WA_DeleteOnClose);
    restart_dlg->show();
    // The folder that contains the bundle: for /Applications/Ombrix.app this is /Applications.
    const QString apps_folder = QFileInfo(Paths::frontend_bundle()).absolutePath();
    // The pause gives the event loop time to draw the restart window. On this path the image stays
    // attached, and its mount point is passed on to the helper.
    QTimer::singleShot(pauses.restart_app_ms, [version, mount, apps_folder] {
        if (restart_dlg) {
            restart_dlg->close();
        }
        Handoff::start(version, mount, apps_folder);
    });
}

// Does not wait for the old threads. Deleting the window also cuts the connections made with it as
// their receiver, so late signals from the old workers cannot reach the new window or raise a
// message.
void stop_earlier_download() {
    if (download_worker) {
        download_worker->stop();
    }
    if (verify_worker) {
        verify_worker->stop();
    }
    // Its window goes without a word; its workers end by themselves.
    delete progress_dlg.data();
}

} // namespace

int running_update_threads() {
    return running_threads;
}

DownloadProgressDlg* download_progress_dialog() {
    return progress_dlg.data();
}

RestartDlg* restart_app_dlg() {
    return restart_dlg.data();
}

// Reads the third tab-separated field of the last line: "/dev/disk4s1", "Apple_HFS",
// "/Volumes/Ombrix" gives "/Volumes/Ombrix". Trimming first keeps a final line break from making
// the last line empty. Splitting at tabs alone keeps spaces in a volume's name. Empty output, or a
// last line without a mount point, gives an empty string.
QString mount_point_of(const QByteArray& hdiutil_output) {
    const QList<QByteArray> lines = hdiutil_output.trimmed().split('\n');
    const QList<QByteArray> fields =
        lines.isEmpty() ? QList<QByteArray>() : lines.last().split('\t');
    return fields.size() >= 3 ? QString::fromUtf8(fields[2]).trimmed() : QString();
}

// Only sets things going and returns. The rest follows by signals and timers on the GUI thread:
// download, pause, verification, pause, then attach_and_hand_off().
void download_update(QWidget* parent_dlg, bool msgbox_as_popup, const UpdateData& update_data,
                     const DownloadOptions& options) {
    const Pauses pauses = options.pauses;
    QString prefix = Application::get_update_dist_url();
    // However many slashes end the base address, exactly one stands before the file name.
    while (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    const QString download_url = prefix + QLatin1Char('/') + update_data.filename;
    const QString destination = Paths::update_cache() + QLatin1Char('/') + update_data.filename;
    Application::log(QStringLiteral("AppUpdater.download_update(): Downloading from URL: %1\nand "
                                    "saving to: %2")
                         .arg(download_url, destination));
    // Must come before the new window and worker are stored, as it acts on whatever these pointers
    // hold.
    stop_earlier_download();
    // The parent may be closed during the download; the later messages then get a null parent
    // instead of a dangling one.
    const QPointer<QWidget> parent(parent_dlg);
    progress_dlg = new DownloadProgressDlg(parent_dlg);
    progress_dlg->setAttribute(Qt::WA_DeleteOnClose);
    DownloadProgressDlg* window = progress_dlg;

    auto download = Running<DownloadWorker>::start(
        new DownloadWorker(QUrl(download_url), destination, options.limits),
        &DownloadWorker::downloadFinished, &DownloadWorker::downloadFailed,
        &DownloadWorker::stopped);
    DownloadWorker* worker = download.worker;
    download_worker = worker;
    QObject::connect(worker, &DownloadWorker::totalKnown, window,
                     &DownloadProgressDlg::initProgressBar);
    QObject::connect(worker, &DownloadWorker::received, window,
                     &DownloadProgressDlg::updateProgressBar);
    // A cancel while downloading stops the download; during the verification
    // it stops that worker (set below).
    auto verifying = std::make_shared<bool>(false);
    // Once the download has ended by itself, its worker is going away on
    // its own thread: a cancel then must not touch it.
    auto ended = std::make_shared<bool>(false);
    // The handler is tied to the window and holds the worker in a QPointer. The two shared flags
    // tell it which phase it is in: the download's worker is stopped only while it is still at
    // work, the verifier only after the download has finished.
    QObject::connect(window, &DownloadProgressDlg::cancelled, window,
                     [worker = QPointer<DownloadWorker>(worker), verifying, ended] {
                         if (!*verifying) {
                             if (!*ended && worker) {
                                 worker->stop();
                             }
                         } else if (verify_worker) {
                             verify_worker->stop();
                         }
                     });
    QObject::connect(
        worker, &DownloadWorker::downloadFailed, window, [ended](const QString& error) {
            *ended = true;
            // reject() emits cancelled(), whose handler runs at once. As "ended" is already set,
            // it leaves the worker alone.
            if (progress_dlg) {
                progress_dlg->reject();
            }
            show_warning(nullptr,
                         Translation::text("<p>Sorry, the update is currently not available."
                                           "</p><p>Error details: {}</p>")
                             .replace(QStringLiteral("{}"), error.toHtmlEscaped()));
        });
    QObject::connect(
        worker, &DownloadWorker::downloadFinished, window,
        [destination, update_data, parent, msgbox_as_popup, verifying, pauses, ended](bool ok) {
            *ended = true;
            Application::log(QStringLiteral("AppUpdater.begin_verify_download(): It is %1 that "
                                            "the download finished successfully.")
                                 .arg(ok ? QStringLiteral("True") : QStringLiteral("False")));
            // The window was closed while this signal was on its way: the sequence ends here.
            if (!progress_dlg) {
                return;
            }
            *verifying = true;
            progress_dlg->showVerifyProgress();
            // The window is the timer's context, so if it is destroyed during the pause the
            // verification does not start.
            QTimer::singleShot(pauses.verify_download_ms, progress_dlg, [=] {
                auto verify = Running<VerifyDownloadWorker>::start(
                    new VerifyDownloadWorker(destination, update_data.checksum),
                    &VerifyDownloadWorker::verifyFinished, &VerifyDownloadWorker::verifyFailed,
                    &VerifyDownloadWorker::stopped);
                verify_worker = verify.worker;
                DownloadProgressDlg* dlg = progress_dlg;
                QObject::connect(verify.worker, &VerifyDownloadWorker::totalKnown, dlg,
                                 &DownloadProgressDlg::initProgressBar);
                QObject::connect(verify.worker, &VerifyDownloadWorker::verifyProgress, dlg,
                                 &DownloadProgressDlg::updateProgressBar);
                // A verification stopped or failed leaves no image behind.
                QObject::connect(verify.worker, &VerifyDownloadWorker::stopped, dlg,
                                 [destination] { discard_image(destination); });
                QObject::connect(verify.worker, &VerifyDownloadWorker::verifyFailed, dlg,
                                 [parent, msgbox_as_popup, destination] {
                                     // Deleted before the message is shown, so the rejected image
                                     // does not stay on the disk while the message waits for an
                                     // answer.
                                     discard_image(destination);
                                     if (progress_dlg) {
                                         progress_dlg->accept();
                                     }
                                     show_message_box(
                                         parent.data(),
                                         Translation::text("A problem occurred with the "
                                                           "software update."),
                                         Translation::text("Try downloading it again "
                                                           "from the Tarvel website."),
                                         msgbox_as_popup, true);
                                 });
                QObject::connect(verify.worker, &VerifyDownloadWorker::verifyFinished, dlg,
                                 [parent, msgbox_as_popup, destination, update_data, pauses] {
                                     QTimer::singleShot(pauses.attach_dmg_ms, [=] {
                                         attach_and_hand_off(parent.data(), msgbox_as_popup,
                                                             destination, update_data.latestVersion,
                                                             pauses);
                                     });
                                 });
            });
        });
    window->show();
    window->activateWindow();
    window->raise();
}

} // namespace AppUpdater

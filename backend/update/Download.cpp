// The update's download, its verification, the attachment of the disk image
// and the hand-off to the updater helper.

#include "update/Download.h"

#include "core/Application.h"
#include "core/Translation.h"
#include "dialogs/Visual.h"
#include "platform/Tools.h"
#include "update/AppUpdater.h"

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
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

// Workers

DownloadWorker::DownloadWorker(QUrl url, QString destination)
    : url_(std::move(url)), destination_(std::move(destination)) {}

void DownloadWorker::start() {
    if (!Manifest::is_allowed_url(url_)) {
        emit download_error(QStringLiteral("'%1' is neither an HTTPS address nor a loopback one")
                                .arg(url_.toString()));
        return;
    }
    // Everything below lives on this worker's thread.
    auto* manager = new QNetworkAccessManager(this);
    auto file = std::make_shared<QFile>(destination_);
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    reply->setReadBufferSize(256 * 1024);
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->start(STALL_LIMIT_MS);
    struct State {
        bool started = false;
        bool done = false;
        qint64 received = 0;
    };
    auto state = std::make_shared<State>();
    const auto give_up = [this, reply, state](const QString& error) {
        if (state->done) {
            return;
        }
        state->done = true;
        Application::log(QStringLiteral("DownloadWorker.exec_download(): ") + error);
        emit download_error(error);
        reply->abort();
    };
    connect(stall, &QTimer::timeout, reply,
            [give_up] { give_up(QStringLiteral("The download stalled")); });
    const auto begin = [this, reply, file, state, give_up]() -> bool {
        if (state->started) {
            return true;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            give_up(QStringLiteral("HTTP status %1").arg(status));
            return false;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) {
            give_up(QStringLiteral("The server did not say how long the download is"));
            return false;
        }
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            give_up(QStringLiteral("Cannot write '%1': %2").arg(destination_, file->errorString()));
            return false;
        }
        state->started = true;
        Application::log(QStringLiteral("DownloadWorker.exec_download(): Starting download in a "
                                        "separate thread.\nDownload size: %1 bytes")
                             .arg(length.toLongLong()));
        emit init_progress(length.toLongLong());
        return true;
    };
    connect(reply, &QNetworkReply::readyRead, reply,
            [this, reply, file, state, stall, begin, give_up] {
                if (state->done || !begin()) {
                    return;
                }
                stall->start(STALL_LIMIT_MS);
                while (reply->bytesAvailable() > 0) {
                    if (stop_) {
                        state->done = true;
                        Application::log("DownloadWorker.exec_download(): Download stopped!");
                        file->close(); // the partial file stays
                        emit stopped();
                        reply->abort();
                        return;
                    }
                    const QByteArray chunk = reply->read(CHUNK_SIZE);
                    if (file->write(chunk) != chunk.size()) {
                        give_up(QStringLiteral("Cannot write '%1': %2")
                                    .arg(destination_, file->errorString()));
                        return;
                    }
                    state->received += chunk.size();
                    emit download_progress(state->received);
                }
            });
    connect(reply, &QNetworkReply::finished, reply, [this, reply, file, state, begin, give_up] {
        reply->deleteLater();
        if (state->done) {
            return;
        }
        if (reply->error() != QNetworkReply::NoError &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
            give_up(reply->errorString());
            return;
        }
        if (!begin()) {
            return;
        }
        if (reply->bytesAvailable() > 0) {
            const QByteArray rest = reply->readAll();
            file->write(rest);
            state->received += rest.size();
            emit download_progress(state->received);
        }
        if (!file->flush() || reply->error() != QNetworkReply::NoError) {
            give_up(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                             : file->errorString());
            return;
        }
        file->close();
        state->done = true;
        Application::log("DownloadWorker.exec_download(): Download finished.");
        emit download_finished(true);
    });
}

VerifyDownloadWorker::VerifyDownloadWorker(QString path, QString expected)
    : path_(std::move(path)), expected_(std::move(expected)) {}

void VerifyDownloadWorker::start() {
    Application::log("VerifyDownloadWorker.exec_verify(): Starting download verification in a "
                     "separate thread.");
    emit init_progress(100);
    QFile file(path_);
    const bool opened = file.open(QIODevice::ReadOnly);
    emit verify_progress(20);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    emit verify_progress(80);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
    emit verify_progress(100);
    if (!opened || digest != expected_) { // exact: letter case counts
        Application::log("VerifyDownloadWorker.exec_verify(): ❌ Checksum mismatch detected!  "
                         "Aborting software update.");
        emit verify_error();
        return;
    }
    Application::log("VerifyDownloadWorker.exec_verify(): ✅ Successfully verified SHA512 checksum");
    if (stop_) {
        Application::log("VerifyDownloadWorker.exec_verify(): Update stopped!");
        emit stopped();
        return;
    }
    emit verify_finished();
}

// Windows

namespace {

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
        if (at < 0) {
            break;
        }
        text.replace(at, 2, value);
    }
    return text;
}

QString mib(qint64 bytes) {
    return QStringLiteral("<span style=\"font-family:Menlo\">%1</span>")
        .arg(QString::number(double(bytes) / 1048576.0, 'f', 1));
}

} // namespace

DownloadProgressDlg::DownloadProgressDlg(QWidget*) : QDialog(nullptr) {
    setWindowTitle(Translation::text("Software Update"));
    setFixedSize(350, 110);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    status_ = new QLabel(Translation::text("Downloading update…"), this);
    bar_ = new QProgressBar(this);
    bar_->setFixedWidth(300);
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

void DownloadProgressDlg::initProgressBar(qint64 maximum) {
    maximum_ = maximum;
    // The bar counts in KiB so that a large image fits its int range.
    bar_->setRange(0, int(std::max<qint64>(1, maximum / (downloading_ ? 1024 : 1))));
    bar_->setValue(0);
}

void DownloadProgressDlg::updateProgressBar(qint64 value) {
    bar_->setValue(int(value / (downloading_ ? 1024 : 1)));
    if (downloading_) {
        progress_text_->setText(
            filled(Translation::text("{} of {} MiB"), {mib(value), mib(maximum_)}));
    }
}

void DownloadProgressDlg::showVerifyProgress() {
    downloading_ = false;
    progress_text_->clear();
    status_->setText(Translation::text("Verifying download…"));
    bar_->setRange(0, 0);
    cancel_->setEnabled(false);
}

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

RestartDlg::RestartDlg(QWidget*) : QDialog(nullptr) {
    setWindowTitle(Translation::text("Software Update"));
    setFixedSize(350, 110);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(new QLabel(Translation::text("Installing update…"), this));
    auto* bar = new QProgressBar(this);
    bar->setFixedWidth(300);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    column->addWidget(bar);
    column->addSpacing(32);
    icon_and_column(this, column);
}

// The sequence

namespace AppUpdater {

namespace {

Pauses pauses;
QPointer<DownloadProgressDlg> progress_dlg;
QPointer<RestartDlg> restart_dlg;

void warn_without_parent(const QString& rich_text) {
    auto* box = new QMessageBox(QMessageBox::Warning, Translation::text("Software Update"),
                                rich_text, QMessageBox::Ok, nullptr);
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

// Runs a worker on a thread of its own; the thread ends and both are
// disposed of when end() is called.
template <typename Worker> struct Running {
    QThread* thread = nullptr;
    Worker* worker = nullptr;

    static Running start(Worker* worker) {
        Running running{new QThread, worker};
        worker->moveToThread(running.thread);
        QObject::connect(running.thread, &QThread::started, worker, &Worker::start);
        QObject::connect(running.thread, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(running.thread, &QThread::finished, running.thread, &QObject::deleteLater);
        running.thread->start();
        return running;
    }
};

void end_thread(const QPointer<QThread>& thread) {
    if (thread) {
        thread->quit();
    }
}

void attach_and_hand_off(QWidget* parent_dlg, const QString& image, const QString& version) {
    if (progress_dlg) {
        progress_dlg->accept();
    }
    const Platform::ToolResult result =
        Platform::run_tool(QStringLiteral("hdiutil"), {QStringLiteral("attach"), image});
    if (!result.ok()) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, Translation::text("Software Update"),
            filled(Translation::text("<p>An error occurred while attaching the app update disk "
                                     "image:</p><p>{}</p><p>Return code: {}</p>"),
                   {QString::fromUtf8(result.err).trimmed().toHtmlEscaped(),
                    QString::number(result.exit_code)}),
            QMessageBox::Ok, parent_dlg);
        box->setTextFormat(Qt::RichText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    const QString mount = mount_point_of(result.out);
    if (!Application::is_frozen()) {
        Application::log("AppUpdater.attach_dmg(): Not running from the app bundle; the disk "
                         "image stays attached at " +
                         mount);
        return;
    }
    Application::write_pref(Prefs::UPDATE_IN_PROGRESS, true);
    restart_dlg = new RestartDlg(parent_dlg);
    restart_dlg->setAttribute(Qt::WA_DeleteOnClose);
    restart_dlg->show();
    const QString apps_folder = QFileInfo(Application::get_parent_app_bundle_path()).absolutePath();
    QTimer::singleShot(pauses.restart_app_ms, [version, mount, apps_folder] {
        if (restart_dlg) {
            restart_dlg->close();
        }
        Application::launch_updater_helper_app(version, mount, apps_folder);
    });
}

} // namespace

void set_pauses(const Pauses& value) {
    pauses = value;
}

DownloadProgressDlg* dwnld_progress_dlg() {
    return progress_dlg.data();
}

RestartDlg* restart_app_dlg() {
    return restart_dlg.data();
}

QString mount_point_of(const QByteArray& hdiutil_output) {
    const QList<QByteArray> lines = hdiutil_output.trimmed().split('\n');
    const QList<QByteArray> fields =
        lines.isEmpty() ? QList<QByteArray>() : lines.last().split('\t');
    return fields.size() >= 3 ? QString::fromUtf8(fields[2]).trimmed() : QString();
}

void download_update(QWidget* parent_dlg, bool msgbox_as_popup, const UpdateData& update_data) {
    QString prefix = Application::get_update_dist_url();
    while (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    const QString download_url = prefix + QLatin1Char('/') + update_data.filename;
    const QString destination =
        Application::get_app_update_cache_path() + QLatin1Char('/') + update_data.filename;
    Application::log(QStringLiteral("AppUpdater.download_update(): Downloading from URL: %1\nand "
                                    "saving to: %2")
                         .arg(download_url, destination));
    const QPointer<QWidget> parent(parent_dlg);
    delete progress_dlg.data();
    progress_dlg = new DownloadProgressDlg(parent_dlg);
    progress_dlg->setAttribute(Qt::WA_DeleteOnClose);
    DownloadProgressDlg* window = progress_dlg;

    auto download =
        Running<DownloadWorker>::start(new DownloadWorker(QUrl(download_url), destination));
    const QPointer<QThread> download_thread = download.thread;
    DownloadWorker* worker = download.worker;
    QObject::connect(worker, &DownloadWorker::init_progress, window,
                     &DownloadProgressDlg::initProgressBar);
    QObject::connect(worker, &DownloadWorker::download_progress, window,
                     &DownloadProgressDlg::updateProgressBar);
    QObject::connect(worker, &DownloadWorker::stopped, download_thread, &QThread::quit);
    // A cancel while downloading stops the download; during the verification
    // it stops that worker (set below).
    auto verify_worker = std::make_shared<QPointer<VerifyDownloadWorker>>();
    auto verifying = std::make_shared<bool>(false);
    QObject::connect(window, &DownloadProgressDlg::cancelled, window,
                     [worker = QPointer<DownloadWorker>(worker), verify_worker, verifying] {
                         if (!*verifying) {
                             if (worker) {
                                 worker->stop();
                             }
                         } else if (*verify_worker) {
                             (*verify_worker)->stop();
                         }
                     });
    QObject::connect(
        worker, &DownloadWorker::download_error, window, [download_thread](const QString& error) {
            end_thread(download_thread);
            if (progress_dlg) {
                progress_dlg->reject();
            }
            warn_without_parent(Translation::text("<p>Sorry, the update is currently not available."
                                                  "</p><p>Error details: {}</p>")
                                    .replace(QStringLiteral("{}"), error.toHtmlEscaped()));
        });
    QObject::connect(
        worker, &DownloadWorker::download_finished, window,
        [download_thread, destination, update_data, parent, msgbox_as_popup, verify_worker,
         verifying](bool ok) {
            end_thread(download_thread);
            Application::log(QStringLiteral("AppUpdater.begin_verify_download(): It is %1 that "
                                            "the download finished successfully.")
                                 .arg(ok ? QStringLiteral("True") : QStringLiteral("False")));
            if (!progress_dlg) {
                return;
            }
            *verifying = true;
            progress_dlg->showVerifyProgress();
            QTimer::singleShot(pauses.verify_download_ms, progress_dlg, [=] {
                auto verify = Running<VerifyDownloadWorker>::start(
                    new VerifyDownloadWorker(destination, update_data.checksum));
                *verify_worker = verify.worker;
                const QPointer<QThread> verify_thread = verify.thread;
                DownloadProgressDlg* dlg = progress_dlg;
                QObject::connect(verify.worker, &VerifyDownloadWorker::init_progress, dlg,
                                 &DownloadProgressDlg::initProgressBar);
                QObject::connect(verify.worker, &VerifyDownloadWorker::verify_progress, dlg,
                                 &DownloadProgressDlg::updateProgressBar);
                QObject::connect(verify.worker, &VerifyDownloadWorker::stopped, verify_thread,
                                 &QThread::quit);
                QObject::connect(
                    verify.worker, &VerifyDownloadWorker::verify_error, dlg,
                    [verify_thread, parent, msgbox_as_popup] {
                        end_thread(verify_thread);
                        if (progress_dlg) {
                            progress_dlg->accept();
                        }
                        _show_msgbox(
                            parent.data(),
                            Translation::text("A problem occurred with the software update."),
                            Translation::text("Try downloading it again from the "
                                              "Tarvel website."),
                            msgbox_as_popup, true);
                    });
                QObject::connect(verify.worker, &VerifyDownloadWorker::verify_finished, dlg,
                                 [verify_thread, parent, destination, update_data] {
                                     end_thread(verify_thread);
                                     QTimer::singleShot(pauses.attach_dmg_ms, [=] {
                                         attach_and_hand_off(parent.data(), destination,
                                                             update_data.latestVersion);
                                     });
                                 });
            });
        });
    window->show();
    window->activateWindow();
    window->raise();
}

} // namespace AppUpdater

#pragma once

#include "update/Manifest.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;

// How much an update's download may take of the disk.
struct DownloadLimits {
    // No update image is larger (one is about 20 MB).
    qint64 max_bytes = qint64(2) * 1024 * 1024 * 1024;
    // Left free beside the image, for the catalogue and the preferences.
    qint64 reserve_bytes = qint64(256) * 1024 * 1024;
    // The space free where the image goes, in bytes; -1 when unknown.
    std::function<qint64(const QString& folder)> free_bytes;
};

// Streams the update's disk image into the update cache, on a thread of its
// own: 8192 bytes at most per step, a progress signal per step, and a stop
// flag the GUI thread may set. The bytes go into a file of this download's
// own beside the destination, which takes its place once complete: a
// download stopped, failed or refused leaves nothing behind, and one that
// follows it never shares a file with it.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 CHUNK_SIZE = 8192;
    // No byte for this long ends the download as failed.
    static constexpr int STALL_LIMIT_MS = 30000;

    DownloadWorker(QUrl url, QString destination, DownloadLimits limits = {});
    ~DownloadWorker() override;
    // Safe from any thread: the download ends at once (stopped).
    void stop();

public slots:
    void start();

signals:
    void totalKnown(qint64 total);
    void received(qint64 received);
    void downloadFinished(bool ok);
    void downloadFailed(const QString& error);
    void stopped();

private:
    void abortNow();

    QUrl url_;
    QString destination_;
    DownloadLimits limits_;
    std::atomic<bool> stop_{false};
    QString partial_; // the file being written, until it takes the destination's place
    std::function<void()> abort_;
};

// Computes the disk image's SHA-512 digest on a thread of its own and
// compares it with the manifest's, exactly.
class VerifyDownloadWorker : public QObject {
    Q_OBJECT
public:
    VerifyDownloadWorker(QString path, QString expected);
    void stop() { stop_ = true; }

public slots:
    void start();

signals:
    void totalKnown(qint64 total);
    void verifyProgress(qint64 value);
    void verifyFinished();
    void verifyFailed();
    void stopped();

private:
    QString path_;
    QString expected_;
    std::atomic<bool> stop_{false};
};

// "Downloading update…" with its progress and Cancel; then "Verifying
// download…".
class DownloadProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit DownloadProgressDlg(QWidget* parent);

    void initProgressBar(qint64 maximum);
    void updateProgressBar(qint64 value);
    void showVerifyProgress();

    QLabel* statusLine() const { return status_; }
    QLabel* progressText() const { return progress_text_; }
    QProgressBar* progressBar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    // The user cancelled (Cancel, Escape, closing the window).
    void cancelled();

public slots:
    void reject() override;

private:
    QLabel* status_ = nullptr;
    QLabel* progress_text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    qint64 maximum_ = 0;
    bool downloading_ = true;
    bool closing_ = false;
};

// "Installing update…" while the hand-off is prepared.
class RestartDlg : public QDialog {
    Q_OBJECT
public:
    explicit RestartDlg(QWidget* parent);
};

namespace AppUpdater {

// The pauses of the sequence.
struct Pauses {
    int verify_download_ms = 1000; // VERIFY_DOWNLOAD_TIMEOUT_MS
    int attach_dmg_ms = 500;       // ATTACH_DMG_TIMEOUT_MS
    int restart_app_ms = 3000;     // RESTART_APP_TIMEOUT_MS
};

// How a download goes: its pauses and what it may take of the disk (tests
// shorten the one and narrow the other).
struct DownloadOptions {
    Pauses pauses;
    DownloadLimits limits;
};

// Downloads, verifies and attaches the update, then hands over to the
// updater helper (only when running from the bundle) and ends the back end.
// A download still under way from an earlier call is stopped first. An
// image that is stopped, fails, or is rejected (wrong digest, no Ombrix in
// it) is deleted at once.
void download_update(QWidget* parent_dlg, bool msgbox_as_popup, const UpdateData& update_data,
                     const DownloadOptions& options = {});
// Download and verification threads that have not ended yet.
int running_update_threads();

// The windows of the sequence, while they live.
DownloadProgressDlg* download_progress_dialog();
RestartDlg* restart_app_dlg();

// The mount point named by hdiutil's output: the third tab-separated field
// of its last line; empty when there is none.
QString mount_point_of(const QByteArray& hdiutil_output);

} // namespace AppUpdater

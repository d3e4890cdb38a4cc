#pragma once

#include "update/Fetch.h"
#include "update/Manifest.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTextBrowser;

// The dialog that offers an update: the new version, the release notes
// (fetched while it shows), "Not Now" and "Install Update" ("Close" alone
// on a read-only volume).
class AppUpdateDlg : public QDialog {
    Q_OBJECT
public:
    // read_only: whether the program runs from a read-only volume (the
    // program's own finding unless given); the release notes are fetched
    // within time_limit_ms.
    AppUpdateDlg(QWidget* parent, const UpdateData& update_data,
                 std::optional<bool> read_only = std::nullopt,
                 int time_limit_ms = Fetch::TIME_LIMIT_MS);

    const UpdateData& updateData() const { return update_data_; }
    QLabel* heading() const { return heading_; }
    QLabel* description() const { return description_; }
    QLabel* readOnlyNote() const { return read_only_note_; }
    QTextBrowser* releaseNotes() const { return notes_; }
    QPushButton* installButton() const { return install_; }
    QPushButton* closeButton() const { return close_; }
    // True once the release notes (or the apology) are shown.
    bool notesShown() const { return notes_shown_; }

private:
    void applyStyle();

    UpdateData update_data_;
    QLabel* heading_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* read_only_note_ = nullptr;
    QTextBrowser* notes_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* close_ = nullptr;
    bool notes_shown_ = false;
};

// Whether a newer version is published, and the way to it.
namespace AppUpdater {

// What accepting the update dialog starts.
using DownloadStarter =
    std::function<void(QWidget* parent_dlg, bool msgbox_as_popup, const UpdateData&)>;

// How a check goes (tests shorten the time limit and stand in for the
// download).
struct CheckOptions {
    int time_limit_ms = Fetch::TIME_LIMIT_MS; // of each request
    DownloadStarter start_download;           // none: download_update()
};

// The quiet check: true, false, or nullopt when the manifest could not be
// read. Never shows anything; done runs on the GUI thread when it is known.
void is_update_available(std::function<void(std::optional<bool>)> done,
                         int time_limit_ms = Fetch::TIME_LIMIT_MS);

// The check the user asked for: a message when it fails or there is
// nothing newer, else the update dialog, whose acceptance starts the
// download. Messages are free-standing windows when msgbox_as_popup, else
// sheets of parent_dlg.
void check_for_updates(QWidget* parent_dlg, bool msgbox_as_popup, const CheckOptions& options = {});

// True from a check the user asked for until its answer is shown (or the
// window it was asked from is gone).
bool is_check_under_way();

// The updater's warning box, titled "Software Update", with rich text: a
// sheet of parent_dlg while that window shows, else a window of its own,
// application-modal.
void show_warning(QWidget* parent_dlg, const QString& rich_text);

// The module's message helper (height is dropped for a sheet). A sheet is
// made only while parent_dlg shows; otherwise the message is a window of
// its own, application-modal.
void show_message_box(QWidget* parent_dlg, const QString& message_text,
                      const QString& message_informative_text, bool msgbox_as_popup,
                      bool alert = false, std::optional<int> height = std::nullopt);

// The update dialog made last, while it lives.
AppUpdateDlg* app_update_dlg();

} // namespace AppUpdater

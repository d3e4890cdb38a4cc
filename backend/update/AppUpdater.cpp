// The update check: the quiet one of the schedule and the one the user asks
// for, with its messages and the update dialog.

#include "update/AppUpdater.h"

#include "core/Application.h"
#include "core/Version.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "translation/Translation.h"
#include "update/Download.h"
#include "update/Fetch.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <memory>

namespace AppUpdater {

namespace {

// Fetches the update manifest and compares its latest version with the running one, either
// quietly, handing the result to a callback, or for the user, ending in a message or the update
// dialog. Both checks read the answer with Manifest::update_data, and accepting the dialog starts
// the download through the starter chosen when the check began. Two variables are shared across
// calls: the dialog opened last, a pointer that turns null by itself once the dialog is deleted,
// and the number of user checks still waiting.
QPointer<AppUpdateDlg> last_dialog;
// A count and not a flag, because checks may overlap: with two started it is 2, and the first
// answer leaves 1, so is_check_under_way() stays true.
int checks_under_way = 0;

// Counts one check the user asked for while it lives: held by the check's
// answer, it ends with the answer, or with the request when nobody is left
// to answer.
class CheckUnderWay {
public:
    CheckUnderWay() { ++checks_under_way; }
    ~CheckUnderWay() { --checks_under_way; }
    // A copy would be subtracted without having been added, so the guard cannot be copied; the
    // answer's callback holds it through a shared_ptr instead.
    CheckUnderWay(const CheckUnderWay&) = delete;
    CheckUnderWay& operator=(const CheckUnderWay&) = delete;
};

QString app_name() {
    return Application::get_app_name();
}

// True when a window is there to hold a sheet: the answer of a check or a
// download may come after the window it was asked from was hidden or
// closed, and a sheet of a hidden window never shows.
bool shows(const QWidget* window) {
    // Null gives false. isVisible() is also false for a child of a hidden window, so a widget
    // inside a closed window counts as gone too.
    return window && window->isVisible();
}

// Both checks ask for the manifest's data through this, so they judge the same architecture.
QString manifest_arch() {
    return Application::get_os_arch();
}

} // namespace

// Null before the first dialog and again once it is deleted. The dialog deletes itself on closing,
// so a caller should ask again rather than keep the pointer.
AppUpdateDlg* app_update_dlg() {
    return last_dialog.data();
}

bool is_check_under_way() {
    return checks_under_way > 0;
}

void show_warning(QWidget* parent_dlg, const QString& rich_text) {
    // The sheet belongs to the top-level window, even when parent_dlg is a widget inside it.
    QWidget* parent = shows(parent_dlg) ? parent_dlg->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, Translation::text("Software Update"),
                                rich_text, QMessageBox::Ok, parent);
    // The text is read as HTML, so callers escape what comes from outside, as check_for_updates()
    // does with error details; a plain "<" there would be taken for a tag.
    box->setTextFormat(Qt::RichText);
    // open() and show() return at once and nobody keeps the pointer, so the box has to delete
    // itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        box->open(); // a sheet of the window it answers
        return;
    }
    // Without a parent there is no window to block, so the box blocks the whole program. The
    // modality must be set before show(), as it has no effect on a window already visible.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    box->raise();
    box->activateWindow();
}

void show_message_box(QWidget* parent_dlg, const QString& message_text,
                      const QString& message_informative_text, bool msgbox_as_popup, bool alert,
                      std::optional<int> height) {
    // A popup is used when asked for, and also when there is no visible window to hold a sheet.
    if (msgbox_as_popup || !shows(parent_dlg)) {
        // The height counts only for a popup that was asked for: the 230 of the "up to date"
        // message is dropped when this is merely the fallback, and the sheet below ignores it as
        // well.
        auto* box = new MessageBox(nullptr, message_text, message_informative_text, true, alert,
                                   msgbox_as_popup ? height : std::nullopt);
        box->setWindowModality(Qt::ApplicationModal);
        show_modal(box);
        box->raise();
        box->activateWindow();
        return;
    }
    auto* box = new MessageBox(parent_dlg, message_text, message_informative_text, false, alert);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void is_update_available(std::function<void(std::optional<bool>)> done, int time_limit_ms) {
    // The application is the context, so this check does not depend on a window staying open.
    auto* context = QCoreApplication::instance();
    Fetch::get(
        QUrl(Application::get_update_manifest_url()), context,
        [done = std::move(done)](const FetchResult& result) {
            // Every failure ends in nullopt, which callers must keep apart from false: it means
            // the check could not tell, not that there is no update.
            if (result.outcome == FetchResult::Outcome::HttpStatus) {
                Application::log(QStringLiteral("AppUpdater.is_update_available(): Status "
                                                "code %1 returned")
                                     .arg(result.status));
                done(std::nullopt);
                return;
            }
            if (result.outcome != FetchResult::Outcome::Ok) {
                Application::log("AppUpdater.is_update_available(): Error occurred while "
                                 "trying to connect to the update server.");
                done(std::nullopt);
                return;
            }
            QString error;
            const auto update = Manifest::update_data(result.body, manifest_arch(), &error);
            if (!update) {
                Application::log(QStringLiteral("AppUpdater.is_update_available(): ") + error);
                done(std::nullopt);
                return;
            }
            // The comparison takes get_app_ver(false); the get_app_ver(true) form serves only for
            // texts shown or logged.
            done(Version::is_older(Application::get_app_ver(false), update->latestVersion));
        },
        time_limit_ms);
}

void check_for_updates(QWidget* parent_dlg, bool msgbox_as_popup, const CheckOptions& options) {
    DownloadStarter start_download = options.start_download;
    // An unset starter becomes download_update(), so the dialog's handler below can call it
    // without a test.
    if (!start_download) {
        start_download = [](QWidget* parent, bool popup, const UpdateData& data) {
            download_update(parent, popup, data);
        };
    }
    const int time_limit_ms = options.time_limit_ms;
    // The window may be deleted before the answer comes or the dialog is accepted; the QPointer
    // then reads as null, where a plain pointer would dangle.
    const QPointer<QWidget> parent(parent_dlg);
    QObject* context = parent_dlg ? static_cast<QObject*>(parent_dlg)
                                  : static_cast<QObject*>(QCoreApplication::instance());
    // The guard is created with the callback, so the check counts as under way from the moment it
    // is asked for. The lambda is mutable because it resets that guard.
    Fetch::get(
        QUrl(Application::get_update_manifest_url()), context,
        [parent, msgbox_as_popup, start_download, time_limit_ms,
         under_way = std::make_shared<CheckUnderWay>()](const FetchResult& result) mutable {
            under_way.reset(); // what follows shows the answer
            QWidget* parent_dlg = parent.data();
            switch (result.outcome) {
            case FetchResult::Outcome::NoConnection:
                show_message_box(
                    parent_dlg, Translation::text("Unable to connect to the update server."),
                    Translation::text("Check your network connection, or try again later."),
                    msgbox_as_popup, true);
                return;
            case FetchResult::Outcome::TimedOut:
                show_message_box(
                    parent_dlg, Translation::text("The update server is currently unavailable."),
                    Translation::text("Please try again later."), msgbox_as_popup, true);
                return;
            case FetchResult::Outcome::Ok:
                break;
            // An HTTP error status lands here as well, along with any outcome not named above; the
            // user sees the text of result.error.
            default:
                show_warning(parent_dlg,
                             Translation::text("<p>Sorry, unable to check for updates.</p><p>Error "
                                               "details: {}</p>")
                                 .replace(QStringLiteral("{}"), result.error.toHtmlEscaped()));
                return;
            }
            QString error;
            auto update = Manifest::update_data(result.body, manifest_arch(), &error);
            // resolved() leaves an absolute address as it is, while "notes.html" is taken from the
            // manifest's own folder. This happens before the data is copied into the dialog and
            // the download handler, so both get the full address.
            if (update) {
                // Release notes may be named relative to the manifest.
                update->changelogURL = QUrl(Application::get_update_manifest_url())
                                           .resolved(QUrl(update->changelogURL))
                                           .toString();
            }
            if (!update) {
                show_warning(parent_dlg,
                             Translation::text("<p>Sorry, unable to check for updates.</p>"
                                               "<p>Error details: {}</p>")
                                 .replace(QStringLiteral("{}"), error.toHtmlEscaped()));
                return;
            }
            const QString version = Application::get_app_ver(true);
            if (Version::is_older(Application::get_app_ver(false), update->latestVersion)) {
                Application::log(QStringLiteral("AppUpdater.check_for_updates(): A new version "
                                                "of %1 is available!  New version %2, you have "
                                                "%3.")
                                     .arg(app_name(), update->latestVersion, version));
                // At most one dialog from these checks is open: an earlier one is removed first.
                // Deleting it does not emit accepted, so no download starts; with none open this
                // deletes null, which does nothing.
                delete last_dialog.data();
                last_dialog = new AppUpdateDlg(parent_dlg, *update, std::nullopt, time_limit_ms);
                last_dialog->setAttribute(Qt::WA_DeleteOnClose);
                AppUpdateDlg* dlg = last_dialog;
                // The handler runs long after this callback has returned, so it holds its own copy
                // of the update data and looks up the parent only when the user accepts.
                QObject::connect(dlg, &QDialog::accepted, dlg,
                                 [parent, msgbox_as_popup, start_download, data = *update] {
                                     start_download(parent.data(), msgbox_as_popup, data);
                                 });
                dlg->show();
                dlg->activateWindow();
                dlg->raise();
                return;
            }
            Application::log(QStringLiteral("AppUpdate.check_for_updates(): %1 is up to date, "
                                            "current version %2")
                                 .arg(app_name(), version));
            // Reached whenever is_older() says no, so a running version newer than the manifest's
            // is also reported as up to date.
            show_message_box(parent_dlg,
                             Translation::text("{} is up to date.").replace("{}", app_name()),
                             Translation::text("Version {} is currently the latest available.")
                                 .replace("{}", version),
                             msgbox_as_popup, false, 230);
        },
        time_limit_ms);
}

} // namespace AppUpdater

// Builds the window first and asks for the release notes last, so the dialog can be shown and
// answered while the notes are still on their way.
AppUpdateDlg::AppUpdateDlg(QWidget* parent, const UpdateData& update_data,
                           std::optional<bool> read_only_volume, int time_limit_ms)
    : QDialog(nullptr), update_data_(update_data) {
    Q_UNUSED(parent); // a top-level window; the parent is for messages only
    setWindowTitle(Translation::text("Software Update"));
    setFixedSize(600, 380);
    const QString name = Application::get_app_name();
    const QString version = Application::get_app_ver(true);
    // A value given by the caller decides; only nullopt leaves it to the application's own answer.
    const bool read_only = read_only_volume.value_or(Application::is_read_only());

    auto* icon = new QLabel(this);
    icon->setPixmap(Visual::create_pixmap(QStringLiteral("icon64")));
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    heading_ = new QLabel(
        Translation::text("A new version of {} is available!").replace("{}", name), this);
    heading_->setObjectName("update-hdg");
    QString description =
        read_only ? Translation::text("{} {} is now available—you have {}.")
                  : Translation::text(
                        "{} {} is now available—you have {}.  Would you like to install it now?");
    // Each pass fills the first mark still left: name, then new version, then current one, as in
    // "App 2.1 is now available—you have 2.0." A plain replace() would put the name in all three
    // places, and a translation must keep three marks in this order.
    for (const QString& value : {name, update_data.latestVersion, version}) {
        description.replace(description.indexOf(QStringLiteral("{}")), 2, value);
    }
    description_ = new QLabel(description, this);
    description_->setObjectName("update-desc");
    description_->setWordWrap(true);
    auto* notes_label = new QLabel(Translation::text("Release notes:"), this);
    notes_label->setObjectName("relnotes-lbl");
    notes_ = new QTextBrowser(this);
    notes_->setFixedWidth(470);
    notes_->setReadOnly(true);
    // Links in the notes open in the system's browser instead of replacing the notes in this view.
    notes_->setOpenExternalLinks(true);

    auto* buttons = new QDialogButtonBox(this);
    // A read-only volume gets no button with AcceptRole, so the buttons cannot emit accepted and
    // no download can start from them.
    if (read_only) {
        read_only_note_ = new QLabel(
            Translation::text("{} can't be updated because it is running from a read-only "
                              "volume.")
                .replace("{}", name),
            this);
        read_only_note_->setWordWrap(true);
        close_ = buttons->addButton(Translation::text("Close"), QDialogButtonBox::RejectRole);
    } else {
        close_ = buttons->addButton(Translation::text("Not Now"), QDialogButtonBox::RejectRole);
        install_ =
            buttons->addButton(Translation::text("Install Update"), QDialogButtonBox::AcceptRole);
        install_->setDefault(true);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout;
    column->addWidget(heading_);
    column->addWidget(description_);
    column->addWidget(notes_label);
    // The only stretch in this column, so the notes take the height the other rows leave.
    column->addWidget(notes_, 2);
    if (read_only_note_) {
        column->addWidget(read_only_note_);
    }
    column->addWidget(buttons);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 20, 20);
    row->addWidget(icon, 1, Qt::AlignHCenter | Qt::AlignTop);
    row->addLayout(column, 2);

    applyStyle();
    // The style depends on the theme, so it is set again at each change. With the dialog as
    // receiver, the connection ends when the dialog is deleted.
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { applyStyle(); });

    const QString apology =
        Translation::text("<p>Sorry, unable to retrieve information for this update.</p>");
    Fetch::get(
        QUrl(update_data.changelogURL), this,
        [this, apology](const FetchResult& result) {
            if (result.outcome == FetchResult::Outcome::Ok) {
                notes_->setHtml(QString::fromUtf8(result.body));
            } else {
                // Only an HTTP status is logged; every failure shows the apology in place of the
                // notes.
                if (result.outcome == FetchResult::Outcome::HttpStatus) {
                    Application::log(
                        QStringLiteral("AppUpdateDlg.get_changelog_content(): Unable to "
                                       "retrieve changelog, server returned HTTP "
                                       "status %1")
                            .arg(result.status));
                }
                notes_->setHtml(apology);
            }
            // Set after a failure too: it says the notes area has its final text, not that the
            // notes arrived.
            notes_shown_ = true;
        },
        time_limit_ms);
}

void AppUpdateDlg::applyStyle() {
    // setStyleSheet() replaces the whole sheet, so the fixed rules are joined with the theme's
    // part every time. The selectors match the object names set in the constructor and must change
    // together with them.
    setStyleSheet(QStringLiteral("QLabel#update-hdg { font-weight: bold; }\n"
                                 "QLabel#update-desc { font-size: 11px; }\n"
                                 "QLabel#relnotes-lbl { font-size: 11px; font-weight: bold; }\n") +
                  Visual::get_basic_context_menu_style());
}

/*
 * Opens and tracks the program's dialogs. The usual path is to check the request, show the front
 * window, make or reuse a dialog held in a member pointer, bring it forward and then close the
 * front window again; a request that fails its check returns before a window is touched. The
 * pointers are tested before reuse, and the code counts on them reading null once a dialog has
 * deleted itself on close. Category work shares the organizer, so whether that window is visible
 * or busy decides what these methods may do.
 */
#include "service/DialogHost.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Prefs.h"
#include "core/PrefsFile.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/DialogController.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "dialogs/WelcomeDlg.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "translation/Translation.h"

#include <QThread>
#include <QTimer>

namespace {

// The order matters: activating and raising act on a window that is already shown, so show() has
// to come first.
void bring_to_front(QWidget* window) {
    window->show();
    window->activateWindow();
    window->raise();
}

} // namespace

DialogHost::DialogHost(QWidget& front_window) : front_(front_window) {}

// These four are made here with a null parent, so no parent widget deletes them when the program
// ends. One that has already closed and deleted itself reads as null, and deleting null does
// nothing.
DialogHost::~DialogHost() {
    delete organizer_dlg_.data();
    delete srchdlg_.data();
    delete app_ppty_dlg_.data();
    delete newappcat_dlg_.data();
}

void DialogHost::frontBackEnd() {
    bring_to_front(&front_);
}

void DialogHost::closeFrontWindow() {
    front_.close();
}

// A delay of zero or less shows the dialog at once; a positive one leaves it hidden until the
// timer fires. The front window is closed straight away in both cases, without waiting for the
// delay.
void DialogHost::openWelcomeDlg(const QVariantMap& prefs, int delay_ms,
                                std::function<void()> accepted) {
    frontBackEnd();
    welcdlg_ = new WelcomeDlg(prefs);
    welcdlg_->setAttribute(Qt::WA_DeleteOnClose);
    // With the dialog as the connection's context, the callback is dropped together with the
    // dialog and cannot run after it.
    QObject::connect(welcdlg_.data(), &QDialog::accepted, welcdlg_.data(), std::move(accepted));
    // Captures its own copy of the pointer, not the member: a second call may put another dialog
    // into welcdlg_ while the first timer is still running.
    const auto show = [dlg = welcdlg_] {
        if (dlg) {
            bring_to_front(dlg);
        }
    };
    if (delay_ms > 0) {
        QTimer::singleShot(delay_ms, welcdlg_.data(), show);
    } else {
        show();
    }
    closeFrontWindow();
}

void DialogHost::about() {
    frontBackEnd();
    // Only a visible dialog is reused; in every other case a new one is made as a child of the
    // front window, which then owns it.
    if (!aboutdlg_ || !aboutdlg_->isVisible()) {
        aboutdlg_ = new AboutDlg(&front_);
        aboutdlg_->setAttribute(Qt::WA_DeleteOnClose);
    }
    bring_to_front(aboutdlg_);
    closeFrontWindow();
}

// Shows the organizer at a pane and selects item_key there. With no organizer yet, one is made; a
// visible one is switched and raised; a hidden one is replaced by a new one. create_new is looked
// at only when an organizer already existed, so a first opening ignores it.
void DialogHost::openOrganizer(DialogController* controller, UserPrefSignals* pref_signals,
                               int pane, const QString& item_key, bool create_new) {
    // Keeps the cast to OrganizerDlgMode below within the values 0 to 2; a pane of 3 is logged and
    // nothing opens.
    if (pane < 0 || pane > 2) {
        Application::log(
            QStringLiteral("OmbrixMainWnd.openOrganizer(): No pane %1; ignored").arg(pane));
        return;
    }
    frontBackEnd();
    const auto mode = static_cast<OrganizerDlgMode>(pane);
    // Capturing by reference is fine because the lambda is only called before this method returns.
    // The constructor receives the mode and the key, so a new organizer needs no separate
    // selection step.
    const auto create = [&] {
        delete organizer_dlg_.data(); // the hidden one it replaces
        // A window of its own, not a child of the controller's translucent
        // window: as its child, parts of it were not painted again after a
        // pane switch under X11.
        organizer_dlg_ = new OrganizerDlg(controller, pref_signals, mode, item_key, nullptr);
        bring_to_front(organizer_dlg_);
    };
    if (!organizer_dlg_) {
        Application::log("OmbrixMainWnd.openOrganizer(): Opening the Organizer.");
        create();
    } else {
        // A busy organizer keeps its pane and selection, so that work under way in it is not
        // disturbed; it is still raised below.
        if (!organizer_dlg_->isBusy()) {
            if (organizer_dlg_->getDlgMode() != mode) {
                organizer_dlg_->setDlgMode(mode);
            }
            // The key names a category in one pane and an app in the other; the remaining pane has
            // nothing to select.
            if (mode == OrganizerDlgMode::ORGANIZE_CATEGORIES) {
                organizer_dlg_->selectAppCategory(item_key);
            } else if (mode == OrganizerDlgMode::ORGANIZE_APPS) {
                organizer_dlg_->selectApp(item_key);
            }
        }
        if (organizer_dlg_->isVisible()) {
            Application::log(
                "OmbrixMainWnd.openOrganizer(): Detected that the Organizer is already open.");
            organizer_dlg_->activateWindow();
            organizer_dlg_->raise();
        } else {
            Application::log(
                "OmbrixMainWnd.openOrganizer(): Reinitializing and opening the Organizer.");
            create();
        }
        // Asked again because create() may have put a different organizer in place since the first
        // test.
        if (create_new && !organizer_dlg_->isBusy()) {
            if (organizer_dlg_->appPaneAppKey() == item_key) {
                // Blocks the calling thread for the whole delay, so no event of that thread is
                // handled in the meantime.
                QThread::msleep(NEW_CATEGORY_DELAY_MS);
                organizer_dlg_->createNewAppCategory(mode, true);
            } else {
                // Not an app of the list: a new category would hold another app.
                Application::log(QStringLiteral("OmbrixMainWnd.openOrganizer(): No app '%1'; no "
                                                "new category made")
                                     .arg(item_key));
            }
        }
    }
    closeFrontWindow();
}

// Works in two steps: openOrganizer() brings up the categories pane with this name selected, then
// the rename starts in that window. An unknown name opens nothing.
void DialogHost::renameAppCategory(DialogController* controller, UserPrefSignals* pref_signals,
                                   const QString& name) {
    if (!Programs::app_category_exists(name)) {
        return;
    }
    openOrganizer(controller, pref_signals, static_cast<int>(OrganizerDlgMode::ORGANIZE_CATEGORIES),
                  name);
    // openOrganizer() leaves a busy organizer on whatever it was showing, so the rename must not
    // be started there.
    if (organizer_dlg_ && !organizer_dlg_->isBusy()) {
        organizer_dlg_->renameAppCategory(name);
    }
}

// Deletes at once or after a question, depending on the preference. A visible, busy organizer
// blocks the request; a hidden one does not.
void DialogHost::deleteAppCategory(const QString& name) {
    if (!Programs::app_category_exists(name) ||
        (organizer_dlg_ && organizer_dlg_->isVisible() && organizer_dlg_->isBusy())) {
        return;
    }
    // Holds the name by value because it may run long after this method has returned, when the
    // question is accepted. Errors are caught inside so that they do not escape into Qt's signal
    // delivery.
    const auto remove = [name] {
        try {
            Edits::delete_category(name);
        } catch (const OmbrixError& error) {
            Application::log(QStringLiteral("DialogHost.deleteAppCategory(): ") + error.message());
        }
    };
    if (!Prefs::get(PrefsFile::read(), Prefs::CONFIRM_DELETE_APPCAT)) {
        remove();
        return;
    }
    frontBackEnd();
    delete confirm_delete_.data(); // one question at a time: the latest
    confirm_delete_ =
        new ConfirmDelete(nullptr, Translation::text("Are you sure you want to delete the app "
                                                     "category ") +
                                       QStringLiteral("\"%1\"?").arg(name));
    confirm_delete_->setAttribute(Qt::WA_DeleteOnClose);
    // Only acceptance deletes the category; closing the question in another way just destroys the
    // dialog and this connection with it.
    QObject::connect(confirm_delete_.data(), &QDialog::accepted, confirm_delete_.data(), remove);
    bring_to_front(confirm_delete_);
    closeFrontWindow();
}

// True means that a visible organizer took over the request, not that a category was made:
// openOrganizer() may still decline when the organizer is busy or shows another app. The caller
// uses the answer only to decide whether its own dialog is needed.
bool DialogHost::createAppCategoryInOrganizer(DialogController* controller,
                                              UserPrefSignals* pref_signals,
                                              const QString& appkey) {
    if (!isOrganizerOpen()) {
        return false;
    }
    openOrganizer(controller, pref_signals, static_cast<int>(OrganizerDlgMode::ORGANIZE_APPS),
                  appkey, true);
    return true;
}

// Prefers an organizer that is already open and falls back to a small dialog of its own. The app
// is checked here and once more on acceptance, since the record can change while the dialog is up.
void DialogHost::createCategoryForApp(DialogController* controller, UserPrefSignals* pref_signals,
                                      const QString& appkey) {
    if (!controller->appdata().appinfo.contains(appkey)) {
        Application::log(QStringLiteral("OmbrixMainWnd.createAppCategoryFromCxtMenu(): No app "
                                        "'%1'; nothing opened")
                             .arg(appkey));
        return;
    }
    if (createAppCategoryInOrganizer(controller, pref_signals, appkey)) {
        return;
    }
    frontBackEnd();
    if (!newappcat_dlg_ || !newappcat_dlg_->isVisible()) {
        delete newappcat_dlg_.data();
        newappcat_dlg_ = new CreateAppCategoryDlg(controller, appkey, nullptr);
        newappcat_dlg_->setAttribute(Qt::WA_DeleteOnClose);
        CreateAppCategoryDlg* dlg = newappcat_dlg_;
        // The dialog is also the context, so dlg is valid whenever this runs. The controller is
        // held as a bare pointer and must outlive the dialog.
        QObject::connect(dlg, &QDialog::accepted, dlg, [controller, dlg] {
            const QVariantMap results = dlg->getResults();
            const QString key = results.value(QStringLiteral("appkey")).toString();
            const QString name = results.value(QStringLiteral("new_appcat")).toString();
            if (!controller->appdata().appinfo.contains(key)) {
                // Gone since the dialog checked: a category without it is
                // not what was asked for.
                Application::log(QStringLiteral("OmbrixMainWnd.createAppCategoryFromCxtMenu(): "
                                                "No app '%1'; no category made")
                                     .arg(key));
                return;
            }
            try {
                Edits::create_category(name, key);
            } catch (const OmbrixError& error) {
                Application::log(error);
            }
            // A visible organizer follows the reload: the category joins its lists.
        });
    }
    bring_to_front(newappcat_dlg_);
    closeFrontWindow();
}

// Each call starts with a fresh dialog; an earlier search window is deleted with whatever was
// typed in it.
void DialogHost::appSearch(DialogController* controller) {
    frontBackEnd();
    delete srchdlg_.data();
    srchdlg_ = new SearchAppDlg(controller, nullptr);
    srchdlg_->setAttribute(Qt::WA_DeleteOnClose);
    bring_to_front(srchdlg_);
    Visual::centre_on_screen(srchdlg_);
    closeFrontWindow();
}

// Takes ownership of the sheet, which must not be null. It must not be the sheet already held
// either, since that one is deleted first. Being application modal, the sheet blocks input to the
// program's other windows while it is open.
void DialogHost::showPropertySheet(PropertySheet* sheet) {
    delete app_ppty_dlg_.data();
    app_ppty_dlg_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::ApplicationModal);
    bring_to_front(sheet);
}

void DialogHost::openAppProperties(DialogController* controller, const QString& appkey) {
    AppInfo info;
    // The lookup comes before any window is shown, so an unknown key leaves only a log entry.
    try {
        info = Programs::get_app_info(appkey);
    } catch (const OmbrixError& error) {
        Application::log(error);
        return;
    }
    frontBackEnd();
    Application::log(
        QStringLiteral("OmbrixMainWnd().openAppProperties(): Get info for app '%1'").arg(appkey));
    showPropertySheet(new PropertySheet(controller, info, nullptr));
    closeFrontWindow();
}

void DialogHost::openAppCatProperties(DialogController* controller, const QString& name) {
    if (!Programs::app_category_exists(name)) {
        Application::log(QStringLiteral("OmbrixMainWnd().openAppCatProperties(): No app category "
                                        "'%1'; nothing opened")
                             .arg(name));
        return;
    }
    frontBackEnd();
    Application::log(
        QStringLiteral("OmbrixPopup().appMenuItemProperties(): Get info for app category '%1'")
            .arg(name));
    showPropertySheet(
        new PropertySheet(controller, Programs::get_app_category_info(name), nullptr));
    closeFrontWindow();
}

// The front window is closed only after show_modal() has returned.
void DialogHost::showMessage(const QString& text, const QString& informative) {
    Application::log(QStringLiteral("OmbrixMainWnd.showMessage(): %1 %2").arg(text, informative));
    frontBackEnd();
    show_modal(new MessageBox(nullptr, text, informative, true, true));
    closeFrontWindow();
}

// A hidden organizer counts as closed, even though its object may still exist.
bool DialogHost::isOrganizerOpen() const {
    return organizer_dlg_ && organizer_dlg_->isVisible();
}

#include "service/DialogHost.h"

#include "core/Application.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/MessageBox.h"
#include "dialogs/WelcomeDlg.h"

#include <QThread>
#include <QTimer>

namespace {

void bring_to_front(QWidget* window) {
    window->show();
    window->activateWindow();
    window->raise();
}

} // namespace

DialogHost::DialogHost(QWidget& front_window) : front_(front_window) {}

DialogHost::~DialogHost() {
    delete organizer_dlg_.data();
}

void DialogHost::frontBackEnd() {
    bring_to_front(&front_);
}

void DialogHost::closeFrontWindow() {
    front_.close();
}

void DialogHost::openWelcomeDlg(const QVariantMap& prefs, int delay_ms,
                                std::function<void()> accepted) {
    frontBackEnd();
    welcdlg_ = new WelcomeDlg(prefs);
    welcdlg_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(welcdlg_.data(), &QDialog::accepted, welcdlg_.data(), std::move(accepted));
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
    if (!aboutdlg_ || !aboutdlg_->isVisible()) {
        aboutdlg_ = new AboutDlg(&front_);
        aboutdlg_->setAttribute(Qt::WA_DeleteOnClose);
    }
    bring_to_front(aboutdlg_);
    closeFrontWindow();
}

void DialogHost::openOrganizer(DialogController* controller, UserPrefSignals* pref_signals,
                               int pane, const QString& item_key, bool create_new) {
    if (pane < 0 || pane > 2) {
        Application::log(
            QStringLiteral("OmbrixMainWnd.openOrganizer(): No pane %1; ignored").arg(pane));
        return;
    }
    frontBackEnd();
    const auto mode = static_cast<OrganizerDlgMode>(pane);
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
        if (!organizer_dlg_->isBusy()) {
            if (organizer_dlg_->getDlgMode() != mode) {
                organizer_dlg_->setDlgMode(mode);
            }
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
        if (create_new && !organizer_dlg_->isBusy()) {
            if (organizer_dlg_->appPaneAppKey() == item_key) {
                QThread::msleep(NEW_CATEGORY_DELAY_MS);
                organizer_dlg_->create_new_app_category(mode, true);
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

void DialogHost::showMessage(const QString& text, const QString& informative) {
    Application::log(QStringLiteral("OmbrixMainWnd.showMessage(): %1 %2").arg(text, informative));
    frontBackEnd();
    show_modal(new MessageBox(nullptr, text, informative, true, true));
    closeFrontWindow();
}

void DialogHost::notAvailable(const char* handler) {
    Application::log(
        QStringLiteral("OmbrixMainWnd.%1(): This window is not available in this build")
            .arg(QLatin1String(handler)));
}

bool DialogHost::isOrganizerOpen() const {
    return organizer_dlg_ && organizer_dlg_->isVisible();
}

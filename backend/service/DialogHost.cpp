#include "service/DialogHost.h"

#include "core/Application.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/MessageBox.h"
#include "dialogs/WelcomeDlg.h"

#include <QTimer>

namespace {

void bring_to_front(QWidget* window) {
    window->show();
    window->activateWindow();
    window->raise();
}

} // namespace

DialogHost::DialogHost(QWidget& front_window) : front_(front_window) {}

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

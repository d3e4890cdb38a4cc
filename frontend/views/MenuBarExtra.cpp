#include "views/MenuBarExtra.h"

#include "model/OmbrixViewModel.h"
#include "model/Trace.h"
#include "platform/WindowSystem.h"
#include "views/Assets.h"
#include "views/MenuWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The stand-in for the menu bar: a small window holding the icon.
QWidget* make_stand_in(MenuBarExtra* extra) {
    auto* window =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(QStringLiteral("Ombrix menu bar"));
    window->setAccessibleName(QObject::tr("Ombrix"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QToolButton(window);
    button->setObjectName("menu-bar-icon");
    button->setIcon(Assets::icon(QStringLiteral("systray")));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(QObject::tr("Ombrix"));
    button->setAccessibleName(QObject::tr("Ombrix"));
    layout->addWidget(button);
    QObject::connect(button, &QToolButton::clicked, extra, &MenuBarExtra::toggleMenu);
    window->setFixedSize(36, 28);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(screen.right() - window->width() - 8, screen.top() + 2);
    window->show();
    return window;
}

} // namespace

MenuBarExtra::MenuBarExtra(OmbrixViewModel* vm, MenuWindow* window, QObject* parent)
    : QObject(parent), vm_(vm), window_(window) {
    connect(window_, &MenuWindow::notReady, this, &MenuBarExtra::showNotReady);
    connect(vm_, &OmbrixViewModel::isReadyChanged, this, [this] {
        if (open_when_ready_ && vm_->isReady() && !window_->isVisible()) {
            toggleMenu();
        }
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        QIcon icon = Assets::icon(QStringLiteral("systray"));
        icon.setIsMask(true); // a template image: the system tints it for the bar
        tray_ = new QSystemTrayIcon(icon, this);
        tray_->setToolTip(tr("Ombrix"));
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
                        toggleMenu();
                    }
                });
        tray_->show();
    } else {
        stand_in_.reset(make_stand_in(this));
    }
}

MenuBarExtra::~MenuBarExtra() {
    delete note_.data(); // a window of its own, still up when the program ends
}

QRect MenuBarExtra::iconGeometry() const {
    if (tray_) {
        const QRect geometry = tray_->geometry();
        return geometry.isValid() ? geometry : QRect(QCursor::pos(), QSize(1, 1));
    }
    // Asked of the window system: Qt's own record of where a window manager
    // put the icon window can be stale.
    return Platform::window_geometry(stand_in_.get())
        .value_or(QRect(stand_in_->mapToGlobal(QPoint(0, 0)), stand_in_->size()));
}

void MenuBarExtra::toggleMenu() {
    open_when_ready_ = false; // the user's own click decides from now on
    if (window_->isVisible()) {
        window_->close();
    } else {
        window_->popupUnder(iconGeometry());
    }
}

void MenuBarExtra::toggleMenuFromKey() {
    if (window_->isVisible()) {
        open_when_ready_ = false;
        window_->close();
        return;
    }
    openWhenReady();
}

void MenuBarExtra::showNotification(const QString& title, const QString& subtitle) {
    if (tray_ && QSystemTrayIcon::supportsMessages()) {
        tray_->showMessage(title, subtitle, QSystemTrayIcon::Information, 8000);
        return;
    }
    // No notification service: a small note under the icon for a while. It
    // takes no input, so the next click goes where the user clicks.
    if (note_) {
        note_->close();
    }
    auto* note = new QLabel(
        QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), subtitle.toHtmlEscaped()),
        nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    note->setWindowTitle(title); // its name for the window system and for accessibility
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setAttribute(Qt::WA_ShowWithoutActivating);
    note->setMargin(10);
    note->adjustSize();
    const QRect anchor = iconGeometry();
    note->move(anchor.right() - note->width(), anchor.bottom() + 6);
    note->show();
    note_ = note;
    QTimer::singleShot(8000, note, &QWidget::close);
    Trace::trace(QStringLiteral("Ombrix: Notification: %1: %2").arg(title, subtitle));
}

void MenuBarExtra::openWhenReady() {
    if (vm_->isReady()) {
        if (!window_->isVisible()) {
            toggleMenu();
        }
        return;
    }
    open_when_ready_ = true;
    vm_->watchUntilReady();
}

void MenuBarExtra::showNotReady() {
    showNotification(tr("Ombrix is getting ready…"),
                     tr("The menu opens as soon as Ombrix has finished setting up."));
    openWhenReady();
}

#include "views/MenuWindow.h"

#include "views/OmbrixView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

MenuWindow::MenuWindow(OmbrixViewModel* vm, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setFixedSize(WIDTH, HEIGHT);
    setWindowTitle(QStringLiteral("Ombrix"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    view_ = new OmbrixView(vm, this);
    layout->addWidget(view_);
    connect(view_, &OmbrixView::dismissRequested, this, &QWidget::close);
    connect(view_, &OmbrixView::quitRequested, this, &MenuWindow::quitRequested);
}

QPoint MenuWindow::placement(const QRect& anchor, const QRect& screen) {
    int x = anchor.center().x() - WIDTH / 2;
    int y = anchor.bottom() + 4;
    if (y + HEIGHT > screen.bottom()) {
        y = anchor.top() - HEIGHT - 4; // a bar at the bottom of the screen
    }
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - WIDTH + 1));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() - HEIGHT + 1));
    return {x, y};
}

bool MenuWindow::popupUnder(const QRect& anchor) {
    // Refreshed before it shows: a window that would close itself while it
    // is being mapped leaves a ghost on X11 that swallows the next click.
    if (!view_->refresh()) {
        emit notReady();
        return false;
    }
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    move(placement(anchor, screen->availableGeometry()));
    refreshed_ = true;
    show();
    raise();
    activateWindow();
    return true;
}

void MenuWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!refreshed_ && !view_->refresh()) {
        // Shown some other way while the back end is not ready: closed from
        // the event loop, never from inside the showing.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    refreshed_ = false;
    view_->windowShown();
}

void MenuWindow::hideEvent(QHideEvent* event) {
    view_->windowClosed();
    QWidget::hideEvent(event);
}

void MenuWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

/*
 * Quits the program once the front end has gone and no visible top-level window is left apart from
 * own_window_. frontEndGone() checks at once and then, through an event filter on the whole
 * application, after each hiding of a window.
 */
#include "service/EndWhenAlone.h"

#include "core/Application.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

EndWhenAlone::EndWhenAlone(const QWidget* own_window, std::function<void()> quit, QObject* parent)
    : QObject(parent), own_window_(own_window), quit_(std::move(quit)) {}

void EndWhenAlone::frontEndGone() {
    // Repeated calls do nothing, so the filter is installed once.
    if (gone_) {
        return;
    }
    gone_ = true;
    Application::log("OmbrixMainWnd.frontEndGone(): The front end has gone; Ombrix4Mac ends when "
                     "no window of its own is open");
    qApp->installEventFilter(this);
    quitIfAlone();
}

bool EndWhenAlone::hasOpenWindow() const {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window != own_window_ && window->isVisible()) {
            return true;
        }
    }
    return false;
}

bool EndWhenAlone::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        // Checked once the hiding is over (a dialog may open the next one).
        QTimer::singleShot(0, this, &EndWhenAlone::quitIfAlone);
    }
    // The event is only watched here; the base class lets it go on to its receiver.
    return QObject::eventFilter(watched, event);
}

void EndWhenAlone::quitIfAlone() {
    if (gone_ && !hasOpenWindow()) {
        Application::log("OmbrixMainWnd.frontEndGone(): No window is open; quitting Ombrix4Mac");
        quit_();
    }
}

/*
 * A toolbar strip of fixed height by which the whole window can be dragged. A press stores the
 * pointer's position in press_, each move shifts the window by the distance since then, and the
 * release ends the drag.
 */
#include "dialogs/PreferencesDialogToolbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

PreferencesDialogToolbar::PreferencesDialogToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName("pane-toolbar");
    setFixedHeight(54);
    setAttribute(Qt::WA_StyledBackground);
}

void PreferencesDialogToolbar::mousePressEvent(QMouseEvent* event) {
    press_ = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void PreferencesDialogToolbar::mouseMoveEvent(QMouseEvent* event) {
    if (press_) {
        const QPoint now = event->globalPosition().toPoint();
        // Global positions are needed, as local ones shift along with the window. Storing the new
        // position makes each step relative: from (100, 100) to (105, 103) moves the window by (5,
        // 3), and the next move counts from there.
        window()->move(window()->pos() + (now - *press_));
        press_ = now;
    }
    QWidget::mouseMoveEvent(event);
}

void PreferencesDialogToolbar::mouseReleaseEvent(QMouseEvent* event) {
    press_.reset();
    QWidget::mouseReleaseEvent(event);
}

void PreferencesDialogToolbar::paintEvent(QPaintEvent*) {
    // Style sheets paint a plain QWidget subclass only through its style.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

/*
 * Draws a horizontal rule two pixels high, whose colour refresh() picks for the dark or light
 * appearance, first from the constructor.
 */
#include "dialogs/Divider.h"

#include "dialogs/Visual.h"

Divider::Divider(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
    setGeometry(0, 0, Visual::dialog_width(parent), 2);
    setFixedHeight(2);
    refresh();
}

void Divider::refresh() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(Visual::is_dark() ? "#4a4a4f" : "#d7d7db"));
    setPalette(palette);
}

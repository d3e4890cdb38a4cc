/*
 * Holds what several dialogs share: the colours and style of the default button, the alert icon,
 * and dragging a window by its body. The colour table is computed from the current palette and
 * accent at each call, so a dialog must build its style sheet again to follow a change of
 * appearance. The three mouse handlers work together through dragging_ and drag_start_, and move
 * only dialogs made as popups.
 */
#include "dialogs/CommonDlg.h"

#include "dialogs/Visual.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

namespace {

// The coordinates run from top to bottom. QColor::name() gives "#rrggbb", so any transparency in
// the colours is dropped.
QString gradient(const QColor& top, const QColor& bottom) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(top.name(), bottom.name());
}

} // namespace

// The outer keys must match what Visual::get_appearance() returns; a lookup under another name
// gives an empty map and so empty colours in the style sheet. The "tahoe-" entries are plain
// colours and the other backgrounds are gradients, both valid after "background:".
QMap<QString, QMap<QString, QString>> get_default_button_colors() {
    const QPalette palette = QApplication::palette();
    const QColor accent = Visual::accent_color();
    QMap<QString, QString> light;
    light.insert("btn-default", palette.color(QPalette::BrightText).name());
    // lighter(120) multiplies the brightness by 1.2, so 200 becomes 240.
    light.insert("tahoe-btn-default-bkgd", accent.lighter(120).name());
    light.insert("tahoe-btn-default-bkgd-pressed", accent.lighter(110).name());
    light.insert("btn-default-bkgd", gradient(accent.lighter(130), accent.lighter(110)));
    light.insert("btn-default-bkgd-pressed", gradient(accent.lighter(110), accent.darker(110)));
    QMap<QString, QString> dark;
    dark.insert("btn-default", palette.color(QPalette::ButtonText).name());
    dark.insert("tahoe-btn-default-bkgd", accent.lighter(120).name());
    dark.insert("tahoe-btn-default-bkgd-pressed", accent.lighter(125).name());
    dark.insert("btn-default-bkgd", gradient(accent.lighter(120), accent.lighter(110)));
    dark.insert("btn-default-bkgd-pressed", gradient(accent.lighter(140), accent.lighter(130)));
    return {{QStringLiteral("Light"), light}, {QStringLiteral("Dark"), dark}};
}

QString default_push_button_style(int width) {
    const auto colors = get_default_button_colors().value(Visual::get_appearance());
    const bool tahoe = Visual::is_tahoe();
    // Only the background keys have a "tahoe-" form; the text colour "btn-default" is looked up
    // without the prefix.
    const QString prefix = tahoe ? QStringLiteral("tahoe-") : QString();
    // The first arg() fills both uses of %1, the second %2, and the last one %3 to %5 together, so
    // the order of the calls matters. A radius of 14 is half the 28px height, which makes the ends
    // fully round.
    return QStringLiteral("QPushButton:default { min-width: %1px; max-width: %1px; height: 28px; "
                          "border: 1px solid transparent; border-radius: %2px; background: %3; "
                          "color: %4; }\n"
                          "QPushButton:default:pressed { background: %5; }\n")
        .arg(width)
        .arg(tahoe ? 14 : 6)
        .arg(colors.value(prefix + "btn-default-bkgd"), colors.value("btn-default"),
             colors.value(prefix + "btn-default-bkgd-pressed"));
}

CommonDlg::CommonDlg(QWidget* parent, bool is_popup) : QDialog(parent), is_popup_(is_popup) {
    setFixedWidth(dlgwidth);
}

void CommonDlg::setAlertIcon() {
    QPixmap alert = Visual::create_pixmap(QStringLiteral("alert"));
    // On a high-density screen the icon is fitted into 130 by 120 pixels with its proportions
    // kept: 256 by 256 becomes 120 by 120.
    if (qApp->devicePixelRatio() >= 2.0 && !alert.isNull()) {
        alert = alert.scaled(130, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A subclass creates the label, so calling this before that changes nothing.
    if (icon_label_) {
        icon_label_->setPixmap(alert);
    }
}

// The dialog closes whether or not the address could be opened.
void CommonDlg::openURL(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
    close();
}

void CommonDlg::mousePressEvent(QMouseEvent* event) {
    if (is_popup_) {
        // Global coordinates are needed because the window moves under the pointer, which would
        // shift local ones.
        drag_start_ = event->globalPosition().toPoint();
        dragging_ = true;
    }
    QDialog::mousePressEvent(event);
    // QWidget's handler may mark the event as ignored, so accepting it has to come after the base
    // call.
    event->accept();
}

void CommonDlg::mouseMoveEvent(QMouseEvent* event) {
    if (is_popup_) {
        const QPoint now = event->globalPosition().toPoint();
        // A move with no press seen before starts the drag at the pointer's place, so the dialog
        // does not jump.
        if (!dragging_) {
            drag_start_ = now;
            dragging_ = true;
        }
        // Each move adds only the distance since the last one: from (100, 100) to (105, 103)
        // shifts the dialog by (5, 3), and the next move counts from there.
        move(pos() + (now - drag_start_));
        drag_start_ = now;
    }
    QDialog::mouseMoveEvent(event);
    event->accept();
}

void CommonDlg::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
    event->accept();
}

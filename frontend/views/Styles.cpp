/*
 * Supplies the colours and style sheets of the menu's controls. Colours are worked out on each
 * call from the current appearance and palette, and the sheets hold them as fixed text, so a
 * widget keeps its old colours until its sheet is set again. The button sheets take their greys
 * from secondary() and end with focusRing(), while the control bar's sizes depend on the system's
 * major version.
 */
#include "views/Styles.h"

#include "platform/OsInfo.h"
#include "views/Assets.h"

#include <QApplication>
#include <QPalette>

namespace Styles {

int macosMajorVersion() {
    return Platform::os_major_version();
}

bool isTahoe() {
    return macosMajorVersion() >= 26;
}

// Gives style sheet text, not a QColor: in the light appearance secondary(0.2) is rgba(110, 110,
// 115, 0.2).
QString secondary(double opacity) {
    const QColor grey = Assets::isDark() ? QColor(152, 152, 157) : QColor(110, 110, 115);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(grey.red())
        .arg(grey.green())
        .arg(grey.blue())
        .arg(opacity);
}

QColor accent() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The Accent role exists only from Qt 6.6 on; older builds take the selection colour.
    return QApplication::palette().color(QPalette::Accent);
#else
    return QApplication::palette().color(QPalette::Highlight);
#endif
}

QColor selectorBackground() {
    // The fractions become a grey of 120 in the dark appearance and 200 in the light one.
    const int grey = Assets::isDark() ? qRound(0.471 * 255) : qRound(0.784 * 255);
    return QColor(grey, grey, grey, qRound(0.3 * 255));
}

QColor productNameColour() {
    return Assets::isDark() ? QColor::fromRgbF(0.608f, 0.608f, 0.608f)
                            : QColor::fromRgbF(0.357f, 0.357f, 0.4f);
}

namespace {

QString focusRing(const char* widget) {
    // A border that is always there, and takes the accent colour with the
    // keyboard's focus: the control does not move when it gets the focus.
    return QStringLiteral("%1:focus { border-color: %2; }\n")
        .arg(QLatin1String(widget), accent().name());
}

} // namespace

QString checkedButtonStyle(bool checked) {
    // The checked look is written into the sheet and does not follow the button's own checked
    // state, so a new selection needs new sheets for both the old and the new button.
    return QStringLiteral("QToolButton { min-width: 64px; max-width: 64px; min-height: 48px; "
                          "max-height: 48px; "
                          "margin: 4px; border: 2px solid transparent; border-radius: 8px; "
                          "background: %1; }\n"
                          "QToolButton:pressed { background: %2; }\n")
               .arg(checked ? secondary(0.2) : QStringLiteral("transparent"),
                    secondary(checked ? 0.3 : 0.4)) +
           focusRing("QToolButton");
}

int controlHeight() {
    return isTahoe() ? 28 : 24;
}

QString controlButtonStyle() {
    const bool tahoe = isTahoe();
    // With a control height of 28, the content gets 24 and the border 2 on each side. The radius
    // of 14 is half that height, which makes the ends fully round; at 24 the radius of 6 only
    // softens the corners.
    return QStringLiteral("QPushButton { min-height: %1px; padding: 0 %2px; "
                          "border: 2px solid transparent; border-radius: %3px; "
                          "background: %4; }\n"
                          "QPushButton:pressed { background: %5; }\n")
               .arg(controlHeight() - 4) // inside the 2 px border
               .arg(tahoe ? 12 : 8)
               .arg(tahoe ? 14 : 6)
               .arg(secondary(0.15), secondary(0.4)) +
           focusRing("QPushButton");
}

QString controlMenuButtonStyle() {
    const bool tahoe = isTahoe();
    // The menu indicator gets no image and no width, so it takes no room from the button's icon.
    return QStringLiteral("QToolButton { max-width: 40px; min-width: 28px; min-height: %1px; "
                          "padding: 0 %2px; border: 2px solid transparent; "
                          "border-radius: %3px; background: %4; }\n"
                          "QToolButton:pressed { background: %5; }\n"
                          "QToolButton::menu-indicator { image: none; width: 0; }\n")
               .arg(controlHeight() - 4) // inside the 2 px border
               .arg(tahoe ? 2 : 0)
               .arg(tahoe ? 14 : 6)
               .arg(secondary(0.15), secondary(0.4)) +
           focusRing("QToolButton");
}

} // namespace Styles

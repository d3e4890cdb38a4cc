/*
 * Draws check boxes, radio buttons, button panels and line edit frames over Fusion, which still
 * draws everything else. drawPrimitive picks the drawing method; each one works out the colour
 * group from the option's state, then takes its fill and edge from the option's palette. Unless
 * focus, a checked state or a default button calls for the highlight colour, the edge comes from
 * boundary_colour, which searches for a mix with enough contrast. No state is kept between calls.
 */
#include "StandInStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>

namespace Platform {

namespace {

// Turns an sRGB channel from 0 to 255 into linear light from 0 to 1; luminance may only be summed
// from linear values.
double channel(double value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

// An amount of 0 gives the first colour and 1 the second. Alpha is not carried over: the result is
// opaque.
QColor mixed(const QColor& from, const QColor& to, double amount) {
    const auto mix = [amount](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * amount));
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

// A little above 3:1, so that rounding and smoothing keep it above.
constexpr double BOUNDARY_CONTRAST = 3.3;

// Disabled is tested first, so a disabled control in the active window still gets the disabled
// colours.
QPalette::ColorGroup group_of(const QStyleOption* option) {
    if (!(option->state & QStyle::State_Enabled)) {
        return QPalette::Disabled;
    }
    return option->state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

// Both flags are needed: focus gained by a mouse click alone does not highlight the edge.
bool keyboard_focus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) &&
           (option->state & QStyle::State_KeyboardFocusChange);
}

} // namespace

// The order of the arguments does not matter. The 0.05 also keeps the divisor above zero: white on
// black gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The search reads only the Active colours, so edges do not change when the window loses focus;
// the group matters only for the fading at the end.
QColor boundary_colour(const QPalette& palette, QPalette::ColorGroup group) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor grounds[] = {window, palette.color(QPalette::Active, QPalette::Base),
                              palette.color(QPalette::Active, QPalette::AlternateBase)};
    // Stays the plain text colour when not even that reaches the wanted contrast on every ground.
    QColor colour = text;
    // Goes from 10% to 100% text colour in steps of 5% and stops at the first that suffices, the
    // faintest edge allowed. With the dark palette of Appearance.cpp, step 8 gives #78787b, about
    // 3.2 against the alternate base and too little; step 9 gives #828285, about 3.6, and is
    // taken.
    for (int step = 2; step <= 20; ++step) {
        const QColor candidate = mixed(window, text, step / 20.0);
        bool enough = true;
        for (const QColor& ground : grounds) {
            enough = enough && contrast(candidate, ground) >= BOUNDARY_CONTRAST;
        }
        if (enough) {
            colour = candidate;
            break;
        }
    }
    // A control that cannot be used need not stand out as much: half way
    // back to the window.
    return group == QPalette::Disabled ? mixed(colour, window, 0.5) : colour;
}

// The proxy style takes ownership of the Fusion style made here.
StandInStyle::StandInStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// An element handled here must be drawn completely, as Fusion is not called for it.
void StandInStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
        drawCheckBox(option, painter);
        return;
    case PE_IndicatorRadioButton:
        drawRadioButton(option, painter);
        return;
    case PE_PanelButtonCommand:
        drawButtonPanel(option, painter);
        return;
    case PE_FrameLineEdit:
        drawLineEditFrame(option, painter);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void StandInStyle::drawCheckBox(const QStyleOption* option, QPainter* painter) const {
    const QPalette& palette = option->palette;
    const QPalette::ColorGroup group = group_of(option);
    const bool on = option->state & State_On;
    const bool partly = option->state & State_NoChange;
    const bool filled = on || partly;
    const QColor accent = palette.color(group, QPalette::Highlight);
    QColor fill = filled ? accent : palette.color(group, QPalette::Base);
    // A pressed box shifts its fill away from its own lightness, so the change shows on dark and
    // light fills alike. The dark palette's highlight #3d7cf5 has lightness 153 and so gets
    // darker, while its base gets lighter.
    if ((option->state & State_Sunken) && group != QPalette::Disabled) {
        fill = fill.lightness() < 128 ? fill.lighter(130) : fill.darker(110);
    }
    // Keyboard focus comes first, then the filled state; only an empty, unfocused box needs the
    // computed boundary.
    const QColor edge = keyboard_focus(option)
                            ? palette.color(QPalette::Active, QPalette::Highlight)
                        : filled ? accent
                                 : boundary_colour(palette, group);

    // A square in the middle of the indicator's rectangle.
    const int side = std::min(option->rect.width(), option->rect.height());
    // Dividing by 2.0 keeps half pixels: a 20 by 16 rectangle gives a side of 16, set in by 2 on
    // the left.
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                     option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
    // The painter belongs to the caller, so its pen, brush and hints are restored at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(fill);
    // A pen of width 1 reaches half a pixel to either side of its path; the inset keeps the
    // outline inside the box and on whole pixels.
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    if (filled) {
        // The stroke grows with the box: a side of 14 gives a width of 2.
        QPen mark(palette.color(group, QPalette::HighlightedText), side / 7.0);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        // Maps fractions of the box to points, with y growing downwards, so the mark scales with
        // it.
        const auto at = [&box](double x, double y) {
            return QPointF(box.left() + box.width() * x, box.top() + box.height() * y);
        };
        // The dash is for the partial state alone; if both flags are set, the tick wins.
        if (partly && !on) {
            painter->drawLine(at(0.27, 0.5), at(0.73, 0.5));
        } else {
            QPainterPath tick;
            tick.moveTo(at(0.25, 0.52));
            tick.lineTo(at(0.43, 0.70));
            tick.lineTo(at(0.76, 0.30));
            painter->drawPath(tick);
        }
    }
    painter->restore();
}

// Follows the check box's rules for fill, edge and centring, but without a partial state.
void StandInStyle::drawRadioButton(const QStyleOption* option, QPainter* painter) const {
    const QPalette& palette = option->palette;
    const QPalette::ColorGroup group = group_of(option);
    const bool on = option->state & State_On;
    const QColor accent = palette.color(group, QPalette::Highlight);
    QColor fill = on ? accent : palette.color(group, QPalette::Base);
    if ((option->state & State_Sunken) && group != QPalette::Disabled) {
        fill = fill.lightness() < 128 ? fill.lighter(130) : fill.darker(110);
    }
    const QColor edge = keyboard_focus(option)
                            ? palette.color(QPalette::Active, QPalette::Highlight)
                        : on ? accent
                             : boundary_colour(palette, group);
    const int side = std::min(option->rect.width(), option->rect.height());
    const QRectF circle(option->rect.x() + (option->rect.width() - side) / 2.0,
                        option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(fill);
    painter->drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (on) {
        // Without this the outline pen would stay set and ring the dot with the accent colour.
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(group, QPalette::HighlightedText));
        // A side of 16 gives a dot 5.76 wide; the fraction is kept so that it stays centred.
        const double dot = side * 0.36;
        painter->drawEllipse(QRectF(circle.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
    }
    painter->restore();
}

void StandInStyle::drawButtonPanel(const QStyleOption* option, QPainter* painter) const {
    const QPalette& palette = option->palette;
    const QPalette::ColorGroup group = group_of(option);
    QColor fill = palette.color(group, QPalette::Button);
    // The window's lightness, not the button's, sets the direction, so all buttons of one palette
    // react alike.
    const bool dark = palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
    if (group != QPalette::Disabled) {
        // Tested before hovering, since a pressed button usually has the mouse over it and must
        // show the stronger change.
        if (option->state & (State_Sunken | State_On)) {
            fill = dark ? fill.lighter(125) : fill.darker(112);
        } else if (option->state & State_MouseOver) {
            fill = dark ? fill.lighter(110) : fill.darker(104);
        }
    }
    bool is_default = false;
    // The cast gives null for an option of another type, which then counts as not default.
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        is_default = button->features & QStyleOptionButton::DefaultButton;
    }
    // A disabled default button keeps the faint boundary, so it does not invite a press.
    const QColor edge = keyboard_focus(option) || (is_default && group != QPalette::Disabled)
                            ? palette.color(QPalette::Active, QPalette::Highlight)
                            : boundary_colour(palette, group);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter->restore();
}

// Any focus highlights the frame, also from a click, unlike the buttons, which ask for keyboard
// focus.
void StandInStyle::drawLineEditFrame(const QStyleOption* option, QPainter* painter) const {
    const QColor edge = option->state & State_HasFocus
                            ? option->palette.color(QPalette::Active, QPalette::Highlight)
                            : boundary_colour(option->palette, group_of(option));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1.0));
    // Only the outline is drawn; a brush would paint over what is already inside the frame.
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

} // namespace Platform

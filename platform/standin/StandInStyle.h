#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

namespace Platform {

// The relative luminance contrast of two colours (1 to 21), as the WCAG
// define it.
double contrast(const QColor& a, const QColor& b);

// The colour of control boundaries in a palette's colour group: the
// palette's window colour mixed with its text colour just far enough to
// stand at least 3:1 against the window and the list rows (base and
// alternate base), with a small margin. Disabled controls take a fainter one.
QColor boundary_colour(const QPalette& palette, QPalette::ColorGroup group);

// Fusion, with the check boxes, radio buttons, push buttons and line edit
// frames drawn so that their boundaries stand out of the stand-in palettes
// (Fusion derives its outlines from the window colour, which in a dark
// palette makes an unchecked box all but vanish), and checked boxes filled
// with the highlight colour. Disabled controls draw from the palette's
// disabled colours.
class StandInStyle : public QProxyStyle {
    Q_OBJECT
public:
    StandInStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    void drawCheckBox(const QStyleOption* option, QPainter* painter) const;
    void drawRadioButton(const QStyleOption* option, QPainter* painter) const;
    void drawButtonPanel(const QStyleOption* option, QPainter* painter) const;
    void drawLineEditFrame(const QStyleOption* option, QPainter* painter) const;
};

} // namespace Platform

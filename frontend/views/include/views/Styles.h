#pragma once

#include <QColor>
#include <QString>

// Colours and button styles of the menu window. Shapes follow the macOS
// major version the program runs on (26 and later: rounder).
namespace Styles {

int macosMajorVersion();
bool isTahoe();

// The system's secondary colour at an opacity, as a style-sheet colour.
QString secondary(double opacity);
QColor accent();
QColor selectorBackground();
QColor productNameColour();

// A selector-column button: 64 x 48, checked or not.
QString checkedButtonStyle(bool checked);
// The height of the control bar's buttons (both the same).
int controlHeight();
// The Organize button of the control bar.
QString controlButtonStyle();
// The control menu's button.
QString controlMenuButtonStyle();

} // namespace Styles

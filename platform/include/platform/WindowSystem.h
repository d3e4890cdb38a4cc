#pragma once

#include <QRect>
#include <optional>

class QWidget;

// What the window system knows of a window.
namespace Platform {

// Where the window system has a shown top-level window, in screen
// coordinates (a frame a window manager drew around it not included); nothing
// when it cannot tell. Qt keeps its own record from the window manager's
// reports, and that record can be wrong: under openbox a new window's record
// reads (0, 0) in some starts, while the X server has the window where it
// asked to be.
std::optional<QRect> window_geometry(const QWidget* window);

} // namespace Platform

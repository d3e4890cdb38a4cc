#include "platform/WindowSystem.h"

namespace Platform {

std::optional<QRect> window_geometry(const QWidget*) {
    // Cocoa places a window itself and tells Qt where: Qt's record holds.
    return std::nullopt;
}

} // namespace Platform

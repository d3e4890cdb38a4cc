#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

namespace Platform {

std::optional<QRect> window_geometry(const QWidget* window) {
    if (!window || !window->isVisible() || !window->windowHandle()) {
        return std::nullopt;
    }
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return std::nullopt; // another window system (Wayland, offscreen): Qt's record holds
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // The root of the window's own screen, and where the window's origin is on it.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry) {
        return std::nullopt;
    }
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr);
    std::optional<QRect> result;
    if (origin) {
        // X counts device pixels; Qt's coordinates are scaled by the window's ratio.
        const qreal ratio = window->devicePixelRatioF();
        result = QRect(QPoint(qRound(origin->dst_x / ratio), qRound(origin->dst_y / ratio)),
                       window->size());
    }
    std::free(origin);
    std::free(geometry);
    return result;
#else
    return std::nullopt; // a Qt without X11: its record holds
#endif
}

} // namespace Platform

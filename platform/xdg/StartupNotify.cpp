// The startup-notification messages: client messages to the root window,
// 20 bytes each, the first of type _NET_STARTUP_INFO_BEGIN and the rest
// _NET_STARTUP_INFO, the text ending with a NUL byte. Each message goes
// through a connection of its own, made for it: a launch is rare, and the
// back end keeps no X connection of its own otherwise.

#include "StartupNotify.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace Platform::internal {

namespace {

QByteArray quoted(const QString& value) {
    QByteArray text = value.toUtf8();
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

bool send_message(const QByteArray& text) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    int preferred = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &preferred), xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get())) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < preferred && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return false;
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t begin = atom(connection.get(), "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection.get(), "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) {
        return false;
    }
    // The messages come from a window of the sender's, never mapped.
    const xcb_window_t window = xcb_generate_id(connection.get());
    const uint32_t override_redirect = 1;
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &override_redirect);
    const QByteArray bytes = text + '\0';
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + at,
                    static_cast<size_t>(std::min<qsizetype>(20, bytes.size() - at)));
        xcb_send_event(connection.get(), 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection.get(), window);
    // A round trip: the server has every message before the connection goes.
    std::free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()),
                                        nullptr));
    return true;
}

} // namespace

QByteArray startup_begin(const StartupInfo& info) {
    static QAtomicInteger<quint32> counter;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QByteArray id = "ombrix-" + QByteArray::number(::getpid()) + '-' +
                          QByteArray::number(++counter) + '-' + QByteArray(host);
    QByteArray text = "new: ID=" + quoted(QString::fromUtf8(id)) + " NAME=" + quoted(info.name);
    if (!info.bin.isEmpty()) {
        text += " BIN=" + quoted(QFileInfo(info.bin).fileName());
    }
    if (!info.icon.isEmpty()) {
        text += " ICON=" + quoted(info.icon);
    }
    if (!info.wm_class.isEmpty()) {
        text += " WMCLASS=" + quoted(info.wm_class);
    }
    text += " APPLICATION_ID=" + quoted(info.desktop_file);
    return send_message(text) ? id : QByteArray();
}

void startup_end(const QByteArray& id) {
    if (!id.isEmpty()) {
        send_message("remove: ID=" + quoted(QString::fromUtf8(id)));
    }
}

} // namespace Platform::internal

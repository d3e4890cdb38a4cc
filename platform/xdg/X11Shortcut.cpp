#include "Registrars.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace Platform::Xdg {

namespace {

// X keysyms of the keys Qt names by a code of its own (X11/keysymdef.h).
struct KeyName {
    Qt::Key key;
    xcb_keysym_t keysym;
};
constexpr KeyName SPECIAL_KEYS[] = {
    {Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},      {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63},
    {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},    {Qt::Key_Print, 0xff61},
    {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56}, {Qt::Key_Menu, 0xff67},
    {Qt::Key_Space, 0x0020},
};
constexpr xcb_keysym_t XK_F1 = 0xffbe;
constexpr xcb_keysym_t XK_NUM_LOCK = 0xff7f;
constexpr uint8_t BAD_ACCESS = 10;
// Longer than the usual delay before a held key repeats (X's default: 660 ms).
constexpr xcb_timestamp_t REPEAT_WITHIN_MS = 700;

xcb_keysym_t keysym_of(Qt::Key key) {
    for (const KeyName& name : SPECIAL_KEYS) {
        if (name.key == key) {
            return name.keysym;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return XK_F1 + static_cast<xcb_keysym_t>(key - Qt::Key_F1);
    }
    // Latin-1 keys are their own keysyms; a letter's is the small one, which
    // the keyboard map lists first.
    if (key >= 0x21 && key <= 0xff) {
        const auto code = static_cast<xcb_keysym_t>(key);
        return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
    }
    return 0;
}

// The X modifiers of Qt's (Meta is the Super key on X).
uint16_t modifiers_of(Qt::KeyboardModifiers modifiers) {
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

class X11Registrar : public GlobalShortcut::Registrar, public QAbstractNativeEventFilter {
public:
    X11Registrar(xcb_connection_t* connection, GlobalShortcut::Callbacks callbacks)
        : connection_(connection), callbacks_(std::move(callbacks)) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
            roots_.append(it.data->root);
        }
        qApp->installNativeEventFilter(this);
    }

    ~X11Registrar() override {
        qApp->removeNativeEventFilter(this);
        release();
    }

    void set(const QKeyCombination& combination) override {
        const xcb_keysym_t keysym =
            combination.key() == Qt::Key_unknown ? 0 : keysym_of(combination.key());
        xcb_key_symbols_t* symbols =
            combination.key() == Qt::Key_unknown ? nullptr : xcb_key_symbols_alloc(connection_);
        QList<xcb_keycode_t> keycodes;
        xcb_keycode_t* codes =
            keysym && symbols ? xcb_key_symbols_get_keycode(symbols, keysym) : nullptr;
        for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
            keycodes.append(*code);
        }
        std::free(codes);
        // The same keys grabbed already (a keyboard map that changed
        // elsewhere, told twice): the grab stays, with no moment without it.
        if (grabbed_ && symbols && combination == combination_ && keycodes == keycodes_ &&
            num_lock_ == num_lock_mask(symbols)) {
            xcb_key_symbols_free(symbols);
            return;
        }
        release();
        combination_ = combination;
        if (combination.key() == Qt::Key_unknown) {
            return;
        }
        keycodes_ = keycodes;
        if (keycodes_.isEmpty()) {
            xcb_key_symbols_free(symbols);
            callbacks_.report(GlobalShortcut::State::NotAKey);
            return;
        }
        modifiers_ = modifiers_of(combination.keyboardModifiers());
        num_lock_ = num_lock_mask(symbols);
        xcb_key_symbols_free(symbols);

        // The server matches a grab's modifiers exactly: the combination is
        // grabbed again with Caps Lock and Num Lock on, so that it works
        // whatever the lock keys are.
        QList<xcb_void_cookie_t> cookies;
        for (const uint16_t locks : lock_variants()) {
            for (const xcb_window_t root : roots_) {
                for (const xcb_keycode_t code : keycodes_) {
                    cookies.append(xcb_grab_key_checked(connection_, 1, root, modifiers_ | locks,
                                                        code, XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC));
                }
            }
        }
        bool taken = false;
        bool failed = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                (error->error_code == BAD_ACCESS ? taken : failed) = true;
                std::free(error);
            }
        }
        if (taken || failed) {
            // Half a grab would work only with some lock keys on: none at all.
            release();
            callbacks_.report(taken ? GlobalShortcut::State::Taken
                                    : GlobalShortcut::State::NotAKey);
            return;
        }
        grabbed_ = true;
        callbacks_.report(GlobalShortcut::State::Active);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (keycodes_.isEmpty() || type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_MAPPING_NOTIFY) {
            // Another keyboard map (a layout switched): the key may sit on
            // other keycodes now. Grabbed again once Qt has read the map too.
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER) {
                QMetaObject::invokeMethod(
                    &alive_, [this, combination = combination_] { set(combination); },
                    Qt::QueuedConnection);
            }
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) {
            return false;
        }
        // Press and release have the same layout.
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (!keycodes_.contains(key->detail)) {
            return false;
        }
        if (kind == XCB_KEY_RELEASE) {
            // Whatever the modifiers are by then: they may be let go first.
            if (!held_) {
                return false;
            }
            held_ = false;
            released_at_ = key->time;
            return true;
        }
        const uint16_t relevant =
            XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
        if ((key->state & relevant) != modifiers_) {
            return false;
        }
        // A held key repeats: as presses alone where the server is told so
        // (Qt asks for it), else as a release and a press of the same moment.
        // The release of a press that closed the menu can go to another
        // program's window: a press long after the last one is a new one.
        // Taken also while the menu holds the keyboard itself (a popup grabs
        // it), where the press comes to the menu's window instead of the root.
        const bool repeat = (held_ && key->time - pressed_at_ < REPEAT_WITHIN_MS) ||
                            (released_at_ != 0 && key->time == released_at_);
        held_ = true;
        pressed_at_ = key->time;
        if (!repeat) {
            callbacks_.pressed();
        }
        return true;
    }

private:
    // The modifier that Num Lock sets on this server (Mod2 on most).
    uint16_t num_lock_mask(xcb_key_symbols_t* symbols) const {
        uint16_t mask = 0;
        xcb_keycode_t* num_lock = xcb_key_symbols_get_keycode(symbols, XK_NUM_LOCK);
        xcb_get_modifier_mapping_reply_t* mapping = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (num_lock && mapping) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
            const int per = mapping->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
                for (int i = 0; i < per; ++i) {
                    const xcb_keycode_t code = codes[modifier * per + i];
                    for (xcb_keycode_t* n = num_lock; code && *n != XCB_NO_SYMBOL; ++n) {
                        if (*n == code) {
                            mask = static_cast<uint16_t>(1u << modifier);
                        }
                    }
                }
            }
        }
        std::free(mapping);
        std::free(num_lock);
        return mask;
    }

    QList<uint16_t> lock_variants() const {
        QList<uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
        if (num_lock_ != 0 && (num_lock_ & modifiers_) == 0) {
            variants += {num_lock_, static_cast<uint16_t>(num_lock_ | XCB_MOD_MASK_LOCK)};
        }
        return variants;
    }

    void release() {
        if (keycodes_.isEmpty()) {
            return;
        }
        // Only this client's own grabs go: one another client holds stays.
        for (const uint16_t locks : lock_variants()) {
            for (const xcb_window_t root : roots_) {
                for (const xcb_keycode_t code : keycodes_) {
                    xcb_ungrab_key(connection_, code, root, modifiers_ | locks);
                }
            }
        }
        xcb_flush(connection_);
        keycodes_.clear();
        grabbed_ = false;
        held_ = false;
        released_at_ = 0;
    }

    xcb_connection_t* connection_;
    GlobalShortcut::Callbacks callbacks_;
    QList<xcb_window_t> roots_;
    QKeyCombination combination_;
    QObject alive_; // what a queued grab needs: gone with the registrar, and the call with it
    QList<xcb_keycode_t> keycodes_;
    bool grabbed_ = false; // every variant of keycodes_ is this client's
    uint16_t modifiers_ = 0;
    uint16_t num_lock_ = 0;
    bool held_ = false;
    xcb_timestamp_t pressed_at_ = 0;
    xcb_timestamp_t released_at_ = 0;
};

} // namespace

std::unique_ptr<GlobalShortcut::Registrar> make_x11_registrar(GlobalShortcut::Callbacks callbacks) {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        return std::make_unique<X11Registrar>(x11->connection(), std::move(callbacks));
    }
#endif
    return nullptr;
}

} // namespace Platform::Xdg

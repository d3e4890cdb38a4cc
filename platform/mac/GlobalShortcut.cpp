/*
 * Registers one system-wide hot key through Carbon and reports its presses. GlobalShortcut::set()
 * hands a combination to the registrar, which drops the old hot key, translates the Qt key and
 * modifiers into Carbon's and reports the outcome before it returns. Later presses arrive as
 * application events at a static handler, which finds the registrar through its user data pointer
 * and calls the pressed callback.
 */
#include "platform/GlobalShortcut.h"

#include <Carbon/Carbon.h>

namespace Platform {

namespace {

// Virtual key codes of the ANSI keyboard (HIToolbox/Events.h) for Qt's keys.
struct KeyCode {
    Qt::Key key;
    UInt32 code;
};
// A virtual key code names a key's position, not the letter printed on it: on a French AZERTY
// keyboard the code for ANSI Q is the key labelled A. A key without a row here is reported as
// NotAKey.
constexpr KeyCode KEY_CODES[] = {
    {Qt::Key_A, kVK_ANSI_A},      {Qt::Key_B, kVK_ANSI_B},      {Qt::Key_C, kVK_ANSI_C},
    {Qt::Key_D, kVK_ANSI_D},      {Qt::Key_E, kVK_ANSI_E},      {Qt::Key_F, kVK_ANSI_F},
    {Qt::Key_G, kVK_ANSI_G},      {Qt::Key_H, kVK_ANSI_H},      {Qt::Key_I, kVK_ANSI_I},
    {Qt::Key_J, kVK_ANSI_J},      {Qt::Key_K, kVK_ANSI_K},      {Qt::Key_L, kVK_ANSI_L},
    {Qt::Key_M, kVK_ANSI_M},      {Qt::Key_N, kVK_ANSI_N},      {Qt::Key_O, kVK_ANSI_O},
    {Qt::Key_P, kVK_ANSI_P},      {Qt::Key_Q, kVK_ANSI_Q},      {Qt::Key_R, kVK_ANSI_R},
    {Qt::Key_S, kVK_ANSI_S},      {Qt::Key_T, kVK_ANSI_T},      {Qt::Key_U, kVK_ANSI_U},
    {Qt::Key_V, kVK_ANSI_V},      {Qt::Key_W, kVK_ANSI_W},      {Qt::Key_X, kVK_ANSI_X},
    {Qt::Key_Y, kVK_ANSI_Y},      {Qt::Key_Z, kVK_ANSI_Z},      {Qt::Key_0, kVK_ANSI_0},
    {Qt::Key_1, kVK_ANSI_1},      {Qt::Key_2, kVK_ANSI_2},      {Qt::Key_3, kVK_ANSI_3},
    {Qt::Key_4, kVK_ANSI_4},      {Qt::Key_5, kVK_ANSI_5},      {Qt::Key_6, kVK_ANSI_6},
    {Qt::Key_7, kVK_ANSI_7},      {Qt::Key_8, kVK_ANSI_8},      {Qt::Key_9, kVK_ANSI_9},
    {Qt::Key_Space, kVK_Space},   {Qt::Key_Return, kVK_Return}, {Qt::Key_Tab, kVK_Tab},
    {Qt::Key_Escape, kVK_Escape}, {Qt::Key_F1, kVK_F1},         {Qt::Key_F2, kVK_F2},
    {Qt::Key_F3, kVK_F3},         {Qt::Key_F4, kVK_F4},         {Qt::Key_F5, kVK_F5},
    {Qt::Key_F6, kVK_F6},         {Qt::Key_F7, kVK_F7},         {Qt::Key_F8, kVK_F8},
    {Qt::Key_F9, kVK_F9},         {Qt::Key_F10, kVK_F10},       {Qt::Key_F11, kVK_F11},
    {Qt::Key_F12, kVK_F12},
};

// Qt on macOS names Command "Control" and Control "Meta".
UInt32 carbon_modifiers(Qt::KeyboardModifiers modifiers) {
    // Ctrl+Shift in Qt's terms becomes cmdKey | shiftKey, which the user presses as Command+Shift.
    // Other modifiers, such as the keypad flag, are dropped.
    UInt32 mask = 0;
    if (modifiers & Qt::ControlModifier) {
        mask |= cmdKey;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= optionKey;
    }
    if (modifiers & Qt::ShiftModifier) {
        mask |= shiftKey;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= controlKey;
    }
    return mask;
}

constexpr OSType SIGNATURE = 'OMBX';

class CarbonRegistrar : public GlobalShortcut::Registrar {
public:
    explicit CarbonRegistrar(GlobalShortcut::Callbacks callbacks)
        : callbacks_(std::move(callbacks)) {
        const EventTypeSpec pressed{kEventClassKeyboard, kEventHotKeyPressed};
        // Carbon keeps this raw pointer as the handler's user data, so the object must stay at its
        // address until the destructor removes the handler.
        InstallApplicationEventHandler(&CarbonRegistrar::handle, 1, &pressed, this, &handler_);
    }
    ~CarbonRegistrar() override {
        release();
        if (handler_) {
            RemoveEventHandler(handler_);
        }
    }

    void set(const QKeyCombination& combination) override {
        // The old hot key goes first, whatever comes of the new one: after Taken or NotAKey no
        // combination is registered.
        release();
        if (combination.key() == Qt::Key_unknown) {
            // Nothing is reported for a plain release, because GlobalShortcut::set() reports None
            // or NotAKey itself after this call.
            return;
        }
        const KeyCode* found = nullptr;
        for (const KeyCode& code : KEY_CODES) {
            if (code.key == combination.key()) {
                found = &code;
            }
        }
        if (!found) {
            callbacks_.report(GlobalShortcut::State::NotAKey);
            return;
        }
        const EventHotKeyID id{SIGNATURE, 1};
        const OSStatus status =
            RegisterEventHotKey(found->code, carbon_modifiers(combination.keyboardModifiers()), id,
                                GetApplicationEventTarget(), 0, &hot_key_);
        if (status == eventHotKeyExistsErr) {
            callbacks_.report(GlobalShortcut::State::Taken);
        } else if (status != noErr) {
            // Any other failure of the registration counts as a combination this system cannot
            // register.
            callbacks_.report(GlobalShortcut::State::NotAKey);
        } else {
            callbacks_.report(GlobalShortcut::State::Active);
        }
    }

private:
    static OSStatus handle(EventHandlerCallRef, EventRef event, void* data) {
        // Zeroed first, so that if the parameter cannot be read the signature does not match and
        // the press is ignored.
        EventHotKeyID id{};
        GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id,
                          nullptr, &id);
        if (id.signature == SIGNATURE) {
            static_cast<CarbonRegistrar*>(data)->callbacks_.pressed();
        }
        return noErr;
    }

    void release() {
        // Clearing the reference makes a repeated call harmless, as when set() released the key
        // and the destructor follows.
        if (hot_key_) {
            UnregisterEventHotKey(hot_key_);
            hot_key_ = nullptr;
        }
    }

    GlobalShortcut::Callbacks callbacks_;
    EventHandlerRef handler_ = nullptr;
    EventHotKeyRef hot_key_ = nullptr;
};

} // namespace

std::unique_ptr<GlobalShortcut::Registrar>
make_shortcut_registrar(GlobalShortcut::Callbacks callbacks) {
    return std::make_unique<CarbonRegistrar>(std::move(callbacks));
}

} // namespace Platform

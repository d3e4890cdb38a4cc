#include "Registrars.h"

namespace Platform {

namespace {

// A desktop that lets no program have a global shortcut (the offscreen
// platform, a Wayland compositor without the portal's GlobalShortcuts).
class NoRegistrar : public GlobalShortcut::Registrar {
public:
    explicit NoRegistrar(GlobalShortcut::Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
    void set(const QKeyCombination& combination) override {
        if (combination.key() != Qt::Key_unknown) {
            callbacks_.report(GlobalShortcut::State::Unsupported);
        }
    }

private:
    GlobalShortcut::Callbacks callbacks_;
};

} // namespace

std::unique_ptr<GlobalShortcut::Registrar>
make_shortcut_registrar(GlobalShortcut::Callbacks callbacks) {
    // An X server first: under XWayland too, where Qt was asked for xcb, the
    // grab is what reaches the program's X connection.
    if (auto x11 = Xdg::make_x11_registrar(callbacks)) {
        return x11;
    }
    if (auto portal = Xdg::make_portal_registrar(callbacks)) {
        return portal;
    }
    return std::make_unique<NoRegistrar>(std::move(callbacks));
}

} // namespace Platform

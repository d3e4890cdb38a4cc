#pragma once

#include "platform/GlobalShortcut.h"

#include <memory>

// The ways of the Linux desktop to register a global shortcut.
namespace Platform::Xdg {

// A passive grab on the root windows of the X server Qt talks to; nothing
// when Qt does not run on X.
std::unique_ptr<GlobalShortcut::Registrar> make_x11_registrar(GlobalShortcut::Callbacks callbacks);
// The desktop portal's GlobalShortcuts over the session bus (Wayland).
std::unique_ptr<GlobalShortcut::Registrar>
make_portal_registrar(GlobalShortcut::Callbacks callbacks);
// The same on whatever display Qt runs (what the tests take, with a portal
// of their own on a bus of their own); nothing without the portal.
std::unique_ptr<GlobalShortcut::Registrar>
make_bus_portal_registrar(GlobalShortcut::Callbacks callbacks);

} // namespace Platform::Xdg

#pragma once

// GIO's headers name a struct member "signals", which Qt defines as a
// keyword: they come first, with Qt's word put aside.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

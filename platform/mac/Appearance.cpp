#include "platform/Appearance.h"

namespace Platform {

// Qt follows the system's appearance on macOS by itself.
void apply_system_appearance() {}

} // namespace Platform

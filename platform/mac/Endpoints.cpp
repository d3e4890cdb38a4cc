#include "platform/Endpoints.h"

namespace Platform {

std::optional<quint16> port_setting() {
    return std::nullopt;
}

} // namespace Platform

/*
 * Leaves the port and both update URLs unreplaced on macOS: each function answers nullopt without
 * reading the environment.
 */
#include "platform/Endpoints.h"

namespace Platform {

std::optional<quint16> port_setting() {
    return std::nullopt;
}

std::optional<QString> update_manifest_url_setting() {
    return std::nullopt;
}

std::optional<QString> update_dist_url_setting() {
    return std::nullopt;
}

} // namespace Platform

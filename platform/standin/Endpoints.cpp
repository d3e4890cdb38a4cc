/*
 * Reads overrides for the port and the two update addresses from environment variables, afresh on
 * each call. An unset variable and an empty one both give nullopt.
 */
#include "platform/Endpoints.h"

#include <QString>
#include <cstdio>
#include <mutex>

namespace Platform {

std::optional<quint16> port_setting() {
    const QString text = qEnvironmentVariable("OMBRIX_PORT");
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // The range is checked before the narrowing cast below, which would otherwise turn 65537 into
    // port 1.
    if (!ok || port == 0 || port > 65535) {
        // The message appears once per process, however often the setting is read.
        static std::once_flag told;
        std::call_once(told, [&text] {
            std::fprintf(stderr, "OMBRIX_PORT '%s' is not a port number; ignoring it\n",
                         text.toLocal8Bit().constData());
        });
        return std::nullopt;
    }
    return static_cast<quint16>(port);
}

namespace {

std::optional<QString> setting(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

std::optional<QString> update_manifest_url_setting() {
    return setting("OMBRIX_UPDATE_MANIFEST_URL");
}

std::optional<QString> update_dist_url_setting() {
    return setting("OMBRIX_UPDATE_DIST_URL");
}

} // namespace Platform

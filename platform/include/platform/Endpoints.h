#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Where the programs reach each other.
//
// Off macOS the stand-in setting OMBRIX_PORT replaces the loopback port of
// both programs, so that each test, and a developer's own running Ombrix,
// has a port of its own.
namespace Platform {

// The port OMBRIX_PORT names; nullopt when it is not set (always on macOS).
// A value that is not a port number (1 to 65535) is ignored, with one line on
// standard error.
std::optional<quint16> port_setting();

// Off macOS OMBRIX_UPDATE_MANIFEST_URL and OMBRIX_UPDATE_DIST_URL replace the
// update manifest's URL (release and development alike) and the prefix of
// update downloads; nullopt when not set (always on macOS).
std::optional<QString> update_manifest_url_setting();
std::optional<QString> update_dist_url_setting();

} // namespace Platform

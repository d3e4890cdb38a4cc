#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// The update manifest: one member per processor ("arm64", "x86_64"), each
// with the latest version, the disk image's file name, its SHA-512 digest
// and the release notes' URL.
struct UpdateData {
    QString latestVersion;
    QString filename;
    QString checksum; // 128 lowercase hexadecimal digits
    QString changelogURL;
};

namespace Manifest {

// The update data for the processor, or nullopt with *error describing why
// the manifest cannot be used: not a JSON object, no member for the
// processor, a member missing or of the wrong type, a "filename" that is
// not a plain file name (it names where the download is stored), a
// "checksum" that is not 128 lowercase hexadecimal digits.
std::optional<UpdateData> update_data(const QByteArray& body, const QString& arch, QString* error);

// Whether the updater may fetch from the URL: HTTPS, or plain HTTP to a
// loopback address only.
bool is_allowed_url(const QUrl& url);

} // namespace Manifest

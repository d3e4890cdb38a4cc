#include "update/Manifest.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Manifest {

namespace {

bool is_plain_file_name(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char('\0')) && name.size() <= 255;
}

bool is_digest(const QString& text) {
    if (text.size() != 128) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<UpdateData> update_data(const QByteArray& body, const QString& arch, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("The update manifest is not a JSON object");
        return std::nullopt;
    }
    const QJsonValue member = document.object().value(arch);
    if (!member.isObject()) {
        *error = QStringLiteral("The update manifest has no update for '%1'").arg(arch);
        return std::nullopt;
    }
    const QJsonObject data = member.toObject();
    for (const char* key : {"latestVersion", "filename", "checksum", "changelogURL"}) {
        if (!data.value(QLatin1String(key)).isString()) {
            *error = QStringLiteral("The update manifest's '%1' is missing or not a text")
                         .arg(QLatin1String(key));
            return std::nullopt;
        }
    }
    UpdateData update{data.value(QStringLiteral("latestVersion")).toString(),
                      data.value(QStringLiteral("filename")).toString(),
                      data.value(QStringLiteral("checksum")).toString(),
                      data.value(QStringLiteral("changelogURL")).toString()};
    if (update.latestVersion.isEmpty()) {
        *error = QStringLiteral("The update manifest names no version");
        return std::nullopt;
    }
    if (!is_plain_file_name(update.filename)) {
        *error = QStringLiteral("The update manifest's file name '%1' is not a plain file name")
                     .arg(update.filename);
        return std::nullopt;
    }
    if (!is_digest(update.checksum)) {
        *error = QStringLiteral(
            "The update manifest's checksum is not 128 lowercase hexadecimal digits");
        return std::nullopt;
    }
    return update;
}

bool is_allowed_url(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace Manifest

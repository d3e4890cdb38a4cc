/*
 * Turns the manifest's bytes into checked update data, and decides separately which URLs may be
 * fetched. The checks run from the outside in: the JSON itself, the processor's member, the types
 * of its four fields, then their values. The first one that fails writes its message and ends the
 * function, so a caller gets either data that passed them all or one reason.
 */
#include "update/Manifest.h"

#include "translation/Translation.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Manifest {

namespace {

// The name is judged as a single path component. "." and ".." hold no separator, so they need
// their own tests; "a/b.dmg" falls to the slash test. The length is counted in UTF-16 units.
bool is_plain_file_name(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char('\0')) && name.size() <= 255;
}

bool is_digest(const QString& text) {
    // SHA-512 gives 64 bytes, each written as two digits. Capitals are refused because the digest
    // is later compared exactly.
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

// error must not be null; it is written only on failure and left as it was on success.
std::optional<UpdateData> update_data(const QByteArray& body, const QString& arch, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        *error = Translation::text("The update manifest is not a JSON object.");
        return std::nullopt;
    }
    // A missing key yields an undefined value, so an unknown processor fails the same test as a
    // member of the wrong type.
    const QJsonValue member = document.object().value(arch);
    if (!member.isObject()) {
        *error = Translation::text("The update manifest has no update for “{}”.")
                     .replace(QStringLiteral("{}"), arch);
        return std::nullopt;
    }
    const QJsonObject data = member.toObject();
    // Types are checked before toString(), which turns a number or a missing field into an empty
    // text and would hide the cause.
    for (const char* key : {"latestVersion", "filename", "checksum", "changelogURL"}) {
        if (!data.value(QLatin1String(key)).isString()) {
            *error = Translation::text("The update manifest's “{}” is missing or not a text.")
                         .replace(QStringLiteral("{}"), QLatin1String(key));
            return std::nullopt;
        }
    }
    UpdateData update{data.value(QStringLiteral("latestVersion")).toString(),
                      data.value(QStringLiteral("filename")).toString(),
                      data.value(QStringLiteral("checksum")).toString(),
                      data.value(QStringLiteral("changelogURL")).toString()};
    if (update.latestVersion.isEmpty()) {
        *error = Translation::text("The update manifest names no version.");
        return std::nullopt;
    }
    if (!is_plain_file_name(update.filename)) {
        *error = Translation::text("The update manifest's file name “{}” is not a plain file name.")
                     .replace(QStringLiteral("{}"), update.filename);
        return std::nullopt;
    }
    if (!is_digest(update.checksum)) {
        *error = Translation::text(
            "The update manifest's checksum is not 128 lowercase hexadecimal digits.");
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

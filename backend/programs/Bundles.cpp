// What an app bundle says about itself: its key, its Info.plist and its
// display name (from the property list or, for apps with localized names,
// from the English InfoPlist.strings in whatever encoding it was written).

#include "Bundles.h"

#include "ScanIndex.h"
#include "core/Application.h"
#include "core/Files.h"
#include "platform/FileTimes.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <memory>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

namespace Programs {

namespace {

const QString APP_SUFFIX = QStringLiteral(".app");

// The longest text taken from a bundle's metadata, in UTF-16 code units.
constexpr qsizetype MAX_TEXT = 255;

// The largest InfoPlist.strings read; real ones hold a few kilobytes.
constexpr qsizetype MAX_STRINGS_FILE_SIZE = 1024 * 1024;

struct DetectorClose {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};
struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

QString without_trailing_slashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QStringList split_lines(const QString& text) {
    // Every kind of line break: CR LF, LF, CR, VT, FF, the file, group and
    // record separators, NEL, and the Unicode line and paragraph separators.
    static const QRegularExpression breaks(QStringLiteral(
        "\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{1C}\\x{1D}\\x{1E}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

// The encoding the detector names for these bytes, or an empty text.
QByteArray detect_encoding(const QByteArray& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) {
        return {};
    }
    QByteArray name;
    ucsdet_setText(detector.get(), bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    const UCharsetMatch* match =
        U_SUCCESS(status) ? ucsdet_detect(detector.get(), &status) : nullptr;
    if (match && U_SUCCESS(status)) {
        const char* detected = ucsdet_getName(match, &status);
        if (U_SUCCESS(status) && detected) {
            name = detected;
        }
    }
    return name;
}

QString decode(const QByteArray& bytes, const QByteArray& encoding) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterClose> converter(
        ucnv_open(encoding.constData(), &status));
    if (U_FAILURE(status)) {
        return {};
    }
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.constData(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return {};
    }
    text.truncate(length);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1); // a byte order mark is not part of the first line
    }
    return text;
}

// The English display name from the bundle's InfoPlist.strings; empty when
// none is found.
QString localized_display_name(const QString& app_path) {
    const QString resources = app_path + QStringLiteral("/Contents/Resources/");
    QString lproj;
    for (const QString& candidate : {QStringLiteral("en.lproj"), QStringLiteral("en_US.lproj"),
                                     QStringLiteral("en-US.lproj")}) {
        if (Files::is_folder(resources + candidate)) {
            lproj = resources + candidate;
            break;
        }
    }
    if (lproj.isEmpty()) {
        Application::log(
            "⚠️ Programs.get_app_name(): lproj folder not found for English locale, "
            "using app bundle display name");
        return {};
    }
    const QString strings_path = lproj + QStringLiteral("/InfoPlist.strings");
    const Files::ReadResult file = Files::read_file(strings_path, MAX_STRINGS_FILE_SIZE);
    const QByteArray& bytes = file.data;
    if (!file.ok()) {
        Application::log(
            QStringLiteral("⚠️ Programs.get_app_name(): File InfoPlist.strings not found at %1")
                .arg(strings_path));
        return {};
    }
    const QByteArray encoding = detect_encoding(bytes);
    Application::log(
        QStringLiteral("Programs.get_app_name() Detected encoding of InfoPlist.strings file: '%1'")
            .arg(QString::fromLatin1(encoding)));
    if (encoding.isEmpty()) {
        return {};
    }
    for (const QString& line : split_lines(decode(bytes, encoding))) {
        if (!line.startsWith(QLatin1String("CFBundleDisplayName"))) {
            continue;
        }
        // CFBundleDisplayName = "Calculator";  ->  Calculator
        const QStringList pieces = line.split(QStringLiteral(" = "));
        if (pieces.size() < 2) {
            return {};
        }
        // The value without its first character and its last two.
        const QString& value = pieces[1];
        return value.size() > 3 ? value.mid(1, value.size() - 3) : QString();
    }
    return {};
}

bool is_true(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    return value.typeId() == QMetaType::LongLong && value.toLongLong() == 1;
}

} // namespace

namespace internal {

BundleLook read_bundle(const QString& app_path) {
    // The signature is taken before the read: a file changed meanwhile
    // differs from it at the next look.
    BundleLook look;
    look.plist = Files::Signature::of(app_path + QStringLiteral("/Contents/Info.plist"));
    const auto info = read_info_plist(app_path);
    look.facts = {appkey_from_info(app_path, info), app_name_from_info(app_path, info)};
    return look;
}

bool bundle_settled(const QString& app_path, const Settle& settle) {
    struct stat info {};
    if (::stat(QFile::encodeName(app_path).constData(), &info) != 0) {
        return false;
    }
    const Platform::FileTimes times = Platform::file_times(info);
    return settle.settled(times.modified, times.changed);
}

std::optional<QVariantMap> read_info_plist(const QString& app_path) {
    static const QStringList keys = {
        QStringLiteral("CFBundleIdentifier"), QStringLiteral("CFBundleDisplayName"),
        QStringLiteral("CFBundleName"),       QStringLiteral("LSHasLocalizedDisplayName"),
        QStringLiteral("CFBundleIconFile"),   QStringLiteral("CFBundleIconName"),
        QStringLiteral("CFBundleExecutable")};
    return PropertyList::read_keys_file(app_path + QStringLiteral("/Contents/Info.plist"), keys);
}

std::optional<QString> checked_bundle_id(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString id = value.toString();
    if (id.isEmpty() || id.size() > MAX_TEXT) {
        return std::nullopt;
    }
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '_';
        if (!allowed) {
            return std::nullopt;
        }
    }
    return id;
}

QString shown_text(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return {};
    }
    QString text = value.toString();
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (text.size() > MAX_TEXT) {
        // Cut between characters, never inside a surrogate pair.
        qsizetype end = MAX_TEXT;
        if (text[end - 1].isHighSurrogate()) {
            --end;
        }
        text.truncate(end);
    }
    return text.trimmed();
}

QString plain_file_name(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return {};
    }
    const QString name = value.toString();
    const bool control = std::any_of(name.cbegin(), name.cend(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    if (name.isEmpty() || name.size() > MAX_TEXT || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QLatin1Char('/')) || control) {
        return {};
    }
    return name;
}

QString file_inside_bundle(const QString& bundle, const QString& folder, const QString& name) {
    const QString root = QFileInfo(bundle).canonicalFilePath();
    const QString real =
        QFileInfo(bundle + QLatin1Char('/') + folder + QLatin1Char('/') + name).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + QLatin1Char('/'))) {
        return {};
    }
    return bundle + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

AppKey appkey_from_info(const QString& app_path, const std::optional<QVariantMap>& info) {
    const QString folder = QFileInfo(without_trailing_slashes(app_path)).fileName();
    QString name = folder;
    if (name.endsWith(QLatin1String(".app"))) {
        name.chop(4);
    }
    if (info) {
        const QVariant identifier = info->value(QStringLiteral("CFBundleIdentifier"));
        if (const auto bundleid = checked_bundle_id(identifier)) {
            return {QString(name).replace(QLatin1Char(' '), QLatin1Char('+')) + QLatin1Char('#') +
                        *bundleid,
                    bundleid};
        }
        if (identifier.isValid()) {
            Application::log(QStringLiteral("⚠️ Programs.generate_appkey(): '%1' has a bundle "
                                            "identifier that is not one; known by its folder name")
                                 .arg(app_path));
        }
    }
    return {QString(folder).replace(QLatin1Char(' '), QLatin1Char('+')), std::nullopt};
}

QString app_name_from_info(const QString& app_path, const std::optional<QVariantMap>& info) {
    if (Application::is_log_enabled()) { // runs for every app of a scan
        Application::log(QStringLiteral("Programs.get_app_name(): %1").arg(app_path));
    }
    QString fallback = QFileInfo(QDir::cleanPath(app_path)).fileName();
    if (fallback.endsWith(APP_SUFFIX)) {
        fallback.chop(APP_SUFFIX.size());
    }
    if (!info) {
        Application::log(
            QStringLiteral("❌ Programs.get_app_name(): Failed to load Info.plist located at '%1'")
                .arg(app_path + QStringLiteral("/Contents/Info.plist")));
        return fallback;
    }
    QString display = shown_text(info->value(QStringLiteral("CFBundleDisplayName")));
    if (display.isEmpty()) {
        display = shown_text(info->value(QStringLiteral("CFBundleName")));
    }
    if (display.isEmpty()) {
        display = fallback;
    }
    if (is_true(info->value(QStringLiteral("LSHasLocalizedDisplayName")))) {
        const QString localized = shown_text(localized_display_name(app_path));
        if (!localized.isEmpty()) {
            return localized;
        }
    }
    return display;
}

} // namespace internal

AppKey generate_appkey(const QString& app_path) {
    return internal::appkey_from_info(app_path, internal::read_info_plist(app_path));
}

QString get_app_name(const QString& app_path) {
    return internal::app_name_from_info(app_path, internal::read_info_plist(app_path));
}

} // namespace Programs

// What an app bundle says about itself: its key, its Info.plist and its
// display name (from the property list or, for apps with localized names,
// from the InfoPlist.strings of the localization that best matches the
// user's languages, in whatever form and encoding it was written).

#include "Bundles.h"

#include "ScanIndex.h"
#include "core/Application.h"
#include "core/Files.h"
#include "platform/FileTimes.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <memory>
#include <sys/stat.h>

namespace Programs {

namespace {

const QString APP_SUFFIX = QStringLiteral(".app");

// The longest text taken from a bundle's metadata, in UTF-16 code units.
constexpr qsizetype MAX_TEXT = 255;

// The largest InfoPlist.strings read; real ones hold a few kilobytes.
constexpr qsizetype MAX_STRINGS_FILE_SIZE = 1024 * 1024;

QString without_trailing_slashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

// The names older bundles give their localization folders ("German.lproj").
const QHash<QString, QString>& legacy_folder_names() {
    static const QHash<QString, QString> names = {
        {"en", "English"},    {"de", "German"},  {"fr", "French"},    {"ja", "Japanese"},
        {"es", "Spanish"},    {"it", "Italian"}, {"nl", "Dutch"},     {"sv", "Swedish"},
        {"da", "Danish"},     {"fi", "Finnish"}, {"no", "Norwegian"}, {"nb", "Norwegian"},
        {"pt", "Portuguese"}, {"ru", "Russian"}, {"ko", "Korean"},    {"zh", "Chinese"},
        {"pl", "Polish"},     {"cs", "Czech"},   {"hu", "Hungarian"}, {"tr", "Turkish"},
        {"el", "Greek"},      {"he", "Hebrew"},  {"ar", "Arabic"},    {"is", "Icelandic"}};
    return names;
}

// The folder names a language tag ("de-DE", "de_DE", "zh-Hans-CN",
// "German") may be found under, most particular first: the whole tag with
// "_" and with "-" before its region, the tag without its region, the
// language alone, and the language's old English name.
QStringList folder_names_for(const QString& tag) {
    QStringList parts = QString(tag)
                            .replace(QLatin1Char('_'), QLatin1Char('-'))
                            .split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return {};
    }
    // "de-DE@euro", "de.UTF-8": what follows the tag is no part of it.
    for (QString& part : parts) {
        part = part.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    }
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) {
            names.append(name);
        }
    };
    // A region is two letters or three digits; a script four letters.
    const auto is_region = [](const QString& part) {
        return (part.size() == 2 && part[0].isLetter()) || (part.size() == 3 && part[0].isDigit());
    };
    const QString& language = parts.first();
    if (parts.size() > 1 && is_region(parts.last())) {
        const QString base = parts.mid(0, parts.size() - 1).join(QLatin1Char('-'));
        add(base + QLatin1Char('_') + parts.last());
        add(base + QLatin1Char('-') + parts.last());
        add(base);
    } else {
        add(parts.join(QLatin1Char('-')));
    }
    add(language);
    if (const auto legacy = legacy_folder_names().constFind(language.toLower());
        legacy != legacy_folder_names().cend()) {
        add(*legacy);
    }
    return names;
}

// The localization folders of a bundle, by their names in lower case ("the
// Mac's file systems ignore case, this one may not").
QHash<QString, QString> folders_by_lower_name(const QString& resources) {
    QHash<QString, QString> folders;
    const QDir dir(resources);
    const QStringList entries =
        dir.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString name = entry.chopped(6); // ".lproj"
        folders.insert(name.toLower(), entry);
    }
    return folders;
}

bool is_true(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    return value.typeId() == QMetaType::LongLong && value.toLongLong() == 1;
}

} // namespace

namespace internal {

BundleLook read_bundle(const QString& app_path, const QStringList& languages) {
    // The signature is taken before the read: a file changed meanwhile
    // differs from it at the next look.
    BundleLook look;
    look.plist = Files::Signature::of(app_path + QStringLiteral("/Contents/Info.plist"));
    const auto info = read_info_plist(app_path);
    BundleNames names = app_names_from_info(app_path, info, languages);
    look.facts.key = appkey_from_info(app_path, info);
    look.facts.name = std::move(names.shown);
    if (!names.english.isEmpty()) {
        look.facts.altnames.append(std::move(names.english));
    }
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
        QStringLiteral("CFBundleExecutable"), QStringLiteral("CFBundleDevelopmentRegion")};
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
    // A line break or a tab (a name on two lines) parts words; the other
    // control characters go.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control && c.isSpace()) {
            c = QLatin1Char(' ');
        }
    }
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

namespace {

// The folders the languages choose among a bundle's (by their names in
// lower case), best first.
QStringList choose_folders(const QString& resources, const QHash<QString, QString>& folders,
                           const QStringList& languages, const QString& development_region) {
    QStringList chosen;
    if (folders.isEmpty()) {
        return chosen;
    }
    QStringList tags = languages;
    if (!development_region.isEmpty()) {
        tags.append(development_region);
    }
    tags.append(QStringLiteral("en"));
    for (const QString& tag : std::as_const(tags)) {
        for (const QString& name : folder_names_for(tag)) {
            const auto found = folders.constFind(name.toLower());
            if (found != folders.cend() && !chosen.contains(resources + *found)) {
                chosen.append(resources + *found);
            }
        }
    }
    return chosen;
}

// The localized display name: the first of the folders whose
// InfoPlist.strings names the app; empty when none does. What a folder's
// file gave is kept in read, for the next lookup of the same bundle.
QString localized_display_name(const QStringList& folders, QHash<QString, QString>& read) {
    if (folders.isEmpty()) {
        Application::log("⚠️ Programs.get_app_name(): lproj folder not found for the user's "
                         "languages, using app bundle display name");
        return {};
    }
    PropertyList::Limits limits;
    limits.max_bytes = MAX_STRINGS_FILE_SIZE;
    for (const QString& folder : folders) {
        if (const auto known = read.constFind(folder); known != read.cend()) {
            if (!known->isEmpty()) {
                return *known;
            }
            continue;
        }
        QString& name = read[folder];
        const QString strings_path = folder + QStringLiteral("/InfoPlist.strings");
        const auto table = PropertyList::read_strings_file(strings_path, limits);
        if (!table) {
            Application::log(
                QStringLiteral("⚠️ Programs.get_app_name(): File InfoPlist.strings "
                               "not found or not readable at %1")
                    .arg(strings_path));
            continue;
        }
        name = shown_text(table->value(QStringLiteral("CFBundleDisplayName")));
        if (name.isEmpty()) {
            name = shown_text(table->value(QStringLiteral("CFBundleName")));
        }
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

} // namespace

QStringList localization_folders(const QString& resources, const QStringList& languages,
                                 const QString& development_region) {
    return choose_folders(resources, folders_by_lower_name(resources), languages,
                          development_region);
}

QStringList name_languages(const QStringList& languages) {
    return languages.isEmpty() ? QLocale::system().uiLanguages() : languages;
}

BundleNames app_names_from_info(const QString& app_path, const std::optional<QVariantMap>& info,
                                const QStringList& languages) {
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
        return {fallback, {}};
    }
    QString display = shown_text(info->value(QStringLiteral("CFBundleDisplayName")));
    if (display.isEmpty()) {
        display = shown_text(info->value(QStringLiteral("CFBundleName")));
    }
    if (display.isEmpty()) {
        display = fallback;
    }
    if (!is_true(info->value(QStringLiteral("LSHasLocalizedDisplayName")))) {
        return {display, {}};
    }
    const QString region = shown_text(info->value(QStringLiteral("CFBundleDevelopmentRegion")));
    const QStringList wanted = name_languages(languages);
    // The Resources folder is listed once, and each strings file read once,
    // for both names.
    const QString resources = app_path + QStringLiteral("/Contents/Resources/");
    const QHash<QString, QString> folders = folders_by_lower_name(resources);
    QHash<QString, QString> read;
    QString shown =
        localized_display_name(choose_folders(resources, folders, wanted, region), read);
    if (shown.isEmpty()) {
        shown = display;
    }
    // The English name finds the app too.
    QString english = localized_display_name(
        choose_folders(resources, folders, {QStringLiteral("en")}, QString()), read);
    if (english.isEmpty()) {
        english = display;
    }
    return {shown, english == shown ? QString() : english};
}

QString app_name_from_info(const QString& app_path, const std::optional<QVariantMap>& info,
                           const QStringList& languages) {
    return app_names_from_info(app_path, info, languages).shown;
}

} // namespace internal

AppKey generate_appkey(const QString& app_path) {
    return internal::appkey_from_info(app_path, internal::read_info_plist(app_path));
}

QString get_app_name(const QString& app_path, const QStringList& languages) {
    return internal::app_name_from_info(app_path, internal::read_info_plist(app_path), languages);
}

} // namespace Programs

// What the property sheets show of an app and of a category.

#include "programs/AppInfo.h"

#include "Bundles.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "platform/DesktopEntries.h"
#include "platform/Tools.h"
#include "plist/PropertyList.h"
#include "programs/Catalogue.h"
#include "translation/Translation.h"

namespace Programs {

namespace {

// macOS's file says "Mach-O 64-bit executable arm64"; the file of other
// systems puts the processor first ("Mach-O 64-bit arm64 executable").
bool describes_thin(const QString& line, const QString& arch) {
    // The match is by substring, so "64-bit executable arm64" also accepts a line that goes on,
    // such as one ending in "arm64e".
    return line.contains(QStringLiteral("64-bit executable ") + arch) ||
           line.contains(QStringLiteral("64-bit ") + arch + QStringLiteral(" executable"));
}

} // namespace

// Reads just the two version keys and gives the first that yields a text to show. The result is
// empty when the file cannot be read or neither key has such a text.
QString get_app_version(const QString& app_path) {
    // The order is the preference: with an empty short version and a CFBundleVersion of "512", the
    // loop below returns "512".
    static const QStringList keys = {QStringLiteral("CFBundleShortVersionString"),
                                     QStringLiteral("CFBundleVersion")};
    const auto plist =
        PropertyList::read_keys_file(app_path + QStringLiteral("/Contents/Info.plist"), keys);
    if (!plist) {
        return {};
    }
    for (const QString& key : keys) {
        const QString version = internal::shown_text(plist->value(key));
        if (!version.isEmpty()) {
            return version;
        }
    }
    return {};
}

// Combines the stored record with what the bundle on disk says. An unknown key throws, while a
// bundle that cannot be read only costs the precise type.
AppInfo get_app_info(const QString& appkey) {
    // The entry stays in the record and is read again after the tool has run, so nothing in
    // between may change the record.
    const AppEntry* entry = app_record().appinfo.find(appkey);
    if (!entry) {
        throw OmbrixError(
            QStringLiteral("Programs.get_app_info(): App not found for key '%1'").arg(appkey));
    }
    AppInfo info;
    // Stays as it is when there is no executable to look at, the tool fails or its first line
    // matches none of the cases below.
    info.type = Translation::text("Application");

    // A desktop entry has no Info.plist to describe.
    const auto plist = Platform::apps_from_desktop_entries()
                           ? std::optional<QVariantMap>()
                           : internal::read_info_plist(entry->path);
    if (!plist && !Platform::apps_from_desktop_entries()) {
        Application::log(
            QStringLiteral("❌ Programs.get_app_info(): Failed to load Info.plist located at '%1'")
                .arg(entry->path + QStringLiteral("/Contents/Info.plist")));
    }
    // Only a file of the bundle is described.
    const QString exe_path =
        plist ? internal::file_inside_bundle(
                    entry->path, QStringLiteral("Contents/MacOS"),
                    internal::plain_file_name(plist->value(QStringLiteral("CFBundleExecutable"))))
              : QString();
    if (!exe_path.isEmpty()) {
        // With -b the tool leaves out the file's name, so words in the path cannot be mistaken for
        // the description.
        const Platform::ToolResult result =
            Platform::run_tool(QStringLiteral("file"), {QStringLiteral("-b"), exe_path});
        const QString first_line = QString::fromUtf8(result.out).section(QLatin1Char('\n'), 0, 0);
        if (result.ok() && !first_line.isEmpty()) {
            Application::log(QStringLiteral("Programs.get_app_info(): App executable file path: "
                                            "'%1'\nFile info 1st line: %2")
                                 .arg(exe_path, first_line));
            // Asked first, because the line for a universal binary can also list the description
            // of each processor and would then pass as a thin one.
            if (first_line.contains(QStringLiteral("universal binary"))) {
                info.type = Translation::text("Application (Universal)");
            } else if (describes_thin(first_line, QStringLiteral("arm64"))) {
                info.type = Translation::text("Application (Apple Silicon)");
            } else if (describes_thin(first_line, QStringLiteral("x86_64"))) {
                info.type = Translation::text("Application (Intel)");
            }
        }
    }

    // An app may be in several categories; they are listed in the order of the record's map.
    for (const auto& [category, keys] : app_record().apps) {
        if (keys.contains(appkey)) {
            info.categories.append(category);
        }
    }
    const QString icons = Paths::menu_icons();
    info.appkey = appkey;
    info.name = entry->name;
    info.path = entry->path;
    // The paths are only put together from the key; whether the images exist is not checked here.
    info.iconpath = icons + QLatin1Char('/') + appkey + QStringLiteral(".png");
    info.iconpath2x = icons + QLatin1Char('/') + appkey + QStringLiteral("@2x.png");
    info.appinfotype = AppInfoType::APP;
    return info;
}

// Counts the apps of a stored category or of the two built-in names, which need not be among the
// categories; another name throws.
AppCategoryInfo get_app_category_info(const QString& name) {
    const AppData& data = app_record();
    const bool all_apps = name == QLatin1String("all apps");
    const bool recent_apps = name == QLatin1String("recent apps");
    if (!data.categories.contains(name) && !all_apps && !recent_apps) {
        throw OmbrixError(
            QStringLiteral("Programs.get_app_category_info(): App category not found for key '%1'")
                .arg(name));
    }
    AppCategoryInfo info;
    info.name = name;
    // A stored list wins even for a built-in name. A category without one keeps the default count.
    if (const QStringList* list = data.apps.find(name)) {
        info.num_apps = static_cast<int>(list->size());
    } else if (all_apps) {
        info.num_apps = static_cast<int>(data.appinfo.size());
    } else if (recent_apps) {
        info.num_apps = static_cast<int>(data.recent.size());
    }
    return info;
}

} // namespace Programs

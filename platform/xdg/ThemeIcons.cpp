// Theme icons found by freedesktop.org's icon theme rules: the theme's
// folders of the exact size first, then the closest size, then the themes it
// inherits, "hicolor", and last the unthemed folders. Qt's own lookup
// (QIcon::fromTheme) hands out icons, not files, and is for the GUI thread;
// the icon workers need the file, on their own threads. The index files are
// read with GLib's key file reader.
//
// Each theme folder is listed once and kept: a lookup is then a few hash
// lookups, where asking the disk for every folder, size and extension would
// cost hundreds of stats an icon. forget_theme_icons() drops what is kept
// (new apps bring new icons).

#include "GioIncludes.h"
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QSet>
#include <climits>
#include <memory>

namespace Platform {

namespace {

const char* const EXTENSIONS[] = {"png", "svg", "xpm"};

struct ThemeFolder {
    QString path; // below the theme's folder
    int size = 0;
    int min_size = 0;
    int max_size = 0;
    int threshold = 2;
    enum class Type { FIXED, SCALABLE, THRESHOLD } type = Type::THRESHOLD;

    bool matches(int wanted) const {
        switch (type) {
        case Type::FIXED:
            return size == wanted;
        case Type::SCALABLE:
            return min_size <= wanted && wanted <= max_size;
        case Type::THRESHOLD:
            return size - threshold <= wanted && wanted <= size + threshold;
        }
        return false;
    }
    int distance(int wanted) const {
        switch (type) {
        case Type::FIXED:
            return std::abs(size - wanted);
        case Type::SCALABLE:
            return wanted < min_size ? min_size - wanted
                                     : (wanted > max_size ? wanted - max_size : 0);
        case Type::THRESHOLD:
            return wanted < size - threshold
                       ? size - threshold - wanted
                       : (wanted > size + threshold ? wanted - size - threshold : 0);
        }
        return INT_MAX;
    }
};

struct Theme {
    QStringList roots; // the theme's folder in each base folder that has one
    QList<ThemeFolder> folders;
    QStringList inherits;
};

// Where themes are: ~/.icons, then each data folder's "icons".
QStringList theme_bases() {
    QStringList bases{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& applications : desktop_entry_folders()) {
        bases.append(QFileInfo(applications).path() + QStringLiteral("/icons"));
    }
    return bases;
}

// A theme name or an icon name: a plain file name.
bool plain_name(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

class ThemeCache {
public:
    QString find(const QString& icon, int size, const QString& wanted_theme) {
        const QMutexLocker lock(&mutex_);
        QSet<QString> visited;
        QString found = find_in(icon, size, wanted_theme, visited);
        if (found.isEmpty() && !visited.contains(QStringLiteral("hicolor"))) {
            found = find_in(icon, size, QStringLiteral("hicolor"), visited);
        }
        if (found.isEmpty()) {
            QStringList unthemed = theme_bases();
            unthemed.append(QStringLiteral("/usr/share/pixmaps"));
            for (const QString& base : unthemed) {
                found = in_folder(base, icon);
                if (!found.isEmpty()) {
                    break;
                }
            }
        }
        return found;
    }
    void forget() {
        const QMutexLocker lock(&mutex_);
        themes_.clear();
        listings_.clear();
    }

private:
    QString find_in(const QString& icon, int size, const QString& name, QSet<QString>& visited) {
        if (!plain_name(name) || visited.contains(name) || visited.size() > 32) {
            return {};
        }
        visited.insert(name);
        const Theme& theme = this->theme(name);
        // Of the exact size first, then the closest one.
        for (const ThemeFolder& folder : theme.folders) {
            if (folder.matches(size)) {
                for (const QString& root : theme.roots) {
                    const QString found = in_folder(root + QLatin1Char('/') + folder.path, icon);
                    if (!found.isEmpty()) {
                        return found;
                    }
                }
            }
        }
        QString closest;
        int best = INT_MAX;
        for (const ThemeFolder& folder : theme.folders) {
            const int distance = folder.distance(size);
            if (distance >= best) {
                continue;
            }
            for (const QString& root : theme.roots) {
                const QString found = in_folder(root + QLatin1Char('/') + folder.path, icon);
                if (!found.isEmpty()) {
                    closest = found;
                    best = distance;
                    break;
                }
            }
        }
        if (!closest.isEmpty()) {
            return closest;
        }
        for (const QString& parent : theme.inherits) {
            const QString found = find_in(icon, size, parent, visited);
            if (!found.isEmpty()) {
                return found;
            }
        }
        return {};
    }

    // The icon's file in a folder, by the extensions' order.
    QString in_folder(const QString& folder, const QString& icon) {
        auto it = listings_.constFind(folder);
        if (it == listings_.cend()) {
            const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable);
            it = listings_.insert(folder, QSet<QString>(names.cbegin(), names.cend()));
        }
        for (const char* extension : EXTENSIONS) {
            const QString file = icon + QLatin1Char('.') + QLatin1String(extension);
            if (it->contains(file)) {
                return folder + QLatin1Char('/') + file;
            }
        }
        return {};
    }

    const Theme& theme(const QString& name) {
        auto it = themes_.constFind(name);
        if (it != themes_.cend()) {
            return *it;
        }
        Theme theme;
        bool indexed = false;
        for (const QString& base : theme_bases()) {
            const QString root = base + QLatin1Char('/') + name;
            if (!QFileInfo(root).isDir()) {
                continue;
            }
            theme.roots.append(root);
            if (!indexed) {
                indexed = read_index(root + QStringLiteral("/index.theme"), theme);
            }
        }
        return *themes_.insert(name, theme);
    }

    static bool read_index(const QString& path, Theme& theme) {
        const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(),
                                                                         g_key_file_free);
        g_key_file_set_list_separator(file.get(), ',');
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() > 4 * 1024 * 1024 ||
            !g_key_file_load_from_file(file.get(), QFile::encodeName(path).constData(),
                                       G_KEY_FILE_NONE, nullptr)) {
            return false;
        }
        const auto list = [&file](const char* group, const char* key) {
            QStringList result;
            gchar** items = g_key_file_get_string_list(file.get(), group, key, nullptr, nullptr);
            for (gchar** item = items; item && *item; ++item) {
                const QString text = QString::fromUtf8(*item).trimmed();
                if (!text.isEmpty()) {
                    result.append(text);
                }
            }
            g_strfreev(items);
            return result;
        };
        const auto number = [&file](const QByteArray& group, const char* key, int fallback) {
            GError* error = nullptr;
            const int value = g_key_file_get_integer(file.get(), group.constData(), key, &error);
            if (error) {
                g_error_free(error);
                return fallback;
            }
            return value;
        };
        theme.inherits = list("Icon Theme", "Inherits");
        for (const QString& folder : list("Icon Theme", "Directories")) {
            const QByteArray group = folder.toUtf8();
            if (folder.contains(QLatin1String("..")) ||
                !g_key_file_has_group(file.get(), group.constData())) {
                continue;
            }
            ThemeFolder entry;
            entry.path = folder;
            entry.size = number(group, "Size", 0);
            if (entry.size <= 0 || number(group, "Scale", 1) != 1) {
                continue; // the menu's own sizes are whole pixels
            }
            entry.min_size = number(group, "MinSize", entry.size);
            entry.max_size = number(group, "MaxSize", entry.size);
            entry.threshold = number(group, "Threshold", 2);
            gchar* type = g_key_file_get_string(file.get(), group.constData(), "Type", nullptr);
            const QByteArray kind(type ? type : "Threshold");
            g_free(type);
            entry.type = kind == "Fixed"      ? ThemeFolder::Type::FIXED
                         : kind == "Scalable" ? ThemeFolder::Type::SCALABLE
                                              : ThemeFolder::Type::THRESHOLD;
            theme.folders.append(entry);
        }
        return true;
    }

    QMutex mutex_;
    QHash<QString, Theme> themes_;
    QHash<QString, QSet<QString>> listings_;
};

ThemeCache& cache() {
    static ThemeCache instance;
    return instance;
}

} // namespace

QString find_theme_icon(const QString& name, int size, const QString& theme) {
    QString icon = name.trimmed();
    if (QDir::isAbsolutePath(icon)) {
        const QFileInfo file(icon);
        return file.isFile() && file.isReadable() ? file.absoluteFilePath() : QString();
    }
    // Some entries name the file ("app.png"); the name is what is looked up.
    for (const char* extension : EXTENSIONS) {
        const QString suffix = QLatin1Char('.') + QLatin1String(extension);
        if (icon.endsWith(suffix)) {
            icon.chop(suffix.size());
        }
    }
    if (!plain_name(icon)) {
        return {};
    }
    return cache().find(icon, size, plain_name(theme) ? theme : QStringLiteral("hicolor"));
}

void forget_theme_icons() {
    cache().forget();
}

QString desktop_icon_theme() {
    const QString theme = QIcon::themeName();
    if (plain_name(theme) && theme != QLatin1String("hicolor")) {
        return theme;
    }
    // Qt names no theme of its own without the desktop's platform plugin:
    // GNOME and the desktops built on its settings keep the theme there.
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.desktop.interface", TRUE)
                : nullptr;
    QString named;
    if (schema) {
        if (g_settings_schema_has_key(schema, "icon-theme")) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            gchar* value = g_settings_get_string(settings, "icon-theme");
            named = QString::fromUtf8(value);
            g_free(value);
            g_object_unref(settings);
        }
        g_settings_schema_unref(schema);
    }
    return plain_name(named) ? named : QStringLiteral("hicolor");
}

} // namespace Platform

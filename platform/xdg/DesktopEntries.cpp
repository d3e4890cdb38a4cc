// Desktop entries on Linux, read and started with GLib: its key file reader
// knows the format (groups, escapes, lists, localized keys with the locale
// matching desktops use), its shell-word parser and PATH search
// judge an entry as GIO does (Type, TryExec, the Exec program), and
// GDesktopAppInfo starts entries as GLib-based desktops do (field codes,
// Path, Terminal, never through a shell). What is ours: reading the file
// within bounds first (a hostile entry may be a pipe or a gigabyte), the
// judgement written out (GDesktopAppInfo lists the desktop's folders again
// at each entry once they changed), the folders and the current desktop
// read at each call (GIO reads them once per process), and the D-Bus
// activation with a fallback to the Exec line (GIO's own has none).

#include "platform/DesktopEntries.h"

#include "GioIncludes.h"
#include "StartupNotify.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr const char* GROUP = "Desktop Entry";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;
struct StrvFree {
    void operator()(gchar** list) const { g_strfreev(list); }
};

QString take_text(gchar* text) {
    QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

QStringList take_list(gchar** list) {
    QStringList result;
    const std::unique_ptr<gchar*, StrvFree> owned(list);
    for (gchar** item = list; item && *item; ++item) {
        // A list item that is not UTF-8 is left out, not shown garbled.
        if (g_utf8_validate(*item, -1, nullptr) && **item) {
            result.append(QString::fromUtf8(*item));
        }
    }
    return result;
}

// The file's bytes, when it is a regular file of a sensible size. Opened
// without blocking, so that a pipe or a device never holds the scan.
std::optional<QByteArray> read_bounded(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > MAX_DESKTOP_ENTRY_SIZE) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

KeyFile load_key_file(const QString& path) {
    const auto bytes = read_bounded(path);
    if (!bytes) {
        return nullptr;
    }
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), bytes->constData(),
                                   static_cast<gsize>(bytes->size()), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(file.get(), GROUP)) {
        return nullptr;
    }
    return file;
}

bool boolean(GKeyFile* file, const char* key) {
    return g_key_file_get_boolean(file, GROUP, key, nullptr) != FALSE;
}

QString locale_text(GKeyFile* file, const char* group, const char* key) {
    return take_text(g_key_file_get_locale_string(file, group, key, nullptr, nullptr));
}

// OnlyShowIn and NotShowIn against $XDG_CURRENT_DESKTOP, read now (GIO reads
// it once per process): the first current desktop either list names decides.
bool shown_on_this_desktop(GKeyFile* file) {
    const QStringList only =
        take_list(g_key_file_get_string_list(file, GROUP, "OnlyShowIn", nullptr, nullptr));
    const QStringList never =
        take_list(g_key_file_get_string_list(file, GROUP, "NotShowIn", nullptr, nullptr));
    const QStringList current =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : current) {
        if (only.contains(desktop)) {
            return true;
        }
        if (never.contains(desktop)) {
            return false;
        }
    }
    return only.isEmpty();
}

// A program named by a TryExec or the first word of an Exec line: a path
// to an executable file, or a name found on the PATH.
bool program_found(const gchar* program) {
    gchar* found = g_find_program_in_path(program);
    const bool there = found != nullptr;
    g_free(found);
    return there;
}

bool launchable(GKeyFile* keys) {
    gchar* start = g_key_file_get_start_group(keys);
    const bool first = start && std::strcmp(start, GROUP) == 0;
    g_free(start);
    gchar* type = g_key_file_get_string(keys, GROUP, "Type", nullptr);
    const bool application = type && std::strcmp(type, "Application") == 0;
    g_free(type);
    if (!first || !application) {
        return false;
    }
    gchar* try_exec = g_key_file_get_string(keys, GROUP, "TryExec", nullptr);
    const bool tried = !try_exec || !*try_exec || program_found(try_exec);
    g_free(try_exec);
    if (!tried) {
        return false;
    }
    gchar* exec = g_key_file_get_string(keys, GROUP, "Exec", nullptr);
    bool startable = false;
    if (exec && *exec) {
        gint argc = 0;
        gchar** argv = nullptr;
        startable =
            g_shell_parse_argv(exec, &argc, &argv, nullptr) && argc > 0 && program_found(argv[0]);
        g_strfreev(argv);
    } else {
        startable = boolean(keys, "DBusActivatable");
    }
    g_free(exec);
    return startable;
}

// The D-Bus name and object path of an activatable entry: its file name
// without ".desktop" is its well-known name.
std::optional<std::pair<QByteArray, QByteArray>> bus_address(const QString& path) {
    QString id = QFileInfo(path).fileName();
    if (!id.endsWith(QLatin1String(".desktop"))) {
        return std::nullopt;
    }
    id.chop(8);
    const QByteArray name = id.toUtf8();
    if (!g_dbus_is_name(name.constData()) || g_dbus_is_unique_name(name.constData())) {
        return std::nullopt;
    }
    QByteArray object = '/' + name;
    object.replace('.', '/').replace('-', '_');
    return std::make_pair(name, object);
}

GAppLaunchContext* launch_context(const QByteArray& startup_id) {
    GAppLaunchContext* context = g_app_launch_context_new();
    // Tokens of this program's own start mean nothing to the app.
    g_app_launch_context_unsetenv(context, "DESKTOP_STARTUP_ID");
    g_app_launch_context_unsetenv(context, "XDG_ACTIVATION_TOKEN");
    if (!startup_id.isEmpty()) {
        g_app_launch_context_setenv(context, "DESKTOP_STARTUP_ID", startup_id.constData());
    }
    return context;
}

// Where the desktop shows starts: a start told to the window manager, for
// an entry that says it ends one itself (StartupNotify) or names its window
// (StartupWMClass).
QByteArray startup_for(GKeyFile* keys, const QString& path, const QByteArray& group) {
    gchar* wm_class = g_key_file_get_string(keys, GROUP, "StartupWMClass", nullptr);
    const QString window_class = take_text(wm_class);
    if (!boolean(keys, "StartupNotify") && window_class.isEmpty()) {
        return {};
    }
    internal::StartupInfo info;
    info.name = locale_text(keys, group.constData(), "Name");
    info.icon = locale_text(keys, GROUP, "Icon");
    gchar* exec = g_key_file_get_string(keys, group.constData(), "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr) && argc > 0) {
        info.bin = QString::fromUtf8(argv[0]);
    }
    g_strfreev(argv);
    g_free(exec);
    info.desktop_file = path;
    info.wm_class = window_class;
    return internal::startup_begin(info);
}

bool spawn(GDesktopAppInfo* info, const QByteArray& startup_id, QString* error) {
    GAppLaunchContext* context = launch_context(startup_id);
    GError* failure = nullptr;
    const gboolean started = g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, context, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &failure);
    g_object_unref(context);
    if (!started) {
        if (error) {
            *error = failure ? QString::fromUtf8(failure->message)
                             : QStringLiteral("the entry cannot be started");
        }
        if (failure) {
            g_error_free(failure);
        }
        internal::startup_end(startup_id);
        return false;
    }
    return true;
}

// A D-Bus activation on its way: what its Exec line start needs should it
// fail. GIO activates an entry made from its file over the bus whenever it
// can, also when asked to spawn it; made from its keys alone it knows no
// bus name and runs the Exec line (%k then names no file).
struct Activation {
    AppInfo from_keys;
    QByteArray startup_id;
};

// The answer of an Activate call: the app is running, or it is started from
// its Exec line after all.
void activated(GObject* bus, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Activation> activation(static_cast<Activation*>(data));
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &failure);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    g_error_free(failure);
    if (activation->from_keys) {
        spawn(activation->from_keys.get(), activation->startup_id, nullptr);
    } else {
        internal::startup_end(activation->startup_id);
    }
}

} // namespace

bool apps_from_desktop_entries() {
    return qEnvironmentVariableIsEmpty("OMBRIX_SYSROOT");
}

QStringList desktop_entry_folders() {
    QStringList bases;
    const auto absolute = [](const QString& folder) {
        return !folder.isEmpty() && QDir::isAbsolutePath(folder);
    };
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    bases.append(absolute(home) ? home : QDir::homePath() + QStringLiteral("/.local/share"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& folder : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (absolute(folder)) {
            bases.append(folder);
        }
    }
    QStringList folders;
    QSet<QString> seen;
    for (QString base : bases) {
        while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    }
    return folders;
}

DesktopEntry read_desktop_entry(const QString& path) {
    DesktopEntry entry;
    const KeyFile file = load_key_file(path);
    if (!file) {
        return entry;
    }
    GKeyFile* keys = file.get();
    entry.name = take_text(g_key_file_get_string(keys, GROUP, "Name", nullptr));
    if (boolean(keys, "Hidden")) {
        entry.kind = DesktopEntry::Kind::HIDDEN;
        return entry;
    }
    // The judgement GIO makes of an entry (GDesktopAppInfo asks the
    // desktop's folders again at each entry once they changed, which costs
    // a listing per entry): the first group, Type=Application, a TryExec and
    // an Exec program found on the PATH; and something to start.
    if (!launchable(keys) || entry.name.isEmpty()) {
        return entry;
    }
    entry.shown_name = locale_text(keys, GROUP, "Name");
    if (entry.shown_name.isEmpty()) {
        entry.shown_name = entry.name;
    }
    entry.generic_name = locale_text(keys, GROUP, "GenericName");
    entry.keywords = take_list(
        g_key_file_get_locale_string_list(keys, GROUP, "Keywords", nullptr, nullptr, nullptr));
    entry.icon = locale_text(keys, GROUP, "Icon");
    entry.categories =
        take_list(g_key_file_get_string_list(keys, GROUP, "Categories", nullptr, nullptr));
    const bool shown = !boolean(keys, "NoDisplay") && shown_on_this_desktop(keys);
    entry.kind = shown ? DesktopEntry::Kind::SHOWN : DesktopEntry::Kind::NOT_SHOWN;
    return entry;
}

QList<DesktopAction> desktop_entry_actions(const QString& path) {
    QList<DesktopAction> actions;
    const KeyFile file = load_key_file(path);
    if (!file) {
        return actions;
    }
    const QStringList ids =
        take_list(g_key_file_get_string_list(file.get(), GROUP, "Actions", nullptr, nullptr));
    for (const QString& id : ids) {
        const QByteArray group = "Desktop Action " + id.toUtf8();
        if (!g_key_file_has_group(file.get(), group.constData()) ||
            !g_key_file_has_key(file.get(), group.constData(), "Exec", nullptr)) {
            continue; // an action without its group or its command cannot be started
        }
        const QString name = locale_text(file.get(), group.constData(), "Name");
        if (!name.isEmpty()) {
            actions.append({id, name});
        }
    }
    return actions;
}

bool desktop_entry_lacks_terminal(const QString& path) {
    const KeyFile file = load_key_file(path);
    if (!file || !boolean(file.get(), "Terminal")) {
        return false;
    }
    // The terminals GLib looks for, in its order (Debian's alternative first).
    for (const char* terminal : {"x-terminal-emulator", "xdg-terminal-exec", "kgx",
                                 "gnome-terminal", "mate-terminal", "xfce4-terminal", "tilix",
                                 "konsole", "nxterm", "color-xterm", "rxvt", "dtterm", "xterm"}) {
        if (program_found(terminal)) {
            return false;
        }
    }
    return true;
}

bool launch_desktop_entry(const QString& path, const QString& action, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    // Read within bounds first: GIO would read whatever the path holds.
    const KeyFile file = load_key_file(path);
    if (!file) {
        return fail(QStringLiteral("'%1' is not a desktop entry that can be read").arg(path));
    }
    // From its file, which the field code %k names.
    AppInfo info(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
    if (!info) {
        return fail(QStringLiteral("'%1' is not an application that can be started").arg(path));
    }
    if (!action.isEmpty()) {
        bool listed = false;
        for (const DesktopAction& known : desktop_entry_actions(path)) {
            listed = listed || known.id == action;
        }
        if (!listed) {
            return fail(QStringLiteral("'%1' has no action '%2'").arg(path, action));
        }
        const QByteArray startup_id =
            startup_for(file.get(), path, "Desktop Action " + action.toUtf8());
        GAppLaunchContext* context = launch_context(startup_id);
        g_desktop_app_info_launch_action(info.get(), action.toUtf8().constData(), context);
        g_object_unref(context);
        return true;
    }
    const QByteArray startup_id = startup_for(file.get(), path, GROUP);
    if (boolean(file.get(), "DBusActivatable")) {
        const auto address = bus_address(path);
        GDBusConnection* bus =
            address ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
        if (bus) {
            GVariantBuilder platform_data;
            g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
            if (!startup_id.isEmpty()) {
                g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                                      g_variant_new_string(startup_id.constData()));
            }
            constexpr int ACTIVATION_TIMEOUT_MS = 25000; // the app may be starting
            g_dbus_connection_call(
                bus, address->first.constData(), address->second.constData(),
                "org.freedesktop.Application", "Activate", g_variant_new("(a{sv})", &platform_data),
                nullptr, G_DBUS_CALL_FLAGS_NONE, ACTIVATION_TIMEOUT_MS, nullptr, activated,
                new Activation{AppInfo(g_desktop_app_info_new_from_keyfile(file.get())),
                               startup_id});
            g_object_unref(bus);
            return true;
        }
    }
    return spawn(info.get(), startup_id, error);
}

} // namespace Platform

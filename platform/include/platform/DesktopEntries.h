#pragma once

// The applications of a Linux desktop: its desktop entries, found in the
// XDG data folders, read and launched as the desktop itself does (through
// GLib's GIO, which GLib-based desktops use). On macOS, and wherever the
// stand-in system root is set, the apps are bundles and none of this is
// used.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Platform {

// Whether this run's apps are the desktop's entries: on Linux when the
// stand-in setting OMBRIX_SYSROOT is not set. Read at each call.
bool apps_from_desktop_entries();

// The folders of desktop entries, most important first: the user's
// ($XDG_DATA_HOME, default ~/.local/share) and then each of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share), each with "/applications"; each
// folder once. Relative paths in the settings are ignored, as the base
// directory rules ask.
QStringList desktop_entry_folders();

// One desktop entry as the catalogue needs it.
struct DesktopEntry {
    enum class Kind {
        SHOWN,     // an application a menu lists
        HIDDEN,    // "Hidden": deleted; it still masks entries of the same ID below it
        NOT_SHOWN, // not listed: NoDisplay, not for this desktop, TryExec or Exec not
                   // found, not of the Application type, or not a valid entry
    };
    Kind kind = Kind::NOT_SHOWN;
    QString name;       // "Name" as written, untranslated
    QString shown_name; // "Name" in the user's language
    QString generic_name;
    QStringList keywords;
    QString icon; // "Icon": a theme icon name or an absolute path
    QStringList categories;
};

// Reads the entry at path with the user's languages (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG; lang_COUNTRY@MODIFIER falls back to lang_COUNTRY,
// lang@MODIFIER and lang).
// Nothing is run. Files that are not regular files, are longer than
// MAX_DESKTOP_ENTRY_SIZE or are not key files read as NOT_SHOWN; texts that
// are not UTF-8 are left out.
inline constexpr qint64 MAX_DESKTOP_ENTRY_SIZE = 256 * 1024;
DesktopEntry read_desktop_entry(const QString& path);

// The entry's extra actions ("[Desktop Action …]" groups listed in
// "Actions"): their ids and names in the user's language.
struct DesktopAction {
    QString id;
    QString name;
};
QList<DesktopAction> desktop_entry_actions(const QString& path);

// Starts the entry (or one of its actions) as the desktop does: its Exec
// line with the field codes expanded for no files, in its Path, in a
// terminal when it asks for one, never through a shell; a D-Bus activatable
// entry is activated through org.freedesktop.Application, and started from
// its Exec line when that call fails. Detached: the app outlives Ombrix.
// False, with the reason in *error, when nothing could be started.
bool launch_desktop_entry(const QString& path, const QString& action, QString* error);

// Whether the entry runs in a terminal (Terminal=true) and none of the
// terminals GIO starts such entries in is on the PATH.
bool desktop_entry_lacks_terminal(const QString& path);

// The file of a theme icon at a size, looked up by freedesktop.org's icon
// theme rules: in the theme, the themes it inherits, "hicolor",
// then the unthemed folders (~/.icons, $XDG_DATA_DIRS/icons and
// /usr/share/pixmaps). PNG, SVG and XPM files. Empty when none is found.
// Callable from any thread.
QString find_theme_icon(const QString& name, int size, const QString& theme);

// Forgets the theme folders find_theme_icon() listed and kept: new apps
// bring new icons.
void forget_theme_icons();

// Both PNG files of an app's icon from the PNG, SVG or XPM files found for
// each size: an SVG drawn at the size, a picture scaled to fit, its
// proportions kept, centred. Each file is written whole. Callable from any
// thread. False, with the reason in *error, when a file cannot be read (or
// is larger than MAX_ICON_FILE_SIZE) or written.
inline constexpr qint64 MAX_ICON_FILE_SIZE = 16 * 1024 * 1024;
bool make_icon_pngs_from_files(const QString& source_2x, const QString& source_std,
                               const QString& png_2x, const QString& png_std, QString* error);

// The icon theme the desktop uses (read on the GUI thread), "hicolor" when
// it names none.
QString desktop_icon_theme();

} // namespace Platform

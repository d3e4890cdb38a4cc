#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

// The two icon files of an app: "std" 64 x 64 and "2x" 128 x 128.
struct AppIcon {
    QString std_path;
    QString path_2x;
    bool operator==(const AppIcon&) const = default;
};
using AppIconMap = QMap<QString, AppIcon>;

// App icons, made once from the bundle and kept as PNG files in the icons
// folder of the app data folder.
namespace Programs {

// The icon files of an app, made from the bundle's ".icns" file (or, for apps
// whose icon lives in the asset catalogue, from what iconutil extracts) when
// missing or when reload is set; made at once, on the calling thread.
AppIcon get_app_icon(const QString& appkey, bool reload = false);
// Icons of every app of appinfo (hidden apps too), made where missing, at once.
AppIconMap load_app_icons();
QString get_default_icon_path();

// The icon files an app's menu entry names, without waiting: the files when
// they are there; the default icon when the bundle gave none (until it
// changes); otherwise the files it will have, queued to be made in the
// background (one thread per core) while the menu shows the default icon.
AppIcon icon_for_menu(const QString& appkey);
// The same, with the icon cache folder given (a document of many apps looks
// it up once).
AppIcon icon_for_menu(const QString& appkey, const QString& icons_folder);
// Finds out, in the background and with one listing of the icons folder,
// which apps of appinfo have their icons made, and queues the others; a
// start-up need not ask the disk app by app. icon_for_menu() waits for it.
void survey_icons();
// Begins that survey's listing before the record is there (the start-up
// loads it meanwhile); survey_icons() then hands it the apps.
void begin_icon_survey();
// Moves whenever what icon_for_menu() gives for an app already listed may
// have changed: an icon made (or found not to be had) on any thread, or a
// bundle found changed in place by a scan (an update may bring another
// icon). Read it before the icons it is to vouch for.
quint64 icons_generation();
// The apps whose icons may have changed since that generation; nullopt when
// it cannot tell (any app's may have).
std::optional<QSet<QString>> icons_changed_since(quint64 generation);
// True once after icons were made in the background since the last call:
// the menus are to be fetched again.
bool take_new_icons();
// Waits until the icons queued are made (tests).
void wait_for_icons();
// Drops the icons not begun and waits for those being made (the end).
void stop_icons();

} // namespace Programs

#pragma once

#include <QMap>
#include <QString>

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

// The icon files of an app, made with sips (and iconutil for apps whose icon
// lives in the asset catalogue) when missing or when reload is set. Runs on
// the GUI thread and on the icon build's worker thread.
AppIcon get_app_icon(const QString& appkey, bool reload = false);
// Icons of every app of appinfo (hidden apps too), made where missing.
AppIconMap load_app_icons();
QString get_default_icon_path();

} // namespace Programs

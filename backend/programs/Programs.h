#pragma once

#include "programs/AppData.h"

#include <QIcon>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class BuildOmbrixSignals;

// How get_programs_menu_data() treats a stored record.
enum class RebuildMode {
    NO_REBUILD = 0,   // load it as it is
    UPDATE = 1,       // add apps that appeared, drop apps that disappeared
    FULL_REBUILD = 2, // refresh every display name, with the set-up window shown
};

// The two icon files of an app: "std" 64 x 64 and "2x" 128 x 128.
struct AppIcon {
    QString std_path;
    QString path_2x;
    // A Qt icon holding the standard file at 64 x 64 and the other at 128 x 128.
    QIcon to_icon() const;
    bool operator==(const AppIcon&) const = default;
};
using AppIconMap = QMap<QString, AppIcon>;

enum class AppInfoType { APP = 1, APP_CATEGORY = 2 };

// An app as its property sheet describes it.
struct AppInfo {
    QString appkey;
    QString name;
    QString path;
    QString iconpath;
    QString iconpath2x;
    QStringList categories;
    QString type;
    AppInfoType appinfotype = AppInfoType::APP;
};

struct AppCategoryInfo {
    QString name;
    int num_apps = 0;
    AppInfoType appinfotype = AppInfoType::APP_CATEGORY;
};

// The programs catalogue: the one current app data record, its file
// "menu.dat", app keys, categories, pinned and recent apps.
//
// Category and pin operations change only the record in memory; callers save
// with save_app_data() afterwards. Recent-app operations save by themselves.
// Misuse (an unknown app key or category) throws OmbrixError with the exact
// message and leaves the record unchanged.
namespace Programs {

// The longest valid category name, in Unicode code points.
constexpr int MAX_APPCAT_NAME_LEN = 64;

struct AppKey {
    QString key;
    std::optional<QString> bundleid;
};

// Name of the bundle folder without ".app", spaces as "+", "#", bundle
// identifier; without a readable identifier, the folder's full name with
// spaces as "+".
AppKey generate_appkey(const QString& app_path);

// The current record. Callers hold it by reference: a reload replaces its
// content in place, so every holder sees it.
AppData& app_data();
bool is_app_data_loaded();

QString get_app_data_file_path();
// Writes the whole record to "menu.dat". Throws OmbrixError when it cannot.
void save_app_data();
// Loads "menu.dat" as the current record. False when there is no such file, or
// when it cannot be parsed; such a file is moved aside with a ".corrupt" suffix.
bool load_app_data();
// Makes a record built elsewhere the current one.
void set_app_data(AppData data);

// The defaults file "ombrix.json": default categories (by key), their apps,
// and the default pinned, hidden and asset-icon apps.
struct AppDefaults {
    QStringList categories;
    OrderedMap<QString, QStringList> apps;
    QStringList pinned_apps;
    QStringList hidden_apps;
    QStringList use_asset_icons;
};
AppDefaults read_app_defaults();

// Categories
QString get_new_app_category_name();
bool is_valid_app_category_name(const QString& name);
void create_app_category(const QString& name);
bool app_category_exists(const QString& name);
void rename_app_category(const QString& old_name, const QString& new_name);
void delete_app_category(const QString& name);
bool set_app_category(const QString& appkey, const QString& name);
bool unset_app_category(const QString& appkey, const QString& name);
QStringList get_app_categories();

// Pinned apps
void pin_app(const QString& appkey);
void unpin_app(const QString& appkey);
bool is_pinned_app(const QString& appkey);

// Recent apps; each saves the record.
void add_recent_app(const QString& appkey);
void remove_recent_app(const QString& appkey);
bool trim_recent_apps();
void clear_recent_apps();

// Scanning the application folders (the GUI thread only)

// Loads, updates or builds the catalogue and returns the current record.
AppData& get_programs_menu_data(RebuildMode mode);
// The display name of an app bundle.
QString get_app_name(const QString& app_path);
// "/Applications", then "/System/Applications".
QStringList get_app_folders();
// Calls visit(app path) for every app below the app folders, in the order
// the file system lists them; never inside a bundle.
void walk_app_folders(const std::function<void(const QString&)>& visit);
bool is_app_folders_recently_modified();
void update_app_folder_last_modified_timestamp();
// Seconds since the epoch, with the file system's sub-second part.
std::optional<double> modification_time(const QString& path);

// Icon build on a worker thread while the set-up window shows progress.
void init_async_load_app_icons();
void load_app_icons_async();
BuildOmbrixSignals* get_build_ombrix_signals();
// Waits for a running icon worker (tests, and a clean end).
void wait_for_icon_worker();

// Icons, app information and launching

// The icon files of an app, made with sips (and iconutil for apps whose icon
// lives in the asset catalogue) when missing or when reload is set. Runs on
// the GUI thread and on the icon worker's thread.
AppIcon get_app_icon(const QString& appkey, bool reload = false);
// Icons of every app of appinfo (hidden apps too), made where missing.
AppIconMap load_app_icons();
QString get_default_icon_path();
void launch(const QString& appkey);
AppInfo get_app_info(const QString& appkey);
// A category, or one of the two view names "all apps" and "recent apps".
AppCategoryInfo get_app_category_info(const QString& name);

// Empties the record and forgets that it was loaded (tests start afresh).
void reset();

} // namespace Programs

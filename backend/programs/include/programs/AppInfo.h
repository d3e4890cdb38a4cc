#pragma once

#include <QString>
#include <QStringList>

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

namespace Programs {

AppInfo get_app_info(const QString& appkey);
// The version an app bundle states in its Info.plist: CFBundleShortVersionString,
// else CFBundleVersion, else empty (also when the file cannot be read).
QString get_app_version(const QString& app_path);
// A category, or one of the two view names "all apps" and "recent apps".
AppCategoryInfo get_app_category_info(const QString& name);

} // namespace Programs

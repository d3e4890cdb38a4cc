#pragma once

#include <QIcon>
#include <QString>
#include <functional>

// An app's icon from its two files (64 and 128 pixels), looked up and read
// only when a row that shows it is painted: a list of many apps opens
// without asking for every icon first. files() gives the two paths (it is
// called once); a file that cannot be read gives the fallback file.
struct IconFiles {
    QString std_path;
    QString path_2x;
};
QIcon lazy_file_icon(std::function<IconFiles()> files, const QString& fallback);

// An app's icon for a list of apps: the catalogue's icon files of the app
// (asked for when a row first shows it), the fallback while they are not made.
QIcon lazy_app_icon(const QString& appkey, const QString& icons_folder, const QString& fallback);

#pragma once

#include "model/TreeItem.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <utility>

// The menu documents of the back end turned into menu rows. Members are read
// leniently: absent, null or of another type gives the empty text or false.
namespace MenuDecoding {

using Rename = std::pair<QString, QString>; // old name, new name

// An app list (all apps, recent apps): one row each, "pinned" as it says.
QList<TreeItem> appRows(const QJsonValue& list);

struct MyApps {
    QList<TreeItem> rows; // the pinned apps, then one row per category
    QList<Rename> renames;
};
// The my-apps document.
MyApps myApps(const QJsonValue& document);

// Every app's categories: each app of All Apps with its set (empty for none),
// and each member of a My Apps category, even one missing from All Apps.
QMap<QString, QSet<QString>> membership(const QList<TreeItem>& allApps,
                                        const QList<TreeItem>& myApps);

} // namespace MenuDecoding

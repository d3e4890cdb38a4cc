#pragma once

#include "programs/OrderedMap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One installed app as the catalogue knows it.
struct AppEntry {
    std::optional<QString> bundleid; // absent when the bundle has no readable identifier
    QString appkey;
    QString name;
    // The other names the app is found by (its English name where another
    // is shown): matched, never shown.
    QStringList altnames;
    QString path;
    // Launch options, edited on the app's property sheet.
    bool newinstc = false; // open a new instance even if one runs
    bool runbkgd = false;  // run in the background
    bool hideapp = false;  // hide the app's window

    bool operator==(const AppEntry&) const = default;
};

// The catalogue: categories, their apps, every installed app, recent, pinned,
// hidden and asset-icon apps. Stored whole in "menu.dat" as JSON that keeps
// the order of every list and map.
struct AppData {
    QStringList categories;                // in order of creation
    OrderedMap<QString, QStringList> apps; // category name -> app keys
    OrderedMap<QString, AppEntry> appinfo; // app key -> entry, in order found
    QStringList recent;                    // most recent first
    QStringList pinned_apps;
    QStringList hidden_apps;
    QStringList use_asset_icons;

    void clear();
    bool operator==(const AppData&) const = default;

    QByteArray to_json() const;
    // nullopt when the text is not JSON or not an object. A member of the
    // wrong type is skipped or repaired (an app without a path is dropped, a
    // flag that is not true or false taken as false), repeated entries of a
    // list are dropped, and each repair is described in *repairs. The keys
    // of the app entries that were dropped or repaired go to *damaged_apps:
    // what their bundles say is to be read again.
    static std::optional<AppData> from_json(const QByteArray& json, QStringList* repairs = nullptr,
                                            QStringList* damaged_apps = nullptr);
};

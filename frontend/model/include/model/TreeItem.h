#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// One row of a menu: an app, or an app category with its apps as children.
// A value: copied, never shared.
struct TreeItem {
    QString id;           // the app key, or the category name
    QString name;         // display name, or the category name
    QStringList altNames; // apps only: other names it is found by (never shown)
    // A filter's result only: the ranges (start, length) of the name's
    // characters the typed text matched, painted bold.
    QList<std::pair<qsizetype, qsizetype>> matchedLetters;
    bool isPinnedAppMenuItem = false; // a row of the pinned section of My Apps
    bool isPinned = false;
    bool isHidden = false;             // an app hidden from the menus: only the filter finds it
    std::optional<QString> bundleID;   // apps only (possibly empty)
    std::optional<QString> iconPath;   // apps only
    std::optional<QString> iconPath2x; // apps only
    QString path;                      // apps only: the bundle, or the desktop entry
    std::optional<QList<TreeItem>> children; // categories only (possibly empty)

    bool isAppCategory() const { return children.has_value(); }
};

#pragma once

#include "programs/AppData.h"
#include "programs/OrderedMap.h"

#include <QString>
#include <QStringList>
#include <vector>

// The app lists of the organizer and the search window.
namespace AppMatching {

// Keys of the apps a list shows when nothing is searched: every app of the
// record but the hidden ones, in the menu's order of names.
QStringList listed_apps(const AppData& data);
// Keys of every app, hidden ones included, whose name contains the text,
// both compared after Unicode full case folding, in the menu's order of
// names. An empty text matches every app.
QStringList matching_apps(const AppData& data, const QString& text);

// The same search for the many searches of one window, over the record it
// was made for, which it follows: after a reload or any change of the
// record's apps (an app installed meanwhile) the next search sees the apps
// as they are then. Names are folded and sorted once for each state of the
// apps, not at each key.
class AppFinder {
public:
    // The record must outlive the finder (the catalogue's record does).
    explicit AppFinder(const AppData& data);
    // matching_apps() of the record as it is now.
    QStringList matching(const QString& text);

private:
    void follow();

    struct App {
        QString key;
        QByteArray folded;
    };
    const AppData& data_;
    OrderedMap<QString, AppEntry> seen_; // shares the record's apps while they stay
    bool made_ = false;
    std::vector<App> apps_; // by name
};

} // namespace AppMatching

#pragma once

#include "programs/AppData.h"
#include "programs/OrderedMap.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The app lists of the organizer and the search window.
namespace AppMatching {

// Keys of the apps a list shows when nothing is searched: every app of the
// record but the hidden ones, in the menu's order of names.
QStringList listed_apps(const AppData& data);

// The search of the organizer and the search window over a record's apps,
// hidden ones included, by the menu's rule (NameMatch): the apps whose
// names hold every typed word. It follows the record it was made for: after
// a reload or any change of the record's apps (an app installed meanwhile)
// the next search sees the apps as they are then. Names are made
// comparable and sorted once for each state of the apps, not at each key.
class AppFinder {
public:
    // The record must outlive the finder (the catalogue's record does).
    explicit AppFinder(const AppData& data);
    // The keys found, in the menu's order: names with a word starting with
    // the first typed word first, then the rest, each by name. An empty text
    // finds nothing.
    QStringList matching(const QString& text);
    // Whether the record hides the app from the menus; the lists mark it.
    bool isHidden(const QString& appkey);

private:
    void follow();

    const AppData& data_;
    OrderedMap<QString, AppEntry> seen_; // the apps searched: shares the record's while unchanged
    QStringList seen_hidden_;
    bool made_ = false;
    QStringList keys_;             // by name
    QStringList comparable_names_; // of the same apps
    QSet<QString> hidden_;
};

// The text a list shows for an app: its name, and a mark when the app is
// hidden from the menus (a search finds it all the same).
QString row_text(const QString& name, bool hidden);

} // namespace AppMatching

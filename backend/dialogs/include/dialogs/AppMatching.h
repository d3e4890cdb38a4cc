#pragma once

#include "namematch/NameMatch.h"
#include "programs/AppData.h"
#include "programs/OrderedMap.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The app lists of the organizer and the search window.
namespace AppMatching {

// Keys of the apps a list shows when nothing is searched: every app of the
// record but the hidden ones, in the menu's order of names.
QStringList listed_apps(const AppData& data);

// An app a search found, with the letters of its shown name that matched
// (ranges of start and length; none when another of its names fit).
struct Found {
    QString appkey;
    QList<std::pair<qsizetype, qsizetype>> letters;
};

// The search of the organizer and the search window over a record's apps,
// hidden ones included, by the menu's rule (NameMatch): best fits first,
// apps launched more among equals. It follows the record it was made for: after
// a reload or any change of the record's apps (an app installed meanwhile)
// the next search sees the apps as they are then. Names are made
// comparable and sorted once for each state of the apps, not at each key.
class AppFinder {
public:
    // The record must outlive the finder (the catalogue's record does).
    explicit AppFinder(const AppData& data);
    // The apps found, best first; among equals the more launched, then by
    // name. An empty text finds nothing.
    QList<Found> found(const QString& text);
    // Their keys only.
    QStringList matching(const QString& text);
    // Whether the record hides the app from the menus; the lists mark it.
    bool isHidden(const QString& appkey);

private:
    void follow();

    const AppData& data_;
    OrderedMap<QString, AppEntry> seen_; // the apps searched: shares the record's while unchanged
    QStringList seen_hidden_;
    bool made_ = false;
    QStringList keys_;              // by name
    QList<NameMatch::Forms> forms_; // of the same apps
    QSet<QString> hidden_;
};

// The text a list shows for an app: its name, and a mark when the app is
// hidden from the menus (a search finds it all the same).
QString row_text(const QString& name, bool hidden);

} // namespace AppMatching

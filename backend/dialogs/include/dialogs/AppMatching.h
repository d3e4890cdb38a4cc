#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct AppData;

// The app lists of the organizer and the search window.
namespace AppMatching {

// Keys of the apps a list shows when nothing is searched: every app of the
// record but the hidden ones, in the menu's order of names.
QStringList listed_apps(const AppData& data);
// Keys of every app, hidden ones included, whose name contains the text,
// both compared after Unicode full case folding, in the menu's order of
// names. An empty text matches every app.
QStringList matching_apps(const AppData& data, const QString& text);

// The same search over a record's apps as they were when it was made,
// their names folded once: for the many searches of one window.
class AppFinder {
public:
    explicit AppFinder(const AppData& data);
    // matching_apps() of the record as it was.
    QStringList matching(const QString& text) const;

private:
    struct App {
        QString key;
        QString name;
        QByteArray folded;
    };
    std::vector<App> apps_; // in the record's order
};

} // namespace AppMatching

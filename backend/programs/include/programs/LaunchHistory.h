#pragma once

#include <QHash>
#include <QString>
#include <ctime>

// What the matching learns from use: when each app was launched, kept in
// "launches.dat" beside menu.dat (the last launches of each app, for the
// apps launched most recently), so that among apps a typed text fits alike
// the one launched more often and more recently comes first.
//
// The file is written whole and durably at each launch (a temporary file,
// synced, renamed), bounded in what it keeps, and read leniently: a file that
// is missing, too long or no such record counts as no launches, an app's
// entry of the wrong form is left out, and nothing else is lost.
namespace Programs::LaunchHistory {

// At most this many launches are kept for an app, and this many apps.
inline constexpr int MAX_LAUNCHES_PER_APP = 10;
inline constexpr int MAX_APPS = 5000;

// Notes a launch of the app (now, or at the given time), unless learning is
// off ("LearnFromLaunches" false in the preferences).
void record(const QString& appkey, time_t when = 0);
// How much the app was used: each kept launch counts for more the more
// recent it is (100 within a day, 70 a week, 50 a month, 30 three months,
// 10 before). 0 for an app never launched.
double score(const QString& appkey, time_t now = 0);
// Every used app's score.
QHash<QString, double> scores(time_t now = 0);
// The answer to "get-launch-ranks": {"<appkey>": score, ...}.
QByteArray scores_json();
// Forgets every launch, and removes the file.
void forget();
// Whether launches are noted (the preference).
bool learning();
// The file's path.
QString file_path();
// Reads the file again at the next use (a test's new home folder).
void reset();

} // namespace Programs::LaunchHistory

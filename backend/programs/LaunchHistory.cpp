/*
 * Keeps the recent launch times of each app and turns them into scores that favour apps started
 * often and lately. The history lives in one map in memory, filled from launches.dat on first use
 * through current(). record() adds a time, trims the map to its limits and writes the whole file
 * again, while the score functions only read. Nothing here takes a lock around the shared map.
 */
#include "programs/LaunchHistory.h"

#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/Prefs.h"
#include "core/PrefsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>
#include <vector>

namespace Programs::LaunchHistory {

namespace {

// The file is a few hundred kilobytes at most: a longer one is no record.
constexpr qsizetype MAX_FILE_SIZE = 4 * 1024 * 1024;
constexpr int FORMAT = 1;

// By key, the launch times, oldest first.
std::optional<QHash<QString, std::vector<time_t>>> launches;

// Zero or a negative time stands for the present moment.
time_t now_or(time_t when) {
    return when > 0 ? when : ::time(nullptr);
}

QHash<QString, std::vector<time_t>> read_file() {
    QHash<QString, std::vector<time_t>> read;
    const Files::ReadResult file = Files::read_file(file_path(), MAX_FILE_SIZE);
    if (!file.ok() || file.data.isEmpty()) {
        return read;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.data);
    const QJsonObject apps = document.object().value(QLatin1String("apps")).toObject();
    // A missing "format" reads as 0, and text that is not JSON gives an empty object, so both end
    // here too. The history then starts empty, and the next record() replaces the file.
    if (document.object().value(QLatin1String("format")).toInt() != FORMAT) {
        Application::log("⚠️ LaunchHistory: launches.dat is not a record this version reads; "
                         "launches are counted from now on");
        return read;
    }
    for (auto it = apps.begin(); it != apps.end() && read.size() < MAX_APPS; ++it) {
        if (!it.value().isArray() || it.key().isEmpty()) {
            continue;
        }
        std::vector<time_t> times;
        for (const QJsonValue& time : it.value().toArray()) {
            const double seconds = time.toDouble(-1);
            // A time of this century, given as a number.
            if (time.isDouble() && seconds > 946684800.0 && seconds < 4102444800.0) {
                times.push_back(static_cast<time_t>(seconds));
            }
        }
        std::sort(times.begin(), times.end());
        if (times.size() > MAX_LAUNCHES_PER_APP) {
            times.erase(times.begin(), times.end() - MAX_LAUNCHES_PER_APP);
        }
        // An app without a single usable time is left out: record() calls back() on every list,
        // which needs at least one element.
        if (!times.empty()) {
            read.insert(it.key(), std::move(times));
        }
    }
    return read;
}

QHash<QString, std::vector<time_t>>& current() {
    if (!launches) {
        launches = read_file();
    }
    return *launches;
}

void write() {
    QJsonObject apps;
    for (auto it = current().cbegin(); it != current().cend(); ++it) {
        QJsonArray times;
        for (const time_t time : it.value()) {
            times.append(static_cast<double>(time));
        }
        apps.insert(it.key(), times);
    }
    const QByteArray text = QJsonDocument(QJsonObject{{"format", FORMAT}, {"apps", apps}})
                                .toJson(QJsonDocument::Compact);
    // A failed write is only logged. The launch stays in memory, and the next record() tries again
    // with the whole history.
    QString error;
    QDir().mkpath(Paths::appdata());
    if (!Files::write_atomically(file_path(), text, &error)) {
        Application::log(
            QStringLiteral("⚠️ LaunchHistory: cannot store launches.dat: %1").arg(error));
    }
}

// Each limit belongs to the older band: an age of exactly one day gives 70, not 100.
double weight(time_t age) {
    constexpr time_t DAY = 24 * 60 * 60;
    if (age < DAY) {
        return 100;
    }
    if (age < 7 * DAY) {
        return 70;
    }
    if (age < 30 * DAY) {
        return 50;
    }
    if (age < 90 * DAY) {
        return 30;
    }
    return 10;
}

// Launches 2 hours, 3 days and 40 days old give 100 + 70 + 30 = 200. A time later than now counts
// as age 0, so it adds 100.
double score_of(const std::vector<time_t>& times, time_t now) {
    double total = 0;
    for (const time_t time : times) {
        total += weight(std::max<time_t>(0, now - time));
    }
    return total;
}

} // namespace

QString file_path() {
    return Paths::appdata() + QStringLiteral("/launches.dat");
}

bool learning() {
    return Prefs::get(PrefsFile::read(), Prefs::LEARN_FROM_LAUNCHES);
}

void record(const QString& appkey, time_t when) {
    if (appkey.isEmpty() || !learning()) {
        return;
    }
    auto& all = current();
    std::vector<time_t>& times = all[appkey];
    times.push_back(now_or(when));
    // The given time may be older than those already held, and both the trimming below and back()
    // rely on the oldest coming first.
    std::sort(times.begin(), times.end());
    if (times.size() > MAX_LAUNCHES_PER_APP) {
        times.erase(times.begin(), times.end() - MAX_LAUNCHES_PER_APP);
    }
    // Past the limit, the app launched longest ago goes.
    while (all.size() > MAX_APPS) {
        // The last element of each list is that app's latest launch, so the smallest of these
        // marks the app to drop. That can be the one just added, if its time is old enough.
        auto oldest = all.begin();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->back() < oldest->back()) {
                oldest = it;
            }
        }
        all.erase(oldest);
    }
    write();
}

double score(const QString& appkey, time_t now) {
    // Looked up without inserting, as operator[] would leave an empty list behind for an unknown
    // app.
    const auto found = current().constFind(appkey);
    return found == current().cend() ? 0.0 : score_of(*found, now_or(now));
}

QHash<QString, double> scores(time_t now) {
    QHash<QString, double> all;
    // Taken once, so that all apps are measured against the same moment.
    const time_t at = now_or(now);
    for (auto it = current().cbegin(); it != current().cend(); ++it) {
        all.insert(it.key(), score_of(it.value(), at));
    }
    return all;
}

QByteArray scores_json() {
    QJsonObject object;
    const QHash<QString, double> all = scores();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void forget() {
    // An empty map, not an empty optional: current() takes it as loaded and does not read the file
    // again.
    launches = QHash<QString, std::vector<time_t>>();
    QFile::remove(file_path());
}

void reset() {
    // Drops only the copy in memory, so the next use reads launches.dat afresh.
    launches.reset();
}

} // namespace Programs::LaunchHistory

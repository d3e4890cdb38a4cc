#include "dialogs/AppMatching.h"

#include "core/Ordering.h"
#include "programs/AppData.h"

#include <QSet>
#include <vector>

namespace AppMatching {

namespace {

QStringList sorted(std::vector<const AppEntry*> entries) {
    Ordering::stable_sort_by_name(entries, [](const AppEntry* entry) { return entry->name; });
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(entries.size()));
    for (const AppEntry* entry : entries) {
        keys.append(entry->appkey);
    }
    return keys;
}

} // namespace

QStringList listed_apps(const AppData& data) {
    const QSet<QString> hidden(data.hidden_apps.cbegin(), data.hidden_apps.cend());
    std::vector<const AppEntry*> entries;
    entries.reserve(data.appinfo.size());
    for (const auto& [key, entry] : data.appinfo) {
        if (!hidden.contains(key)) {
            entries.push_back(&entry);
        }
    }
    return sorted(std::move(entries));
}

QStringList matching_apps(const AppData& data, const QString& text) {
    // Folded texts as UTF-8: a byte substring is a substring of code points.
    const QByteArray wanted = Ordering::fold_key(text);
    std::vector<const AppEntry*> entries;
    for (const auto& [key, entry] : data.appinfo) {
        if (wanted.isEmpty() || Ordering::fold_key(entry.name).contains(wanted)) {
            entries.push_back(&entry);
        }
    }
    return sorted(std::move(entries));
}

AppFinder::AppFinder(const AppData& data) {
    apps_.reserve(data.appinfo.size());
    for (const auto& [key, entry] : data.appinfo) {
        apps_.push_back({key, entry.name, Ordering::fold_key(entry.name)});
    }
}

QStringList AppFinder::matching(const QString& text) const {
    const QByteArray wanted = Ordering::fold_key(text);
    std::vector<const App*> found;
    for (const App& app : apps_) {
        if (wanted.isEmpty() || app.folded.contains(wanted)) {
            found.push_back(&app);
        }
    }
    Ordering::stable_sort_by_name(found, [](const App* app) { return app->name; });
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(found.size()));
    for (const App* app : found) {
        keys.append(app->key);
    }
    return keys;
}

} // namespace AppMatching

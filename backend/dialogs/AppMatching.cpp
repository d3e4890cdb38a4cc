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

AppFinder::AppFinder(const AppData& data) : data_(data) {}

void AppFinder::follow() {
    if (made_ && data_.appinfo.sharesWith(seen_)) {
        return;
    }
    made_ = true;
    seen_ = data_.appinfo;
    std::vector<const AppEntry*> entries;
    entries.reserve(static_cast<size_t>(seen_.size()));
    for (const auto& [key, entry] : std::as_const(seen_)) {
        entries.push_back(&entry);
    }
    Ordering::stable_sort_by_name(entries, [](const AppEntry* entry) { return entry->name; });
    apps_.clear();
    apps_.reserve(entries.size());
    for (const AppEntry* entry : entries) {
        apps_.push_back({entry->appkey, Ordering::fold_key(entry->name)});
    }
}

QStringList AppFinder::matching(const QString& text) {
    follow();
    const QByteArray wanted = Ordering::fold_key(text);
    QStringList keys;
    for (const App& app : apps_) {
        if (wanted.isEmpty() || app.folded.contains(wanted)) {
            keys.append(app.key);
        }
    }
    return keys;
}

} // namespace AppMatching

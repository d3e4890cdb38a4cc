/*
 * Lists apps in name order and finds those whose names match a typed text. A finder keeps the app
 * keys and their prepared name forms in two parallel lists, so that a search need not sort and
 * prepare them anew. follow() rebuilds both when the app table or the hidden list has changed, and
 * each query runs it first, directly or through found().
 */
#include "dialogs/AppMatching.h"

#include "core/Ordering.h"
#include "namematch/NameMatch.h"
#include "programs/LaunchHistory.h"
#include "translation/Translation.h"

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

AppFinder::AppFinder(const AppData& data) : data_(data) {}

// The lists are built from seen_, the finder's own copy, so the entry pointers gathered here stay
// good for the whole rebuild. made_ forces the first build, even when there are no apps yet and
// nothing seems to have changed.
void AppFinder::follow() {
    if (made_ && data_.appinfo.shares_with(seen_) && data_.hidden_apps == seen_hidden_) {
        return;
    }
    made_ = true;
    seen_ = data_.appinfo;
    seen_hidden_ = data_.hidden_apps;
    hidden_ = QSet<QString>(seen_hidden_.cbegin(), seen_hidden_.cend());
    std::vector<const AppEntry*> entries;
    entries.reserve(static_cast<size_t>(seen_.size()));
    for (const auto& [key, entry] : std::as_const(seen_)) {
        entries.push_back(&entry);
    }
    Ordering::stable_sort_by_name(entries, [](const AppEntry* entry) { return entry->name; });
    keys_.clear();
    forms_.clear();
    keys_.reserve(static_cast<qsizetype>(entries.size()));
    forms_.reserve(static_cast<qsizetype>(entries.size()));
    for (const AppEntry* entry : entries) {
        keys_.append(entry->appkey);
        forms_.append(NameMatch::prepare(NameMatch::names_of(entry->name, entry->altnames,
                                                             entry->bundleid.value_or(QString()))));
    }
}

// Position i means the same app in keys_ and forms_, so a ranked index leads straight to its key.
// Launch scores are asked for at each search, not kept with the forms. Hidden apps are found too;
// isHidden() tells them apart.
QList<Found> AppFinder::found(const QString& text) {
    follow();
    QList<Found> found;
    const auto launches = [this](qsizetype i) { return Programs::LaunchHistory::score(keys_[i]); };
    for (const NameMatch::Ranked& ranked : NameMatch::ranked(forms_, text, launches)) {
        found.append({keys_[ranked.index], NameMatch::shownRanges(ranked.match)});
    }
    return found;
}

QStringList AppFinder::matching(const QString& text) {
    QStringList keys;
    for (const Found& app : found(text)) {
        keys.append(app.appkey);
    }
    return keys;
}

bool AppFinder::isHidden(const QString& appkey) {
    follow();
    return hidden_.contains(appkey);
}

QString row_text(const QString& name, bool hidden) {
    return hidden ? name + QLatin1Char(' ') + Translation::text("(hidden)") : name;
}

} // namespace AppMatching

#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

// The ordering of every sorted list the user sees: names in the order of the
// user's language (ICU's collator for the locale: "Ärzte" sits with the
// "A"s, case does not count), names the collator holds equal ordered by
// their text after Unicode full case folding, by code point, and names that
// fold equal ("Straße" and "STRASSE") in the order they come in.
namespace Ordering {

// The folded name as UTF-8: comparing these bytes compares code points.
QByteArray fold_key(const QString& name);

// A key whose byte order is the ordering above.
QByteArray sort_key(const QString& name);
// The keys of many names at once, in their order: those not known yet are
// made over the cores.
std::vector<QByteArray> sort_keys(const std::vector<QString>& names);

// The locale whose order is used ("de_DE", "sv"); the system's until set.
void set_locale(const QString& locale_name);
QString locale();

// Sorts items stably by the name that name_of gives for each.
template <typename T, typename NameOf>
void stable_sort_by_name(std::vector<T>& items, NameOf name_of) {
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys.emplace_back(sort_key(name_of(items[i])), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(items[key.second]));
    }
    items = std::move(sorted);
}

} // namespace Ordering

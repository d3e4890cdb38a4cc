#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

// The ordering of every sorted list the user sees: names compared after
// Unicode full case folding ("Straße" and "STRASSE" fold equal), by code
// point, stable on the order the items come in.
namespace Ordering {

// The folded name as UTF-8: comparing these bytes compares code points.
QByteArray fold_key(const QString& name);

// Sorts items stably by the folded text that name_of gives for each.
template <typename T, typename NameOf>
void stable_sort_by_name(std::vector<T>& items, NameOf name_of) {
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys.emplace_back(fold_key(name_of(items[i])), i);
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

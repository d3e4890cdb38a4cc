#pragma once

#include <QHash>
#include <QList>
#include <utility>
#include <vector>

// A map that keeps the order in which keys were first inserted, with hashed
// lookup. Assigning to an existing key keeps its place; erasing is linear,
// which suits a catalogue that is read far more than it is changed.
template <typename Key, typename Value> class OrderedMap {
public:
    using Entry = std::pair<Key, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    bool contains(const Key& key) const { return index_.contains(key); }

    const Value* find(const Key& key) const {
        const auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[*it].second;
    }
    Value* find(const Key& key) {
        const auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[*it].second;
    }

    // The value under key, appended default-constructed when absent.
    Value& operator[](const Key& key) {
        const auto it = index_.constFind(key);
        if (it != index_.cend()) {
            return entries_[*it].second;
        }
        index_.insert(key, entries_.size());
        entries_.emplace_back(key, Value{});
        return entries_.back().second;
    }

    void insert_or_assign(const Key& key, Value value) { (*this)[key] = std::move(value); }

    bool erase(const Key& key) {
        const auto it = index_.constFind(key);
        if (it == index_.cend()) {
            return false;
        }
        const size_t position = *it;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        for (size_t i = position; i < entries_.size(); ++i) {
            index_[entries_[i].first] = i;
        }
        return true;
    }

    QList<Key> keys() const {
        QList<Key> result;
        result.reserve(static_cast<qsizetype>(entries_.size()));
        for (const Entry& entry : entries_) {
            result.append(entry.first);
        }
        return result;
    }

    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.clear();
    }
    void reserve(qsizetype count) {
        entries_.reserve(static_cast<size_t>(count));
        index_.reserve(count);
    }

    const_iterator begin() const { return entries_.cbegin(); }
    const_iterator end() const { return entries_.cend(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
    QHash<Key, size_t> index_;
};

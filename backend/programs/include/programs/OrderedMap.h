#pragma once

#include <QHash>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <utility>
#include <vector>

// A map that keeps the order in which keys were first inserted, with hashed
// lookup. Assigning to an existing key keeps its place; erasing is linear,
// which suits a catalogue that is read far more than it is changed.
//
// Copies share their entries until one of them is changed through a
// non-const access (copy on write, thread-safe counting): a snapshot of the
// catalogue for the writer thread costs nothing while the catalogue's apps
// stay as they are.
template <typename Key, typename Value> class OrderedMap {
public:
    using Entry = std::pair<Key, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    OrderedMap() : d_(new Data) {}

    bool contains(const Key& key) const { return d_->index.contains(key); }

    const Value* find(const Key& key) const {
        const auto it = d_->index.constFind(key);
        return it == d_->index.cend() ? nullptr : &d_->entries[*it].second;
    }
    Value* find(const Key& key) {
        const Data& data = *std::as_const(d_);
        const auto it = data.index.constFind(key);
        if (it == data.index.cend()) {
            return nullptr; // nothing to change: no copy
        }
        return &d_->entries[*it].second;
    }

    // The value under key, appended default-constructed when absent.
    Value& operator[](const Key& key) {
        Data& data = *d_;
        const auto it = data.index.constFind(key);
        if (it != data.index.cend()) {
            return data.entries[*it].second;
        }
        data.index.insert(key, data.entries.size());
        data.entries.emplace_back(key, Value{});
        return data.entries.back().second;
    }

    void insert_or_assign(const Key& key, Value value) { (*this)[key] = std::move(value); }

    bool erase(const Key& key) {
        if (!contains(key)) {
            return false; // nothing to change: no copy
        }
        Data& data = *d_;
        const auto it = data.index.constFind(key);
        const size_t position = *it;
        data.index.erase(it);
        data.entries.erase(data.entries.begin() + static_cast<std::ptrdiff_t>(position));
        for (size_t i = position; i < data.entries.size(); ++i) {
            data.index[data.entries[i].first] = i;
        }
        return true;
    }

    QList<Key> keys() const {
        QList<Key> result;
        result.reserve(size());
        for (const Entry& entry : d_->entries) {
            result.append(entry.first);
        }
        return result;
    }

    qsizetype size() const { return static_cast<qsizetype>(d_->entries.size()); }
    bool empty() const { return d_->entries.empty(); }
    void clear() { d_ = new Data; }
    void reserve(qsizetype count) {
        d_->entries.reserve(static_cast<size_t>(count));
        d_->index.reserve(count);
    }

    const_iterator begin() const { return d_->entries.cbegin(); }
    const_iterator end() const { return d_->entries.cend(); }
    iterator begin() { return d_->entries.begin(); }
    iterator end() { return d_->entries.end(); }

    // Copies that still share their entries are equal without a comparison.
    bool operator==(const OrderedMap& other) const {
        return d_.constData() == other.d_.constData() || d_->entries == other.d_->entries;
    }
    // Whether this map and other share their entries (for the tests).
    bool shares_with(const OrderedMap& other) const {
        return d_.constData() == other.d_.constData();
    }

private:
    struct Data : QSharedData {
        std::vector<Entry> entries;
        QHash<Key, size_t> index;
    };
    QSharedDataPointer<Data> d_;
};

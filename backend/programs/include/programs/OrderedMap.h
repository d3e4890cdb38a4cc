#pragma once

#include <QHash>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <atomic>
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

    // What tells that a map holds what it held when this was taken: the
    // entries' store (each one ever made has a serial of its own, so a
    // store freed and another made in its place differ) and the changes
    // made to it since. Every access that may change the entries counts as
    // a change.
    struct Version {
        quint64 store = 0;
        quint64 changes = 0;
        bool operator==(const Version&) const = default;
    };
    Version version() const { return {d_->serial, d_->changes}; }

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
        Data& mine = *d_;
        ++mine.changes;
        return &mine.entries[*it].second;
    }

    // The value under key, appended default-constructed when absent.
    Value& operator[](const Key& key) {
        Data& data = *d_;
        ++data.changes;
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
        ++data.changes;
        const auto it = data.index.constFind(key);
        const size_t position = *it;
        data.index.erase(it);
        data.entries.erase(data.entries.begin() + static_cast<std::ptrdiff_t>(position));
        for (size_t i = position; i < data.entries.size(); ++i) {
            data.index[data.entries[i].first] = i;
        }
        return true;
    }

    // Erases every key of the set, in one pass over the entries.
    template <typename Set> qsizetype erase_keys(const Set& gone) {
        bool any = false;
        for (const Key& key : gone) {
            if (contains(key)) {
                any = true;
                break;
            }
        }
        if (!any) {
            return 0; // nothing to change: no copy
        }
        Data& data = *d_;
        ++data.changes;
        const size_t before = data.entries.size();
        std::erase_if(data.entries,
                      [&gone](const Entry& entry) { return gone.contains(entry.first); });
        data.index.clear();
        data.index.reserve(static_cast<qsizetype>(data.entries.size()));
        for (size_t i = 0; i < data.entries.size(); ++i) {
            data.index.insert(data.entries[i].first, i);
        }
        return static_cast<qsizetype>(before - data.entries.size());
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
        Data& data = *d_;
        data.entries.reserve(static_cast<size_t>(count));
        data.index.reserve(count);
    }

    const_iterator begin() const { return d_->entries.cbegin(); }
    const_iterator end() const { return d_->entries.cend(); }
    iterator begin() {
        Data& data = *d_;
        ++data.changes;
        return data.entries.begin();
    }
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
    static quint64 next_serial() {
        static std::atomic<quint64> serials{0};
        return ++serials;
    }
    struct Data : QSharedData {
        Data() = default;
        // A copy made to be changed: a store of its own.
        Data(const Data& other)
            : QSharedData(other), entries(other.entries), index(other.index),
              changes(other.changes) {}
        Data& operator=(const Data&) = delete;
        std::vector<Entry> entries;
        QHash<Key, size_t> index;
        quint64 serial = next_serial();
        quint64 changes = 0;
    };
    QSharedDataPointer<Data> d_;
};

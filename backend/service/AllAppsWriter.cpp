// The all-apps document, written at the cost of what changed since the last
// one: at 50,000 apps an install changes one entry of a document of 24 MB.

#include "DocText.h"
#include "core/Ordering.h"
#include "service/MenuDocs.h"

#include <QSet>
#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

namespace MenuDocs {

using internal::append_wire_text;
using internal::TextOut;

namespace {

constexpr size_t ICON_SEED = 0x5bd1e995u;

// Copies of a catalogue share their texts: an unchanged text costs a
// comparison of pointers.
bool same_text(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool same_entry(const AppEntry& a, const AppEntry& b) {
    return a.newinstc == b.newinstc && a.runbkgd == b.runbkgd && a.hideapp == b.hideapp &&
           a.bundleid.has_value() == b.bundleid.has_value() &&
           (!a.bundleid || same_text(*a.bundleid, *b.bundleid)) && same_text(a.appkey, b.appkey) &&
           same_text(a.name, b.name) && same_text(a.path, b.path) && a.altnames == b.altnames;
}

// The icon's paths are kept as a 64-bit fingerprint, not as texts: they are
// as long as the rest of the entry.
size_t fingerprint(const AppIcon& icon) {
    return qHashMulti(ICON_SEED, icon.std_path, icon.path_2x);
}

// An app's entry up to the value of its "pinned" member.
void append_entry(TextOut& out, const AppEntry& entry, const AppIcon& icon) {
    const auto flag = [&out](bool value) {
        if (value) {
            out.literal("true");
        } else {
            out.literal("false");
        }
    };
    out.literal("{\"bundleid\": ");
    if (entry.bundleid) {
        append_wire_text(out, *entry.bundleid);
    } else {
        out.literal("null");
    }
    out.literal(", \"appkey\": ");
    append_wire_text(out, entry.appkey);
    out.literal(", \"name\": ");
    append_wire_text(out, entry.name);
    if (!entry.altnames.isEmpty()) {
        out.literal(", \"altnames\": [");
        for (qsizetype i = 0; i < entry.altnames.size(); ++i) {
            if (i > 0) {
                out.literal(", ");
            }
            append_wire_text(out, entry.altnames[i]);
        }
        out.literal("]");
    }
    out.literal(", \"path\": ");
    append_wire_text(out, entry.path);
    out.literal(", \"newinstc\": ");
    flag(entry.newinstc);
    out.literal(", \"runbkgd\": ");
    flag(entry.runbkgd);
    out.literal(", \"hideapp\": ");
    flag(entry.hideapp);
    out.literal(", \"iconpath\": ");
    append_wire_text(out, icon.std_path);
    out.literal(", \"iconpath2x\": ");
    append_wire_text(out, icon.path_2x);
    out.literal(", \"pinned\": ");
}

// The end of an entry: its pin, and the mark of an app hidden from the menus
// (the menu's filter finds it all the same).
constexpr char PINNED[] = "true";
constexpr char NOT_PINNED[] = "false";
constexpr char HIDDEN_END[] = ", \"hidden\": true}";
constexpr char END[] = "}";

void append_end(TextOut& out, bool pinned, bool hidden) {
    if (pinned) {
        out.literal(PINNED);
    } else {
        out.literal(NOT_PINNED);
    }
    if (hidden) {
        out.literal(HIDDEN_END);
    } else {
        out.literal(END);
    }
}

// How long append_end() writes.
qsizetype end_size(bool pinned, bool hidden) {
    return static_cast<qsizetype>((pinned ? sizeof PINNED : sizeof NOT_PINNED) - 1 +
                                  (hidden ? sizeof HIDDEN_END : sizeof END) - 1);
}

// The ordering rule: the sort key, then the catalogue's order.
template <typename Placed> bool sorts_before(const Placed& a, const Placed& b) {
    const int order = a.sort_key.compare(b.sort_key);
    return order < 0 || (order == 0 && a.position < b.position);
}

} // namespace

QByteArray all_apps_text(const AppData& data, const std::function<AppIcon(const QString&)>& icon_of,
                         qsizetype* count) {
    AllAppsWriter writer;
    return writer.text(data, icon_of, 0, count);
}

QByteArray AllAppsWriter::text(const AppData& data, const IconOf& icon_of, quint64 icons_generation,
                               qsizetype* count, const IconsChangedSince& icons_changed_since) {
    if (count) {
        *count = data.appinfo.size();
    }
    const QString locale = Ordering::locale();
    if (!written_ || locale != locale_) {
        // Every app written anew, in the order of the rule.
        locale_ = locale;
        icons_generation_ = icons_generation;
        written_ = true;
        std::vector<QString> names;
        names.reserve(static_cast<size_t>(data.appinfo.size()));
        for (const auto& [key, entry] : data.appinfo) {
            names.push_back(entry.name);
        }
        std::vector<QByteArray> keys = Ordering::sort_keys(names);
        // Sorted as positions, then placed: an entry is large to move about.
        std::vector<uint32_t> sorted(names.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            sorted[i] = static_cast<uint32_t>(i);
        }
        std::sort(sorted.begin(), sorted.end(), [&keys](uint32_t a, uint32_t b) {
            const int order = keys[a].compare(keys[b]);
            return order < 0 || (order == 0 && a < b);
        });
        order_.clear();
        order_.resize(sorted.size());
        const auto first = data.appinfo.begin();
        for (size_t i = 0; i < sorted.size(); ++i) {
            const auto& [key, entry] = *(first + static_cast<std::ptrdiff_t>(sorted[i]));
            Placed& placed = order_[i];
            placed.key = key;
            placed.entry = entry;
            placed.sort_key = std::move(keys[sorted[i]]);
            placed.position = sorted[i];
            placed.rewrite = true;
        }
        last_.clear(); // nothing is copied from it
        spare_.clear();
        last_ = writeAll(data, icon_of);
        return last_;
    }

    // The apps that changed, found by walking the catalogue beside the last
    // one. A catalogue keeps the order of the apps it keeps: a mismatch is
    // an app added or one removed (or, should one ever move, one removed
    // and added again).
    std::vector<char> kept(order_.size(), 1);
    std::vector<Placed> fresh;
    bool removed = false;
    if (data.appinfo.version() != version_) {
        const auto now = data.appinfo.begin();
        const size_t old_count = placed_at_.size();
        const size_t new_count = static_cast<size_t>(data.appinfo.size());
        const auto placed_at = [this](size_t position) -> Placed& {
            return order_[placed_at_[position]];
        };
        const auto add = [&](size_t position, const QByteArray* sort_key) {
            const auto& [key, entry] = *(now + static_cast<std::ptrdiff_t>(position));
            Placed placed;
            placed.key = key;
            placed.entry = entry;
            placed.sort_key = sort_key ? *sort_key : Ordering::sort_key(entry.name);
            placed.position = position;
            placed.rewrite = true;
            fresh.push_back(std::move(placed));
        };
        // The keys of the last document, made only when an app was moved
        // to the end of the catalogue (taken out and put in again).
        std::optional<QSet<QString>> before;
        QSet<QString> moved;
        size_t i = 0;
        size_t j = 0;
        while (i < old_count || j < new_count) {
            const QString* key_now =
                j < new_count ? &(now + static_cast<std::ptrdiff_t>(j))->first : nullptr;
            if (i < old_count && key_now && same_text(placed_at(i).key, *key_now)) {
                Placed& placed = placed_at(i);
                const AppEntry& entry = (now + static_cast<std::ptrdiff_t>(j))->second;
                if (same_entry(placed.entry, entry)) {
                    placed.position = j;
                    // Sharing the catalogue's texts again keeps the next
                    // comparisons to pointers (a catalogue read anew from
                    // its file has texts of its own).
                    if (placed.entry.name.constData() != entry.name.constData() ||
                        placed.entry.path.constData() != entry.path.constData()) {
                        placed.entry = entry;
                        placed.key = *key_now;
                    }
                } else {
                    kept[placed_at_[i]] = 0;
                    add(j, same_text(placed.entry.name, entry.name) ? &placed.sort_key : nullptr);
                }
                ++i;
                ++j;
                continue;
            }
            // A catalogue keeps the order of the apps it keeps and adds new
            // ones at its end: an app of the last document not here now is
            // gone, or (rarely) was taken out and put in again at the end.
            if (i < old_count) {
                const QString& key_before = placed_at(i).key;
                if (data.appinfo.contains(key_before)) {
                    if (key_now) {
                        if (!before) {
                            before.emplace();
                            for (const Placed& placed : order_) {
                                before->insert(placed.key);
                            }
                        }
                        if (!before->contains(*key_now) || moved.contains(*key_now)) {
                            add(j, nullptr); // new, before the apps moved to the end
                            ++j;
                            continue;
                        }
                    }
                    moved.insert(key_before); // it comes again, later, as an added app
                }
                kept[placed_at_[i]] = 0;
                removed = true;
                ++i;
                continue;
            }
            add(j, nullptr); // new, at the end
            ++j;
        }
    }

    // Icons asked for again: those that may have changed since the last
    // document, and those of the apps written anew.
    asked_.clear();
    if (icons_generation != icons_generation_) {
        const std::optional<QSet<QString>> changed =
            icons_changed_since ? icons_changed_since(icons_generation_) : std::nullopt;
        for (size_t i = 0; i < order_.size(); ++i) {
            Placed& placed = order_[i];
            if (kept[i] && (!changed || changed->contains(placed.key))) {
                const AppIcon icon = icon_of(placed.key);
                const size_t print = fingerprint(icon);
                if (print != placed.icon_fingerprint) {
                    asked_.insert(placed.key, icon);
                    placed.rewrite = true;
                }
            }
        }
        icons_generation_ = icons_generation;
    }

    const bool flags_changed = data.pinned_apps != pinned_ || data.hidden_apps != hidden_;
    const bool rewritten = std::any_of(order_.cbegin(), order_.cend(),
                                       [](const Placed& placed) { return placed.rewrite; });
    if (fresh.empty() && !removed && !rewritten && !flags_changed) {
        version_ = data.appinfo.version();
        return last_; // the very document again
    }

    // The kept apps stay in their order; the fresh ones are merged in.
    std::sort(fresh.begin(), fresh.end(), sorts_before<Placed>);
    std::vector<Placed> order;
    order.reserve(order_.size() + fresh.size());
    auto next = fresh.begin();
    for (size_t i = 0; i < order_.size(); ++i) {
        if (!kept[i]) {
            continue;
        }
        while (next != fresh.end() && sorts_before(*next, order_[i])) {
            order.push_back(std::move(*next++));
        }
        order.push_back(std::move(order_[i]));
    }
    std::move(next, fresh.end(), std::back_inserter(order));
    order_ = std::move(order);
    QByteArray text = write(data, icon_of, flags_changed);
    spare_ = std::exchange(last_, std::move(text));
    return last_;
}

QByteArray AllAppsWriter::writeAll(const AppData& data, const IconOf& icon_of) {
    const QSet<QString> pinned(data.pinned_apps.cbegin(), data.pinned_apps.cend());
    const QSet<QString> hidden(data.hidden_apps.cbegin(), data.hidden_apps.cend());
    // One share of the apps a thread, each written into a text of its own,
    // then put together in the first share's text, which has room for all.
    // The first app is written before the other threads start: its icon is
    // the first asked for, on this thread.
    constexpr size_t PER_THREAD = 4096; // fewer are not worth a thread
    constexpr qsizetype PER_APP = 512;  // about 480 bytes an app
    const size_t count = order_.size();
    const size_t threads = std::min<size_t>(std::max(1, QThread::idealThreadCount()),
                                            std::max<size_t>(1, count / PER_THREAD));
    const auto share_begin = [&](size_t share) { return count * share / threads; };
    std::vector<TextOut> outs;
    outs.reserve(threads);
    outs.emplace_back(static_cast<qsizetype>(count) * PER_APP + 64);
    for (size_t share = 1; share < threads; ++share) {
        outs.emplace_back(
            static_cast<qsizetype>(share_begin(share + 1) - share_begin(share)) * PER_APP + 64);
    }
    outs[0].literal("[");
    const auto write_one = [&](TextOut& out, size_t i) {
        Placed& placed = order_[i];
        if (i > 0) {
            out.literal(", ");
        }
        const AppIcon icon = icon_of(placed.key);
        placed.icon_fingerprint = fingerprint(icon);
        placed.offset = out.size(); // within the share's text, for now
        append_entry(out, placed.entry, icon);
        placed.size = out.size() - placed.offset;
        placed.pinned = pinned.contains(placed.key);
        placed.hidden = hidden.contains(placed.key);
        placed.rewrite = false;
        append_end(out, placed.pinned, placed.hidden);
    };
    const auto write_share = [&](size_t share, size_t from) {
        for (size_t i = std::max(share_begin(share), from); i < share_begin(share + 1); ++i) {
            write_one(outs[share], i);
        }
    };
    if (count > 0) {
        write_one(outs[0], 0);
    }
    std::vector<std::thread> helpers;
    for (size_t share = 1; share < threads; ++share) {
        helpers.emplace_back(write_share, share, 0);
    }
    write_share(0, 1);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    TextOut& out = outs[0];
    for (size_t share = 1; share < threads; ++share) {
        const qsizetype base = out.size();
        const QByteArray part = outs[share].take();
        out.bytes(part.constData(), part.size());
        for (size_t i = share_begin(share); i < share_begin(share + 1); ++i) {
            order_[i].offset += base;
        }
    }
    out.literal("]");
    placed_at_.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        placed_at_[order_[i].position] = i;
    }
    version_ = data.appinfo.version();
    pinned_ = data.pinned_apps;
    hidden_ = data.hidden_apps;
    return out.take();
}

QByteArray AllAppsWriter::write(const AppData& data, const IconOf& icon_of, bool flags_changed) {
    std::optional<QSet<QString>> pinned;
    std::optional<QSet<QString>> hidden;
    const auto flags_of = [&](Placed& placed) {
        if (!pinned) {
            pinned.emplace(data.pinned_apps.cbegin(), data.pinned_apps.cend());
            hidden.emplace(data.hidden_apps.cbegin(), data.hidden_apps.cend());
        }
        placed.pinned = pinned->contains(placed.key);
        placed.hidden = hidden->contains(placed.key);
    };
    // About 480 bytes an app: room made once, the text is never copied; the
    // document before the last one lends its storage.
    TextOut out(
        std::move(spare_),
        std::max<qsizetype>(last_.size() + 4096, 2 + static_cast<qsizetype>(order_.size()) * 512));
    out.literal("[");
    placed_at_.assign(order_.size(), 0);
    // Entries kept as they were, one after the other as in the last
    // document, are copied in one piece with what stands between them.
    size_t run = 0;          // the first entry of the piece
    qsizetype run_from = -1; // where the piece starts in last_
    qsizetype run_to = -1;   // and ends
    const auto copy_run = [&](size_t up_to) {
        if (run_from < 0) {
            return;
        }
        const qsizetype shift = out.size() - run_from;
        out.bytes(last_.constData() + run_from, run_to - run_from);
        for (size_t k = run; k < up_to; ++k) {
            order_[k].offset += shift;
        }
        run_from = -1;
    };
    for (size_t i = 0; i < order_.size(); ++i) {
        Placed& placed = order_[i];
        placed_at_[placed.position] = i;
        if (!placed.rewrite && !flags_changed) {
            const qsizetype end =
                placed.offset + placed.size + end_size(placed.pinned, placed.hidden);
            if (run_from >= 0 && placed.offset == run_to + 2) {
                run_to = end; // the ", " before it comes along
                continue;
            }
            copy_run(i);
            if (i > 0) {
                out.literal(", ");
            }
            run = i;
            run_from = placed.offset;
            run_to = end;
            continue;
        }
        copy_run(i);
        if (i > 0) {
            out.literal(", ");
        }
        const qsizetype offset = out.size();
        if (placed.rewrite) {
            const auto asked = asked_.constFind(placed.key);
            const AppIcon icon = asked != asked_.cend() ? *asked : icon_of(placed.key);
            placed.icon_fingerprint = fingerprint(icon);
            append_entry(out, placed.entry, icon);
            placed.rewrite = false;
            flags_of(placed);
        } else {
            out.bytes(last_.constData() + placed.offset, placed.size);
            flags_of(placed);
        }
        placed.offset = offset;
        placed.size = out.size() - offset;
        append_end(out, placed.pinned, placed.hidden);
    }
    copy_run(order_.size());
    out.literal("]");
    asked_.clear();
    version_ = data.appinfo.version();
    pinned_ = data.pinned_apps;
    hidden_ = data.hidden_apps;
    return out.take();
}

} // namespace MenuDocs

/*
 * Works out which categories of My Apps are open, as pure functions from one map (category to open
 * or closed) to a new one. Rows without children are not categories and are passed over.
 */
#include "model/ExpansionRules.h"

#include <QSet>

namespace ExpansionRules {

Expanded afterBuild(const Expanded& current, const std::optional<Expanded>& stored,
                    const QList<MenuDecoding::Rename>& renames, const QList<TreeItem>& myApps,
                    bool save) {
    // Nothing was ever stored: the categories start closed.
    if (!stored) {
        Expanded expanded = current;
        for (const TreeItem& row : myApps) {
            if (row.children) {
                expanded.insert(row.id, false);
            }
        }
        return expanded;
    }
    Expanded copy = *stored;
    for (const auto& [old_name, new_name] : renames) {
        // A renamed category keeps its state: with {Games: true} and Games renamed to Play, the
        // result is {Play: true}. If the old name is unknown, an entry already under the new name
        // is dropped, and the category starts closed below.
        if (copy.contains(old_name)) {
            copy.insert(new_name, copy.value(old_name));
        } else {
            copy.remove(new_name);
        }
        copy.remove(old_name);
    }
    QSet<QString> names;
    for (const TreeItem& row : myApps) {
        if (row.children) {
            names.insert(row.name);
            if (!copy.contains(row.name)) {
                copy.insert(row.name, false);
            }
        }
    }
    // Drops entries of categories that no longer exist; erase() returns the next valid position.
    for (auto it = copy.begin(); it != copy.end();) {
        it = names.contains(it.key()) ? std::next(it) : copy.erase(it);
    }
    if (!save) {
        for (bool& expanded : copy) {
            expanded = false;
        }
    }
    return copy;
}

Expanded collapsedExcept(const Expanded& current, const QList<TreeItem>& myApps,
                         const QString& except) {
    Expanded expanded = current;
    for (const TreeItem& row : myApps) {
        if (row.children && row.id != except) {
            expanded.insert(row.id, false);
        }
    }
    return expanded;
}

Expanded atMostOne(const Expanded& current, const QList<TreeItem>& myApps,
                   const QString& preferred) {
    QString kept;
    // The preferred category wins if it is open, else the first open one in menu order. If none is
    // open, kept stays empty and all are closed.
    if (current.value(preferred, false)) {
        kept = preferred;
    } else {
        for (const TreeItem& row : myApps) {
            if (row.children && current.value(row.id, false)) {
                kept = row.id;
                break;
            }
        }
    }
    return collapsedExcept(current, myApps, kept);
}

} // namespace ExpansionRules

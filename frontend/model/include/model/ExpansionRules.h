#pragma once

#include "model/MenuDecoding.h"
#include "model/TreeItem.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Which categories of My Apps are expanded: category name -> expanded.
namespace ExpansionRules {

using Expanded = QMap<QString, bool>;

// The state after a menu build. Without a stored state, every category is
// collapsed and nothing else changes. With one, the stored state follows the
// renames in order, keeps only the categories shown, adds the new ones
// collapsed, and is all collapsed when the user does not keep it (save false).
Expanded afterBuild(const Expanded& current, const std::optional<Expanded>& stored,
                    const QList<MenuDecoding::Rename>& renames, const QList<TreeItem>& myApps,
                    bool save);

// Every category collapsed except the named one, which keeps its state.
Expanded collapsedExcept(const Expanded& current, const QList<TreeItem>& myApps,
                         const QString& except);

// At most one category expanded: the preferred one when it is expanded,
// else the first expanded one in the order of My Apps. For "Limit one
// expanded category" turned on while several are open.
Expanded atMostOne(const Expanded& current, const QList<TreeItem>& myApps,
                   const QString& preferred);

} // namespace ExpansionRules

/*
 * Serves the filter's matches as list rows, one for each ranked match, which points into the app
 * list by index. Both lists are replaced together inside one model reset, because an index means
 * something only against the list it was ranked from.
 */
#include "views/FilterResultsModel.h"

void FilterResultsModel::setResults(const QList<TreeItem>& apps, QList<NameMatch::Ranked> found) {
    beginResetModel();
    apps_ = apps;
    found_ = std::move(found);
    endResetModel();
}

void FilterResultsModel::clear() {
    setResults({}, {});
}

TreeItem FilterResultsModel::item(int row) const {
    const NameMatch::Ranked& found = found_[row];
    TreeItem app = apps_.value(found.index);
    // Set on the copy, so the stored app carries no marks from this match.
    app.matchedLetters = NameMatch::shownRanges(found.match);
    return app;
}

int FilterResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(found_.size());
}

QVariant FilterResultsModel::data(const QModelIndex& index, int role) const {
    // A match that points past the app list yields no data: with 3 apps, index 3 is refused.
    if (!index.isValid() || index.row() >= found_.size() ||
        found_[index.row()].index >= apps_.size()) {
        return {};
    }
    const TreeItem& app = apps_[found_[index.row()].index];
    switch (role) {
    case Qt::DisplayRole:
        return app.name;
    case MenuRoles::Item:
        return QVariant::fromValue(item(index.row()));
    case MenuRoles::Key:
        return app.id;
    case MenuRoles::IsCategory:
        return false;
    default:
        return {};
    }
}

#include "views/AppListModel.h"

#include <algorithm>

void AppListModel::setItems(const QList<TreeItem>& items) {
    const bool same_rows =
        items.size() == items_.size() &&
        std::equal(items.begin(), items.end(), items_.begin(),
                   [](const TreeItem& a, const TreeItem& b) { return a.id == b.id; });
    if (same_rows && !items.isEmpty()) {
        // The same apps in the same order (a pin changed a mark): the rows
        // are redrawn where they are, and the view keeps its place and hover.
        items_ = items;
        emit dataChanged(index(0), index(static_cast<int>(items_.size()) - 1));
        return;
    }
    beginResetModel();
    items_ = items;
    endResetModel();
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const TreeItem& item = items_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return item.name;
    case MenuRoles::Item:
        return QVariant::fromValue(item);
    case MenuRoles::Key:
        return item.id;
    case MenuRoles::IsCategory:
        return item.isAppCategory();
    default:
        return {};
    }
}

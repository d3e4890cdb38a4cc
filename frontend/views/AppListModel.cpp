#include "views/AppListModel.h"

void AppListModel::setItems(const QList<TreeItem>& items) {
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
    case Qt::ToolTipRole:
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

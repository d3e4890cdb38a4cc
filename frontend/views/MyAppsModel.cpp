/*
 * Serves a list of items, some of them with children, to Qt's item views as a tree of two levels.
 * setItems swaps the whole list inside a model reset. index packs a row's place into its
 * QModelIndex without storing a pointer, and parent, rowCount and itemAt unpack it; itemAt checks
 * the place against the current sizes before it reads the item.
 */
#include "views/MyAppsModel.h"

#include "views/AppListModel.h"

// internalId is 0 for top-level rows and the parent's row + 1 for the apps
// of a category.

void MyAppsModel::setItems(const QList<TreeItem>& items) {
    beginResetModel();
    items_ = items;
    endResetModel();
}

QModelIndex MyAppsModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < items_.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    }
    // An app has no rows below it, so a parent that is itself an app gives an invalid index.
    if (parent.internalId() != 0 || parent.row() >= items_.size()) {
        return {};
    }
    const TreeItem& category = items_[parent.row()];
    if (!category.children || row >= category.children->size()) {
        return {};
    }
    // The app at row 2 of the category at row 3 gets row 2 and id 4, and parent() takes 1 off to
    // return to row 3. Without the offset, the apps of the category at row 0 would pass for
    // top-level rows.
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex MyAppsModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int MyAppsModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(items_.size());
    }
    if (parent.internalId() != 0 || parent.row() >= items_.size()) {
        return 0;
    }
    const TreeItem& item = items_[parent.row()];
    return item.children ? static_cast<int>(item.children->size()) : 0;
}

int MyAppsModel::columnCount(const QModelIndex&) const {
    return 1;
}

// The pointer leads into items_, so use it before the next setItems and don't keep it.
const TreeItem* MyAppsModel::itemAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return nullptr;
    }
    if (index.internalId() == 0) {
        return index.row() < items_.size() ? &items_[index.row()] : nullptr;
    }
    const auto parent_row = static_cast<qsizetype>(index.internalId() - 1);
    if (parent_row >= items_.size() || !items_[parent_row].children ||
        index.row() >= items_[parent_row].children->size()) {
        return nullptr;
    }
    return &(*items_[parent_row].children)[index.row()];
}

QVariant MyAppsModel::data(const QModelIndex& index, int role) const {
    const TreeItem* item = itemAt(index);
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return item->name;
    case MenuRoles::Item:
        return QVariant::fromValue(*item);
    case MenuRoles::Key:
        return item->id;
    case MenuRoles::IsCategory:
        return item->isAppCategory();
    default:
        return {};
    }
}

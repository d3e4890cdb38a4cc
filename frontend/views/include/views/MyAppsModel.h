#pragma once

#include "model/TreeItem.h"

#include <QAbstractItemModel>

// My Apps as a tree: pinned apps, then categories with their apps.
class MyAppsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void setItems(const QList<TreeItem>& items);
    const QList<TreeItem>& items() const { return items_; }
    // The index of a top-level row by id; invalid when there is none.

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const TreeItem* itemAt(const QModelIndex& index) const;

    QList<TreeItem> items_;
};

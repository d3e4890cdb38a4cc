#pragma once

#include "model/TreeItem.h"

#include <QAbstractListModel>

// Data roles the menu's models share.
namespace MenuRoles {
enum Role {
    Item = Qt::UserRole + 1, // the TreeItem itself
    Key,                     // its id
    IsCategory,
};
}

// A flat menu: All Apps or Recent Apps.
class AppListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<TreeItem>& items);
    const QList<TreeItem>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TreeItem> items_;
};

Q_DECLARE_METATYPE(TreeItem)

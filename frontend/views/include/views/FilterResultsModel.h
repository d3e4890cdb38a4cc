#pragma once

#include "model/TreeItem.h"
#include "namematch/NameMatch.h"
#include "views/AppListModel.h"

#include <QAbstractListModel>

// The rows of the menu's filter: the apps a typed text found, best first,
// each with the letters that matched. It keeps the searched apps (shared
// with the view model's list) and which of them were found, so that a key
// press at any size costs the matching and the rows shown, not a copy of
// every app found.
class FilterResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setResults(const QList<TreeItem>& apps, QList<NameMatch::Ranked> found);
    void clear();
    // The row's app, with its matched letters (TreeItem::matchedLetters).
    TreeItem item(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TreeItem> apps_;
    QList<NameMatch::Ranked> found_;
};

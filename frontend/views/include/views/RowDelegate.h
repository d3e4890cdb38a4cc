#pragma once

#include "model/Records.h"
#include "model/TreeItem.h"

#include <QStyledItemDelegate>

class QAbstractItemView;
#include <functional>

class OmbrixViewModel;

// Draws the app rows and category rows of one pane: icon height, leading
// padding and category image by the pane and the menu density; the accent
// background with white text under the pointer (or on the keyboard's row).
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowDelegate(MenuPane pane, const OmbrixViewModel* vm, QObject* parent = nullptr);

    // Icon height of an app row (sz) and its leading padding (lpad).
    static int iconHeight(MenuPane pane, bool compact);
    static int leadingPadding(MenuPane pane, bool is_pinned_item, bool compact);
    static int categoryImageSize(bool compact) { return compact ? 16 : 24; }

    // The icon file for a display scale: the standard one at exactly 1x,
    // the double-resolution one at any other scale.
    static QString iconPathFor(const TreeItem& item, qreal scale);

    // Where a category row's disclosure chevron sits.
    static QRect chevronRect(const QRect& row);

    // Paints an app's name left in the rectangle, cut to the width with an
    // ellipsis, the letters a filter matched (TreeItem::matchedLetters) in
    // bold; returns the width painted.
    static int paintName(QPainter* painter, const QRect& rect, const TreeItem& item,
                         const QFont& font, int width);

    // Whether the row draws its name cut short (with an ellipsis).
    bool cutsName(const QAbstractItemView* view, const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    bool compact() const;
    // Where the row's name goes.
    QRect nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // What follows the name of an app hidden from the menus; empty for others.
    QString hiddenMark(const TreeItem& item) const;

    MenuPane pane_;
    const OmbrixViewModel* vm_;
};

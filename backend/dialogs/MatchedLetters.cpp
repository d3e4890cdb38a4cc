/*
 * Draws list items with their matched letters marked. ranges() packs the matches into a value that
 * a model can hold; the delegate reads it back under ROLE, lets the style draw the item without
 * its text, and then draws the marked text itself.
 */
#include "dialogs/MatchedLetters.h"

#include "namematch/MatchedText.h"

#include <QApplication>
#include <QPainter>
#include <QPoint>

namespace MatchedLetters {

// A range travels as a point, x its start and y its length: two letters from position 3 become (3,
// 2).
QVariantList ranges(const QList<std::pair<qsizetype, qsizetype>>& letters) {
    QVariantList held;
    held.reserve(letters.size());
    for (const auto& [start, length] : letters) {
        held.append(QPoint(static_cast<int>(start), static_cast<int>(length)));
    }
    return held;
}

void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const {
    const QVariantList matched = index.data(ROLE).toList();
    if (matched.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // Emptied once copied, or the style would draw the plain text beneath the marked one.
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    rect.adjust(2, 0, -2, 0); // as the style insets the text it draws
    QList<std::pair<qsizetype, qsizetype>> letters;
    for (const QVariant& range : matched) {
        letters.append({range.toPoint().x(), range.toPoint().y()});
    }
    // The view goes on using this painter for other items, so the pen must be put back.
    painter->save();
    painter->setPen(item.palette.color(QPalette::Normal, (item.state & QStyle::State_Selected)
                                                             ? QPalette::HighlightedText
                                                             : QPalette::Text));
    NameMatch::draw_marked(*painter, rect, text, item.font,
                           NameMatch::letter_marks(text.size(), letters));
    painter->restore();
}

} // namespace MatchedLetters

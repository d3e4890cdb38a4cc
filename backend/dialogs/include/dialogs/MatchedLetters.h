#pragma once

#include <QList>
#include <QStyledItemDelegate>
#include <QVariantList>
#include <utility>

// The letters of a row's name a search matched, painted in bold: the search
// window's rows and the organizer's app lists.
namespace MatchedLetters {

// The item data that holds them: a list of QPoint(start, length) over the
// row's text. A row without it is painted as the list paints it.
inline constexpr int ROLE = Qt::UserRole + 1;

// The ranges of a search's result (start, length) in the form ROLE holds.
QVariantList ranges(const QList<std::pair<qsizetype, qsizetype>>& letters);

// Paints a row as the list does (its check box and icon too), the matched
// letters of its text in bold.
class Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace MatchedLetters

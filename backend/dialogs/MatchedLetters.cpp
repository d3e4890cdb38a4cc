#include "dialogs/MatchedLetters.h"

#include <QApplication>
#include <QPainter>
#include <QPoint>

namespace MatchedLetters {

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
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    rect.adjust(2, 0, -2, 0); // as the style insets the text it draws
    QList<bool> bold(text.size(), false);
    for (const QVariant& range : matched) {
        const QPoint r = range.toPoint();
        for (int i = r.x(); i < r.x() + r.y() && i < text.size(); ++i) {
            bold[i] = true;
        }
    }
    painter->save();
    painter->setPen(item.palette.color(QPalette::Normal, (item.state & QStyle::State_Selected)
                                                             ? QPalette::HighlightedText
                                                             : QPalette::Text));
    QFont heavy = item.font;
    heavy.setBold(true);
    int x = rect.left();
    for (qsizetype begin = 0; begin < text.size();) {
        qsizetype end = begin;
        while (end < text.size() && bold[end] == bold[begin]) {
            ++end;
        }
        const QString run = text.mid(begin, end - begin);
        const QFont& font = bold[begin] ? heavy : item.font;
        painter->setFont(font);
        painter->drawText(QRect(x, rect.top(), rect.right() - x + 1, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, run);
        x += QFontMetrics(font).horizontalAdvance(run);
        begin = end;
    }
    painter->restore();
}

} // namespace MatchedLetters

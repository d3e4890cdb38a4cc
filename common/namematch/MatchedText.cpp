/*
 * Turns character ranges into one flag per character, then paints text left to right in runs of
 * equal flags, marked runs in bold.
 */
#include "namematch/MatchedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <algorithm>

namespace NameMatch {

QList<bool> letter_marks(qsizetype size, const QList<std::pair<qsizetype, qsizetype>>& ranges) {
    QList<bool> marked(size, false);
    for (const auto& [start, length] : ranges) {
        // Clamped to the text at both ends: start -1 with length 3 marks 0 and 1.
        for (qsizetype i = std::max<qsizetype>(start, 0); i < start + length && i < size; ++i) {
            marked[i] = true;
        }
    }
    return marked;
}

int draw_marked(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                const QList<bool>& marked) {
    QFont bold = font;
    bold.setBold(true);
    int x = rect.left();
    for (qsizetype begin = 0; begin < text.size();) {
        // Past the end of a shorter list value() gives false, so the remaining text is painted
        // plain.
        const bool heavy = marked.value(begin);
        qsizetype end = begin;
        while (end < text.size() && marked.value(end) == heavy) {
            ++end;
        }
        const QString run = text.mid(begin, end - begin);
        const QFont& run_font = heavy ? bold : font;
        painter.setFont(run_font);
        // QRect::right() is left + width - 1, hence the + 1.
        painter.drawText(QRect(x, rect.top(), rect.right() - x + 1, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, run);
        x += QFontMetrics(run_font).horizontalAdvance(run);
        begin = end;
    }
    painter.setFont(font);
    // The summed advances, which can exceed the rect's width.
    return x - rect.left();
}

} // namespace NameMatch

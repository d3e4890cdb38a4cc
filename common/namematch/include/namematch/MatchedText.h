#pragma once

#include <QList>
#include <utility>

class QFont;
class QPainter;
class QRect;
class QString;

// A name painted with the letters a search matched in bold: the menu's
// rows, the search window's and the organizer's.
namespace NameMatch {

// Which letters of a text of this size are marked, from ranges of (start,
// length) over it; a range past the end marks up to the end.
QList<bool> letter_marks(qsizetype size, const QList<std::pair<qsizetype, qsizetype>>& ranges);

// Paints text from the left of rect, centred in its height, with the pen
// the painter has: the marked letters in font made bold, the others in
// font. Returns the width painted; the painter's font is font again after.
int draw_marked(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                const QList<bool>& marked);

} // namespace NameMatch

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace PropertyList::internal {

// The text of a property list in XML or OpenStep form, as UTF-8. A byte-order
// mark (UTF-8, UTF-16, UTF-32) is taken away and its encoding decoded; UTF-16
// and UTF-32 without one are told by the zero bytes of the first character;
// XML whose declaration names another encoding ("ISO-8859-1", "Shift_JIS",
// "macintosh") is converted from it. nullopt when the encoding is unknown or
// the bytes are not valid in it.
std::optional<QByteArray> as_utf8(const QByteArray& data);

// The text of a strings file: with a byte-order mark or UTF-16/UTF-32 told as
// above, valid UTF-8 as such, anything else in the encoding the ICU detector
// names, or MacRoman where that reads as more plausible text (the detector
// does not know MacRoman, and takes its letters for windows-1252 punctuation).
std::optional<QString> strings_text(const QByteArray& data);

} // namespace PropertyList::internal

#pragma once

#include <QByteArray>

// Checks on JSON text before it is parsed.
namespace JsonText {

// True when no value in the text nests arrays and objects deeper than limit.
// Brackets inside strings do not count. The parser and everything that walks
// a parsed value recurse once per level, so text from outside is checked
// first: a few thousand "[" would otherwise exhaust the stack.
bool nesting_within(const QByteArray& text, int limit);

} // namespace JsonText

/*
 * Checks how deeply brackets nest in JSON text, in one pass and without recursion. It does not
 * check that the text is valid.
 */
#include "core/JsonText.h"

namespace JsonText {

bool nesting_within(const QByteArray& text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // An escaped character is skipped, so the quote in \" does not end the string and
            // brackets inside strings are not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            // With a limit of 1, "[1]" passes and "[[1]]" stops at its second bracket.
            if (++depth > limit) {
                return false;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace JsonText

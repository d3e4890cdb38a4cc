// The old text form of property lists (OpenStep, or "ASCII" plists) and the
// strings files apps localize their Info.plist with:
//
//   { CFBundleName = Calculator; "Some key" = ( "a", b ); Data = <0fbd 77>; }
//   /* A comment */ "CFBundleDisplayName" = "R\U00E9glages"; // another
//
// Every value is a text, an array, a dictionary or data. A strings file is
// a dictionary without its braces, where "key"; stands for "key" = "key";.
// Read with recursion no deeper than the depth limit, in linear time.

#include "Reader.h"

#include <QVariantList>
#include <QVariantMap>

namespace PropertyList::internal {

namespace {

// A recursive descent reader over one text. The cursor p_ moves forward through it: value() picks
// the form by its first character and hands containers to entries() and elements(), which call
// value() again one level deeper. Any false return ends the whole read, so output filled in up to
// then is dropped. A reader serves for one read(), as neither the cursor nor the counts are set
// back.
class OpenStepReader {
public:
    // Nothing is copied: the cursor points into text, and limits and keys are held by reference,
    // so all three must outlive the reader.
    OpenStepReader(const QString& text, const Limits& limits, const QStringList& keys)
        : p_(text.constData()), end_(text.constData() + text.size()), limits_(limits), keys_(keys) {
    }

    // Reads one value and demands that only white space and comments follow it. An empty text is
    // an empty dictionary for a strings file, and nullopt otherwise.
    std::optional<QVariant> read(bool strings_file) {
        if (!skip_space()) {
            return std::nullopt;
        }
        // This local hides the method of the same name, hence this->value() below.
        QVariant value;
        // A strings file that does open with a brace is read as a plain dictionary, where the
        // "key"; short form is not accepted.
        if (strings_file && (p_ == end_ || *p_ != QLatin1Char('{'))) {
            QVariantMap table;
            if (!entries(&table, true, 1, true)) {
                return std::nullopt;
            }
            value = table;
        } else if (p_ == end_ || !this->value(&value, 1, true)) {
            return std::nullopt;
        }
        if (!skip_space() || p_ != end_) {
            return std::nullopt; // something after the value
        }
        // Chosen keys can be looked up in a dictionary alone, so an array, text or data at the top
        // counts as a failure.
        if (!keys_.isEmpty() && value.typeId() != QMetaType::QVariantMap) {
            return std::nullopt;
        }
        return value;
    }

private:
    static bool unquoted_character(QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               u == '_' || u == '$' || u == '/' || u == ':' || u == '.' || u == '-';
    }
    // The digit's worth from 0 to 15, or -1, which callers also use to find where a run of digits
    // ends.
    static int hex_digit(QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            return u - '0';
        }
        if (u >= 'a' && u <= 'f') {
            return u - 'a' + 10;
        }
        if (u >= 'A' && u <= 'F') {
            return u - 'A' + 10;
        }
        return -1;
    }

    // White space and comments; false for a comment that never ends.
    bool skip_space() {
        while (p_ < end_) {
            if (p_->isSpace()) {
                ++p_;
            } else if (*p_ == QLatin1Char('/') && p_ + 1 < end_ && p_[1] == QLatin1Char('/')) {
                while (p_ < end_ && *p_ != QLatin1Char('\n') && *p_ != QLatin1Char('\r')) {
                    ++p_;
                }
            } else if (*p_ == QLatin1Char('/') && p_ + 1 < end_ && p_[1] == QLatin1Char('*')) {
                p_ += 2;
                for (;;) {
                    if (p_ + 1 >= end_) {
                        return false;
                    }
                    if (*p_ == QLatin1Char('*') && p_[1] == QLatin1Char('/')) {
                        p_ += 2;
                        break;
                    }
                    ++p_;
                }
            } else {
                break;
            }
        }
        return true;
    }

    // Counts a value towards the node limit; exactly max_nodes are allowed. Values that are read
    // just to get past them (keep false) are free, as they are not stored.
    bool count(bool keep) { return !keep || ++nodes_ <= limits_.max_nodes; }
    // Adds to a total over the whole text, ignored keys and values included.
    bool spend(qsizetype characters) {
        text_ += characters * 2; // counted as UTF-16 bytes
        return text_ <= limits_.max_text;
    }

    // Expects the cursor on the opening quote, single or double; the same character must close it,
    // and the other kind is ordinary inside. An escape takes its next character here in the body,
    // so an escaped quote does not meet the loop's end test.
    bool quoted(QString* out) {
        const QChar quote = *p_++;
        while (p_ < end_ && *p_ != quote) {
            QChar c = *p_++;
            if (c.isNull()) {
                return false;
            }
            if (c == QLatin1Char('\\')) {
                if (p_ == end_) {
                    return false;
                }
                c = *p_++;
                switch (c.unicode()) {
                case 'a':
                    c = QLatin1Char('\a');
                    break;
                case 'b':
                    c = QLatin1Char('\b');
                    break;
                case 'f':
                    c = QLatin1Char('\f');
                    break;
                case 'n':
                    c = QLatin1Char('\n');
                    break;
                case 'r':
                    c = QLatin1Char('\r');
                    break;
                case 't':
                    c = QLatin1Char('\t');
                    break;
                case 'v':
                    c = QLatin1Char('\v');
                    break;
                case 'U':
                case 'u': {
                    char16_t unit = 0;
                    int digits = 0;
                    // One to four hex digits make one UTF-16 unit: \U00E9 gives 0xE9, and \UE9
                    // followed by a non-digit gives the same. A character beyond 16 bits takes two
                    // escapes, one for each surrogate.
                    for (; digits < 4 && p_ < end_ && hex_digit(*p_) >= 0; ++digits) {
                        unit = static_cast<char16_t>(unit * 16 + hex_digit(*p_++));
                    }
                    if (digits == 0) {
                        return false;
                    }
                    c = QChar(unit);
                    break;
                }
                default:
                    if (c.unicode() >= '0' && c.unicode() <= '7') {
                        int code = c.unicode() - '0';
                        // Up to three octal digits, the first already taken: \351 is 3*64 + 5*8 +
                        // 1 = 233, "é".
                        for (int digits = 1; digits < 3 && p_ < end_ && p_->unicode() >= '0' &&
                                             p_->unicode() <= '7';
                             ++digits) {
                            code = code * 8 + (p_++->unicode() - '0');
                        }
                        c = QChar(static_cast<char16_t>(code & 0xFF));
                    }
                    break; // \" \' \\ and any other character stand for themselves
                }
                // Escapes may not bring in the null character that is refused when written
                // plainly: \0 and \U0000 both fail.
                if (c.isNull()) {
                    return false;
                }
            }
            out->append(c);
        }
        if (p_ == end_) {
            return false; // no closing quote
        }
        ++p_;
        return true;
    }

    // Reads a key or a text value. An unquoted one needs at least one character, while "" in
    // quotes is a valid empty text.
    bool text(QString* out) {
        if (p_ == end_) {
            return false;
        }
        if (*p_ == QLatin1Char('"') || *p_ == QLatin1Char('\'')) {
            if (!quoted(out)) {
                return false;
            }
        } else {
            const QChar* start = p_;
            while (p_ < end_ && unquoted_character(*p_)) {
                ++p_;
            }
            if (p_ == start) {
                return false;
            }
            *out = QString(start, p_ - start);
        }
        return spend(out->size());
    }

    // Pairs hex digits into bytes, with white space allowed even inside a pair: <0fbd 77> gives
    // 15, 189, 119. An odd number of digits fails, because high is still waiting at the end.
    bool data(QByteArray* out) {
        ++p_; // <
        int high = -1;
        while (p_ < end_ && *p_ != QLatin1Char('>')) {
            const QChar c = *p_++;
            if (c.isSpace()) {
                continue;
            }
            const int digit = hex_digit(c);
            if (digit < 0) {
                return false;
            }
            if (high < 0) {
                high = digit;
            } else {
                out->append(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        if (p_ == end_ || high >= 0) {
            return false;
        }
        ++p_;
        // spend() doubles its argument, so the byte count is halved first and rounded up past it:
        // 3 bytes go in as 2 characters and count as 4.
        return spend(out->size() / 2 + 1);
    }

    // A dictionary's entries up to its closing brace (or, for a strings
    // file's top, the end of the text).
    bool entries(QVariantMap* map, bool top, int depth, bool keep) {
        for (;;) {
            if (!skip_space()) {
                return false;
            }
            if (p_ == end_) {
                return top; // a dictionary in braces must be closed
            }
            if (!top && *p_ == QLatin1Char('}')) {
                ++p_;
                return true;
            }
            QString key;
            if (!text(&key) || !skip_space() || p_ == end_) {
                return false;
            }
            // The chosen keys filter the outermost dictionary; deeper ones follow the keep they
            // were given.
            const bool wanted = keep && (depth > 1 || keys_.isEmpty() || keys_.contains(key));
            // Of a program's chosen keys only texts and data are converted.
            const bool scalars_only = depth == 1 && !keys_.isEmpty();
            QVariant value;
            if (*p_ == QLatin1Char(';') && top) {
                // The short form does not pass through value(), which counts the other nodes, so
                // it is counted here.
                if (!count(wanted)) {
                    return false;
                }
                value = key; // "key"; in a strings file
            } else {
                if (*p_ != QLatin1Char('=')) {
                    return false;
                }
                ++p_;
                if (!skip_space() || p_ == end_) {
                    return false;
                }
                const bool container = *p_ == QLatin1Char('{') || *p_ == QLatin1Char('(');
                // An unwanted value is still read in full, since that is how its end is found and
                // its syntax checked.
                if (!this->value(&value, depth + 1, wanted && !(scalars_only && container))) {
                    return false;
                }
                if (scalars_only && container) {
                    // An invalid value marks the container as left out, so the insert below skips
                    // it.
                    value = QVariant();
                }
                if (!skip_space()) {
                    return false;
                }
            }
            if (p_ < end_ && *p_ == QLatin1Char(';')) {
                ++p_;
            } else if (!(p_ == end_ && top) && !(p_ < end_ && *p_ == QLatin1Char('}') && !top)) {
                return false; // entries are ended by ";" (the last may go without)
            }
            if (wanted && value.isValid()) {
                // A key given twice keeps its last stored value.
                map->insert(key, value);
            }
        }
    }

    // Reads up to the closing parenthesis. A comma before it is accepted, as in ( a, ), but an
    // empty place as in ( a,, b ) fails, because value() finds no text there.
    bool elements(QVariantList* list, int depth, bool keep) {
        for (;;) {
            if (!skip_space() || p_ == end_) {
                return false;
            }
            if (*p_ == QLatin1Char(')')) {
                ++p_;
                return true;
            }
            QVariant value;
            if (!this->value(&value, depth + 1, keep) || !skip_space() || p_ == end_) {
                return false;
            }
            if (keep) {
                list->append(value);
            }
            if (*p_ == QLatin1Char(',')) {
                ++p_;
            } else if (*p_ != QLatin1Char(')')) {
                return false;
            }
        }
    }

    // The caller must have skipped white space and made sure the text has not ended, as *p_ is
    // read unchecked. Texts and data use up a level too: with max_depth 1, { a = b; } fails at b,
    // which is at depth 2.
    bool value(QVariant* out, int depth, bool keep) {
        if (depth > limits_.max_depth || !count(keep)) {
            return false;
        }
        const QChar c = *p_;
        if (c == QLatin1Char('{')) {
            ++p_;
            QVariantMap map;
            if (!entries(&map, false, depth, keep)) {
                return false;
            }
            *out = map;
        } else if (c == QLatin1Char('(')) {
            ++p_;
            QVariantList list;
            if (!elements(&list, depth, keep)) {
                return false;
            }
            *out = list;
        } else if (c == QLatin1Char('<')) {
            QByteArray bytes;
            if (!data(&bytes)) {
                return false;
            }
            *out = bytes;
        } else {
            QString string;
            if (!text(&string)) {
                return false;
            }
            *out = string;
        }
        return true;
    }

    const QChar* p_;
    const QChar* end_;
    const Limits& limits_;
    const QStringList& keys_;
    // Values counted so far, for max_nodes.
    qsizetype nodes_ = 0;
    // UTF-16 bytes of text and data read so far, for max_text.
    qsizetype text_ = 0;
};

} // namespace

// An empty keys list keeps every entry. The reader is a temporary that ends with this statement,
// so the references it holds stay valid throughout.
std::optional<QVariant> read_openstep(const QString& text, const Limits& limits,
                                      const QStringList& keys, bool strings_file) {
    return OpenStepReader(text, limits, keys).read(strings_file);
}

} // namespace PropertyList::internal

// Reading property lists that may come from anyone: an app bundle's
// Info.plist is written by whoever installed the app. XML and binary are read by
// this code alone, without recursion deeper than the depth limit, in time
// linear in the input and the limits, and never trusting a length or an
// offset in the file.

#include "Reader.h"

#include "Encodings.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace PropertyList::internal {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 MAC_EPOCH_OFFSET = 978307200;

// The four whitespace characters of XML, compared directly so that the locale has no say.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArray trimmed(QByteArrayView text) {
    return text.trimmed().toByteArray();
}

// An integer as the file states it: a signed 64-bit value, or an unsigned one
// above that; an invalid value when it is no number or does not fit.
QVariant integer_value(QByteArrayView text) {
    const QByteArray digits = trimmed(text);
    bool ok = false;
    const bool hex = digits.startsWith("0x") || digits.startsWith("0X");
    const QByteArray body = hex ? digits.mid(2) : digits;
    const int base = hex ? 16 : 10;
    // Signed is tried first, so -5 and 5 both become qint64; 18446744073709551615 overflows that
    // and is taken as quint64 below. A malformed number does not fail the whole file: the invalid
    // value is still stored under its key.
    const qlonglong value = body.toLongLong(&ok, base);
    if (ok) {
        return QVariant(static_cast<qint64>(value));
    }
    const qulonglong big = body.toULongLong(&ok, base);
    if (ok) {
        return QVariant(static_cast<quint64>(big));
    }
    return {};
}

QVariant real_value(QByteArrayView text) {
    // Lower-casing lets the special words match in any case. They are compared before the numeric
    // conversion, whose failure gives an invalid value.
    const QByteArray number = trimmed(text).toLower();
    if (number == "nan") {
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    }
    if (number == "inf" || number == "+inf" || number == "infinity" || number == "+infinity") {
        return QVariant(std::numeric_limits<double>::infinity());
    }
    if (number == "-inf" || number == "-infinity") {
        return QVariant(-std::numeric_limits<double>::infinity());
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? QVariant(value) : QVariant();
}

QVariant date_value(const QString& text) {
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid()) {
        return {};
    }
    // Results are uniformly in UTC: a time of 12:00:00+02:00 comes out as 10:00:00.
    return QVariant(date.toTimeZone(QTimeZone::utc()));
}

QVariant data_value(QByteArrayView text) {
    QByteArray compact;
    compact.reserve(text.size());
    // Files wrap and indent base64, and the strict decoding below would reject that whitespace.
    // Any other stray character still makes the value invalid.
    for (const char c : text) {
        if (!is_space(c)) {
            compact.append(c);
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QVariant(*decoded) : QVariant();
}

// ---------------------------------------------------------------------------
// XML

class XmlReader {
public:
    // Keeps pointers into data and references to limits and keys, so all three must outlive the
    // reader.
    XmlReader(const QByteArray& data, const Limits& limits, const QStringList& keys)
        : p_(data.constData()), end_(data.constData() + data.size()), limits_(limits), keys_(keys) {
    }

    std::optional<QVariant> read();

private:
    // Filled by next_tag, which sets all three members whenever it succeeds; one Tag can therefore
    // be reused from call to call.
    struct Tag {
        QByteArray name;
        bool closing = false;
        bool empty = false; // <name/>
    };
    // An open array or dictionary.
    struct Frame {
        bool dict = false;
        bool keep = true; // false: read past, not converted
        QVariantList list;
        QVariantMap map;
        // Decides what read() expects next in a dictionary: a <key> while unset, a value while
        // set. deliver() clears it once the value has been stored or passed over.
        std::optional<QString> key; // a dictionary's key awaiting its value
    };

    // Returns false so that a parsing step can record the failure and leave in one statement.
    bool fail() {
        failed_ = true;
        return false;
    }
    bool starts(const char* text) const {
        const size_t n = std::strlen(text);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
    }
    // Leaves p_ just behind the first occurrence of text. The length comparison comes first so
    // that memcmp never reads beyond end_.
    bool skip_past(const char* text) {
        const size_t n = std::strlen(text);
        while (static_cast<size_t>(end_ - p_) >= n) {
            if (std::memcmp(p_, text, n) == 0) {
                p_ += n;
                return true;
            }
            ++p_;
        }
        return fail();
    }
    bool skip_doctype();
    bool skip_misc();
    bool next_tag(Tag* tag);
    bool read_text(const QByteArray& element, bool decode, QString* text, QByteArray* raw);
    bool append_entity(QByteArray* out);
    bool deliver(QVariant value, bool keep);

    // The read position. It only moves forward, and the parsing methods share it: each one starts
    // where the last one stopped.
    const char* p_;
    const char* end_;
    const Limits& limits_;
    const QStringList& keys_;
    std::vector<Frame> stack_;
    std::optional<QVariant> result_;
    // Counts delivered values that are kept; those read past are not charged against max_nodes.
    qsizetype nodes_ = 0;
    bool failed_ = false;
};

// A '>' inside quotes or between the brackets does not end the declaration: in <!DOCTYPE plist
// [<!ENTITY a "b">]> only the last one does. Entities declared there are not recorded, and
// append_entity refuses their names.
bool XmlReader::skip_doctype() {
    // <!DOCTYPE plist PUBLIC "..." "..."> with perhaps an internal subset in [ ].
    bool in_subset = false;
    char quote = 0;
    for (; p_ < end_; ++p_) {
        const char c = *p_;
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            in_subset = true;
        } else if (c == ']') {
            in_subset = false;
        } else if (c == '>' && !in_subset) {
            ++p_;
            return true;
        }
    }
    return fail();
}

// Whitespace, comments, processing instructions and the document type.
bool XmlReader::skip_misc() {
    for (;;) {
        while (p_ < end_ && is_space(*p_)) {
            ++p_;
        }
        if (starts("<!--")) {
            if (!skip_past("-->")) {
                return false;
            }
        } else if (starts("<?")) {
            if (!skip_past("?>")) {
                return false;
            }
        } else if (starts("<!DOCTYPE")) {
            if (!skip_doctype()) {
                return false;
            }
        } else {
            return true;
        }
    }
}

// Reads one start, end or empty tag and leaves p_ behind its '>'. Whitespace, comments and the
// like before it are skipped, while other text is an error, so character data has to be fetched
// with read_text before the next call.
bool XmlReader::next_tag(Tag* tag) {
    if (!skip_misc()) {
        return false;
    }
    if (p_ >= end_ || *p_ != '<') {
        return fail(); // text where an element belongs
    }
    ++p_;
    tag->closing = p_ < end_ && *p_ == '/';
    if (tag->closing) {
        ++p_;
    }
    const char* name = p_;
    while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) != 0)) {
        ++p_;
    }
    tag->name = QByteArray(name, p_ - name);
    if (tag->name.isEmpty()) {
        return fail();
    }
    // Attributes are read past; quotes may hold a ">".
    char quote = 0;
    for (; p_ < end_; ++p_) {
        const char c = *p_;
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // The name is not empty, so there is a byte before the '>' to look at. For <true/> the
            // name stops at the slash, the loop steps over it, and p_[-1] is '/' when '>' is
            // reached.
            tag->empty = p_[-1] == '/';
            ++p_;
            // A tag that is both closing and empty, as in </dict/>, is refused.
            return !(tag->closing && tag->empty) || fail();
        }
    }
    return fail();
}

bool XmlReader::append_entity(QByteArray* out) {
    // p_ stands on '&'.
    const char* semicolon = p_ + 1;
    // The search for the ';' is bounded, which leaves room for a name of up to 11 bytes. The
    // longest code point written plainly, #x10FFFF, takes 8.
    while (semicolon < end_ && *semicolon != ';' && semicolon - p_ < 12) {
        ++semicolon;
    }
    if (semicolon >= end_ || *semicolon != ';') {
        return fail();
    }
    const QByteArrayView name(p_ + 1, semicolon - p_ - 1);
    p_ = semicolon + 1;
    if (name == "lt") {
        out->append('<');
    } else if (name == "gt") {
        out->append('>');
    } else if (name == "amp") {
        out->append('&');
    } else if (name == "quot") {
        out->append('"');
    } else if (name == "apos") {
        out->append('\'');
    } else if (name.startsWith('#')) {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        bool ok = false;
        // For &#x41; the name is "#x41", so two characters are cut off and "41" is read in base
        // 16, giving 65, the letter A. For &#65; only the '#' goes. With no digits left the
        // conversion fails and so does the file.
        const uint code = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
        // No NUL, no surrogate halves, nothing beyond Unicode.
        if (!ok || code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return fail();
        }
        const char32_t character = code;
        out->append(QString::fromUcs4(&character, 1).toUtf8());
    } else {
        return fail();
    }
    return true;
}

// The content of an element up to its end tag: character data with entities
// decoded and CDATA sections taken as they stand, comments left out.
bool XmlReader::read_text(const QByteArray& element, bool decode, QString* text, QByteArray* raw) {
    QByteArray bytes;
    while (p_ < end_) {
        const char c = *p_;
        if (c == '\0') {
            return fail();
        }
        if (c == '&') {
            if (!append_entity(&bytes)) {
                return false;
            }
            continue;
        }
        if (c != '<') {
            bytes.append(c);
            ++p_;
            continue;
        }
        if (starts("<![CDATA[")) {
            p_ += 9;
            const char* start = p_;
            if (!skip_past("]]>")) {
                return false;
            }
            // skip_past left p_ behind the "]]>", so the section's content ends three bytes
            // earlier.
            bytes.append(start, p_ - 3 - start);
            continue;
        }
        if (starts("<!--")) {
            if (!skip_past("-->")) {
                return false;
            }
            continue;
        }
        Tag tag;
        // A '<' that starts neither CDATA nor a comment has to lead to this element's own end tag.
        // A child element inside a string or number is therefore an error.
        if (!next_tag(&tag) || !tag.closing || tag.name != element) {
            return fail();
        }
        // The check at the top of the loop does not see bytes copied in bulk from a CDATA section,
        // hence this second one.
        if (bytes.contains('\0')) {
            return fail();
        }
        if (raw) {
            *raw = bytes;
        }
        if (decode) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            *text = decoder.decode(bytes);
            // decode() is lazy and does its work in the assignment above, so hasError() means
            // something only after it. The Stateless flag makes a sequence cut off at the end
            // count as an error instead of being held back for more input.
            if (decoder.hasError()) {
                return fail();
            }
        }
        return true;
    }
    return fail();
}

// Hands a finished value to the innermost open container, or makes it the result when none is
// open. For a container, read() must have popped its frame first, or it would be added to itself.
bool XmlReader::deliver(QVariant value, bool keep) {
    if (keep && ++nodes_ > limits_.max_nodes) {
        return fail();
    }
    if (stack_.empty()) {
        result_ = std::move(value);
        return true;
    }
    Frame& parent = stack_.back();
    if (!parent.keep || !keep) {
        // The key is dropped along with its value, so that the dictionary is ready for the next
        // <key>.
        parent.key.reset();
        return true;
    }
    if (parent.dict) {
        // The key is set here because read() accepts a value in a dictionary only after a key. If
        // a key occurs twice, the later value replaces the earlier one.
        parent.map.insert(*parent.key, std::move(value));
        parent.key.reset();
    } else {
        parent.list.append(std::move(value));
    }
    return true;
}

// Runs the nesting on stack_ instead of the call stack. Each pass handles one tag: an end tag
// closes the innermost container, a <key> names the next value, and anything else is a value.
// Scalars are delivered at once, containers when they close.
std::optional<QVariant> XmlReader::read() {
    Tag tag;
    if (!next_tag(&tag)) {
        return std::nullopt;
    }
    const bool wrapped = !tag.closing && tag.name == "plist";
    // An empty <plist/> holds no value and is refused.
    if (wrapped && (tag.empty || !next_tag(&tag))) {
        return std::nullopt;
    }
    for (;;) {
        // tag is the next tag inside the value being read.
        Frame* top = stack_.empty() ? nullptr : &stack_.back();
        // Only the top level's chosen keys are converted, and only as scalars.
        const bool filtered = !keys_.isEmpty();
        const bool at_top = stack_.size() == 1;
        if (tag.closing) {
            // Three things are wrong here: an end tag with nothing open, one of the other
            // container type, and a </dict> while a key still waits for its value.
            if (!top || tag.name != (top->dict ? "dict" : "array") || top->key) {
                return std::nullopt;
            }
            // Moved out before the pop, which destroys the entry. From here on top no longer
            // points at a live frame; it is fetched anew on the next pass.
            Frame frame = std::move(stack_.back());
            stack_.pop_back();
            QVariant value =
                frame.dict ? QVariant(std::move(frame.map)) : QVariant(std::move(frame.list));
            if (!deliver(std::move(value), frame.keep)) {
                return std::nullopt;
            }
        } else if (top && top->dict && !top->key) {
            QString key;
            // <key/> is refused, but <key></key> is accepted and gives an empty key.
            if (tag.name != "key" || tag.empty || !read_text(tag.name, true, &key, nullptr)) {
                return std::nullopt;
            }
            top->key = key;
        } else {
            // A value is converted unless its container is read past, or it
            // belongs to a key of the top level that was not asked for.
            const bool keep =
                !top || (top->keep && !(filtered && at_top && !keys_.contains(*top->key)));
            if (tag.name == "dict" || tag.name == "array") {
                const bool dict = tag.name == "dict";
                if (filtered && !top && !dict) {
                    return std::nullopt; // the top level must be a dictionary
                }
                if (tag.empty) {
                    // A container directly under the top level is left out of a filtered result
                    // even if its key was asked for; its key is then simply absent from the map.
                    const bool kept = keep && !(filtered && at_top);
                    if (!deliver(dict ? QVariant(QVariantMap()) : QVariant(QVariantList()), kept)) {
                        return std::nullopt;
                    }
                } else {
                    // stack_ holds the containers already open, so with max_depth 2 a third nested
                    // one fails. An empty <array/> opens no frame and is not held to this limit.
                    if (static_cast<int>(stack_.size()) >= limits_.max_depth) {
                        return std::nullopt;
                    }
                    Frame frame;
                    frame.dict = dict;
                    frame.keep = keep && !(filtered && at_top);
                    stack_.push_back(std::move(frame));
                }
            } else if (tag.name == "true" || tag.name == "false") {
                // The long form <true></true> is accepted as well, but with nothing of substance
                // between the tags.
                if (!tag.empty) {
                    Tag closing;
                    if (!next_tag(&closing) || !closing.closing || closing.name != tag.name) {
                        return std::nullopt;
                    }
                }
                if (!deliver(QVariant(tag.name == "true"), keep)) {
                    return std::nullopt;
                }
            } else if (tag.name == "string" || tag.name == "integer" || tag.name == "real" ||
                       tag.name == "date" || tag.name == "data") {
                if (filtered && !top) {
                    return std::nullopt;
                }
                QString text;
                QByteArray raw;
                const bool is_text = tag.name == "string" || tag.name == "date";
                // An empty element skips this and leaves text and raw empty: <string/> becomes an
                // empty string and <data/> an empty byte array, while <integer/>, <real/> and
                // <date/> give an invalid value.
                if (!tag.empty &&
                    !read_text(tag.name, keep && is_text, &text, keep ? &raw : nullptr)) {
                    return std::nullopt;
                }
                QVariant value;
                if (keep) {
                    if (tag.name == "string") {
                        value = QVariant(text);
                    } else if (tag.name == "integer") {
                        value = integer_value(raw);
                    } else if (tag.name == "real") {
                        value = real_value(raw);
                    } else if (tag.name == "date") {
                        value = date_value(text);
                    } else {
                        value = data_value(raw);
                    }
                }
                if (!deliver(std::move(value), keep)) {
                    return std::nullopt;
                }
            } else {
                return std::nullopt;
            }
        }
        if (failed_) {
            return std::nullopt;
        }
        // The outermost value is complete. Going on would read a second value, of which there may
        // be none.
        if (stack_.empty() && result_) {
            break;
        }
        if (!next_tag(&tag)) {
            return std::nullopt;
        }
    }
    if (wrapped && (!next_tag(&tag) || !tag.closing || tag.name != "plist")) {
        return std::nullopt;
    }
    return result_;
}

// ---------------------------------------------------------------------------
// Binary ("bplist00")

class BinaryReader {
public:
    // Copies nothing: data, limits and keys must outlive the reader. The layout members stay zero
    // until read() has taken them from the trailer, and the other methods depend on them.
    BinaryReader(const QByteArray& data, const Limits& limits, const QStringList& keys)
        : data_(reinterpret_cast<const uchar*>(data.constData())),
          size_(static_cast<quint64>(data.size())), limits_(limits), keys_(keys) {}

    std::optional<QVariant> read();

private:
    // One object's marker, its count (elements, bytes or characters) and
    // where its content starts.
    struct Object {
        uchar type = 0;
        uchar info = 0;
        quint64 count = 0;
        quint64 content = 0;
    };

    // The first byte is the most significant: 0x01 0x02 gives 1 * 256 + 2 = 258. size must be at
    // most 8, since more bytes would push the first ones out of the value.
    static quint64 big_endian(const uchar* bytes, int size) {
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            value = (value << 8) | bytes[i];
        }
        return value;
    }
    // True when [start, start + length) lies within the objects' area.
    bool inside(quint64 start, quint64 length) const {
        // Written with a subtraction because start + length could wrap around for a huge length
        // from the file and then seem to fit.
        return start <= objects_end_ && length <= objects_end_ - start;
    }
    bool object(quint64 index, Object* object) const;
    bool ref(const Object& container, quint64 position, quint64* index) const;
    std::optional<QString> text(quint64 index) const;
    bool convert(quint64 index, int depth, QVariant* value);
    bool scalar(const Object& object, QVariant* value);

    const uchar* data_;
    quint64 size_;
    const Limits& limits_;
    const QStringList& keys_;
    // The widths in bytes of an offset table entry and of an object reference. read() admits 1, 2,
    // 4 and 8 only.
    int offset_size_ = 0;
    int ref_size_ = 0;
    quint64 count_ = 0;
    quint64 top_ = 0;
    quint64 table_ = 0;
    quint64 objects_end_ = 0;
    qsizetype nodes_ = 0;
    // Running total of converted text in UTF-16 units and of data in bytes, held against max_text.
    // Dictionary keys are not added to it.
    qsizetype bytes_ = 0;
};

// Looks up an object by its index and decodes its marker. It checks where the object starts, not
// that its content fits; callers test that with inside() before touching the content.
bool BinaryReader::object(quint64 index, Object* object) const {
    if (index >= count_) {
        return false;
    }
    // The product cannot overflow or leave the table, because index is below count_ and read()
    // checked that count_ entries fit.
    const quint64 offset =
        big_endian(data_ + table_ + index * static_cast<quint64>(offset_size_), offset_size_);
    if (offset < 8 || offset >= objects_end_) {
        return false;
    }
    const uchar marker = data_[offset];
    object->type = marker >> 4;
    object->info = marker & 0x0F;
    object->count = object->info;
    object->content = offset + 1;
    // Data, ASCII and UTF-16 strings, arrays, sets and dictionaries carry a count; for other types
    // the low four bits mean something else.
    const bool sized = object->type == 0x4 || object->type == 0x5 || object->type == 0x6 ||
                       object->type == 0xA || object->type == 0xC || object->type == 0xD;
    if (sized && object->info == 0x0F) {
        // The count follows as an integer object: marker 0x1n, then 2^n bytes.
        if (!inside(object->content, 1)) {
            return false;
        }
        // Example: 0x5F 0x10 0x14 starts an ASCII string. The low bits 0xF send us here, 0x10
        // announces an integer of 1 << 0 = 1 byte, and 0x14 gives a count of 20. content ends up
        // three bytes behind the marker.
        const uchar int_marker = data_[object->content];
        const int width = 1 << (int_marker & 0x0F);
        if ((int_marker >> 4) != 0x1 || width > 8 || !inside(object->content + 1, width)) {
            return false;
        }
        object->count = big_endian(data_ + object->content + 1, width);
        object->content += 1 + static_cast<quint64>(width);
    }
    return true;
}

// Only the index that was read is checked. The caller must already have made sure that the
// container's references lie within the objects' area, as position is not tested here.
bool BinaryReader::ref(const Object& container, quint64 position, quint64* index) const {
    const quint64 at = container.content + position * static_cast<quint64>(ref_size_);
    *index = big_endian(data_ + at, ref_size_);
    return *index < count_;
}

// Reads a string object, for keys and values alike; any other type gives nullopt, so a dictionary
// with a non-string key fails.
std::optional<QString> BinaryReader::text(quint64 index) const {
    Object key;
    if (!object(index, &key)) {
        return std::nullopt;
    }
    if (key.type == 0x5 && inside(key.content, key.count)) {
        const auto* bytes = reinterpret_cast<const char*>(data_ + key.content);
        // NUL characters are refused, as they are in XML text.
        if (std::memchr(bytes, 0, key.count) != nullptr) {
            return std::nullopt;
        }
        return QString::fromLatin1(bytes, static_cast<qsizetype>(key.count));
    }
    // The count counts 16-bit units. Comparing it with half the area first keeps key.count * 2
    // from wrapping around.
    if (key.type == 0x6 && key.count <= objects_end_ / 2 && inside(key.content, key.count * 2)) {
        QString result(static_cast<qsizetype>(key.count), Qt::Uninitialized);
        for (quint64 i = 0; i < key.count; ++i) {
            const auto unit = static_cast<char16_t>(big_endian(data_ + key.content + 2 * i, 2));
            if (unit == 0) {
                return std::nullopt;
            }
            result[static_cast<qsizetype>(i)] = QChar(unit);
        }
        if (!result.isValidUtf16()) { // a surrogate half without its other half
            return std::nullopt;
        }
        return result;
    }
    return std::nullopt;
}

// Converts an object that refers to no others. False means a broken file; a well-formed object
// with no usable value, such as null, succeeds with an invalid QVariant.
bool BinaryReader::scalar(const Object& object, QVariant* value) {
    switch (object.type) {
    case 0x0:
        if (object.info == 0x8 || object.info == 0x9) {
            *value = QVariant(object.info == 0x9);
            return true;
        }
        *value = QVariant(); // null and fill
        return object.info == 0x0 || object.info == 0xF;
    case 0x1: {
        const int width = 1 << object.info;
        if (object.info > 4 || !inside(object.content, width)) {
            return false;
        }
        if (width == 16) { // 128 bits: kept when the upper half is zero
            if (big_endian(data_ + object.content, 8) != 0) {
                *value = QVariant();
                return true;
            }
            *value = QVariant(static_cast<quint64>(big_endian(data_ + object.content + 8, 8)));
            return true;
        }
        // Eight bytes are signed (the cast keeps the bits); fewer are not.
        *value = QVariant(static_cast<qint64>(big_endian(data_ + object.content, width)));
        return true;
    }
    case 0x2:
    case 0x3: {
        // Dates are always eight bytes; for reals the marker gives the power of two, so 2 means a
        // float and 3 a double.
        const int width = object.type == 0x3 ? 8 : 1 << object.info;
        if ((width != 4 && width != 8) || !inside(object.content, width)) {
            return false;
        }
        const quint64 bits = big_endian(data_ + object.content, width);
        double number = 0;
        if (width == 4) {
            float single = 0;
            // big_endian has already produced a number in the machine's own byte order, so its
            // bits can be copied straight into the floating-point variable.
            const auto narrow = static_cast<quint32>(bits);
            std::memcpy(&single, &narrow, sizeof single);
            number = single;
        } else {
            std::memcpy(&number, &bits, sizeof number);
        }
        if (object.type == 0x2) {
            *value = QVariant(number);
        } else if (std::isfinite(number) && std::fabs(number) < 1e14) {
            // The bound of 1e14 seconds keeps the milliseconds near 1e17, well within 64 bits, and
            // llround from an undefined result. A stored 0.5 becomes 500 ms plus the epoch offset.
            const auto ms =
                static_cast<qint64>(std::llround(number * 1000.0)) + MAC_EPOCH_OFFSET * 1000;
            *value = QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
        } else {
            *value = QVariant();
        }
        return true;
    }
    case 0x4:
        if (!inside(object.content, object.count)) {
            return false;
        }
        *value = QVariant(QByteArray(reinterpret_cast<const char*>(data_ + object.content),
                                     static_cast<qsizetype>(object.count)));
        return true;
    case 0x8: {
        // A UID stores its length less one, so a marker of 0x80 is followed by one byte. It is
        // returned as a plain integer.
        const int width = object.info + 1;
        if (width > 8 || !inside(object.content, width)) {
            return false;
        }
        *value = QVariant(static_cast<qint64>(big_endian(data_ + object.content, width)));
        return true;
    }
    default:
        return false;
    }
}

// Converts an object and, recursively, what it refers to. Objects may be shared, and a shared one
// is converted and counted again for each reference, so nodes_ bounds the work and not just the
// number of objects in the file.
bool BinaryReader::convert(quint64 index, int depth, QVariant* value) {
    if (++nodes_ > limits_.max_nodes || depth > limits_.max_depth) {
        return false; // a reference cycle ends here too
    }
    Object item;
    if (!object(index, &item)) {
        return false;
    }
    switch (item.type) {
    case 0x5:
    case 0x6: {
        auto string = text(index);
        if (!string) {
            return false;
        }
        bytes_ += string->size();
        if (bytes_ > limits_.max_text) {
            return false; // one long text referenced over and over
        }
        *value = QVariant(*string);
        return true;
    }
    case 0x4:
        // The count comes unchecked from the file. Capping it at one above the limit still trips
        // the test below but keeps the sum from overflowing: with max_text 100, a count of 2^63
        // adds 101.
        bytes_ += static_cast<qsizetype>(std::min<quint64>(item.count, limits_.max_text + 1));
        if (bytes_ > limits_.max_text) {
            return false;
        }
        return scalar(item, value);
    case 0xA:
    case 0xC: {
        // The first comparison bounds the count by the file's size, so that the multiplication in
        // the second cannot wrap around. Sets take this path too and become lists.
        if (item.count > objects_end_ || !inside(item.content, item.count * ref_size_)) {
            return false;
        }
        QVariantList list;
        // The reservation is capped because a QVariant is much larger than the reference it comes
        // from; longer lists grow as their elements really arrive.
        list.reserve(static_cast<qsizetype>(std::min<quint64>(item.count, 4096)));
        for (quint64 i = 0; i < item.count; ++i) {
            quint64 child = 0;
            QVariant element;
            if (!ref(item, i, &child) || !convert(child, depth + 1, &element)) {
                return false;
            }
            list.append(std::move(element));
        }
        *value = QVariant(std::move(list));
        return true;
    }
    case 0xD: {
        // A dictionary stores all its key references first and then all its value references,
        // which is why the value for key i is at position count + i.
        if (item.count > objects_end_ / 2 || !inside(item.content, 2 * item.count * ref_size_)) {
            return false;
        }
        QVariantMap map;
        for (quint64 i = 0; i < item.count; ++i) {
            quint64 key_index = 0;
            quint64 value_index = 0;
            if (!ref(item, i, &key_index) || !ref(item, item.count + i, &value_index)) {
                return false;
            }
            const auto key = text(key_index);
            QVariant element;
            if (!key || !convert(value_index, depth + 1, &element)) {
                return false;
            }
            map.insert(*key, std::move(element));
        }
        *value = QVariant(std::move(map));
        return true;
    }
    default:
        return scalar(item, value);
    }
}

// Takes the layout from the trailer and checks it before any object is looked up; the bounds used
// by object(), ref() and inside() rest on these checks.
std::optional<QVariant> BinaryReader::read() {
    constexpr quint64 TRAILER = 32;
    if (size_ < 8 + TRAILER || std::memcmp(data_, "bplist0", 7) != 0) {
        return std::nullopt;
    }
    const uchar* trailer = data_ + size_ - TRAILER;
    offset_size_ = trailer[6];
    ref_size_ = trailer[7];
    count_ = big_endian(trailer + 8, 8);
    top_ = big_endian(trailer + 16, 8);
    table_ = big_endian(trailer + 24, 8);
    const auto valid_width = [](int width) {
        return width == 1 || width == 2 || width == 4 || width == 8;
    };
    const quint64 table_end = size_ - TRAILER;
    // The order matters: the widths are verified before one of them is used as a divisor. Dividing
    // also avoids an overflow in count_ * offset_size_. With table_ 50, table_end 68 and two-byte
    // offsets, at most 18 / 2 = 9 objects are accepted. A table_ of at least 9 leaves room for one
    // object behind the 8-byte header.
    if (!valid_width(offset_size_) || !valid_width(ref_size_) || count_ == 0 || top_ >= count_ ||
        table_ < 9 || table_ > table_end || count_ > (table_end - table_) / offset_size_) {
        return std::nullopt;
    }
    objects_end_ = table_;

    if (keys_.isEmpty()) {
        QVariant value;
        if (!convert(top_, 1, &value)) {
            return std::nullopt;
        }
        return value;
    }
    // Only the chosen keys of the top-level dictionary, and only scalars.
    Object top;
    if (!object(top_, &top) || top.type != 0xD || top.count > objects_end_ / 2 ||
        !inside(top.content, 2 * top.count * ref_size_)) {
        return std::nullopt;
    }
    QVariantMap map;
    for (quint64 i = 0; i < top.count; ++i) {
        quint64 key_index = 0;
        quint64 value_index = 0;
        if (!ref(top, i, &key_index) || !ref(top, top.count + i, &value_index)) {
            return std::nullopt;
        }
        const auto key = text(key_index);
        if (!key) {
            return std::nullopt;
        }
        // A value that was not asked for is passed over without decoding its object; only its
        // reference has to be a valid index.
        if (!keys_.contains(*key)) {
            continue;
        }
        Object item;
        if (!object(value_index, &item)) {
            return std::nullopt;
        }
        if (item.type == 0xA || item.type == 0xC || item.type == 0xD) {
            continue;
        }
        QVariant value;
        // Depth 2 because the top-level dictionary, which is not itself converted here, counts as
        // depth 1.
        if (!convert(value_index, 2, &value)) {
            return std::nullopt;
        }
        map.insert(*key, std::move(value));
    }
    return QVariant(std::move(map));
}

} // namespace

// Picks the reader by the first bytes: binary by its signature, XML by a leading '<' after
// whitespace, and the OpenStep text form for the rest. An empty keys list means that everything is
// converted.
std::optional<QVariant> read(const QByteArray& data, const Limits& limits,
                             const QStringList& keys) {
    if (data.isEmpty() || data.size() > limits.max_bytes) {
        return std::nullopt;
    }
    // A binary file cut before the end of its header is no text either.
    if (data.startsWith("bplist0") || QByteArrayView("bplist0").startsWith(data)) {
        // The second test above catches data such as "bpl", which would otherwise pass for
        // OpenStep text; the reader then refuses it for being too short.
        return BinaryReader(data, limits, keys).read();
    }
    const std::optional<QByteArray> text = as_utf8(data);
    if (!text) {
        return std::nullopt;
    }
    qsizetype first = 0;
    while (first < text->size() && is_space(text->at(first))) {
        ++first;
    }
    if (first < text->size() && text->at(first) == '<') {
        // The reader points into *text, which stays alive until read() has returned; the result
        // holds its own copies.
        return XmlReader(*text, limits, keys).read();
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(*text);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return read_openstep(decoded, limits, keys, false);
}

} // namespace PropertyList::internal

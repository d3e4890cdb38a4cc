#pragma once

// Writing the text of a menu document directly: a growing buffer, and a
// text as the wire writes it.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>

namespace MenuDocs::internal {

// A growing text written through a cursor: room is made once per piece, then
// bytes are stored without QByteArray's checks on every character.
class TextOut {
public:
    explicit TextOut(qsizetype capacity) {
        buffer_.resize(std::max<qsizetype>(capacity, 64));
        cursor_ = buffer_.data();
    }
    // Writes into the storage of a text no one else holds any more, when it
    // has room: a large document made again and again then costs the
    // system no new pages.
    TextOut(QByteArray&& reuse, qsizetype capacity) {
        if (reuse.isDetached() && reuse.capacity() >= capacity) {
            buffer_ = std::move(reuse);
            buffer_.resize(buffer_.capacity());
        } else {
            reuse = QByteArray();
            buffer_.resize(std::max<qsizetype>(capacity, 64));
        }
        cursor_ = buffer_.data();
    }
    void room(qsizetype count) {
        const qsizetype used = cursor_ - buffer_.data();
        if (used + count > buffer_.size()) {
            buffer_.resize(std::max(buffer_.size() * 2, used + count));
            cursor_ = buffer_.data() + used;
        }
    }
    template <size_t N> void literal(const char (&text)[N]) {
        room(N - 1);
        std::memcpy(cursor_, text, N - 1);
        cursor_ += N - 1;
    }
    void bytes(const char* data, qsizetype count) {
        room(count);
        std::memcpy(cursor_, data, static_cast<size_t>(count));
        cursor_ += count;
    }
    qsizetype size() const { return cursor_ - buffer_.data(); }
    // After room() for it.
    void put(char c) { *cursor_++ = c; }
    char* cursor() { return cursor_; }
    void advance(qsizetype count) { cursor_ += count; }
    QByteArray take() {
        buffer_.resize(cursor_ - buffer_.data());
        return std::move(buffer_);
    }

private:
    QByteArray buffer_;
    char* cursor_ = nullptr;
};

// A text as WireJson::to_text() writes it: quoted; DEL and every character
// above 7-bit ASCII as a \u escape of its UTF-16 units; control characters
// escaped. A lone surrogate half is "?", as in the UTF-8 the tree is built from.
// Copies units that stand for themselves on the wire (printable 7-bit ASCII
// but the quote and the backslash), one byte a unit; false when another was
// among them (what was copied is then of no use). Branch-free, so that the
// compiler may take many units at a time.
inline bool copy_wire_plain(const char16_t* __restrict units, qsizetype size, char* __restrict to) {
    unsigned other = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned unit = units[i];
        other |= static_cast<unsigned>(unit < 0x20) | static_cast<unsigned>(unit >= 0x7f) |
                 static_cast<unsigned>(unit == '"') | static_cast<unsigned>(unit == '\\');
        to[i] = static_cast<char>(unit);
    }
    return other == 0;
}

inline void append_wire_text(TextOut& out, const QString& text) {
    static const char* const HEX = "0123456789abcdef";
    const qsizetype size = text.size();
    out.room(size * 6 + 2); // each unit at most a \u escape
    // Most names, keys and paths need no escape: copied in one pass.
    {
        char* to = out.cursor();
        to[0] = '"';
        if (copy_wire_plain(reinterpret_cast<const char16_t*>(text.constData()), size, to + 1)) {
            to[size + 1] = '"';
            out.advance(size + 2);
            return;
        }
    }
    const auto unicode_escape = [&out](char16_t unit) {
        out.put('\\');
        out.put('u');
        out.put(HEX[(unit >> 12) & 0xF]);
        out.put(HEX[(unit >> 8) & 0xF]);
        out.put(HEX[(unit >> 4) & 0xF]);
        out.put(HEX[unit & 0xF]);
    };
    const auto escape = [&out](char c) {
        out.put('\\');
        out.put(c);
    };
    out.put('"');
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit >= 0x20 && unit < 0x7f && unit != '"' && unit != '\\') {
            out.put(static_cast<char>(unit));
            continue;
        }
        if (unit >= 0x80) {
            if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                QChar::isLowSurrogate(units[i + 1].unicode())) {
                unicode_escape(unit);
                unicode_escape(units[++i].unicode());
            } else if (QChar::isSurrogate(unit)) {
                out.put('?');
            } else {
                unicode_escape(unit);
            }
            continue;
        }
        switch (unit) {
        case '"':
            escape('"');
            break;
        case '\\':
            escape('\\');
            break;
        case '\b':
            escape('b');
            break;
        case '\f':
            escape('f');
            break;
        case '\n':
            escape('n');
            break;
        case '\r':
            escape('r');
            break;
        case '\t':
            escape('t');
            break;
        default: // the other control characters and DEL
            unicode_escape(unit);
        }
    }
    out.put('"');
}

} // namespace MenuDocs::internal

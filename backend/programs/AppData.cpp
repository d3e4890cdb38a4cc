#include "programs/AppData.h"

#include <QSet>
#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// Writing: the text is built directly, in the form nlohmann's compact dump
// gives (the form the file has always had): no spaces, non-ASCII as UTF-8,
// '"' and '\\' escaped, control characters as \b \f \n \r \t or \u00xx.

void append_escaped_utf8(QByteArray& out, const QByteArray& utf8) {
    static const char* const HEX = "0123456789abcdef";
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default:
            if (byte < 0x20) {
                const char escaped[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 0xF]};
                out.append(escaped, sizeof escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// Copies 7-bit ASCII without a character to escape, one byte a unit; false
// when another unit was among them (what was copied is then of no use).
// Branch-free, so that the compiler may take many units at a time.
bool copy_plain(const char16_t* __restrict units, qsizetype size, char* __restrict to) {
    unsigned high = 0;   // every unit ORed: 0x80 or above means not ASCII
    unsigned escape = 0; // a control, a quote or a backslash
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned unit = units[i];
        high |= unit;
        escape |= static_cast<unsigned>(unit < 0x20) | static_cast<unsigned>(unit == '"') |
                  static_cast<unsigned>(unit == '\\');
        to[i] = static_cast<char>(unit);
    }
    return high < 0x80 && escape == 0;
}

void append_text(QByteArray& out, const QString& text) {
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    // Most names and paths are 7-bit ASCII without a character to escape:
    // copied unit by unit into room made once, in one pass that gives up at
    // the first other unit.
    const qsizetype start = out.size();
    const qsizetype end = start + size + 2;
    if (out.capacity() < end) {
        out.reserve(std::max(end, out.capacity() * 2));
    }
    out.resize(end);
    char* cursor = out.data() + start;
    *cursor++ = '"';
    if (!copy_plain(units, size, cursor)) {
        out.resize(start);
        append_escaped_utf8(out, text.toUtf8()); // a lone surrogate becomes "?"
        return;
    }
    cursor[size] = '"';
}

void append_list(QByteArray& out, const QStringList& list) {
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        append_text(out, list[i]);
    }
    out.append(']');
}

void append_flag(QByteArray& out, const char* member, bool value) {
    out.append(member);
    out.append(value ? "true" : "false");
}

} // namespace

void AppData::clear() {
    *this = AppData{};
}

QByteArray AppData::to_json() const {
    QByteArray out;
    // About 250 bytes an app: reserved once, the text is never copied.
    out.reserve(256 + appinfo.size() * 300);
    out.append("{\"categories\":");
    append_list(out, categories);
    out.append(",\"apps\":{");
    bool first = true;
    for (const auto& [name, keys] : apps) {
        if (!first) {
            out.append(',');
        }
        first = false;
        append_text(out, name);
        out.append(':');
        append_list(out, keys);
    }
    out.append("},\"appinfo\":{");
    first = true;
    for (const auto& [key, entry] : appinfo) {
        if (!first) {
            out.append(',');
        }
        first = false;
        append_text(out, key);
        out.append(":{\"bundleid\":");
        if (entry.bundleid) {
            append_text(out, *entry.bundleid);
        } else {
            out.append("null");
        }
        out.append(",\"appkey\":");
        append_text(out, entry.appkey);
        out.append(",\"name\":");
        append_text(out, entry.name);
        out.append(",\"path\":");
        append_text(out, entry.path);
        append_flag(out, ",\"newinstc\":", entry.newinstc);
        append_flag(out, ",\"runbkgd\":", entry.runbkgd);
        append_flag(out, ",\"hideapp\":", entry.hideapp);
        // Only where there are any: the other entries stay as they were.
        if (!entry.altnames.isEmpty()) {
            out.append(",\"altnames\":");
            append_list(out, entry.altnames);
        }
        out.append('}');
    }
    out.append("},\"recent\":");
    append_list(out, recent);
    out.append(",\"pinned_apps\":");
    append_list(out, pinned_apps);
    out.append(",\"hidden_apps\":");
    append_list(out, hidden_apps);
    out.append(",\"use_asset_icons\":");
    append_list(out, use_asset_icons);
    out.append('}');
    return out;
}

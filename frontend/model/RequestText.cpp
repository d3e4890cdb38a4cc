/*
 * Writes a request as JSON text by hand. build() puts the id first and then the members in list
 * order, and passes the id and the names through string(), which quotes and escapes them.
 */
#include "model/RequestText.h"

namespace RequestText {

QString string(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Values are appended as they stand, so each must already be JSON: a text needs string() first, a
// number or true goes in bare.
QString build(const QString& id, const QList<std::pair<QString, QString>>& members) {
    QString text = QStringLiteral("{\n    \"id\": ") + string(id);
    for (const auto& [name, value] : members) {
        text += QStringLiteral(",\n    ") + string(name) + QStringLiteral(": ") + value;
    }
    text += QStringLiteral("\n}");
    return text;
}

} // namespace RequestText

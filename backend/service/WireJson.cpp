#include "service/WireJson.h"

namespace WireJson {

QByteArray to_text(const Json& value) {
    // nlohmann writes the compact form with ASCII escapes; the separators get
    // their space afterwards, outside strings only.
    const std::string compact = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    QByteArray text;
    text.reserve(static_cast<qsizetype>(compact.size() + compact.size() / 8));
    bool in_string = false;
    bool escaped = false;
    for (const char c : compact) {
        text.append(c);
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == ',' || c == ':') {
            text.append(' ');
        }
    }
    return text;
}

} // namespace WireJson

#include "service/WireJson.h"

namespace WireJson {

QByteArray to_text(const Json& value) {
    // nlohmann writes the compact form with ASCII escapes; the separators get
    // their space afterwards, outside strings only.
    const std::string compact = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    QByteArray text;
    text.reserve(static_cast<qsizetype>(compact.size() + compact.size() / 8));
    // Copied in runs, each ending after a separator that takes its space.
    const char* const begin = compact.data();
    const char* const end = begin + compact.size();
    const char* run = begin;
    bool in_string = false;
    bool escaped = false;
    for (const char* c = begin; c != end; ++c) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (*c == '\\') {
                escaped = true;
            } else if (*c == '"') {
                in_string = false;
            }
        } else if (*c == '"') {
            in_string = true;
        } else if (*c == ',' || *c == ':') {
            text.append(run, c + 1 - run);
            text.append(' ');
            run = c + 1;
        }
    }
    text.append(run, end - run);
    return text;
}

} // namespace WireJson

#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>

// The text of a response body: JSON on one line with ", " between members and
// elements and ": " after keys, every character outside 7-bit ASCII written
// as a \u escape (a surrogate pair beyond the Basic Multilingual Plane).
namespace WireJson {

using Json = nlohmann::ordered_json;

QByteArray to_text(const Json& value);

} // namespace WireJson

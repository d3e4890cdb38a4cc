#pragma once

#include "wire/Contract.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <type_traits>
#include <utility>

// Request texts from the fixed template: an opening brace, each member on a
// line of its own indented by four spaces ("id" first), commas at line ends,
// the closing brace on its own line.
namespace RequestText {

// A JSON string literal: quotes, backslashes and control characters escaped.
QString string(const QString& value);
inline QString number(long long value) {
    return QString::number(value);
}
inline QString null() {
    return QStringLiteral("null");
}

// Members are name and already written JSON value.
QString build(const QString& id, const QList<std::pair<QString, QString>>& members = {});

// The C++ type of a member's value: QString for a text, int for an integer,
// QString for a text or null (the empty text is written as null).
template <Wire::ValueType type>
using ValueOf = std::conditional_t<type == Wire::ValueType::Integer, int, QString>;

template <Wire::ValueType type, typename Value> QString valueText(const Value& value) {
    static_assert(std::is_same_v<Value, ValueOf<type>>,
                  "the wire contract gives this member another type");
    if constexpr (type == Wire::ValueType::Integer) {
        return number(value);
    } else if constexpr (type == Wire::ValueType::TextOrNull) {
        return value.isEmpty() ? null() : string(value);
    } else {
        return string(value);
    }
}

// A request of the wire contract: its id, then its members with these
// values, in the contract's order and typed as it says.
template <const Wire::RequestKind& kind, typename... Values>
QString build(const Values&... values) {
    static_assert(sizeof...(Values) == kind.members().size(),
                  "the wire contract gives this request other members");
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return build(
            QString::fromLatin1(kind.id),
            QList<std::pair<QString, QString>>{{QString::fromLatin1(kind.members()[I].name),
                                                valueText<kind.members()[I].type>(values)}...});
    }
    (std::index_sequence_for<Values...>());
}

} // namespace RequestText

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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

} // namespace RequestText

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Property lists through libplist: read in any form (XML or binary), written
// as XML. Values map to QVariant: bool, qint64, double, QString, QByteArray,
// QDateTime, QVariantList and QVariantMap.
namespace PropertyList {

std::optional<QVariant> parse(const QByteArray& data);
// The top-level dictionary of a property-list file; nullopt when the file is
// missing, unreadable, not a property list, or not a dictionary at its top.
std::optional<QVariantMap> read_dict_file(const QString& path);
std::optional<QVariantMap> parse_dict(const QByteArray& data);

// XML with the dictionary keys in alphabetical order.
QByteArray to_xml(const QVariant& value);
// The binary form (bplist00), as many app bundles ship their Info.plist.
QByteArray to_binary(const QVariant& value);

} // namespace PropertyList

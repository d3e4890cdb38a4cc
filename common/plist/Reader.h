#pragma once

#include "plist/PropertyList.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace PropertyList::internal {

// The value of a property list in any form (binary, XML in any encoding,
// OpenStep text); nullopt when it is none, or
// breaks a limit. With keys, the top level must be a dictionary and only
// those of its keys whose values are not arrays or dictionaries are read.
std::optional<QVariant> read(const QByteArray& data, const Limits& limits, const QStringList& keys);

// The same from the old text form (OpenStep), already decoded; with
// strings_file, the top may also be a strings file's entries without braces.
std::optional<QVariant> read_openstep(const QString& text, const Limits& limits,
                                      const QStringList& keys, bool strings_file);

} // namespace PropertyList::internal

#pragma once

#include "plist/PropertyList.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace PropertyList::internal {

// The value of a property list in either form; nullopt when it is none, or
// breaks a limit. With keys, the top level must be a dictionary and only
// those of its keys whose values are not arrays or dictionaries are read.
std::optional<QVariant> read(const QByteArray& data, const Limits& limits, const QStringList& keys);

} // namespace PropertyList::internal

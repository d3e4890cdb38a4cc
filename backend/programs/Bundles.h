#pragma once

// What the catalogue's source files share about reading app bundles.
#include "programs/Catalogue.h"

#include <QVariantMap>
#include <optional>

namespace Programs::internal {

// The key and the display name from an already parsed Info.plist (nullopt
// when it could not be read), so that a scan parses each bundle once.
AppKey appkey_from_info(const QString& app_path, const std::optional<QVariantMap>& info);
QString app_name_from_info(const QString& app_path, const std::optional<QVariantMap>& info);
std::optional<QVariantMap> read_info_plist(const QString& app_path);

} // namespace Programs::internal

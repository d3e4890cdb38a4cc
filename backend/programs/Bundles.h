#pragma once

// What the catalogue's source files share about reading app bundles.
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QVariantMap>
#include <optional>

namespace Programs::internal {

// What making one app's icon needs, taken from the record on the GUI
// thread, so that the icon can be made on any thread.
struct IconJob {
    QString appkey;
    QString bundle;
    bool asset_icon = false; // made from the asset catalogue first
};
// Throws OmbrixError for an unknown key.
IconJob icon_job(const QString& appkey);
AppIcon icon_target(const QString& appkey);
QString failure_marker(const QString& appkey);
// Moves icons_generation() on.
void icons_may_have_changed();
// get_app_icon() for a job: callable from any thread.
AppIcon make_icon(const IconJob& job, bool reload);

// The key and the display name from an already parsed Info.plist (nullopt
// when it could not be read), so that a scan parses each bundle once.
AppKey appkey_from_info(const QString& app_path, const std::optional<QVariantMap>& info);
QString app_name_from_info(const QString& app_path, const std::optional<QVariantMap>& info);
// What a scan needs of one bundle: its key and its display name.
struct BundleFacts {
    AppKey key;
    QString name;
};
// The facts of the bundle at a path. They are kept for the bundle's path
// while its Info.plist stays the same file with the same size and times, so
// that an update after an install parses only the new bundles; an app whose
// name comes from its localized strings is always read again. A bundle whose
// Info.plist changed since the last look moves icons_generation() on.
BundleFacts bundle_facts(const QString& app_path);
// Forgets every kept fact (a full rebuild reads each bundle again).
void forget_bundle_facts();

// The keys of an app's Info.plist the catalogue uses, read as scalars only
// (texts, numbers, true/false); nullopt when the file is missing, not a
// regular file, too long, or no property list within the reader's limits.
std::optional<QVariantMap> read_info_plist(const QString& app_path);

// A bundle identifier as the catalogue uses it (in app keys, on the wire):
// letters, digits, ".", "-" and "_", at most 255 of them; nullopt for
// anything else (the app is then known by its folder name).
std::optional<QString> checked_bundle_id(const QVariant& value);
// A name to show: control characters removed, at most 255 characters.
QString shown_text(const QVariant& value);
// A file name from the bundle's metadata (its executable, its icon): a plain
// name, no folder in it, not "." or "..", no control characters; empty
// otherwise.
QString plain_file_name(const QVariant& value);
// The file of that name in a folder of the bundle, when it exists and,
// links resolved, lies inside the bundle; empty otherwise.
QString file_inside_bundle(const QString& bundle, const QString& folder, const QString& name);

} // namespace Programs::internal

#pragma once

// What the catalogue's source files share about reading app bundles.
#include "core/Files.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QVariantMap>
#include <optional>

namespace Programs::internal {

// What making one app's icon needs, taken from the record on the GUI
// thread, so that the icon can be made on any thread.
struct IconJob {
    QString appkey;
    QString bundle;          // or a desktop entry
    bool asset_icon = false; // made from the asset catalogue first
    bool desktop = false;    // a desktop entry's: from its theme icon
    QString theme_icon;      // the entry's "Icon"
    QString theme;           // the desktop's icon theme
};
// Throws OmbrixError for an unknown key.
IconJob icon_job(const QString& appkey);
// The job for an app at a path (on the GUI thread).
IconJob job_for(const QString& appkey, const QString& path, bool asset_icon);
AppIcon icon_target(const QString& appkey);
QString failure_marker(const QString& appkey);
// Moves icons_generation() on: for any app's icon, or for one app's.
void icons_may_have_changed();
void icon_may_have_changed(const QString& appkey);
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
// One bundle read: its facts, and what its Info.plist was when the reading
// began (nothing when it had none), so that a later look can tell whether it
// changed since.
struct BundleLook {
    BundleFacts facts;
    std::optional<Files::Signature> plist;
};
BundleLook read_bundle(const QString& app_path);
class Settle;
// The bundle folder's times have settled (a bundle without an Info.plist
// may be one still being copied).
bool bundle_settled(const QString& app_path, const Settle& settle);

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

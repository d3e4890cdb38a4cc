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
// when it could not be read), so that a scan parses each bundle once. The
// key never depends on the user's language: it is made from the folder's
// name and the bundle identifier.
AppKey appkey_from_info(const QString& app_path, const std::optional<QVariantMap>& info);

// The languages names are shown in, most preferred first ("de-DE", "de"):
// the ones given, or without any the user's.
QStringList name_languages(const QStringList& languages);
// The localization folders of the bundle's resources (ending in "/") that the
// languages choose, best first, as the Mac chooses them: each language's
// ("de-DE" names "de_DE.lproj", "de-DE.lproj", "de.lproj", "German.lproj",
// in any letter case), then the development region's, then English's.
QStringList localization_folders(const QString& resources, const QStringList& languages,
                                 const QString& development_region);
// An app's name as the Mac shows it to a user of these languages (the
// user's when none are given): its Info.plist's CFBundleDisplayName, else
// CFBundleName, else the folder's name; for a bundle whose
// LSHasLocalizedDisplayName is true, the CFBundleDisplayName (else
// CFBundleName) of the InfoPlist.strings of the first localization folder
// the languages choose that names it. With it, the English name when that is
// another.
struct BundleNames {
    QString shown;
    QString english; // empty: the same as the shown name
};
BundleNames app_names_from_info(const QString& app_path, const std::optional<QVariantMap>& info,
                                const QStringList& languages);
QString app_name_from_info(const QString& app_path, const std::optional<QVariantMap>& info,
                           const QStringList& languages);
// What a scan needs of one bundle: its key, its display name, and the other
// names it is found by (its English name; a desktop entry's untranslated
// one).
struct BundleFacts {
    AppKey key;
    QString name;
    QStringList altnames;
};
// One bundle read: its facts, and what its Info.plist was when the reading
// began (nothing when it had none), so that a later look can tell whether it
// changed since.
struct BundleLook {
    BundleFacts facts;
    std::optional<Files::Signature> plist;
};
BundleLook read_bundle(const QString& app_path, const QStringList& languages);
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
// A name to show: line breaks and tabs as spaces, other control characters
// removed, at most 255 characters, trimmed.
QString shown_text(const QVariant& value);
// A file name from the bundle's metadata (its executable, its icon): a plain
// name, no folder in it, not "." or "..", no control characters; empty
// otherwise.
QString plain_file_name(const QVariant& value);
// The file of that name in a folder of the bundle, when it exists and,
// links resolved, lies inside the bundle; empty otherwise.
QString file_inside_bundle(const QString& bundle, const QString& folder, const QString& name);

} // namespace Programs::internal

/*
 * Derives the program's places and version from the bundle path the platform reports, each path
 * extending the one before it. Without a bundle the empty string is passed along, so callers need
 * to test only for that.
 */
#include "app/BundleInfo.h"

#include "platform/Paths.h"
#include "plist/PropertyList.h"

namespace BundleInfo {

QString executable_path() {
    return Platform::executable_path();
}

QString contents_path() {
    const QString bundle = Platform::bundle_path();
    // Appending to an empty path would give "/Contents", a folder at the root of the disk.
    return bundle.isEmpty() ? QString() : bundle + QStringLiteral("/Contents");
}

QString resources_path() {
    const QString contents = contents_path();
    return contents.isEmpty() ? QString() : contents + QStringLiteral("/Resources");
}

QString short_version() {
    const QString contents = contents_path();
    if (contents.isEmpty()) {
        return {};
    }
    const auto info = PropertyList::read_dict_file(contents + QStringLiteral("/Info.plist"));
    const QVariant version =
        info ? info->value(QStringLiteral("CFBundleShortVersionString")) : QVariant();
    // Only a real string counts: toString() would also turn a number into text.
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

QString backend_executable() {
    const QString resources = resources_path();
    return resources.isEmpty()
               ? QString()
               : resources + QStringLiteral("/Ombrix4Mac.app/Contents/MacOS/ombrixsrv");
}

} // namespace BundleInfo

// Fuzz target: the bytes of an app bundle's Info.plist, read whole and for
// the catalogue's few keys, in every form (the first bytes choose), and the
// same bytes as its InfoPlist.strings. Nothing may crash, hang, recurse
// without bound, read out of bounds or leak.

#include "plist/PropertyList.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QStringList keys = {"CFBundleIdentifier", "CFBundleDisplayName",
                                     "CFBundleName",       "LSHasLocalizedDisplayName",
                                     "CFBundleIconFile",   "CFBundleIconName",
                                     "CFBundleExecutable", "CFBundleDevelopmentRegion"};
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto whole = PropertyList::parse(file)) {
        // What was read writes back (the preferences file takes this path).
        PropertyList::to_xml(*whole);
    }
    PropertyList::parse_keys(file, keys);
    PropertyList::parse_strings(file);
    return 0;
}

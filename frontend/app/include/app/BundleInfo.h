#pragma once

#include <QString>

// The front end's own application bundle: Ombrix.app/Contents/MacOS/Ombrix.
namespace BundleInfo {

QString executable_path();
// Ombrix.app/Contents; empty when the program does not run from a bundle.
QString contents_path();
QString resources_path();
// "CFBundleShortVersionString" of Contents/Info.plist; empty when missing
// or not a text.
QString short_version();
// The back end inside the bundle's resources.
QString backend_executable();

} // namespace BundleInfo

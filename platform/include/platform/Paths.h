#pragma once

#include <QString>
#include <optional>

// Where things are on this system: the running program, its bundle, the
// fixed system folders, the user's caches folder.
//
// On macOS these are the system's own places. Elsewhere a folder tree plays
// the Mac's disk: the stand-in setting OMBRIX_SYSROOT is put in front of the
// fixed system folders.
namespace Platform {

// The running executable, links resolved; empty when it cannot be told.
QString executable_path();

// The application bundle ("Name.app") whose Contents/MacOS folder holds the
// running executable; empty when the program does not run from a bundle.
QString bundle_path();

// The Ombrix.app whose files a program outside any bundle (a test, a
// benchmark, a tool of the build) uses: the development setting
// OMBRIX_DEV_BUNDLE, the build tree's Ombrix.app. Empty when it is not set;
// the shipped programs run from their bundle and never need it.
QString development_bundle();

// A fixed system folder ("/Applications", "/System/Applications",
// "/Volumes", or a path below one of them) as it is found on this system.
QString system_path(const QString& absolute_path);

// The user's caches folder ("~/Library/Caches" on a Mac).
QString caches_folder();

// The last modification of a file or folder in seconds since the epoch, with
// the file system's sub-second part; nullopt when it cannot be read.
std::optional<double> modification_time(const QString& path);

} // namespace Platform

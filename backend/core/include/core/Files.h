#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// File helpers shared by every writer of state on disk.
namespace Files {

// Writes the whole content through a temporary file in the same folder and a
// rename, so that a crash never leaves a half-written file. Creates missing
// parent folders. Throws OmbrixError naming the caller on failure.
void write_atomically(const QString& path, const QByteArray& content, const QString& caller,
                      QFileDevice::Permissions permissions = {});

// Moves a file that exists but cannot be parsed out of the way: to
// "<path>.corrupt", or "<path>.corrupt-<timestamp>" when that name is taken.
// Returns the new path, or an empty text when the move failed.
QString move_aside_corrupt(const QString& path);

bool is_regular_file(const QString& path);
bool is_folder(const QString& path);

// Reads a whole file; nullopt-like empty result with ok=false when unreadable.
QByteArray read_all(const QString& path, bool* ok = nullptr);

} // namespace Files

#pragma once

#include "core/Prefs.h"

#include <QString>

// The preferences file (Paths::prefs_file()), a property list of the keys
// Prefs names. Every reader sees every key: what the file lacks comes from the
// defaults. A file that cannot be written, or one that stands there and
// cannot be read (and so must not be replaced), leaves the preferences in
// memory, read from there until a write succeeds.
namespace PrefsFile {

// At start, before anything reads the preferences: creates the file from the
// defaults when there is none (or a broken one was moved aside), adds the
// keys of later versions and stamps this version. True when the file was
// stamped with an older version: this start follows an update.
bool prepare();

// Writes the defaults, stamped with this version.
void create(const QString& path);
// The preferences, read anew from the file. Keys missing from the file are
// filled in from the defaults. After a write failed, the preferences kept in
// memory instead.
Prefs::Dict read();
// Writes the whole dictionary, keys in alphabetical order. When the file
// cannot be written, or a file stands there that cannot be read, the
// dictionary is kept in memory; the failure goes to SaveFailures, and the
// result is false.
bool write(const Prefs::Dict& prefs);
// Sets one preference in the preferences as they stand now, keeping every
// other key.
template <typename T> bool write_one(const Prefs::Key<T>& key, const T& value) {
    Prefs::Dict prefs = read();
    Prefs::set(prefs, key, value);
    return write(prefs);
}

// Forgets the preferences kept in memory (tests start each case afresh).
void reset();

} // namespace PrefsFile

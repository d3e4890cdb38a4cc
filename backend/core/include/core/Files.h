#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <ctime>
#include <optional>
#include <sys/types.h>

// File helpers shared by every writer of state on disk.
namespace Files {

// Writes the whole content to a new temporary file "<path>.tmp-XXXXXX" in the
// same folder, checks every write, syncs it to the disk and renames it over
// the path; the folder is synced afterwards. When any step fails (a full
// disk, a folder in the way, no rights) the temporary file is removed and
// whatever stood at the path is left as it was; false, with the reason in
// *error (the system's words, "No space left on device"). A link at the path is replaced by the
// file, never written through. Creates missing parent folders. Permissions default to the usual
// ones for a new file (read and write for the owner, read for others, less the umask).
[[nodiscard]] bool write_atomically(const QString& path, const QByteArray& content, QString* error,
                                    QFileDevice::Permissions permissions = {});

// Adds the content at the end of the file (made, for its owner only, with
// its folders, when missing) and syncs it to the disk before returning; a new file's folder is
// synced too. A link at the path is refused. When a step fails the file is
// cut back to its former length; false, with the reason in *error.
[[nodiscard]] bool append_durably(const QString& path, const QByteArray& content, QString* error);

// Cuts a regular file to nothing; true when there is no file at the path.
bool empty_file(const QString& path);

// Removes what an interrupted write_atomically() (or the writer before it,
// which named its temporary files "<name>.XXXXXX") left next to the path.
// Returns how many files went.
int remove_write_leftovers(const QString& path);

// Moves a file that exists but cannot be parsed out of the way: to
// "<path>.corrupt", or "<path>.corrupt-<timestamp>" when that name is taken.
// Returns the new path, or an empty text when the move failed.
QString move_aside_corrupt(const QString& path);

// A regular file, or a link to one (not a pipe, a device or a folder).
bool is_regular_file(const QString& path);
bool is_folder(const QString& path);

// The outcome of reading a whole file: error_number is 0 when it was read,
// ENOENT when nothing is at the path (a dangling link included), or why it
// could not be read.
struct ReadResult {
    QByteArray data;
    int error_number = 0;

    bool ok() const { return error_number == 0; }
    bool missing() const;
};
// Reads a whole regular file. Anything else at the path (a folder, a device,
// a pipe) is refused with EINVAL without blocking; so is a file longer than
// max_size (EFBIG).
ReadResult read_file(const QString& path, qsizetype max_size = 64 * 1024 * 1024);

// Reads a whole file; an empty result with ok=false when it cannot be read.
QByteArray read_all(const QString& path, bool* ok = nullptr);

// What tells that a regular file is still the file it was: replacing or
// rewriting it changes its inode, its size or one of its times (a write
// that keeps the others still moves the change time).
struct Signature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // Nothing when the path is not a regular file (or not there).
    static std::optional<Signature> of(const QString& path);
    bool operator==(const Signature& other) const;
    // Both times are more than two seconds past: times move in ticks, so two
    // writes within one tick could leave a signature taken between them
    // looking like the second.
    bool settled() const;
};

} // namespace Files

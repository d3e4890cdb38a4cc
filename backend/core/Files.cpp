/*
 * Reads, writes, empties and tidies files through POSIX calls, with Qt handling paths and folder
 * listings. A whole-file write goes to a temporary file beside the target, which is synced and
 * then renamed over it. An append goes straight to the file and is cut back if it fails. Writers
 * report failure through a bool and an optional text, while reading carries an errno value in its
 * result. A Signature tells a caller by one stat whether a path still holds the file it saw
 * before.
 */
#include "core/Files.h"

#include "platform/FileTimes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {

QString error_text(int error_number) {
    return QString::fromLocal8Bit(std::strerror(error_number));
}

// The process's umask, read once (the first write happens at start-up, before
// any other thread creates files: reading it means setting it for a moment).
mode_t process_umask() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return mask;
}

// fchmod does not apply the umask as open does, so an empty set gets the usual default here: with
// a umask of 022, 0666 becomes 0644. Permissions that are given are taken without the umask.
mode_t to_mode(QFileDevice::Permissions permissions) {
    if (permissions == QFileDevice::Permissions{}) {
        return 0666 & ~process_umask();
    }
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto& [flag, bit] : bits) {
        if (permissions.testFlag(flag)) {
            mode |= bit;
        }
    }
    return mode;
}

// One write may take only part of the buffer: if 60 of 100 bytes go, the loop continues with the
// last 40. On false, errno holds the reason and some bytes may already be in the file.
bool write_all(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of zero bytes sets no errno, but the callers read it after a false return.
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Syncs the folder, so that the rename itself survives a power cut. Some
// file systems cannot sync a folder; that is not a failure of the write.
void sync_folder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Until the rename succeeds the target keeps its old content, and each failure after the temporary
// file is made removes it again. The data must be synced before the rename, or a power cut could
// leave the final name on incomplete content.
bool write_atomically(const QString& path, const QByteArray& content, QString* error,
                      QFileDevice::Permissions permissions) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    if (!QDir().mkpath(folder)) {
        return fail(QStringLiteral("the folder '%1' cannot be made").arg(folder));
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // It lies in the target's folder because rename cannot cross file systems. mkostemp fills in
    // the six X in place, giving a name such as prefs.plist.tmp-a1B2c3, the shape
    // remove_write_leftovers looks for.
    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(error_text(errno));
    }
    // The error number comes in as an argument because unlink may change errno.
    const auto abandon = [&](int error_number) {
        ::unlink(temporary.constData());
        return fail(error_text(error_number));
    };
    // mkostemp creates the file for its owner alone, so the mode is set before the file gets its
    // final name.
    if (::fchmod(fd, to_mode(permissions)) != 0 ||
        !write_all(fd, content.constData(), content.size()) || ::fdatasync(fd) != 0) {
        const int error_number = errno;
        ::close(fd);
        return abandon(error_number);
    }
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0) {
        return abandon(errno);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return abandon(errno);
    }
    sync_folder(QFile::encodeName(folder));
    return true;
}

bool append_durably(const QString& path, const QByteArray& content, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    bool created = false;
    // Not blocking: a pipe at the path must not hold the caller.
    int fd = ::open(target.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Opening first without O_CREAT shows whether the file is new, which decides about the folder
    // sync below. O_EXCL makes the second open fail if something has appeared at the path
    // meanwhile.
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(path).absolutePath())) {
        fd = ::open(target.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
    }
    if (fd < 0) {
        if (error) {
            *error = error_text(errno);
        }
        return false;
    }
    int error_number = 0;
    struct stat status {};
    // The size before writing is what a failed append is cut back to: a file of 500 bytes that
    // took 30 of 80 new ones returns to 500. This presumes one writer at a time.
    if (::fstat(fd, &status) != 0) {
        error_number = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error_number = EINVAL;
    } else if (!write_all(fd, content.constData(), content.size()) || ::fdatasync(fd) != 0) {
        error_number = errno;
        // A record cut short by a full disk is not left behind.
        (void)::ftruncate(fd, status.st_size);
    }
    // An earlier error wins, so the first cause is the one reported.
    if (::close(fd) != 0 && error_number == 0) {
        error_number = errno;
    }
    if (error_number != 0) {
        if (error) {
            *error = error_text(error_number);
        }
        return false;
    }
    if (created) {
        sync_folder(QFile::encodeName(QFileInfo(path).absolutePath()));
    }
    return true;
}

// A missing file counts as emptied. A symbolic link at the path is not followed, and gives false
// like anything else that is not a regular file.
bool empty_file(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat status {};
    const bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) == 0;
    ::close(fd);
    return ok;
}

// Must not run during a write to the same path, whose live temporary file matches too.
int remove_write_leftovers(const QString& path) {
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString name = QRegularExpression::escape(info.fileName());
    // Both prefs.plist.tmp-a1B2c3 and prefs.plist.a1B2c3 match; prefs.plist.corrupt does not, as
    // its ending has seven letters. A file to be kept must not be named with a six-character
    // ending of this kind.
    const QRegularExpression leftover(QStringLiteral("^%1\\.(tmp-)?[A-Za-z0-9]{6}$").arg(name));
    int removed = 0;
    const QStringList entries = folder.entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& entry : entries) {
        if (leftover.match(entry).hasMatch() && QFile::remove(folder.filePath(entry))) {
            ++removed;
        }
    }
    return removed;
}

// Tries ".corrupt", then a name with the local time, then that name with -2, -3 and so on, so
// earlier copies survive. Returns the new path, or an empty string if the rename fails.
QString move_aside_corrupt(const QString& path) {
    QString target = path + QStringLiteral(".corrupt");
    if (QFileInfo::exists(target)) {
        const QString stamped =
            path + QStringLiteral(".corrupt-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        target = stamped;
        for (int n = 2; QFileInfo::exists(target); ++n) {
            target = stamped + QLatin1Char('-') + QString::number(n);
        }
    }
    return QFile::rename(path, target) ? target : QString();
}

bool is_regular_file(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool is_folder(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool ReadResult::missing() const {
    // ENOTDIR: a folder on the way is a file, so nothing can be at the path.
    return error_number == ENOENT || error_number == ENOTDIR;
}

// Gives the whole content or an error, never a part. A file of exactly max_size bytes is still
// accepted.
ReadResult read_file(const QString& path, qsizetype max_size) {
    // Plain POSIX calls: the preferences are read on every request that
    // needs them, and QFile costs several more system calls per read. The
    // open never blocks (a pipe at the path would wait for a writer), and
    // only a regular file is read: a device could be endless.
    ReadResult result;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error_number = errno;
        return result;
    }
    struct stat status {};
    // A folder opens read-only without error, so it is told apart here; must_keep_prefs_file
    // relies on EISDIR.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result.error_number = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return result;
    }
    if (status.st_size > max_size) {
        result.error_number = EFBIG;
        ::close(fd);
        return result;
    }
    result.data.reserve(static_cast<qsizetype>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.error_number = errno == 0 ? EIO : errno;
            break;
        }
        if (n == 0) {
            break;
        }
        if (result.data.size() + n > max_size) { // it grew while read
            result.error_number = EFBIG;
            break;
        }
        result.data.append(chunk, static_cast<qsizetype>(n));
    }
    ::close(fd);
    if (!result.ok()) {
        result.data.clear();
    }
    return result;
}

// Empty data can mean an empty file or a failure; only ok, which may be null, tells which.
QByteArray read_all(const QString& path, bool* ok) {
    ReadResult result = read_file(path);
    if (ok) {
        *ok = result.ok();
    }
    return std::move(result.data);
}

std::optional<Signature> Signature::of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const Platform::FileTimes times = Platform::file_times(info);
    return Signature{info.st_dev, info.st_ino, info.st_size, times.modified, times.changed};
}

// A file replaced by write_atomically differs in its inode even if size and times agree, since
// both files exist until the rename.
bool Signature::operator==(const Signature& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

// Both times must lie over two whole seconds back: for a time of 100, false at 102 and true at
// 103. A fresher file could change again within the same time stamp, so PrefsFile::read caches
// only settled ones.
bool Signature::settled() const {
    const time_t now = ::time(nullptr);
    return modified.tv_sec + 2 < now && changed.tv_sec + 2 < now;
}

} // namespace Files

// PNG files of the icon cache, written whole.

#include "shared/PngFile.h"

#include <QBuffer>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::internal {

// Written whole under a temporary name, then renamed: a reader never sees
// half a file. Not synced: the icons are a cache the next rebuild makes
// again, and a sync per file made a first run several times slower.
bool write_png(const QImage& source, int size, const QString& path, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error) {
            *error = QStringLiteral("cannot write '%1': %2").arg(path, reason);
        }
        return false;
    };
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .save(&buffer, "PNG")) {
            return fail(QStringLiteral("the image cannot be encoded"));
        }
    }
    QByteArray temporary = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    qsizetype written = 0;
    while (written < png.size()) {
        const ssize_t n =
            ::write(fd, png.constData() + written, static_cast<size_t>(png.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += n;
    }
    const int write_error = written == png.size() ? 0 : (errno ? errno : EIO);
    const bool closed = ::close(fd) == 0;
    if (write_error || !closed || ::fchmodat(AT_FDCWD, temporary.constData(), 0644, 0) != 0 ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int reason = write_error ? write_error : errno;
        ::unlink(temporary.constData());
        return fail(QString::fromLocal8Bit(std::strerror(reason)));
    }
    return true;
}

} // namespace Platform::internal

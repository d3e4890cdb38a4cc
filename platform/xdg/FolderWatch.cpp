// The folder watch on Linux: inotify, read without blocking when asked.

#include "platform/FolderWatch.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

namespace {
// Keeps inotify watches on a set of folders and tells, on request, which names in them changed.
// add and keep_only shape the set; take_changed drains the queued events and merges them by
// folder. folders_ (descriptor to path) and descriptors_ (path to descriptor) mirror each other
// and must change together. In the result, an empty name list means the whole folder has to be
// looked at again.
constexpr uint32_t EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                            IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

// If this fails, fd_ is negative and the methods below do nothing.
FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FolderWatch::add(const QString& folder) {
    if (fd_ < 0) {
        return false;
    }
    if (descriptors_.contains(folder)) {
        return true;
    }
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), EVENTS);
    if (wd < 0) {
        return false;
    }
    // The same folder reached by another path shares the descriptor: the
    // last path names it.
    if (const auto other = folders_.constFind(wd); other != folders_.cend()) {
        descriptors_.remove(*other);
    }
    folders_.insert(wd, folder);
    descriptors_.insert(folder, wd);
    return true;
}

void FolderWatch::keep_only(const QStringList& folders) {
    if (fd_ < 0) {
        return;
    }
    const QSet<QString> wanted(folders.cbegin(), folders.cend());
    for (auto it = descriptors_.begin(); it != descriptors_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
        } else {
            ::inotify_rm_watch(fd_, it.value());
            // Events still queued for this descriptor, and the IN_IGNORED that its removal brings,
            // find no folder in take_changed and are skipped.
            folders_.remove(it.value());
            it = descriptors_.erase(it);
        }
    }
}

QHash<QString, QStringList> FolderWatch::take_changed() {
    QHash<QString, QStringList> changed;
    if (fd_ < 0) {
        return changed;
    }
    // A folder known whole stays whole; names are gathered otherwise.
    QSet<QString> whole;
    const auto all_of = [&](const QString& folder) {
        whole.insert(folder);
        changed.insert(folder, {});
    };
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Moved on before the event is handled, so that each continue below goes to the next
            // one; len counts the name's padding too.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost and this one belongs to no watch, so it is handled before the
            // lookup and marks all folders whole.
            if (event->mask & IN_Q_OVERFLOW) {
                for (const QString& folder : std::as_const(folders_)) {
                    all_of(folder);
                }
                continue;
            }
            const auto folder = folders_.constFind(event->wd);
            if (folder == folders_.cend()) {
                continue;
            }
            const QString path = *folder;
            // Comes before the check for whole folders, so the maps are cleaned in either case and
            // a later add can watch the path anew.
            if (event->mask & IN_IGNORED) {
                folders_.remove(event->wd); // the folder is gone
                descriptors_.remove(path);
            }
            if (whole.contains(path)) {
                continue;
            }
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            QStringList& names = changed[path];
            // An event on the folder itself has no name. Once the list is full, a further event
            // makes the folder whole, even for a name already listed.
            if (name.isEmpty() || names.size() >= MAX_NAMES) {
                all_of(path);
            } else if (!names.contains(name)) {
                names.append(name);
            }
        }
    }
    return changed;
}

} // namespace Platform

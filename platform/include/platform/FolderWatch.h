#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Which of a set of folders saw an entry created, removed, renamed or
// written to since it was last asked. Asked, not signalled: the events wait
// in the kernel until then, so no event loop is needed. Where the system
// gives no such watch, every ask answers nothing and the folders' times are
// all there is to go by.
namespace Platform {

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder from now on; true when it is watched (it was
    // already, or now is). Called before the folder is looked at, nothing
    // that changes in it after the look goes unseen.
    bool add(const QString& folder);
    // Stops watching every folder but these.
    void keep_only(const QStringList& folders);
    // The folders that changed since the last ask, each with the names of
    // the entries that changed in it; an empty list when the folder itself
    // changed, or when events were lost (then for every watched folder).
    QHash<QString, QStringList> take_changed();
    // At most this many names a folder; past it, the folder counts as changed
    // whole.
    static constexpr int MAX_NAMES = 256;

private:
    int fd_ = -1;
    QHash<int, QString> folders_; // by watch descriptor
    QHash<QString, int> descriptors_;
};

} // namespace Platform

#pragma once

// What the scans learned of the application folders, so that the next scan
// reads only what changed: every folder searched, with its times and what
// it holds, and every bundle with the facts read from it. It is kept in
// memory and in "scan.index" beside menu.dat, so that a start after an
// install reads the changed folder and the new bundle, not every bundle.
//
// The index describes the folders, not the catalogue: an index older or
// newer than menu.dat is never wrong, only less of use, since a folder is
// taken from it only while the folder's inode and times are the ones the
// index holds (and had been still for two seconds when they were read).
// A bundle changed inside an unchanged folder is not seen until its folder
// changes, or a full rebuild reads every bundle.

#include "Bundles.h"
#include "core/Files.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace Programs::internal {

// Times move in ticks: a folder or a file changed again within the tick it
// was looked at in keeps the times the look saw. What changed less than
// the settling time ago (two seconds, more than any file system's tick) is
// looked at again at the next scan.
class Settle {
public:
    explicit Settle(int seconds)
        : limit_(seconds <= 0 ? std::numeric_limits<time_t>::max() : ::time(nullptr) - seconds) {}
    bool settled(const timespec& modified, const timespec& changed) const {
        return modified.tv_sec < limit_ && changed.tv_sec < limit_;
    }
    bool settled(const Files::Signature& signature) const {
        return settled(signature.modified, signature.changed);
    }

private:
    time_t limit_;
};

// One look at a bundle.
struct IndexedBundle {
    quint64 inode = 0;                     // of the bundle folder, as its folder's listing gives it
    std::optional<Files::Signature> plist; // its Info.plist, when there was one
    // Read when its Info.plist (or, without one, the bundle) had been still
    // for two seconds: otherwise it may have been read half copied, and is
    // looked at again at the next scan.
    bool settled = false;
    BundleFacts facts;
};

// An entry of a folder that the walk keeps: a bundle, or a folder it searched.
struct FolderChild {
    QByteArray name;
    bool is_folder = false;
    IndexedBundle bundle; // a bundle's
};

struct IndexedFolder {
    quint64 inode = 0;
    timespec modified{};
    timespec changed{};
    bool settled = false;        // its times were more than two seconds past when it was read
    QByteArray real;             // its real path
    QList<FolderChild> children; // in the order of its listing
};

struct ScanIndex {
    // By the path the walk reached the folder by.
    QHash<QByteArray, IndexedFolder> folders;

    // What a file holds, when it is an index of this kind made for the same
    // context (the names depend on the user's languages); nullopt otherwise
    // (no file, another version, cut short, not an index).
    static std::optional<ScanIndex> read(const QByteArray& bytes, const QString& context);
    // What the index at the start of these bytes was made for; nullopt when
    // they hold no index of this version.
    static std::optional<QString> context_of(const QByteArray& head);
    QByteArray serialized(const QString& context) const;
};

// An app the walk found that needs a look at the disk, and where the look
// goes in the fresh index.
struct FoundApp {
    enum class Look {
        RECHECK, // known, but read before it had settled: its Info.plist is stat'ed
        READ,    // new, or replaced: read
    };
    QString path;
    QByteArray folder;
    qsizetype child = 0;
    Look look = Look::READ;
    bool replaced = false; // READ: the old index knew another bundle of that name here
    // The facts the old index had for the bundle at this path.
    std::optional<BundleFacts> before;
};

// An app the old index knew that the walk no longer finds.
struct GoneApp {
    QString path;
    BundleFacts facts;
};

struct WalkResult {
    std::vector<FoundApp> looks; // in the walk's order
    std::vector<GoneApp> gone;
};

// Walks the application folders, never into a bundle, staying inside each
// application folder and on its file system (see walk_app_folders). With an
// old index, a folder whose inode and times are those it holds is taken
// from it without being listed, with the bundles it lists; a bundle of a
// folder listed anew that the old index knows by name and inode keeps its
// look. The fresh index describes what was walked; what it takes from the
// old one is moved out of it (the old index is of no use after the walk).
// The apps that need a look come in the walk's order; the apps known before
// and taken as they were are not named (for_each_app names every app).
WalkResult walk_indexed(ScanIndex* old, ScanIndex& fresh, const Settle& settle);

// Every app the index holds, in the walk's order, with the facts it has
// (after the looks), from the application folders down.
void for_each_app(const ScanIndex& index,
                  const std::function<void(const QString& path, const BundleFacts& facts)>& visit);

// Does the look an app needs and stores it in the fresh index; returns the
// facts. Callable from any thread for distinct apps.
// A bundle known before and found changed moves icons_generation() on.
// The names are read for the languages given (see app_names_from_info).
BundleFacts look_at(FoundApp& app, IndexedBundle& bundle, const Settle& settle,
                    const QStringList& languages);

// The last scan's index, as the module keeps it (ScanIndexStore.cpp). Its
// names were read for some languages: an index is only taken for the same.
// Takes it out of the module for a walk; with use_stored, "scan.index" is
// read first when this process has not read it yet. Without use_stored, or
// with no index for these languages, nothing is returned.
std::optional<ScanIndex> take_index(bool use_stored, const QStringList& languages);
// The index the last scan stored, if any.
const ScanIndex* current_index();
// Keeps the fresh index and writes it to "scan.index" a while later; the
// retired one is freed on the writer's thread.
void store_index(ScanIndex fresh, const QStringList& languages, std::optional<ScanIndex> retired);
// Whether the index kept (or, before one is, the one in "scan.index") was
// made for other languages, or by another version; false without one.
bool index_for_other_languages(const QStringList& languages);
// Forgets the index and the stored file's read (after a pending write).
void reset_index();

} // namespace Programs::internal

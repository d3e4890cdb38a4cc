// The index of the last scan: its file form, and the look a found app needs.

#include "ScanIndex.h"

#include <QDataStream>
#include <QIODevice>

namespace Programs::internal {

namespace {

// Turns a ScanIndex into bytes and back, and refreshes one bundle's facts from the disk.
// serialized() and read() go through the same nesting: folders, their children, then a bundle for
// each child that is not a folder. The stream carries no field names, so both sides must agree on
// every field's order and width, and a change of layout needs a new FORMAT for older files to be
// refused. look_at() stands apart from the file form: it updates an IndexedBundle in place, and a
// later serialized() stores the result.
constexpr char MAGIC[] = "Ombrix scan index";
constexpr qint32 FORMAT = 2; // 2: the other names an app is found by

// Both parts go out as 64 bits, so the layout does not depend on the platform's time_t and long.
void write_time(QDataStream& out, const timespec& time) {
    out << qint64(time.tv_sec) << qint64(time.tv_nsec);
}

timespec read_time(QDataStream& in) {
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    in >> seconds >> nanoseconds;
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(nanoseconds);
    return time;
}

void write_bundle(QDataStream& out, const IndexedBundle& bundle) {
    out << bundle.inode << bundle.plist.has_value();
    if (bundle.plist) {
        out << quint64(bundle.plist->device) << quint64(bundle.plist->inode)
            << qint64(bundle.plist->size);
        write_time(out, bundle.plist->modified);
        write_time(out, bundle.plist->changed);
    }
    // The identifier is written even when absent, as an empty string; the flag before it keeps
    // "absent" distinct from "present but empty". The plist differs: its fields are left out when
    // its flag is false.
    out << bundle.settled << bundle.facts.key.key << bundle.facts.key.bundleid.has_value()
        << bundle.facts.key.bundleid.value_or(QString()) << bundle.facts.name
        << bundle.facts.altnames;
}

// Does not check the stream itself: a failed status sticks, and read() tests it before it returns
// an index.
IndexedBundle read_bundle_look(QDataStream& in) {
    IndexedBundle bundle;
    bool has_plist = false;
    in >> bundle.inode >> has_plist;
    if (has_plist) {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        in >> device >> inode >> size;
        Files::Signature plist;
        plist.device = static_cast<dev_t>(device);
        plist.inode = static_cast<ino_t>(inode);
        plist.size = static_cast<off_t>(size);
        plist.modified = read_time(in);
        plist.changed = read_time(in);
        bundle.plist = plist;
    }
    bool has_bundleid = false;
    QString bundleid;
    in >> bundle.settled >> bundle.facts.key.key >> has_bundleid >> bundleid >> bundle.facts.name >>
        bundle.facts.altnames;
    if (has_bundleid) {
        bundle.facts.key.bundleid = bundleid;
    }
    return bundle;
}

} // namespace

QByteArray ScanIndex::serialized(const QString& context) const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins Qt's own encoding of strings and lists; both readers set the same version.
    out.setVersion(QDataStream::Qt_6_4);
    out << QByteArray(MAGIC) << FORMAT << context << qint64(folders.size());
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const IndexedFolder& folder = it.value();
        out << it.key() << folder.inode;
        write_time(out, folder.modified);
        write_time(out, folder.changed);
        out << folder.settled << folder.real << qint64(folder.children.size());
        for (const FolderChild& child : folder.children) {
            out << child.name << child.is_folder;
            if (!child.is_folder) {
                write_bundle(out, child.bundle);
            }
        }
    }
    out << QByteArray(MAGIC); // the end: a file cut short lacks it
    return bytes;
}

// The head must reach past the whole context string, or the status fails and the result is
// nullopt. The end marker is not looked for, so read() may still refuse a file that gets an answer
// here.
std::optional<QString> ScanIndex::context_of(const QByteArray& head) {
    QDataStream in(head);
    in.setVersion(QDataStream::Qt_6_4);
    QByteArray magic;
    qint32 format = 0;
    QString made_for;
    in >> magic >> format >> made_for;
    if (in.status() != QDataStream::Ok || magic != MAGIC || format != FORMAT) {
        return std::nullopt;
    }
    return made_for;
}

std::optional<ScanIndex> ScanIndex::read(const QByteArray& bytes, const QString& context) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QByteArray magic;
    qint32 format = 0;
    QString made_for;
    qint64 count = 0;
    in >> magic >> format >> made_for >> count;
    if (in.status() != QDataStream::Ok || magic != MAGIC || format != FORMAT ||
        made_for != context || count < 0) {
        return std::nullopt;
    }
    ScanIndex index;
    // Each folder takes dozens of bytes: a count the file cannot hold is not read.
    if (count > bytes.size() / 16) {
        return std::nullopt;
    }
    index.folders.reserve(static_cast<qsizetype>(count));
    // The status test ends the loop at the first failed read, rather than adding empty folders up
    // to the count.
    for (qint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray path;
        IndexedFolder folder;
        in >> path >> folder.inode;
        folder.modified = read_time(in);
        folder.changed = read_time(in);
        qint64 children = 0;
        in >> folder.settled >> folder.real >> children;
        // A child takes at least five bytes, a four-byte name length and the flag, so this bound
        // refuses no real list: 1000 bytes allow up to 250 children. It also limits the reserve
        // below.
        if (children < 0 || children > bytes.size() / 4) {
            return std::nullopt;
        }
        folder.children.reserve(static_cast<qsizetype>(children));
        for (qint64 c = 0; c < children && in.status() == QDataStream::Ok; ++c) {
            FolderChild child;
            in >> child.name >> child.is_folder;
            if (!child.is_folder) {
                child.bundle = read_bundle_look(in);
            }
            folder.children.append(std::move(child));
        }
        index.folders.insert(path, std::move(folder));
    }
    in >> magic;
    // Bytes left over after the end marker refuse the file too.
    if (in.status() != QDataStream::Ok || magic != MAGIC || !in.atEnd()) {
        return std::nullopt;
    }
    return index;
}

BundleFacts look_at(FoundApp& app, IndexedBundle& bundle, const Settle& settle,
                    const QStringList& languages) {
    const QString plist_path = app.path + QStringLiteral("/Contents/Info.plist");
    // Without an Info.plist there are no times of its own to judge, so the bundle's count instead.
    const auto is_settled = [&settle, &app](const std::optional<Files::Signature>& plist) {
        return plist ? settle.settled(*plist) : bundle_settled(app.path, settle);
    };
    if (app.look == FoundApp::Look::RECHECK) {
        const auto now = Files::Signature::of(plist_path);
        // Two absent signatures compare equal: a bundle that still has no Info.plist counts as
        // unchanged.
        if (now == bundle.plist) {
            if (is_settled(now)) {
                bundle.settled = true;
                return bundle.facts;
            }
            // Still within the tick it was read in: read again, it may
            // have been read half written.
        } else {
            icons_may_have_changed(); // changed since: an update may bring another icon
        }
    } else if (app.replaced) {
        icons_may_have_changed();
    }
    const BundleLook look = read_bundle(app.path, languages);
    bundle.facts = look.facts;
    // The signature kept is the one read_bundle() returned with these facts; the next recheck
    // compares against it.
    bundle.plist = look.plist;
    bundle.settled = is_settled(look.plist);
    return bundle.facts;
}

} // namespace Programs::internal

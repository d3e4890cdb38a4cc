#pragma once

#include "programs/AppData.h"

#include <QSet>
#include <QString>

// The catalogue's journal "menu.journal" beside "menu.dat": what makes a
// change durable before it is answered, at the cost of one small write.
//
// "menu.dat" is rewritten whole, in the background, after a change. Until
// that write is on the disk, the journal holds the change: each record is
// the user's whole arrangement (categories and their apps, pinned, recent,
// hidden and asset-icon apps) and the entries whose launch options were set,
// appended and synced before the change is answered. A record states what
// the arrangement is, not what changed, so the newest complete record alone
// tells it, and applying it again to a file that holds it changes nothing.
// A load applies it over "menu.dat", a first build (no "menu.dat", or one
// that could not be parsed) over what it built; a write of "menu.dat" that
// holds everything empties the journal (so a journal with a record beside no
// "menu.dat" holds changes answered before the first write failed).
namespace Programs::internal::Journal {

// The part of the record a record states in full.
struct Arrangement {
    QStringList categories;
    OrderedMap<QString, QStringList> apps;
    QStringList recent;
    QStringList pinned_apps;
    QStringList hidden_apps;
    QStringList use_asset_icons;

    static Arrangement of(const AppData& data);
    bool operator==(const Arrangement&) const = default;
};

QString path();

// One record: RS, the JSON text of the arrangement and the given entries, LF
// (a JSON text sequence).
QByteArray record_text(const AppData& data, const QSet<QString>& entries);

// Appends a record and syncs it; when the journal has grown past its bound
// (saves of "menu.dat" failing for a long time) it is rewritten with this
// record alone. False, with the reason, when it cannot be made durable.
bool append(const AppData& data, const QSet<QString>& entries, QString* error);

// Applies the newest complete record to the data: its arrangement, and its
// entries' launch options (an entry the data lacks is added). Records cut
// short, damaged or hostile are passed over. Returns the keys of the entries
// applied, or nullopt when the journal holds no record.
std::optional<QSet<QString>> replay(AppData& data);

// Empties the journal ("menu.dat" holds every record), or else removes it;
// false, with the reason, when neither can be done.
bool clear(QString* error);

} // namespace Programs::internal::Journal

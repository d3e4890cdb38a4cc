#pragma once

#include "programs/AppData.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The programs catalogue: the one current app data record, its file
// "menu.dat", app keys, categories, pinned and recent apps.
//
// Category and pin operations change only the record in memory; callers save
// with save_app_data() afterwards, which makes the change durable before it
// returns. Recent-app operations save by themselves. The windows and the
// request handlers edit through Edits (programs/Edits.h), which saves and
// tells the controller; these are its parts, and the scan's.
// Misuse (an unknown app key or category) throws OmbrixError with the exact
// message and leaves the record unchanged. The record belongs to the GUI
// thread; the icon build's worker only reads it while nothing changes it.
namespace Programs {

// The longest valid category name, in Unicode code points.
constexpr int MAX_APPCAT_NAME_LEN = 64;

struct AppKey {
    QString key;
    std::optional<QString> bundleid;
};

// Name of the bundle folder without ".app", spaces as "+", "#", bundle
// identifier; without a readable identifier, the folder's full name with
// spaces as "+".
AppKey generate_appkey(const QString& app_path);

// The current record, for a caller that may change it: the next save writes
// the record. Callers hold it by reference: a reload replaces its content in
// place, so every holder sees it.
AppData& app_data();
// The current record, to read: a save that follows writes nothing when
// nothing else changed it.
const AppData& app_record();
bool is_app_data_loaded();

QString get_app_data_file_path();
// "menu.journal" beside it: where a change is durable before "menu.dat"
// holds it (see CatalogueJournal.h).
QString journal_file_path();
// Writes the whole record to "menu.dat" when it changed since the last load
// or save (or the file is no longer the one written): nothing changed costs
// one stat. When it cannot (a full disk, no
// rights, a file there that could not be read and so must stay), the record
// stays in memory as the one that counts, the failure goes to SaveFailures,
// and the result is false.
bool save_app_data();
// With saves in the background (the back end's choice: a request never
// waits for the whole file), save_app_data() appends the change to the
// journal and syncs it (a small write), queues a copy of the record for a
// writer thread and returns; false when the journal could not take it. The
// writes keep their order, and a failure is taken back on the GUI thread as
// above (the next save writes again). A load applies what the journal holds
// over the file; a load while a write is under way keeps the record in
// memory, the one being written. Off, saves write before returning.
void set_saves_in_background(bool on);
// Waits until every queued save has reached the disk or failed (the scan's
// index too); false when the last one failed or the file must be left as
// it is.
bool finish_saves();
// Loads "menu.dat", with what the journal holds over it, as the current
// record. False when there is no such file,
// when it cannot be read (it is then never replaced while the program runs),
// or when it cannot be parsed (it is moved aside with a ".corrupt" suffix).
// Members of the wrong type are skipped or repaired, with a log line each.
// While the record in memory holds changes the file lacks, it stays, and the
// result is true; so it does when the file is the one this process last read
// or wrote and nothing changed since (nothing is read again).
bool load_app_data();
// Makes a record built elsewhere the current one.
void set_app_data(AppData data);
// The keys of the app entries that the last load found damaged (dropped, or
// repaired as well as it could), once: their bundles are to be read again.
QStringList take_damaged_apps();

// The defaults file "ombrix.json": default categories (by key), their apps,
// and the default pinned, hidden and asset-icon apps.
struct AppDefaults {
    QStringList categories;
    OrderedMap<QString, QStringList> apps;
    QStringList pinned_apps;
    QStringList hidden_apps;
    QStringList use_asset_icons;
    // A desktop entry's main category: the category key it goes to.
    QHash<QString, QString> desktop_categories;
};
AppDefaults read_app_defaults();

// Categories
QString get_new_app_category_name();
bool is_valid_app_category_name(const QString& name);
void create_app_category(const QString& name);
bool app_category_exists(const QString& name);
void rename_app_category(const QString& old_name, const QString& new_name);
void delete_app_category(const QString& name);
bool set_app_category(const QString& appkey, const QString& name);
bool unset_app_category(const QString& appkey, const QString& name);
QStringList get_app_categories();

// Pinned apps
void pin_app(const QString& appkey);
void unpin_app(const QString& appkey);
bool is_pinned_app(const QString& appkey);
// Moves a pinned app to a place among the pinned apps (clamped to the list);
// throws OmbrixError for an app that is not pinned. Returns whether the
// order changed.
bool move_pinned_app(const QString& appkey, int index);
// Puts the pinned apps in the order of their names (the menu's collation);
// returns whether the order changed.
bool sort_pinned_apps();

// Recent apps; each saves the record.
void add_recent_app(const QString& appkey);
void remove_recent_app(const QString& appkey);
bool trim_recent_apps();
void clear_recent_apps();

// Empties the record, stops an icon build and forgets that anything was
// loaded (tests start afresh).
void reset();

} // namespace Programs

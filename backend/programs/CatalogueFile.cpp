// The app data record on disk: loading "menu.dat", saving it (in the
// background or at once) and the outcomes of the saves; the defaults file.

#include "CatalogueJournal.h"
#include "CatalogueState.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "core/SaveFailures.h"
#include "platform/Threads.h"
#include "programs/Catalogue.h"
#include "programs/IconBuild.h"
#include "programs/Icons.h"
#include "programs/LaunchHistory.h"
#include "translation/Translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace Programs {

namespace Journal = internal::Journal;

namespace {

AppData current;
bool loaded = false;
quint64 epoch = 0; // see internal::record_epoch()

// How the record in memory stands to "menu.dat".
enum class Store {
    Clean,   // the file holds the record, or will with the next save
    Unsaved, // the last save failed: the record in memory is the one to keep
    Kept,    // the file cannot be read: it is never replaced while this runs
};
Store store = Store::Clean;
QString kept_reason;
// The record may differ from the file: set by every change, and by handing
// out the record for change; cleared by a load and a save.
bool changed = false;
// The journal: the arrangement its newest record states (the file's, when it
// is empty), the entries whose launch options it carries, and whether one of
// them changed since its newest record.
std::optional<Journal::Arrangement> journaled;
QSet<QString> journal_entries;
bool entries_changed = false;
// Not known to be empty until this process has emptied it.
bool journal_empty = false;
// The number of the newest write queued: only its success tells that the
// file holds every change (an older write that succeeded does not when a
// newer one failed).
quint64 writes_queued = 0;
// What waits for the record as it was then to be on the disk.
std::vector<std::function<void()>> when_saved_calls;
// App entries the last load found damaged, until the scan reads their
// bundles again.
QStringList damaged_apps;

// Which file "menu.dat" was when this process last read or wrote it: when it
// is still the same file, unchanged, nothing needs reading again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modified_ns = -1;

    bool operator==(const FileIdentity&) const = default;
};
FileIdentity known_file;

FileIdentity identity_of(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    return {status.st_dev, status.st_ino, status.st_size,
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void take_save_outcomes();

// Writes of "menu.dat" on a thread of their own, so that a launch or a pin
// never waits for the disk. Each job is a copy of the record (its texts are
// shared, not copied) turned into text and written durably there, strictly
// in order; of the jobs still waiting only the newest is kept, as it holds
// every change of the older ones. Outcomes are taken back on the GUI thread.
class BackgroundSaves {
public:
    // A change is written this long after it was queued (at once when the
    // saves are to finish): the changes of a burst (pins toggled in a row,
    // a launch and the menu's refresh) become one write, which does not
    // compete with the answers that follow a change.
    static constexpr std::chrono::milliseconds SETTLE{40};

    struct Outcome {
        QString path;
        bool ok = false;
        QString error;
        FileIdentity file;  // the file written, when ok
        quint64 number = 0; // of the queued write
    };

    ~BackgroundSaves() { stop(); }

    void queue(const QString& path, AppData snapshot, quint64 number) {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            if (!worker_.joinable()) {
                stopping_ = false;
                worker_ = std::thread([this] { run(); });
            }
            waiting_ = Job{path, std::move(snapshot), number};
        }
        wake_.notify_all();
    }

    // True while a write is waiting or under way.
    bool busy() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return waiting_.has_value() || writing_;
    }

    // Returns when every queued write has ended; none waits to settle.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++finishing_;
        wake_.notify_all();
        idle_.wait(lock, [this] { return !waiting_ && !writing_; });
        --finishing_;
    }

    std::vector<Outcome> take_outcomes() {
        const std::lock_guard<std::mutex> guard(mutex_);
        std::vector<Outcome> taken(outcomes_.begin(), outcomes_.end());
        outcomes_.clear();
        return taken;
    }

    // Ends the thread once the queued writes are done.
    void stop() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

private:
    struct Job {
        QString path;
        AppData record;
        quint64 number = 0;
    };

    void run() {
        // Saves give way to the main thread (and to the front end) when both
        // want the processor: a change answers first and is saved right
        // after, instead of the two sharing the processor evenly.
        Platform::lower_thread_priority();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return waiting_.has_value() || stopping_; });
            if (!waiting_) {
                return; // stopping, nothing left to write
            }
            // Newer changes meanwhile replace the job: the newest is written.
            wake_.wait_for(lock, SETTLE, [this] { return stopping_ || finishing_ > 0; });
            Job job = std::move(*waiting_);
            waiting_.reset();
            writing_ = true;
            lock.unlock();
            Outcome outcome{job.path, false, {}, {}, job.number};
            outcome.ok = Files::write_atomically(job.path, job.record.to_json(), &outcome.error);
            if (outcome.ok) {
                outcome.file = identity_of(job.path);
            }
            job = Job{};
            lock.lock();
            outcomes_.push_back(std::move(outcome));
            writing_ = false;
            idle_.notify_all();
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app, [] { take_save_outcomes(); }, Qt::QueuedConnection);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    int finishing_ = 0; // callers of wait(): no write waits to settle

    std::deque<Outcome> outcomes_;
    std::thread worker_;
};

bool saves_in_background = false;
BackgroundSaves& background_saves() {
    static BackgroundSaves saves;
    return saves;
}

// The largest "menu.dat" read; 50,000 apps take about 15 MB.
constexpr qsizetype MAX_APP_DATA_FILE_SIZE = 256 * 1024 * 1024;

QStringList json_texts(const nlohmann::ordered_json& value) {
    QStringList list;
    if (value.is_array()) {
        for (const auto& item : value) {
            if (item.is_string()) {
                list.append(QString::fromStdString(item.get<std::string>()));
            }
        }
    }
    return list;
}

void retry_save();
void retry_emptying_journal();

// "menu.dat" holds the record in memory: the journal has nothing more to tell.
void file_holds_everything() {
    if (!journal_empty) {
        QString error;
        if (!Journal::clear(&error)) {
            // Left as it is, its newest record would be applied over a newer
            // file at the next load: told, and tried again.
            SaveFailures::report(Journal::path(), error, retry_emptying_journal);
            return;
        }
        journal_empty = true;
    }
    journal_entries.clear();
    entries_changed = false;
    journaled = Journal::Arrangement::of(current);
    SaveFailures::saved(Journal::path());
    for (const std::function<void()>& call : std::exchange(when_saved_calls, {})) {
        call();
    }
}

// Makes the record's arrangement and the launch options set since the
// journal was emptied durable in the journal, unless its newest record says
// the same already. False when the journal cannot be written.
bool journal_change() {
    Journal::Arrangement now = Journal::Arrangement::of(current);
    if (!entries_changed && journaled && *journaled == now) {
        return true;
    }
    QString error;
    if (!Journal::append(current, journal_entries, &error)) {
        SaveFailures::report(Journal::path(), error, retry_save);
        return false;
    }
    SaveFailures::saved(Journal::path());
    journaled = std::move(now);
    entries_changed = false;
    journal_empty = false;
    return true;
}

// A save that failed is tried again later (the disk may have room by then).
// The journal could not be emptied: again, once the file holds everything
// (else the next save that does empties it).
void retry_emptying_journal() {
    if (store == Store::Clean && !changed && !background_saves().busy()) {
        file_holds_everything();
    }
}

void retry_save() {
    if (store == Store::Unsaved) {
        save_app_data();
    }
}

// What the background writes did, applied on the GUI thread in their order.
// A failed write leaves the record as the one that counts: the next save
// writes it again.
void take_save_outcomes() {
    for (const BackgroundSaves::Outcome& outcome : background_saves().take_outcomes()) {
        if (outcome.ok) {
            // Each write holds every change made before it was queued.
            store = Store::Clean;
            known_file = outcome.file;
            SaveFailures::saved(outcome.path);
            if (!changed && outcome.number == writes_queued) {
                file_holds_everything();
            }
        } else {
            store = Store::Unsaved;
            changed = true;
            SaveFailures::report(outcome.path, outcome.error, retry_save);
        }
    }
}

} // namespace

namespace internal {

AppData& record() {
    return current;
}

quint64 record_epoch() {
    return epoch;
}

void mark_changed() {
    changed = true;
}

void when_saved(std::function<void()> call) {
    if (store == Store::Clean && !changed && !background_saves().busy()) {
        call();
    } else {
        when_saved_calls.push_back(std::move(call));
    }
}

void mark_entry_changed(const QString& appkey) {
    journal_entries.insert(appkey);
    entries_changed = true;
    changed = true;
}

} // namespace internal

void set_saves_in_background(bool on) {
    if (!on) {
        finish_saves();
    }
    saves_in_background = on;
}

bool finish_saves() {
    internal::finish_index_write();
    background_saves().wait();
    take_save_outcomes();
    return store == Store::Clean;
}

AppData& app_data() {
    changed = true;
    return current;
}

const AppData& app_record() {
    return current;
}

bool is_app_data_loaded() {
    return loaded;
}

QString get_app_data_file_path() {
    return Paths::appdata() + QStringLiteral("/menu.dat");
}

QString journal_file_path() {
    return Journal::path();
}

bool save_app_data() {
    const QString path = get_app_data_file_path();
    if (store == Store::Kept) {
        SaveFailures::report(path, kept_reason);
        return false;
    }
    if (saves_in_background) {
        take_save_outcomes();
        if (!changed && background_saves().busy()) {
            return true; // the write under way holds the record
        }
    }
    // Nothing changed and the file is the one written: one stat, whatever
    // the size of the record.
    if (store == Store::Clean && !changed && loaded && identity_of(path) == known_file) {
        return true;
    }
    if (saves_in_background && changed) {
        // Durable before the caller goes on (and answers): the journal takes
        // the change at once, "menu.dat" follows in the background.
        const bool durable = journal_change();
        background_saves().queue(path, current, ++writes_queued);
        changed = false;
        return durable && store != Store::Unsaved;
    }
    const QByteArray json = current.to_json();
    // Not changed, but the file was touched since: the same bytes are not
    // written again.
    if (!changed && store == Store::Clean) {
        const Files::ReadResult file = Files::read_file(path, MAX_APP_DATA_FILE_SIZE);
        if (file.ok() && file.data == json) {
            known_file = identity_of(path);
            return true;
        }
    }
    QString error;
    if (!Files::write_atomically(path, json, &error)) {
        store = Store::Unsaved;
        SaveFailures::report(path, error, retry_save);
        return false;
    }
    store = Store::Clean;
    changed = false;
    known_file = identity_of(path);
    SaveFailures::saved(path);
    file_holds_everything();
    return true;
}

bool load_app_data() {
    const QString path = get_app_data_file_path();
    if (saves_in_background) {
        take_save_outcomes();
        if (loaded && background_saves().busy()) {
            // The record in memory is what is being written: it counts, and
            // a reload would only wait for the disk to say the same.
            return true;
        }
    }
    // The record holds changes the file lacks (one not saved yet, as a
    // property sheet's options until it closes, or one whose save failed):
    // reading the file would drop them.
    if (loaded && (store != Store::Clean || changed)) {
        Application::log(QStringLiteral("Programs.load_app_data(): '%1' does not hold the latest "
                                        "changes; going on with the record in memory")
                             .arg(path));
        return true;
    }
    // The file this process wrote or read last, untouched since: the record
    // in memory is what it holds.
    const FileIdentity file_now = identity_of(path);
    if (loaded && !changed && file_now == known_file) {
        return true;
    }
    if (!loaded) {
        // What a save cut short by a kill left behind.
        Files::remove_write_leftovers(path);
    }
    const Files::ReadResult file = Files::read_file(path, MAX_APP_DATA_FILE_SIZE);
    if (file.missing()) {
        return false; // the first build applies what the journal holds
    }
    if (!file.ok()) {
        const QString reason = QString::fromLocal8Bit(std::strerror(file.error_number));
        store = Store::Kept;
        kept_reason = QStringLiteral("the file there cannot be read (%1), so it is left as it is")
                          .arg(reason);
        Application::log(QStringLiteral("❌ Programs.load_app_data(): Cannot read '%1': %2; it is "
                                        "left as it is, and changes are kept in memory")
                             .arg(path, reason));
        return false;
    }
    QStringList repairs;
    QStringList damaged;
    auto data = AppData::from_json(file.data, &repairs, &damaged);
    if (!data) {
        const QString moved = Files::move_aside_corrupt(path);
        if (moved.isEmpty()) {
            store = Store::Kept;
            kept_reason =
                QStringLiteral("the file there cannot be parsed nor moved aside, so it is left "
                               "as it is");
        }
        Application::log(QStringLiteral("❌ Programs.load_app_data(): Cannot parse '%1'%2")
                             .arg(path, moved.isEmpty()
                                            ? QStringLiteral("; cannot move it aside either")
                                            : QStringLiteral("; moved it to '%1'").arg(moved)));
        return false;
    }
    for (const QString& repair : repairs) {
        Application::log(
            QStringLiteral("⚠️ Programs.load_app_data(): '%1': %2").arg(path, repair));
    }
    current = std::move(*data);
    ++epoch;
    loaded = true;
    damaged_apps = std::move(damaged);
    // A repaired record differs from the file: the next save writes it.
    changed = !repairs.isEmpty();
    known_file = file_now;
    // Changes answered before the last write of the file reached the disk.
    if (const auto applied = Journal::replay(current)) {
        Application::log(QStringLiteral("Programs.load_app_data(): Applied the changes '%1' "
                                        "holds that '%2' lacked")
                             .arg(Journal::path(), path));
        journal_entries = *applied;
        journal_empty = false;
        changed = true;
    }
    journaled = Journal::Arrangement::of(current);
    entries_changed = false;
    if (changed && saves_in_background) {
        save_app_data(); // folds the journal into the file, in the background
    }
    return true;
}

void set_app_data(AppData data) {
    current = std::move(data);
    ++epoch;
    loaded = true;
    changed = true;
    damaged_apps.clear();
}

QStringList take_damaged_apps() {
    return std::exchange(damaged_apps, {});
}

AppDefaults read_app_defaults() {
    const QString path = Paths::defaults(QStringLiteral("ombrix.json"));
    bool ok = false;
    const QByteArray text = Files::read_all(path, &ok);
    try {
        const auto root = nlohmann::ordered_json::parse(text.cbegin(), text.cend());
        if (!root.is_object()) {
            throw std::invalid_argument("the top level is not an object");
        }
        const auto member = [&root](const char* name) {
            return root.contains(name) ? root.at(name) : nlohmann::ordered_json();
        };
        AppDefaults defaults;
        defaults.categories = json_texts(member("categories"));
        const auto apps = member("apps");
        if (apps.is_object()) {
            for (const auto& [key, keys] : apps.items()) {
                defaults.apps[QString::fromStdString(key)] = json_texts(keys);
            }
        }
        defaults.pinned_apps = json_texts(member("pinned_apps"));
        defaults.hidden_apps = json_texts(member("hidden_apps"));
        defaults.use_asset_icons = json_texts(member("use_asset_icons"));
        const auto desktop = member("desktop_categories");
        if (desktop.is_object()) {
            for (const auto& [category, key] : desktop.items()) {
                if (key.is_string()) {
                    defaults.desktop_categories.insert(
                        QString::fromStdString(category),
                        QString::fromStdString(key.get<std::string>()));
                }
            }
        }
        return defaults;
    } catch (const std::exception& error) {
        Application::log(QStringLiteral("❌ Programs.read_app_defaults(): Cannot read '%1': %2")
                             .arg(path, QString::fromUtf8(error.what())));
        return AppDefaults{};
    }
}

void reset() {
    finish_saves();
    LaunchHistory::reset();
    saves_in_background = false;
    internal::reset_icon_build();
    stop_icons();
    current.clear();
    ++epoch;
    loaded = false;
    changed = false;
    known_file = {};
    store = Store::Clean;
    kept_reason.clear();
    damaged_apps.clear();
    journaled.reset();
    journal_entries.clear();
    entries_changed = false;
    journal_empty = false;
    when_saved_calls.clear();
    internal::reset_scan();
}

} // namespace Programs

#include "core/PrefsFile.h"

#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/SaveFailures.h"
#include "core/Version.h"
#include "plist/PropertyList.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace PrefsFile {

namespace {

// What reading the preferences file found.
enum class FileState {
    Read,
    Missing,
    MovedAside, // it could not be parsed and now lies beside, as ".corrupt"
    Kept,       // it cannot be read (or parsed, and not moved): it must not be overwritten
};

// The largest preferences file read; a real one holds a few hundred bytes.
constexpr qsizetype MAX_PREFS_FILE_SIZE = 1024 * 1024;

// What the file should hold and could not be written: the program goes on
// from it until a write succeeds.
std::mutex unsaved_mutex;
std::optional<Prefs::Dict> unsaved_prefs;

std::optional<Prefs::Dict> unsaved() {
    const std::lock_guard<std::mutex> guard(unsaved_mutex);
    return unsaved_prefs;
}

void set_unsaved(std::optional<Prefs::Dict> prefs) {
    const std::lock_guard<std::mutex> guard(unsaved_mutex);
    unsaved_prefs = std::move(prefs);
}

// The preferences as last read from the file (with the defaults under
// them): most requests read the preferences, and the file seldom changes, so
// one stat() tells that they are still the same.
struct ParsedPrefs {
    QString path;
    Files::Signature stamp;
    Prefs::Dict prefs;
};
std::mutex parsed_mutex;
std::optional<ParsedPrefs> parsed_prefs;

// The preferences file that cannot be used and was logged as such: every
// request reads the preferences, and one line tells it. Cleared once the
// file reads again (or has gone).
std::mutex kept_mutex;
QString kept_logged;

// Logs why the file at the path is kept, once while it stays so.
void log_kept_once(const QString& path, const QString& line) {
    {
        const std::lock_guard<std::mutex> guard(kept_mutex);
        if (kept_logged == path) {
            return;
        }
        kept_logged = path;
    }
    Application::log(line);
}

void forget_kept(const QString& path) {
    const std::lock_guard<std::mutex> guard(kept_mutex);
    if (kept_logged == path) {
        kept_logged.clear();
    }
}

std::optional<Prefs::Dict> read_prefs_file(const QString& path, FileState* state) {
    const Files::ReadResult file = Files::read_file(path, MAX_PREFS_FILE_SIZE);
    if (file.missing()) {
        forget_kept(path);
        *state = FileState::Missing;
        return std::nullopt;
    }
    if (!file.ok()) {
        *state = FileState::Kept;
        log_kept_once(path,
                      QStringLiteral("❌ Application.read_prefs(): Cannot read preferences file "
                                     "'%1': %2; it is left as it is, and the preferences are kept "
                                     "in memory")
                          .arg(path, QString::fromLocal8Bit(std::strerror(file.error_number))));
        return std::nullopt;
    }
    auto prefs = PropertyList::parse_dict(file.data);
    if (prefs) {
        forget_kept(path);
        *state = FileState::Read;
        return prefs;
    }
    const QString moved = Files::move_aside_corrupt(path);
    if (moved.isEmpty()) {
        *state = FileState::Kept;
        log_kept_once(path, QStringLiteral("❌ Application.read_prefs(): Cannot parse preferences "
                                           "file '%1' and cannot move it aside; going on from "
                                           "the defaults")
                                .arg(path));
    } else {
        *state = FileState::MovedAside;
        Application::log(
            QStringLiteral("❌ Application.read_prefs(): Cannot parse preferences file '%1'; "
                           "moved it to '%2' and going on from the defaults")
                .arg(path, moved));
    }
    return std::nullopt;
}

// True when something stands at the path that is not to be replaced: a file
// that cannot be read, or cannot be parsed (reading moves such a file aside,
// so one still there could not be moved).
bool must_keep_prefs_file(const QString& path) {
    const Files::ReadResult file = Files::read_file(path, MAX_PREFS_FILE_SIZE);
    if (file.ok()) {
        return !PropertyList::parse_dict(file.data).has_value();
    }
    return !file.missing() && file.error_number != EISDIR;
}

} // namespace

bool prepare() {
    const QString prefs_path = Paths::prefs_file();
    Files::remove_write_leftovers(prefs_path);
    FileState state = FileState::Missing;
    std::optional<Prefs::Dict> stored = read_prefs_file(prefs_path, &state);
    if (!stored) {
        if (state != FileState::Kept) {
            Application::log(QStringLiteral("Application.init(): Initializing app prefs file '%1'")
                                 .arg(prefs_path));
            create(prefs_path);
        }
        return false;
    }
    Prefs::Dict& prefs = *stored;
    if (!Prefs::has_update_check_prefs(prefs)) {
        Prefs::set_update_check_prefs(prefs);
    }
    if (!Prefs::has_exp_appcat_prefs(prefs)) {
        Prefs::set_exp_appcat_prefs(prefs);
    }
    const QString current = Application::get_app_ver(false);
    const QString stamped = Prefs::get(prefs, Prefs::VERSION);
    const bool older = !stamped.isEmpty() && Version::is_older(stamped, current);
    if (!prefs.contains(Prefs::VERSION.key()) || stamped.isEmpty() || older) {
        Application::log(
            QStringLiteral("Application.init(): Setting current version of app in user prefs: ") +
            current);
        Prefs::set(prefs, Prefs::VERSION, current);
        write(prefs);
    }
    return older;
}

void create(const QString& path) {
    Prefs::Dict prefs = Prefs::read_defaults();
    Prefs::set(prefs, Prefs::VERSION, Application::get_app_ver(false));
    if (path == Paths::prefs_file()) {
        write(prefs);
        return;
    }
    QString error;
    if (!Files::write_atomically(path, PropertyList::to_xml(prefs), &error)) {
        Application::log(QStringLiteral("❌ Application.create(): %1").arg(error));
    }
}

Prefs::Dict read() {
    Prefs::Dict prefs = Prefs::read_defaults();
    if (const auto kept = unsaved()) {
        for (auto it = kept->cbegin(); it != kept->cend(); ++it) {
            prefs.insert(it.key(), it.value());
        }
        return prefs;
    }
    const QString path = Paths::prefs_file();
    // Taken before reading: a change in between gives another stamp at the
    // next look, which reads the file again.
    const std::optional<Files::Signature> stamp = Files::Signature::of(path);
    if (stamp) {
        const std::lock_guard<std::mutex> guard(parsed_mutex);
        if (parsed_prefs && parsed_prefs->path == path && parsed_prefs->stamp == *stamp) {
            return parsed_prefs->prefs;
        }
    }
    FileState state = FileState::Missing;
    const auto stored = read_prefs_file(path, &state);
    if (!stored) {
        // Start over from the defaults; a broken file has been moved aside.
        if (state == FileState::MovedAside) {
            create(path);
        }
        // A file stands there: Ombrix has started here before, and this is
        // not the first run (no welcome window, no full rebuild), even though
        // what the file says cannot be known.
        if (state == FileState::Kept) {
            Prefs::set(prefs, Prefs::FIRST_RUN, false);
        }
        Prefs::set(prefs, Prefs::VERSION, Application::get_app_ver(false));
        return prefs;
    }
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        prefs.insert(it.key(), it.value());
    }
    if (stamp && stamp->settled()) {
        const std::lock_guard<std::mutex> guard(parsed_mutex);
        parsed_prefs = ParsedPrefs{path, *stamp, prefs};
    }
    return prefs;
}

bool write(const Prefs::Dict& prefs) {
    const QString path = Paths::prefs_file();
    QString error;
    if (must_keep_prefs_file(path)) {
        set_unsaved(prefs);
        SaveFailures::report(
            path, QStringLiteral("the file there cannot be read, so it is left as it is"));
        return false;
    }
    if (Files::write_atomically(path, PropertyList::to_xml(prefs), &error)) {
        set_unsaved(std::nullopt);
        SaveFailures::saved(path);
        return true;
    }
    set_unsaved(prefs);
    // Tried again later with what is kept then (the disk may have room).
    SaveFailures::report(path, error, [] {
        if (const auto kept = unsaved()) {
            write(*kept);
        }
    });
    return false;
}

void reset() {
    set_unsaved(std::nullopt);
    const std::lock_guard<std::mutex> guard(kept_mutex);
    kept_logged.clear();
}

} // namespace PrefsFile

#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The preferences dictionary, its keys, and the migrations of older
// preferences files.
namespace Prefs {

using Dict = QVariantMap;

// One preference: its key in the file, its type, what a reader gets when the
// dictionary holds no usable value under the key (the same as the delivered
// defaults file "baseprefs.toml"), and which values of the type are usable
// (all when there is no check).
template <typename T> struct Key {
    const char* name;
    T fallback;
    bool (*usable)(const T& value) = nullptr;

    QString key() const { return QString::fromLatin1(name); }
};

namespace internal {

// The stored value as the type, or nullopt when it is of another type. An
// integer is taken only when it fits; a number that is integral is taken as
// an integer.
std::optional<bool> typed(const QVariant& value, bool*);
std::optional<qint64> typed(const QVariant& value, qint64*);
std::optional<double> typed(const QVariant& value, double*);
std::optional<QString> typed(const QVariant& value, QString*);

inline bool is_recent_apps_limit(const qint64& value) {
    return value == 5 || value == 10 || value == 15 || value == 20;
}
inline bool is_menu_density(const qint64& value) {
    return value == 0 || value == 1;
}

} // namespace internal

// The version of the program that last started ("1.0"); empty until stamped.
inline const Key<QString> VERSION{"Version", QString()};
inline const Key<bool> FIRST_RUN{"FirstRun", true};
inline const Key<bool> SHOW_WELCOME{"ShowWelcome", false};
inline const Key<bool> LAUNCH_STARTUP{"LaunchStartup", true};
inline const Key<bool> CHECK_FOR_UPDATES{"CheckForUpdates", true};
inline const Key<bool> UPDATE_IN_PROGRESS{"UpdateInProgress", false};
inline const Key<bool> SAVE_EXP_APPCATS{"SaveExpAppCats", true};
inline const Key<bool> SAVE_LAST_MENU{"SaveLastMenu", true};
inline const Key<bool> ONE_EXP_APPCAT{"OneExpAppCat", false};
inline const Key<bool> CONFIRM_DELETE_APPCAT{"ConfirmDeleteAppCat", true};
inline const Key<bool> ANIMATION_FX{"AnimationFx", true};
// 5, 10, 15 or 20.
inline const Key<qint64> MAX_RECENT_APPS{"MaxRecentApps", 10, internal::is_recent_apps_limit};
// 0 normal, 1 compact.
inline const Key<qint64> MENU_DENSITY{"MenuDensity", 0, internal::is_menu_density};
// The key combination that opens the menu from any app, in QKeySequence's
// portable form ("Ctrl+Alt+Space"); empty for none. The front end reads it.
inline const Key<QString> GLOBAL_SHORTCUT{"GlobalShortcut", QStringLiteral("Ctrl+Alt+Space")};
// Whether the matching learns from the apps launched (launches.dat).
inline const Key<bool> LEARN_FROM_LAUNCHES{"LearnFromLaunches", true};
// Seconds since the epoch; 0.0 when never recorded.
inline const Key<double> APP_FOLDER_LAST_MOD_TS{"AppFolderLastModTS", 0.0};

// The value under the key as its type, or the key's fallback when there is
// none, or it is of another type, or not one of the usable values: a file
// edited by hand never makes the program misbehave.
template <typename T> T get(const Dict& prefs, const Key<T>& key) {
    const auto it = prefs.constFind(key.key());
    if (it == prefs.cend()) {
        return key.fallback;
    }
    const std::optional<T> value = internal::typed(*it, static_cast<T*>(nullptr));
    if (!value || (key.usable && !key.usable(*value))) {
        return key.fallback;
    }
    return *value;
}

template <typename T> void set(Dict& prefs, const Key<T>& key, const T& value) {
    prefs.insert(key.key(), QVariant::fromValue(value));
}

// The dictionary with each known key's value as get() gives it: what the
// front end is sent.
Dict usable(const Dict& prefs);

// The defaults file "baseprefs.toml", read once and kept: it is delivered with
// the program and never changes while it runs.
Dict read_defaults();

// Migration 1: files written before the update check existed.
bool has_update_check_prefs(const Dict& prefs);
// Copies CheckForUpdates and UpdateInProgress from the defaults and writes the file.
void set_update_check_prefs(Dict& prefs);

// Migration 2: files written before the one-expanded-category option existed.
bool has_exp_appcat_prefs(const Dict& prefs);
// Copies OneExpAppCat from the defaults and writes the file.
void set_exp_appcat_prefs(Dict& prefs);

// Forgets the cached defaults (tests point the resource folder elsewhere).
void reset();

} // namespace Prefs

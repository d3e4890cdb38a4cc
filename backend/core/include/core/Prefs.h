#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The preferences dictionary, its keys, and the migrations of older
// preferences files.
namespace Prefs {

using Dict = QVariantMap;

// One preference: its key in the file, its type, and what a reader gets when
// the dictionary holds no value under the key (the same as the delivered
// defaults file "baseprefs.toml").
template <typename T> struct Key {
    const char* name;
    T fallback;

    QString key() const { return QString::fromLatin1(name); }
};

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
inline const Key<qint64> MAX_RECENT_APPS{"MaxRecentApps", 10};
inline const Key<qint64> MENU_DENSITY{"MenuDensity", 0};
// Seconds since the epoch; 0.0 when never recorded.
inline const Key<double> APP_FOLDER_LAST_MOD_TS{"AppFolderLastModTS", 0.0};

// The value under the key as its type, or the key's fallback when there is none.
template <typename T> T get(const Dict& prefs, const Key<T>& key) {
    const auto it = prefs.constFind(key.key());
    return it == prefs.cend() ? key.fallback : it->template value<T>();
}

template <typename T> void set(Dict& prefs, const Key<T>& key, const T& value) {
    prefs.insert(key.key(), QVariant::fromValue(value));
}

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

#pragma once

#include <QVariantMap>

// The preferences dictionary and the migrations of older preferences files.
// Every key, its type and meaning:
//   Version (string), FirstRun, ShowWelcome, LaunchStartup, CheckForUpdates,
//   UpdateInProgress, SaveExpAppCats, SaveLastMenu, OneExpAppCat,
//   ConfirmDeleteAppCat, AnimationFx (booleans), MaxRecentApps,
//   MenuDensity (integers), AppFolderLastModTS (real, seconds since the epoch).
namespace Prefs {

using Dict = QVariantMap;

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

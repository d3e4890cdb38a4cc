#pragma once

#include <QString>

// Starting the front end when the user logs in, beside the launch agent
// file that the back end writes on every system. On macOS the launch agent
// does it alone and these do nothing. Elsewhere a desktop's autostart entry
// does it: "$XDG_CONFIG_HOME/autostart/Ombrix.desktop" (XDG_CONFIG_HOME
// defaults to ~/.config) that runs the front end's executable by its
// absolute path.
namespace Platform {

// The entry's path; empty on macOS.
QString login_item_path();
// Writes the entry for the executable, replacing an earlier one. False with
// *error set when it cannot (no rights, a path a desktop entry cannot name).
bool write_login_item(const QString& frontend_executable, QString* error);
// Removes the entry; a missing one is no error.
bool remove_login_item(QString* error);

} // namespace Platform

#pragma once

#include <QString>

// Starting Ombrix when the user logs in: the launch agent file
// (Paths::launch_agent_file()) that starts the front end, and where no launch
// agent starts anything, the desktop's autostart entry beside it. The
// welcome window and the settings both turn it on and off through here.
namespace LoginItem {

// True when the launch agent file is there.
bool is_on();
// Writes the launch agent file (and the autostart entry), or removes both;
// a missing one is no error. False with *error set when it cannot.
bool set(bool on, QString* error = nullptr);

// The launch agent's template with every "${exedirpath}" replaced by the
// front end's executable folder, escaped for the XML it lands in.
QString render_launch_agent(const QString& template_text, const QString& exe_dir);

} // namespace LoginItem

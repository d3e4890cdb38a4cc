#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The macOS command-line tools the programs run.
//
// On macOS they are the system's own. Elsewhere "open", "sips", "iconutil",
// "hdiutil" and "diskutil" are the project's stand-ins: those inside the
// running bundle (Contents/Helpers), those of the build tree for a program
// that runs outside a bundle, or those of the folder the stand-in setting
// OMBRIX_TOOLS_DIR names. "file" and "lsof" are the system's own everywhere.
namespace Platform {

QString tool_path(const QString& name);

struct ToolResult {
    bool started = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return started && exit_code == 0; }
};

// Runs a tool directly with its arguments as separate items (never through a
// shell) and waits for it; a tool that runs longer than timeout_ms is killed.
ToolResult run_tool(const QString& name, const QStringList& arguments, int timeout_ms = 60000);

} // namespace Platform

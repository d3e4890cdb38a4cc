#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The thin layer between the back end and the operating system. On macOS it
// names the system's own tools and folders; elsewhere it points at the
// project's stand-in tools and at a folder tree that plays the Mac's disk.
//
// Stand-in settings, read only off macOS:
//   OMBRIX_SYSROOT     prefix of the fixed system folders ("/Applications", ...)
//   OMBRIX_OS_VERSION  the macOS version the program reports (default "15.0")
//   OMBRIX_TOOLS_DIR   folder of the stand-in tools (default: the bundle's Helpers)
namespace Platform {

constexpr bool is_macos() {
#ifdef __APPLE__
    return true;
#else
    return false;
#endif
}

// macOS, or a system the stand-in layer serves.
bool is_supported();

// The path of a fixed system folder such as "/Applications" or "/Volumes".
QString system_path(const QString& absolute_path);

// Where a macOS tool lives: "open", "sips", "iconutil", "hdiutil", "diskutil"
// are the stand-ins off macOS; "file" and "lsof" are always the system's own.
QString tool_path(const QString& name);

struct ToolResult {
    bool started = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return started && exit_code == 0; }
};

// Runs a tool directly with its arguments as separate items (never a shell)
// and waits for it.
ToolResult run_tool(const QString& name, const QStringList& arguments, int timeout_ms = 60000);

// The path of the running executable.
QString executable_path();

// The macOS product version ("15.0"), and the processor name ("arm64", "x86_64").
QString os_version();
QString os_arch();

} // namespace Platform

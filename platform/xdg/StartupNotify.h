#pragma once

#include <QByteArray>
#include <QString>

// Startup notification on X11: the launcher tells the window manager that
// an app is starting (a busy pointer, a panel entry), and the app ends it
// when its window maps, naming the ID it was given in DESKTOP_STARTUP_ID.
namespace Platform::internal {

struct StartupInfo {
    QString name;         // shown while it starts
    QString icon;         // the entry's Icon
    QString bin;          // the program, as the Exec line names it
    QString desktop_file; // the entry's path
    QString wm_class;     // StartupWMClass, when the entry gives one
};

// Sends the "new:" message; returns the ID for the app's environment, empty
// where there is no X display to tell.
QByteArray startup_begin(const StartupInfo& info);
// Ends a start that failed ("remove:"), so that no busy pointer is left.
void startup_end(const QByteArray& id);

} // namespace Platform::internal

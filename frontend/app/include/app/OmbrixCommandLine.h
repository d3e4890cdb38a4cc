#pragma once

#include <QString>
#include <QStringList>

// The front end's command line. Options are registered in this order:
// clear-recent, refresh, welcome, show, help (h), version. An unrecognised
// argument is not reported and stops nothing.
namespace OmbrixCommandLine {

enum class Action { Run, Help, Version };

struct Result {
    Action action = Action::Run;
    // Passed on to the back end, always in this order: "--clear-recent",
    // "--refresh", "--welcome".
    QStringList backend_arguments;
    // "--show": open the menu (of the running front end, or of this one once ready).
    bool show_menu = false;
};

Result parse(const QStringList& arguments);

// "usage:" and "options:" in bold (terminal styling), one entry per option.
QString usage(const QString& program);
QString help(const QString& program);
QString version_line(const QString& short_version);
// Said by a second start given options that only a start of Ombrix takes
// ("--clear-recent", "--refresh", "--welcome"): they are not applied.
QString already_running_options_line(const QStringList& backend_arguments);

} // namespace OmbrixCommandLine

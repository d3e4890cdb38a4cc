#pragma once

#include <QString>
#include <QStringList>

// The back end's command line: options without values, combinable, and the
// descriptor of the front end's token.
namespace CommandLine {

struct Options {
    bool clear_recent = false;
    bool refresh = false;
    bool welcome = false;
    // "--ipc-token-fd=N": the front end hands the connection's token over
    // through this inherited descriptor.
    int token_fd = -1;
};

enum class Action { Run, Help, Version, Error };

struct Result {
    Action action = Action::Run;
    Options options;
    QString error; // the error line, for Action::Error
};

// Parses the arguments after the program's name. Help wins over version,
// both over running; an unknown option or a stray argument is an error.
Result parse(const QStringList& arguments);

// "Usage: <program> [options]", the description and the option list.
QString help_text(const QString& program);
QString usage_line(const QString& program);
QString version_text();

} // namespace CommandLine

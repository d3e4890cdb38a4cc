#pragma once

#include "model/OmbrixRT.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// Starting the back end and waiting until it listens.
namespace Supervision {

enum class CommandError { commandFailed, invalidData, emptyOutput, cannotStart };

struct CommandResult {
    std::optional<CommandError> error; // none: success
    QString output;                    // the decoded standard output
    int exit_status = 0;
};

// Runs a command through /bin/sh -c; standard error is inherited.
CommandResult execute(const QString& command);

// The descriptor through which the back end reads the token it is handed.
constexpr int TOKEN_FD = 3;

// Starts the back end's executable with these arguments, its standard
// channels inherited. A token given is handed over through a pipe the back
// end inherits as TOKEN_FD (named by "--ipc-token-fd=3" after the
// arguments): it never touches the disk, and no other process sees it; when
// that cannot be done the token is cleared (the back end then writes one of
// its own to its token file). Returns its process id, or -1 with a line on
// standard output when it cannot be started.
pid_t launchOmbrixRT(const QString& executable, const QStringList& arguments,
                     QByteArray* token = nullptr);

enum class WaitResult { Listening, ForeignListener, BackEndExited, ProbeFailed };

struct WaitOutcome {
    WaitResult result;
    int exit_status = 0; // of the back end, for BackEndExited
};

// Probes "lsof -i @<address>:<port>" about every 100 ms until the listing
// shows the port in LISTEN state owned by backend_pid. Gives up when the
// port is owned by another process, when the back end has exited, or when
// the probe itself cannot run; never for time alone: a first run over a
// large application folder sets up for minutes, and a back end that lives
// is still coming. A line says so after 2 s, 4 s, 8 s and so on.
WaitOutcome waitForRTStartup(const OmbrixRT& srv, pid_t backend_pid);

// The process ids that the listing shows listening; for the tests.
QList<qint64> listening_pids(const QString& lsof_output);

} // namespace Supervision

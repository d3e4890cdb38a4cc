#include "platform/Tools.h"

#include <QProcess>

namespace Platform {

ToolResult run_tool(const QString& name, const QStringList& arguments, int timeout_ms) {
    ToolResult result;
    QProcess process;
    process.start(tool_path(name), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        result.err = QByteArrayLiteral("timed out");
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace Platform

// Stand-in for macOS "open".
//
//   open [-n] [-g] [-j] <path> [--args arguments...]
//
// An app bundle is started from its Contents/MacOS/<CFBundleExecutable>,
// detached; the tool returns 0 as soon as the app started. Any other file is
// handed to the desktop's own opener (xdg-open). Every desktop start makes a
// new process, so -n holds by itself; -g and -j (background, hidden) have no
// counterpart here and are accepted.

#include "plist/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return 1;
}

// Started on its own, as the system starts an app: it keeps none of this
// tool's standard channels (whoever ran the tool may close them at once).
bool start_detached(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool is_bundle(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && (path.endsWith(".app") || path.endsWith(".app/") ||
                            QFileInfo(path + "/Contents/Info.plist").isFile());
}

int open_bundle(const QString& bundle, const QStringList& app_args) {
    const QString clean = QDir::cleanPath(bundle);
    QString executable = QFileInfo(clean).completeBaseName();
    if (const auto info = PropertyList::read_keys_file(clean + "/Contents/Info.plist",
                                                       {QStringLiteral("CFBundleExecutable")})) {
        const QString named = info->value("CFBundleExecutable").toString();
        // A name, never a path: what runs is a file of the bundle.
        if (named.contains('/') || named == "." || named == "..") {
            return fail(QStringLiteral("The application %1 names an executable outside itself.")
                            .arg(clean));
        }
        if (!named.isEmpty()) {
            executable = named;
        }
    }
    const QString program = clean + "/Contents/MacOS/" + executable;
    const QFileInfo program_info(program);
    if (!program_info.isFile() || !program_info.isExecutable()) {
        return fail(QStringLiteral("The application cannot be opened because its executable is "
                                   "missing: %1")
                        .arg(program));
    }
    if (!start_detached(program, app_args, clean + "/Contents/MacOS")) {
        return fail(QStringLiteral("The application %1 cannot be started.").arg(clean));
    }
    return 0;
}

int open_document(const QString& path) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) {
        return fail(QStringLiteral("No application knows how to open %1 (xdg-open is not "
                                   "installed).")
                        .arg(path));
    }
    if (!start_detached(opener, {path}, QDir::currentPath())) {
        return fail(QStringLiteral("Cannot start the desktop's opener for %1.").arg(path));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString target;
    QStringList app_args;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--args") {
            app_args = args.mid(i + 1);
            break;
        }
        if (arg == "-n" || arg == "-g" || arg == "-j") {
            continue;
        }
        if (arg.startsWith('-')) {
            return fail("open: option not available on this system: " + arg);
        }
        if (!target.isEmpty()) {
            return fail("open: only one file at a time on this system");
        }
        target = arg;
    }
    if (target.isEmpty()) {
        return fail("Usage: open [-n] [-g] [-j] <file> [--args arguments]");
    }
    if (!QFileInfo::exists(target)) {
        return fail(QStringLiteral("The file %1 does not exist.").arg(target));
    }
    return is_bundle(target) ? open_bundle(target, app_args) : open_document(target);
}

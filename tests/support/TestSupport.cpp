/*
 * Builds the surroundings a test needs and puts the process back afterwards. The scope objects
 * save an environment variable or the file size limit, change it and restore it when they end, so
 * scopes over the same setting must end in the reverse order of their start. The fake tools are
 * scripts that log their calls beside themselves, for tool_calls() to read back. TestMachine joins
 * a home, a tools folder, an application root and a port, and hands them to a child through
 * environment() or to this process through enter().
 */
#include "TestSupport.h"

#include "plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

TempHome::TempHome()
    : old_home_(qgetenv("HOME")), old_config_(qgetenv("XDG_CONFIG_HOME")),
      had_config_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    // A failed check returns from the constructor here, before HOME has been changed.
    QVERIFY2(dir_.isValid(), "temporary home folder");
    qputenv("HOME", dir_.path().toUtf8());
    // Per-user settings of the desktop (the autostart entry) stay in this home too.
    qunsetenv("XDG_CONFIG_HOME");
}

TempHome::~TempHome() {
    qputenv("HOME", old_home_);
    // Nothing to do otherwise: the constructor has already unset the variable.
    if (had_config_) {
        qputenv("XDG_CONFIG_HOME", old_config_);
    }
}

// The name is kept as a pointer, so the string must outlive the object; a literal does. The
// separate flag is needed because qgetenv() gives an empty array for an unset variable and for an
// empty one.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        qputenv(name_, old_);
    } else {
        qunsetenv(name_);
    }
}

QByteArray capture_stdout(const std::function<void()>& body) {
    // Text printed earlier may still wait in the buffer; flushed now, it stays out of the capture.
    // The flush after the body likewise gets the captured text into the file before the descriptor
    // is switched back.
    std::fflush(stdout);
    // mkstemp() writes the final name over the X's, so this has to be a writable array.
    char path[] = "/tmp/ombrix-stdout-XXXXXX";
    const int capture = mkstemp(path);
    const int saved = dup(STDOUT_FILENO);
    dup2(capture, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(capture);
    QByteArray output = read_file(QString::fromLocal8Bit(path));
    unlink(path);
    return output;
}

void write_file(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure this leaves only the helper; the calling test runs on, already marked as failed.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads like an empty one. tool_calls() relies on this: a tool
    // that was never called has no log.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void write_script(const QString& path, const QByteArray& body) {
    write_file(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                    QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

void write_fake_tool(const QString& dir, const QString& name, const QByteArray& body) {
    const QByteArray calls = (dir + "/" + name + ".calls").toUtf8();
    // "$*" joins the arguments with the first character of IFS, so "detach /v" is logged as
    // "detach|/v". The subshell keeps the changed IFS away from the body, and logging comes first,
    // so a tool that fails is recorded too.
    write_script(dir + "/" + name,
                 "( IFS='|'; printf '%s\\n' \"$*\" ) >> '" + calls + "'\n" + body);
}

QStringList tool_calls(const QString& dir, const QString& name) {
    const QString text = QString::fromUtf8(read_file(dir + "/" + name + ".calls"));
    QStringList calls = text.split('\n');
    // Splitting leaves an empty piece after the last newline, and one for an empty log.
    calls.removeAll(QString());
    return calls;
}

void write_icns(const QString& path, int size, const QColor& color) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QImageWriter writer(path, "icns");
    QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
}

QString make_bundle(const QString& folder, const QString& name, const QVariantMap& info,
                    bool binary) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    if (!info.isEmpty()) {
        write_file(bundle + QStringLiteral("/Contents/Info.plist"),
                   binary ? PropertyList::to_binary(info) : PropertyList::to_xml(info));
    }
    return bundle;
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is changed, since a process may raise it again up to the hard one
    // without privileges. An unlimited value becomes -1 here and converts back in the destructor.
    old_soft_ = static_cast<qint64>(limit.rlim_cur);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        qFatal("Cannot limit the size of files");
    }
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_soft_);
    // The limit goes before the handler comes back; the other way round, a write in between could
    // end the process.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
}

QStringList folder_entries(const QString& folder) {
    // Hidden and System make dot files, broken links and pipes count as well. A missing folder
    // gives an empty list.
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

void set_modification_time(const QString& path, qint64 seconds, long nanoseconds) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = nanoseconds;
    // With no flags the call follows a symbolic link and changes its target.
    QVERIFY2(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0,
             qPrintable(path));
}

TestMachine::TestMachine(Apps apps) {
    QVERIFY2(port_.isValid(), "a loopback port of its own");
    if (apps == Apps::Copy) {
        root_copy_ = std::make_unique<QTemporaryDir>();
        // The "/." copies the content of the sample folder, not the folder itself, into the new
        // one.
        QProcess::execute("cp", {"-a", QString(OMBRIX_SAMPLE_ROOT) + "/.", root_copy_->path()});
    }
    // Creates the file named by the ninth argument, so a caller must pass its output path in that
    // place.
    write_fake_tool(tools(), "sips", ": > \"$9\"\nexit 0\n");
    write_fake_tool(tools(), "iconutil", "exit 1\n");
    write_fake_tool(tools(), "open");
    seedPrefs();
}

QString TestMachine::home(const QString& relative) const {
    return relative.isEmpty() ? home_.path() : home_.filePath(relative);
}

QString TestMachine::prefsPath() const {
    return home("Library/Preferences/Ombrix4Mac.plist");
}

QString TestMachine::appdata(const QString& file) const {
    return home("Library/Application Support/Ombrix4Mac/" + file);
}

QString TestMachine::root() const {
    return root_copy_ ? root_copy_->path() : QString(OMBRIX_SAMPLE_ROOT);
}

QString TestMachine::apps() const {
    return root() + "/Applications";
}

void TestMachine::seedPrefs(const QVariantMap& extra) {
    QVariantMap prefs{{"FirstRun", false},        {"ShowWelcome", false},
                      {"CheckForUpdates", false}, {"UpdateInProgress", false},
                      {"OneExpAppCat", false},    {"MaxRecentApps", 10},
                      {"Version", "1.0"},         {"LaunchStartup", false}};
    // Extra keys replace the defaults: {"MaxRecentApps", 5} wins over 10. The file is then written
    // anew, so keys from an earlier call are lost unless given again.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        prefs.insert(it.key(), it.value());
    }
    write_file(prefsPath(), PropertyList::to_xml(prefs));
}

QVariantMap TestMachine::prefs() const {
    return PropertyList::read_dict_file(prefsPath()).value_or(QVariantMap{});
}

QStringList TestMachine::launches() const {
    return tool_calls(tools(), "open");
}

namespace {
// Nothing listens on the discard port of the loopback address.
constexpr const char* NO_UPDATE_SERVER = "http://127.0.0.1:9/manifest.json";
} // namespace

QProcessEnvironment TestMachine::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home());
    env.insert("OMBRIX_SYSROOT", root());
    env.insert("OMBRIX_TOOLS_DIR", tools());
    env.insert("OMBRIX_PORT", QString::number(port()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The update checks of a test machine never leave the machine.
    if (!env.contains("OMBRIX_UPDATE_MANIFEST_URL")) {
        // An address already set in this process wins, so a test with a server of its own must set
        // it before this call.
        env.insert("OMBRIX_UPDATE_MANIFEST_URL", QString::fromLatin1(NO_UPDATE_SERVER));
    }
    return env;
}

// entered_ is the last member and so destroyed first: the variables are restored before the
// temporary folders go. QT_QPA_PLATFORM is left alone here, unlike in environment().
void TestMachine::enter() {
    entered_.push_back(std::make_unique<ScopedEnv>("HOME", home().toUtf8()));
    entered_.push_back(std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", root().toUtf8()));
    entered_.push_back(std::make_unique<ScopedEnv>("OMBRIX_TOOLS_DIR", tools().toUtf8()));
    entered_.push_back(std::make_unique<ScopedEnv>("OMBRIX_PORT", QByteArray::number(port())));
    if (!qEnvironmentVariableIsSet("OMBRIX_UPDATE_MANIFEST_URL")) {
        entered_.push_back(std::make_unique<ScopedEnv>("OMBRIX_UPDATE_MANIFEST_URL",
                                                       QByteArray(NO_UPDATE_SERVER)));
    }
}

} // namespace TestSupport

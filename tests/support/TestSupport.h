#pragma once

#include "HeldPort.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace TestSupport {

// A fresh home folder for one test case: HOME points at a temporary folder
// while the object lives.
class TempHome {
public:
    TempHome();
    virtual ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray old_home_;
    QByteArray old_config_; // XDG_CONFIG_HOME: unset while the home is in use
    bool had_config_ = false;
};

// Sets an environment variable for the scope (a null value unsets it);
// restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// Runs the function with standard output redirected, and returns what it wrote.
QByteArray capture_stdout(const std::function<void()>& body);

// A string literal as bytes, NUL bytes inside it included.
template <size_t N> QByteArray literal_bytes(const char (&text)[N]) {
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

void write_file(const QString& path, const QByteArray& content);
QByteArray read_file(const QString& path);

// Writes an executable shell script (a fake tool for the tests).
void write_script(const QString& path, const QByteArray& body);

// A fake tool in dir that records each call as one line, its arguments
// joined by "|", in "<dir>/<name>.calls", then runs the given shell body.
void write_fake_tool(const QString& dir, const QString& name, const QByteArray& body = "exit 0\n");
// The recorded calls of a fake tool, one entry per call.
QStringList tool_calls(const QString& dir, const QString& name);

// Writes an .icns file holding one square image of the given colour.
void write_icns(const QString& path, int size, const QColor& color);

// Makes an app bundle: <folder>/<name>.app with Contents/Info.plist (XML or
// binary) holding the given keys, or no Info.plist when info is empty.
QString make_bundle(const QString& folder, const QString& name, const QVariantMap& info,
                    bool binary = false);

// Limits the size of files this process writes while the object lives
// (RLIMIT_FSIZE, with SIGXFSZ ignored): a write past the limit fails with
// EFBIG, as a write to a full disk fails with ENOSPC, without filling one.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    qint64 old_soft_;
    void (*old_handler_)(int);
};

// The names in a folder, sorted (hidden ones included).
QStringList folder_entries(const QString& folder);

// Sets a file's or folder's modification time (seconds since the epoch), so
// that a test ages files without waiting.
void set_modification_time(const QString& path, qint64 seconds, long nanoseconds = 0);

// A machine of its own for a test that runs the programs: a home folder of
// a machine that has run Ombrix before (preferences seeded), the sample
// applications (a private copy when the test changes them), quick fake
// tools ("sips" writes empty images, "iconutil" fails, "open" records its
// calls), and a free port.
class TestMachine {
public:
    enum class Apps { Shared, Copy };
    explicit TestMachine(Apps apps = Apps::Shared);
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    QString home(const QString& relative = {}) const;
    QString prefsPath() const;
    QString appdata(const QString& file) const;
    QString root() const;
    QString apps() const;
    QString tools() const { return tools_.path(); }
    quint16 port() const { return port_.port(); }

    // The preferences of a machine that has started before, with extra keys on top.
    void seedPrefs(const QVariantMap& extra = {});
    QVariantMap prefs() const;
    // The app paths "open" was called with, one per launch.
    QStringList launches() const;

    // The environment of a program started on this machine.
    QProcessEnvironment environment() const;
    // Makes it this test process's machine too (HOME, the stand-in settings,
    // the port) until the object goes.
    void enter();

private:
    QTemporaryDir home_;
    QTemporaryDir tools_;
    std::unique_ptr<QTemporaryDir> root_copy_;
    HeldPort port_;
    std::vector<std::unique_ptr<ScopedEnv>> entered_;
};

// The child of parent of type T with this object name. A test that looks
// for a widget that is not there (renamed, never built) ends at once with
// the name, rather than crashing on a null pointer later.
template <class T> T* named(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (!child) {
        qFatal("%s has no %s named \"%s\"", parent.metaObject()->className(),
               T::staticMetaObject.className(), qPrintable(name));
    }
    return child;
}

} // namespace TestSupport

#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>

namespace TestSupport {

// A fresh home folder for one test case: HOME points at a temporary folder
// while the object lives, and every module's state is reset around it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray old_home_;
};

// Sets an environment variable for the scope; restores it afterwards.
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

} // namespace TestSupport

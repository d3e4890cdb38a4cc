#include "TestSupport.h"

#include "core/Application.h"
#include "core/Prefs.h"
#include "core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

TempHome::TempHome() : old_home_(qgetenv("HOME")) {
    QVERIFY2(dir_.isValid(), "temporary home folder");
    qputenv("HOME", dir_.path().toUtf8());
    Application::reset();
}

TempHome::~TempHome() {
    qputenv("HOME", old_home_);
    Application::reset();
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        qputenv(name_, old_);
    } else {
        qunsetenv(name_);
    }
}

QByteArray capture_stdout(const std::function<void()>& body) {
    std::fflush(stdout);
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
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QByteArray read_file(const QString& path) {
    QFile file(path);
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
    write_script(dir + "/" + name,
                 "( IFS='|'; printf '%s\\n' \"$*\" ) >> '" + calls + "'\n" + body);
}

QStringList tool_calls(const QString& dir, const QString& name) {
    const QString text = QString::fromUtf8(read_file(dir + "/" + name + ".calls"));
    QStringList calls = text.split('\n');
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

} // namespace TestSupport

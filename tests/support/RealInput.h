#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Real pointer and keys, and what the X server knows of its windows, through
// xdotool: for the tests that run under Xvfb.
namespace RealInput {

inline QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline void click_at(const QPoint& global) {
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

inline void move_to(const QPoint& global) {
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

inline void key(const QString& name) {
    xdotool({"key", name});
}

// Types the text a key at a time, as a person would.
inline void type(const QString& text, int delay_ms = 40) {
    xdotool({"type", "--delay", QString::number(delay_ms), text});
}

// The X windows with exactly this title that are mapped.
inline QStringList visible_windows(const QString& title) {
    const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    return found.isEmpty() ? QStringList() : found.split('\n');
}

// Where the X server has the window, on the root window (a frame a window
// manager put around it not included); empty when it is gone.
inline QRect window_geometry(const QString& window_id) {
    const QStringList lines = xdotool({"getwindowgeometry", "--shell", window_id}).split('\n');
    QRect rect;
    for (const QString& line : lines) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X=")) {
            rect.moveLeft(value.toInt());
        } else if (line.startsWith("Y=")) {
            rect.moveTop(value.toInt());
        } else if (line.startsWith("WIDTH=")) {
            rect.setWidth(value.toInt());
        } else if (line.startsWith("HEIGHT=")) {
            rect.setHeight(value.toInt());
        }
    }
    return rect;
}

// openbox on the test's X server, with its default configuration (nothing of
// the user's), owning the screen before any window of the test maps.
class WindowManager {
public:
    static QString program() { return QStandardPaths::findExecutable("openbox"); }
    ~WindowManager() { stop(); }
    // Starts it and waits until it manages the screen: it runs its start-up
    // command then. False when it did not within 20 seconds.
    bool start() {
        const QString ready = dir_.filePath("ready");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        process_.setProcessEnvironment(env);
        process_.start(program(), {"--sm-disable", "--startup", "touch " + ready});
        if (!process_.waitForStarted()) {
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(ready) && waited.elapsed() < 20000) {
            QTest::qWait(50);
        }
        return QFileInfo::exists(ready);
    }
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace RealInput

// ombrixsrv: the back end of Ombrix for Mac. Started by the front end; keeps
// the catalogue, answers the front end over the loopback port, owns every
// dialog. Runs until the front end tells it to quit (Wire::QUIT).

#include "core/Application.h"
#include "core/CommandLine.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/Visual.h"
#include "platform/Appearance.h"
#include "platform/OsInfo.h"
#include "platform/Output.h"
#include "programs/Scan.h"
#include "service/RequestController.h"
#include "translation/Translation.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// What the front end wrote into the pipe it handed over: a token of
// hexadecimal digits, read to the end. Empty when it is anything else.
QByteArray read_handed_token(int fd) {
    QByteArray token;
    char chunk[256];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || token.size() + got > 1024) {
            break;
        }
        token.append(chunk, got);
    }
    ::close(fd);
    token = token.trimmed();
    const bool hex = !token.isEmpty() && std::all_of(token.cbegin(), token.cend(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    return hex && token.size() >= 32 ? token : QByteArray();
}

// Gives the windows the program's icon when the first of them shows: reading
// the image (and the image plugins with it) costs a start that shows no
// window several milliseconds.
class WindowIconOnFirstShow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QApplication::setWindowIcon(QIcon(Paths::image(QStringLiteral("icon.png"))));
            qApp->removeEventFilter(this);
            static_cast<QWidget*>(watched)->setWindowIcon(QApplication::windowIcon());
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!Platform::is_supported()) {
        std::fputs("This program requires macOS.\n", stdout);
        return 1;
    }

    Translation::init_from_system(Paths::catalogues());
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    const CommandLine::Result command = CommandLine::parse(arguments);
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::help_text(program).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s\n", CommandLine::version_text().toLocal8Bit().constData());
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n%s\n", CommandLine::usage_line(program).toLocal8Bit().constData(),
                     command.error.toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // Its output goes where the front end's went: a reader of it that has
    // gone must not end the program at its next log line.
    Platform::survive_closed_output();

    // The front end's token, read before anything else starts (the
    // descriptor is not passed on to the apps this program starts).
    QByteArray ipc_token;
    if (command.options.token_fd >= 0) {
        ipc_token = read_handed_token(command.options.token_fd);
    }

    Application::log(QStringLiteral("Ombrix: Running on macOS %1 (%2)")
                         .arg(Application::get_os_ver(), Application::get_os_arch()));
    Application::init();
    PrefsFile::read();

    // Qt's own event dispatcher: lighter than GLib's for a program that
    // mostly waits for one socket.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    QApplication app(argc, argv);
    // The back end's own texts go through Translation::text(); of Qt's, the
    // key names of a shortcut (the settings' shortcut field) are wanted too.
    Translation::install_translator("QShortcut");
    Platform::apply_system_appearance();
    WindowIconOnFirstShow window_icon;
    app.installEventFilter(&window_icon);
    Visual::init_dark_mode_detection();
    QApplication::setQuitOnLastWindowClosed(false);

    RebuildMode mode =
        command.options.refresh ? RebuildMode::FULL_REBUILD : RebuildMode::NO_REBUILD;
    if (Programs::is_app_folders_recently_modified() && mode != RebuildMode::FULL_REBUILD) {
        mode = RebuildMode::UPDATE;
    }
    if (Prefs::get(PrefsFile::read(), Prefs::FIRST_RUN)) {
        mode = RebuildMode::FULL_REBUILD;
    }

    RequestController controller(false, mode, command.options.clear_recent, command.options.welcome,
                                 RequestController::DEFAULT_TIMING, ipc_token);
    return app.exec();
}

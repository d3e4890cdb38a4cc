// Ombrix: the menu-bar front end of Ombrix for Mac. Starts its back end,
// waits until it listens, and shows the menu from the menu bar.

#include "app/BundleInfo.h"
#include "app/OmbrixApp.h"
#include "app/SignalHandler.h"
#include "app/Translations.h"
#include "model/Trace.h"
#include "platform/Appearance.h"
#include "platform/Output.h"
#include "views/MenuBarExtra.h"
#include "views/MenuShortcut.h"
#include "views/MenuWindow.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // A reader of its output that has gone (a pager that quit) must not end
    // the menu at its next log line.
    Platform::survive_closed_output();
    QStringList backend_arguments;
    if (const auto status = OmbrixApp::initExecEnvAndCommandLine(arguments, &backend_arguments)) {
        return *status;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationDomain(QStringLiteral("ombrix.com"));
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The texts in the user's language, before any window is made.
    Translations::install();
    Platform::apply_system_appearance();

    OmbrixApp ombrix;
    if (const auto status =
            ombrix.startBackEnd(BundleInfo::backend_executable(), backend_arguments)) {
        return *status;
    }
    OmbrixViewModel* vm = ombrix.viewModel();

    // The scene: one menu-bar icon whose window is the menu.
    MenuWindow window(vm);
    MenuBarExtra extra(vm, &window);
    QObject::connect(&window, &MenuWindow::quitRequested, &ombrix, &OmbrixApp::quit);
    QObject::connect(vm, &OmbrixViewModel::terminateRequested, &app, &QCoreApplication::quit);
    QObject::connect(vm, &OmbrixViewModel::notificationRequested, &extra,
                     &MenuBarExtra::showNotification);
    // "Ombrix --show" or a second start of Ombrix: the menu opens, once the
    // back end is ready (a key of the desktop can be bound to it).
    const auto show_menu = [&extra] {
        Trace::line("Ombrix: opening the menu, as 'Ombrix --show' or a second start asked");
        extra.openWhenReady();
    };
    SignalHandler::onShowRequested(&window, show_menu);
    // The key combination of the preferences, from any app.
    MenuShortcut shortcut(vm, &extra);
    if (OmbrixApp::showMenuAtStart()) {
        QTimer::singleShot(0, &window, show_menu);
    }
    // A back end that stops is started anew, a few times at most.
    ombrix.superviseBackEnd();
    QObject::connect(&ombrix, &OmbrixApp::backEndRestarting, &window, &QWidget::close);
    QObject::connect(&ombrix, &OmbrixApp::notificationRequested, &extra,
                     &MenuBarExtra::showNotification);
    QObject::connect(&ombrix, &OmbrixApp::exitRequested, &app,
                     [](int status) { QCoreApplication::exit(status); });
    return app.exec();
}

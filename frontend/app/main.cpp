// Ombrix: the menu-bar front end of Ombrix for Mac. Starts its back end,
// waits until it listens, and shows the menu from the menu bar.

#include "app/BundleInfo.h"
#include "app/OmbrixApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QStringList backend_arguments;
    if (const auto status = OmbrixApp::initExecEnvAndCommandLine(arguments, &backend_arguments)) {
        return *status;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationDomain(QStringLiteral("ombrix.com"));
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setQuitOnLastWindowClosed(false);

    OmbrixApp ombrix;
    if (const auto status = ombrix.startBackEnd(BundleInfo::backend_executable(), backend_arguments)) {
        return *status;
    }
    ombrix.viewModel();
    return app.exec();
}

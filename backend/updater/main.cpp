// OmbrixUpdater: the small window the hand-off script shows while an update
// is installed, and its plain word when the installation failed.
//
//   OmbrixUpdater --installing VERSION   "Installing Ombrix VERSION…" with a
//                                        busy bar, until the script ends it
//   OmbrixUpdater --failed MESSAGE       says the update could not be
//                                        installed, and why; OK ends it

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == "--failed") {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ombrix Updater"),
                        QStringLiteral("The update could not be installed."), QMessageBox::Ok);
        box.setInformativeText(args.value(1) +
                               QStringLiteral("\n\nThe version you had is still in place."));
        return box.exec() == QMessageBox::Ok ? 0 : 0;
    }
    if (mode != "--installing") {
        std::fprintf(stderr, "usage: OmbrixUpdater --installing VERSION | --failed MESSAGE\n");
        return 2;
    }
    QDialog window;
    window.setWindowTitle(QStringLiteral("Ombrix Updater"));
    window.setFixedSize(340, 100);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(
        new QLabel(QStringLiteral("Installing Ombrix %1…").arg(args.value(1)), &window));
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    window.show();
    return app.exec();
}

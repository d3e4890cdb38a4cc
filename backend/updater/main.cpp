// OmbrixUpdater: the small window the hand-off script shows while an update
// is installed, and its plain word when the installation failed.
//
//   OmbrixUpdater --installing VERSION   "Installing Ombrix VERSION…" with a
//                                        busy bar, until the script ends it
//   OmbrixUpdater --failed REASON        says the update could not be
//                                        installed, and why; OK ends it
//   OmbrixUpdater --print REASON         writes that text to standard
//                                        output instead of showing it
//
// REASON is a word the script passes (no-app, copy-failed, ...); the texts
// are in the user's language, from the helper's own catalogue: it runs from
// a copy in the update cache while Ombrix itself is being replaced.

#include "core/Paths.h"
#include "translation/Translation.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// Why the installation failed, by the script's word for it.
QString reason_text(const QString& reason) {
    if (reason == QLatin1String("no-folder")) {
        return Translation::text("The folder that held Ombrix does not exist any more.");
    }
    if (reason == QLatin1String("no-app")) {
        return Translation::text("The update does not hold Ombrix.");
    }
    if (reason == QLatin1String("still-running")) {
        return Translation::text("Ombrix is still running. Quit it and try the update again.");
    }
    if (reason == QLatin1String("copy-failed")) {
        return Translation::text("The new version could not be copied beside the installed one.");
    }
    if (reason == QLatin1String("move-failed")) {
        return Translation::text("The installed version could not be moved aside.");
    }
    if (reason == QLatin1String("place-failed")) {
        return Translation::text("The new version could not be put in place.");
    }
    return {};
}

// The whole message: what happened, why, and what the user has now.
QString failure_text(const QString& reason) {
    if (reason == QLatin1String("start-failed")) {
        return Translation::text("The new version is installed, but it could not be started. "
                                 "Start Ombrix again from its folder.");
    }
    const QString why = reason_text(reason);
    const QString kept = Translation::text("The version you had is still in place.");
    return why.isEmpty() ? kept : why + QStringLiteral("\n\n") + kept;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Translation::init_from_system(Paths::catalogues());
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    const QString title = Translation::text("Ombrix Updater");
    if (mode == QLatin1String("--print")) {
        std::fputs(failure_text(args.value(1)).toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (mode == QLatin1String("--failed")) {
        QMessageBox box(QMessageBox::Warning, title,
                        Translation::text("The update could not be installed."), QMessageBox::Ok);
        box.setInformativeText(failure_text(args.value(1)));
        box.exec();
        return 0;
    }
    if (mode != QLatin1String("--installing")) {
        std::fprintf(stderr, "usage: OmbrixUpdater --installing VERSION | --failed REASON\n");
        return 2;
    }
    QDialog window;
    window.setWindowTitle(title);
    window.setFixedSize(340, 100);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(
        Translation::text("Installing Ombrix {}…").replace(QStringLiteral("{}"), args.value(1)),
        &window));
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    window.show();
    return app.exec();
}

// Shows one of the back end's windows on its own, for looking at it and for
// screenshots under Xvfb:
//
//   gallery <progress|message|message-popup|confirm|welcome|about> [--dark] [--shot file.png]
//
// With --shot the screen area of the window is saved once it has been drawn,
// and the program ends.

#include "core/Application.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/BuildOmbrixProgressDlg.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "dialogs/WelcomeDlg.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // The appearance as the stand-in platform sets it for the programs.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--dark") {
            qputenv("OMBRIX_APPEARANCE", "dark");
        }
    }
    if (!qEnvironmentVariableIsSet("OMBRIX_APPEARANCE")) {
        qputenv("OMBRIX_APPEARANCE", "light");
    }
    QApplication app(argc, argv);
    Platform::apply_system_appearance();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: gallery <progress|message|message-popup|confirm|welcome|about> "
                     "[--dark] [--shot file.png]\n");
        return 2;
    }
    Visual::init_dark_mode_detection();
    const qsizetype shot_at = args.indexOf("--shot");
    const QString shot = shot_at >= 0 ? args.value(shot_at + 1) : QString();

    std::unique_ptr<QWidget> window;
    const QString which = args.first();
    if (which == "progress") {
        auto dlg = std::make_unique<BuildOmbrixProgressDlg>();
        dlg->initProgressBar(120);
        dlg->updateProgressBar(47);
        window = std::move(dlg);
    } else if (which == "message") {
        window = std::make_unique<MessageBox>(nullptr, "Ombrix for Mac is up to date.",
                                              "Version 1.0 is the newest version available.");
    } else if (which == "message-popup") {
        auto box = std::make_unique<MessageBox>(nullptr, "The update could not be downloaded.",
                                                "Check your connection and try again, or see <a "
                                                "href=\"https://ombrix.app\">ombrix.app</a>.",
                                                true, true);
        show_modal(box.get());
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        window = std::move(box);
    } else if (which == "confirm") {
        window =
            std::make_unique<ConfirmDelete>(nullptr, "Delete the app category \"Developer Tools\"? "
                                                     "Its apps stay installed.");
    } else if (which == "welcome") {
        // A private home folder: the window writes the launch agent file.
        qputenv("HOME", QByteArray("/tmp/ombrix-gallery-home"));
        window = std::make_unique<WelcomeDlg>(QVariantMap{{"LaunchStartup", true}});
    } else if (which == "about") {
        window = std::make_unique<AboutDlg>();
    } else {
        std::fprintf(stderr, "gallery: unknown window '%s'\n", qPrintable(which));
        return 2;
    }
    window->move(80, 60);
    window->show();

    if (!shot.isEmpty()) {
        QTimer::singleShot(900, [&window, shot] {
            const QRect area = window->frameGeometry().adjusted(-20, -20, 20, 20);
            const QPixmap pixmap =
                window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool saved = pixmap.save(shot);
            std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(shot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

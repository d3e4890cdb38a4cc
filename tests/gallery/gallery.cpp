// Shows one of the back end's windows on its own, for looking at it and for
// screenshots under Xvfb:
//
//   gallery <progress|message|message-popup|confirm|welcome|about> [--dark] [--shot file.png]
//
// With --shot the screen area of the window is saved once it has been drawn,
// and the program ends.

#include "core/Application.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "dialogs/WelcomeDlg.h"
#include "programs/BuildOmbrix.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

QPalette dark_palette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor("#232327"));
    palette.setColor(QPalette::WindowText, QColor("#f2f2f5"));
    palette.setColor(QPalette::Base, QColor("#1c1c1f"));
    palette.setColor(QPalette::AlternateBase, QColor("#2a2a2e"));
    palette.setColor(QPalette::Text, QColor("#f2f2f5"));
    palette.setColor(QPalette::Button, QColor("#3a3a3f"));
    palette.setColor(QPalette::ButtonText, QColor("#f2f2f5"));
    palette.setColor(QPalette::BrightText, QColor("#ffffff"));
    palette.setColor(QPalette::Highlight, QColor("#3d7cf5"));
    palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    palette.setColor(QPalette::Link, QColor("#6ea4ff"));
    return palette;
}

QPalette light_palette() {
    QPalette palette = QStyleFactory::create("Fusion")->standardPalette();
    palette.setColor(QPalette::Window, QColor("#ececec"));
    palette.setColor(QPalette::Highlight, QColor("#3478f6"));
    palette.setColor(QPalette::BrightText, QColor("#ffffff"));
    return palette;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: gallery <progress|message|message-popup|confirm|welcome|about> [--dark] [--shot file.png]\n");
        return 2;
    }
    QApplication::setPalette(args.contains("--dark") ? dark_palette() : light_palette());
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
        auto box = std::make_unique<MessageBox>(
            nullptr, "The update could not be downloaded.",
            "Check your connection and try again, or see <a href=\"https://ombrix.app\">ombrix.app</a>.", true, true);
        show_modal(box.get());
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        window = std::move(box);
    } else if (which == "confirm") {
        window = std::make_unique<ConfirmDelete>(nullptr, "Delete the app category \"Developer Tools\"? "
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
            const QPixmap pixmap = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool saved = pixmap.save(shot);
            std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(shot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

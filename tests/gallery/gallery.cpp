// Shows one of the back end's windows on its own, for looking at it and for
// screenshots under Xvfb:
//
//   gallery <progress|message|message-popup|confirm|welcome|about|
//            organizer-categories|organizer-apps|organizer-settings|
//            search|search-no-match|info-app|info-app-long|info-category|new-category|
//            update|update-read-only|downloading|verifying|installing> [--dark]
//            [--shot file.png]
//
// With --shot the screen area of the window is saved once it has been drawn,
// and the program ends.

#include "core/Application.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/BuildOmbrixProgressDlg.h"
#include "dialogs/CatalogueSignals.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/CreateAppCategoryDlg.h"
#include "dialogs/DialogController.h"
#include "dialogs/MessageBox.h"
#include "dialogs/OrganizerDlg.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SearchAppDlg.h"
#include "dialogs/UserPrefSignals.h"
#include "dialogs/Visual.h"
#include "dialogs/WelcomeDlg.h"
#include "platform/Appearance.h"
#include "programs/AppInfo.h"
#include "programs/Catalogue.h"
#include "update/AppUpdater.h"
#include "update/Download.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The organizer's controller for a catalogue of a few apps and categories.
class GalleryController : public DialogController {
public:
    // Nothing happens on a change here: there is no menu to rebuild, so the calls that would mark
    // one as outdated, launch an app or look for updates do nothing, and the windows can still
    // make them.
    void rebuildAppMenu() override {}
    CatalogueSignals* catalogueSignals() override { return &catalogue_signals_; }
    // Refers to the record held by Programs, not to a copy, so make_catalogue() has to run before
    // a window asks for it.
    const AppData& appdata() const override { return Programs::app_record(); }
    QStringList getAppCategories() const override {
        // Sorts a copy. The record keeps its own category order.
        QStringList names = Programs::app_record().categories;
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    void setRecentMenuDirty() override {}
    void setAppCatsDirty() override {}
    void setPinnedAppsDirty() override {}
    void addRenamedAppCategory(const QString&, const QString&) override {}
    void launchApp(const QString&) override {}
    UserPrefSignals* userPrefSignals() override { return &signals_; }
    void checkForUpdatesFrom(QWidget*) override {}

private:
    UserPrefSignals signals_;
    CatalogueSignals catalogue_signals_;
};

// Replaces the whole record held by Programs. Application::init() runs before it in each branch
// that uses it, and the controller and windows read the result.
void make_catalogue() {
    AppData data;
    const QStringList names = {
        "Boot Camp Assistant", "Calculator", "Calendar", "Chess",    "Mail",     "Maps", "Notes",
        "Photo Booth",         "Preview",    "Safari",   "Terminal", "TextEdit", "Xcode"};
    for (const QString& name : names) {
        AppEntry entry;
        entry.name = name;
        // replace() changes a string in place, so it works on a copy of the name. Only the part
        // before "#" gets plus signs: "Photo Booth" becomes "Photo+Booth#com.example.photo booth".
        entry.appkey = QString(name).replace(' ', '+') + "#com.example." + name.toLower();
        entry.path = "/Applications/" + name + ".app";
        data.appinfo.insert_or_assign(entry.appkey, entry);
    }
    data.categories = {"Developer Tools", "Internet", "Productivity", "Utilities"};
    // The keys in these lists have to match those built in the loop above letter by letter, or
    // they would name no app in appinfo. Chess, Maps and some others are left without a category.
    data.apps.insert_or_assign(
        "Developer Tools", QStringList{"Terminal#com.example.terminal", "Xcode#com.example.xcode"});
    data.apps.insert_or_assign("Internet",
                               QStringList{"Safari#com.example.safari", "Mail#com.example.mail"});
    data.apps.insert_or_assign(
        "Productivity", QStringList{"Notes#com.example.notes", "Calendar#com.example.calendar"});
    data.apps.insert_or_assign("Utilities", QStringList{"Calculator#com.example.calculator"});
    data.pinned_apps = {"Safari#com.example.safari"};
    data.recent = {"Mail#com.example.mail", "Notes#com.example.notes"};
    // The id part keeps its spaces, as the loop makes it.
    data.hidden_apps = {"Boot+Camp+Assistant#com.example.boot camp assistant"};
    Programs::set_app_data(std::move(data));
}

} // namespace

int main(int argc, char** argv) {
    // The appearance as the stand-in platform sets it for the programs.
    for (int i = 1; i < argc; ++i) {
        // Looks at argv directly because the variable has to be set before the QApplication exists
        // and before the appearance is applied. The option may stand anywhere after the window's
        // name, and it overrides a value already in the environment.
        if (QByteArray(argv[i]) == "--dark") {
            qputenv("OMBRIX_APPEARANCE", "dark");
        }
    }
    if (!qEnvironmentVariableIsSet("OMBRIX_APPEARANCE")) {
        qputenv("OMBRIX_APPEARANCE", "light");
    }
    QApplication app(argc, argv);
    Platform::apply_system_appearance();
    // Qt has taken out the options it handles itself, such as -platform, and mid(1) drops the
    // program's name. The window's name must therefore come first: "--dark about" would be taken
    // for a window called "--dark".
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: gallery "
            "<progress|message|message-popup|confirm|welcome|about|organizer-categories|"
            "organizer-apps|organizer-settings|search|search-no-match|info-app|info-app-long|"
            "info-category|new-category|update|"
            "update-read-only|downloading|verifying|installing> "
            "[--dark] [--shot file.png]\n");
        return 2;
    }
    Visual::init_dark_mode_detection();
    const qsizetype shot_at = args.indexOf("--shot");
    // When "--shot" is the last argument, value() gives an empty string; no picture is then taken
    // and the window stays open.
    const QString shot = shot_at >= 0 ? args.value(shot_at + 1) : QString();

    // Declared after app, so it is destroyed before the QApplication, as widgets must be.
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
        // The unique_ptr owns the box. If closing it also deleted it, it would be freed twice, so
        // the attribute is cleared after show_modal() has run.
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
    } else if (QStringList{"search", "search-no-match", "info-app", "info-app-long",
                           "info-category", "new-category"}
                   .contains(which)) {
        qputenv("HOME", QByteArray("/tmp/ombrix-gallery-home"));
        Application::init();
        make_catalogue();
        // Static, so that it outlives the window, which is given a pointer to it.
        static GalleryController controller;
        if (which == "search" || which == "search-no-match") {
            auto dlg = std::make_unique<SearchAppDlg>(&controller);
            // "ca" occurs in Calculator, Calendar and the hidden Boot Camp Assistant; "zqx" occurs
            // in none of the names.
            dlg->searchBox()->field()->setText(which == "search" ? "ca" : "zqx");
            window = std::move(dlg);
        } else if (which == "info-app") {
            AppInfo info;
            info.appkey = "Safari#com.example.safari";
            info.name = "Safari";
            info.path = "/Applications/Safari.app";
            info.categories = {"Internet"};
            info.type = "Application (Universal)";
            window = std::make_unique<PropertySheet>(&controller, info);
        } else if (which == "info-app-long") {
            // A name and a path longer than a line of the sheet.
            AppInfo info;
            // The key is still that of an app in the catalogue; only the name, path and categories
            // differ from the short case.
            info.appkey = "Safari#com.example.safari";
            info.name =
                "Professional Audio Waveform Inspector and Restoration Suite Deluxe Edition";
            info.path = "/Applications/Vendor Tools/Audio Production/Restoration and Repair/"
                        "Professional Audio Waveform Inspector and Restoration Suite.app";
            info.categories = {"Developer Tools", "Internet", "Productivity", "Utilities"};
            info.type = "Application (Universal)";
            window = std::make_unique<PropertySheet>(&controller, info);
        } else if (which == "info-category") {
            // The category has to be in the record, since an unknown name throws an OmbrixError.
            window = std::make_unique<PropertySheet>(&controller,
                                                     Programs::get_app_category_info("Internet"));
        } else {
            // Only "new-category" is left here. Chess is in the catalogue but in none of its
            // categories.
            window = std::make_unique<CreateAppCategoryDlg>(&controller, "Chess#com.example.chess");
        }
    } else if (which == "update" || which == "update-read-only") {
        const UpdateData data{"1.1", "Ombrix-1.1.dmg", QString(128, 'a'),
                              "http://127.0.0.1:9/none"};
        auto dlg = std::make_unique<AppUpdateDlg>(nullptr, data, which == "update-read-only");
        window = std::move(dlg);
    } else if (which == "downloading" || which == "verifying") {
        auto dlg = std::make_unique<DownloadProgressDlg>(nullptr);
        // The total comes first, then the amount done: 7340032 of 20072981 is about 37 percent.
        dlg->initProgressBar(20072981);
        dlg->updateProgressBar(7340032);
        if (which == "verifying") {
            dlg->showVerifyProgress();
        }
        window = std::move(dlg);
    } else if (which == "installing") {
        window = std::make_unique<RestartDlg>(nullptr);
    } else if (which.startsWith("organizer-")) {
        qputenv("HOME", QByteArray("/tmp/ombrix-gallery-home"));
        Application::init();
        make_catalogue();
        static GalleryController controller;
        const QStringList panes = {"organizer-categories", "organizer-apps", "organizer-settings"};
        // The position in panes is cast to the mode, so the list must keep the order of the enum:
        // "organizer-settings" gives 2. A name that only shares the prefix gives -1, which is
        // raised to 0 and shows the first pane. The template argument is needed because 0 and
        // indexOf() differ in type.
        const auto mode =
            static_cast<OrganizerDlgMode>(std::max<qsizetype>(0, panes.indexOf(which)));
        // The last argument names an app key for the apps pane and a category for the others; both
        // are in the catalogue made above.
        window = std::make_unique<OrganizerDlg>(
            &controller, controller.userPrefSignals(), mode,
            mode == OrganizerDlgMode::ORGANIZE_APPS ? "Terminal#com.example.terminal" : "Internet");
    } else {
        std::fprintf(stderr, "gallery: unknown window '%s'\n", qPrintable(which));
        return 2;
    }
    // Far enough from the corner that the 20 pixels added around the picture stay on the screen.
    window->move(80, 60);
    window->show();

    if (!shot.isEmpty()) {
        // The timer fires inside app.exec(), which gives the window 900 ms to be laid out and
        // drawn. Capturing window by reference works because main() is still running then.
        QTimer::singleShot(900, [&window, shot] {
            // Takes in the frame and 20 pixels on each side: a frame of 400 by 300 at (80, 60)
            // becomes 440 by 340 at (60, 40).
            const QRect area = window->frameGeometry().adjusted(-20, -20, 20, 20);
            const QPixmap pixmap =
                window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            // The format follows from the file's suffix. A failed save ends the program with
            // status 1, so a script can tell.
            const bool saved = pixmap.save(shot);
            std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(shot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    // Without a picture to take, this returns when the last window is closed.
    return app.exec();
}

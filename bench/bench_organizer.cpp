// The organizer at 2,000, 10,000 and 50,000 apps, offscreen, each figure
// against its floor measured in the same run:
//
//   opening   the organizer built and shown on a category, first frame
//             painted / two QListWidgets filled with rows of the same names
//             and check boxes (no icons), shown and painted
//   search    one key typed into the categories pane's search box (the list
//             refilled with the matches) / one list filled with the rows
//             that match, found by a plain case-insensitive search
//   category  another category made current (every app row's check mark
//             set again) / the same number of check marks set
//
// The catalogue is built in memory (20 categories, every app's icon files
// written); nothing else runs. Prints one table. Sizes may be given as
// arguments.

#include "ScaleFigures.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "dialogs/CatalogueSignals.h"
#include "dialogs/DialogController.h"
#include "dialogs/OrganizerDlg.h"
#include "dialogs/UserPrefSignals.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

class BenchController : public DialogController {
public:
    BenchController() {
        Edits::set_listener([this](const Edits::Change& change) { takeEdit(change); });
    }
    ~BenchController() override { Edits::set_listener(nullptr); }
    BenchController(const BenchController&) = delete;
    BenchController& operator=(const BenchController&) = delete;

    void rebuildAppMenu() override {
        Programs::load_app_data();
        emit catalogue_signals_.catalogueChanged();
    }
    CatalogueSignals* catalogueSignals() override { return &catalogue_signals_; }
    const AppData& appdata() const override { return Programs::app_record(); }
    QStringList getAppCategories() const override { return Programs::app_record().categories; }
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

QString app_name(int i) {
    return QStringLiteral("App %1 Tool").arg(i, 5, 10, QLatin1Char('0'));
}

QString app_key(int i) {
    return QStringLiteral("App+%1#com.example.app%1").arg(i, 5, 10, QLatin1Char('0'));
}

// A catalogue of n apps in 20 categories, every icon file present.
void make_catalogue(int n) {
    const QString icons = Paths::menu_icons();
    QDir().mkpath(icons);
    QImage small(64, 64, QImage::Format_ARGB32);
    small.fill(QColor("#4a90d9"));
    const QImage large = small.scaled(128, 128);
    small.save(icons + "/template.png");
    large.save(icons + "/template@2x.png");
    AppData data;
    for (int i = 0; i < n; ++i) {
        AppEntry entry;
        entry.name = app_name(i);
        entry.appkey = app_key(i);
        entry.path = "/Applications/" + entry.name + ".app";
        data.appinfo.insert_or_assign(entry.appkey, entry);
        QFile::copy(icons + "/template.png", icons + "/" + entry.appkey + ".png");
        QFile::copy(icons + "/template@2x.png", icons + "/" + entry.appkey + "@2x.png");
    }
    for (int c = 0; c < 20; ++c) {
        const QString name = QStringLiteral("Category %1").arg(c, 2, 10, QLatin1Char('0'));
        data.categories.append(name);
        QStringList keys;
        for (int i = c; i < n; i += 40) {
            keys.append(app_key(i));
        }
        data.apps.insert_or_assign(name, keys);
    }
    Programs::set_app_data(std::move(data));
    Programs::save_app_data();
}

struct Row {
    const char* name;
    double product;
    double floor;
};

void print_row(int apps, const Row& row) {
    std::printf("| %-9s | %6d | %9.1f ms | %9.1f ms | %6.2f |\n", row.name, apps,
                row.product * 1000, row.floor * 1000, row.product / row.floor);
    std::fflush(stdout);
}

// The floor's list: rows of the same names with check boxes, nothing else.
void fill(QListWidget& list, int n, bool (*keep)(int) = nullptr) {
    list.clear();
    for (int i = 0; i < n; ++i) {
        if (keep && !keep(i)) {
            continue;
        }
        auto* item = new QListWidgetItem(app_name(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        list.addItem(item);
    }
}

void measure(int apps) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    Application::reset();
    Application::init();
    Programs::reset();
    make_catalogue(apps);
    BenchController controller;

    constexpr int ROUNDS = 5;
    std::vector<double> opening, opening_floor, search, search_floor, category, category_floor;
    for (int round = 0; round < ROUNDS; ++round) {
        std::unique_ptr<OrganizerDlg> dlg;
        opening.push_back(seconds_of([&] {
            dlg = std::make_unique<OrganizerDlg>(&controller, controller.userPrefSignals(),
                                                 OrganizerDlgMode::ORGANIZE_CATEGORIES,
                                                 "Category 03");
            dlg->show();
            dlg->repaint();
        }));
        QWidget floor_window;
        QListWidget first(&floor_window);
        QListWidget second(&floor_window);
        first.setUniformItemSizes(true);
        second.setUniformItemSizes(true);
        opening_floor.push_back(seconds_of([&] {
            fill(first, apps);
            fill(second, apps);
            floor_window.show();
            floor_window.repaint();
        }));

        // "7": the names holding a 7.
        auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("apps-srch"));
        search.push_back(seconds_of([&] {
            field->insert(QStringLiteral("7")); // as a key typed
            dlg->repaint();
        }));
        search_floor.push_back(seconds_of([&] {
            fill(first, apps, [](int i) { return app_name(i).contains('7', Qt::CaseInsensitive); });
            floor_window.repaint();
        }));
        field->clear();

        category.push_back(seconds_of([&] {
            dlg->selectAppCategory("Category 05");
            dlg->repaint();
        }));
        category_floor.push_back(seconds_of([&] {
            for (int row = 0; row < second.count(); ++row) {
                second.item(row)->setCheckState(row % 40 == 5 ? Qt::Checked : Qt::Unchecked);
            }
            floor_window.repaint();
        }));
        dlg->close();
    }
    print_row(apps, {"opening", median(opening), median(opening_floor)});
    print_row(apps, {"search", median(search), median(search_floor)});
    print_row(apps, {"category", median(category), median(category_floor)});
    Programs::wait_for_icons();
    Programs::reset();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("| what      |   apps |       product |         floor |  ratio |\n"
                "|-----------|--------|---------------|---------------|--------|\n");
    for (const int apps : sizes_from(argc, argv)) {
        measure(apps);
    }
    return 0;
}

// The running pair at 2,000, 10,000 and 50,000 apps (or the sizes named),
// each figure against its floor, measured in the same run (the round trips
// interleaved with their floors):
//
//   status        "get-menu-data-modified-status", nothing changed / the same
//                 request answered with the same bytes by a server that does
//                 nothing else; the two ends of each on two cores
//   all-apps      "get-allapps-menu-data" / the same, the same bytes
//   menu opening  a click on the menu-bar icon with nothing changed: the front
//                 end's refresh and the first painted frame of All Apps / one
//                 status round trip to the bare server and the same rows
//                 painted by a minimal Qt list (a model of names and icons, a
//                 plain list view of the menu's size)
//   opening asks  the requests of that opening, each waited for as the
//                 front end does / the same as raw round trips to the bare
//                 server
//   launch, pin   a launch or a pin of an app and the status round trip after
//                 it / the same frames to the bare server; a launch runs the
//                 workspace's stand-in "open" (an empty script), and so does
//                 its floor; a pin's floor appends one small record to a
//                 file and syncs it (the pin is durable before that status)
//   pin, seen     a pin chosen with My Apps open, until it is painted with it
//                 (pins and unpins in turn) / the pin's frame, one small
//                 record made durable, the status and the my-apps document
//                 the back end gave, round trips to the bare server, the
//                 document parsed into the rows of a minimal Qt list, painted
//   status, 1 core  the same with both ends of each on one core: what the
//                 two programs do for a request, with little of the round trip
//   front end     a front end's peak after building the menu and painting it
//                 (no floor; this process, before the benchmark allocates
//                 anything of its own)
//
// The first run, the warm start, the install and the back end's memory are
// bench_engine's. Prints one table. Sizes may be given as arguments.

#include "BenchKit.h"
#include "ScaleFigures.h"
#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/OmbrixViewModel.h"
#include "model/RequestText.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Starts the peak over again (Linux: "5" to clear_refs).
void reset_peak(qint64 pid) {
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

using namespace BenchKit;

// Runs a program with posix_spawn and waits for its end (the floor of a
// launch runs the same stand-in "open").
void run_and_wait(const QByteArray& program, const QByteArray& argument) {
    char* const argv[] = {const_cast<char*>(program.constData()),
                          const_cast<char*>(argument.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

// The requests of a menu opening with nothing changed, in order.
const QList<QByteArray> OPENING = {
    R"({"id": "get-app-status"})",           R"({"id": "get-menu-data-modified-status"})",
    R"({"id": "get-app-status"})",           R"({"id": "get-user-prefs"})",
    R"({"id": "get-recentapps-menu-data"})", R"({"id": "check-update-available"})",
};
const QByteArray STATUS = R"({"id": "get-menu-data-modified-status"})";
const QByteArray ALL_APPS = R"({"id": "get-allapps-menu-data"})";
const QByteArray MY_APPS = R"({"id": "get-myapps-menu-data"})";
const QByteArray RECENT = R"({"id": "get-recentapps-menu-data"})";

struct Row {
    QString name;
    double product = 0;
    double floor = 0;
    const char* unit = "ms";
};

void print_row(int apps, const Row& row) {
    if (row.floor > 0) {
        std::printf("| %-14s | %6d | %10.3f %-3s | %10.3f %-3s | %6.2f |\n", qPrintable(row.name),
                    apps, row.product, row.unit, row.floor, row.unit, row.product / row.floor);
    } else {
        std::printf("| %-14s | %6d | %10.3f %-3s | %14s | %6s |\n", qPrintable(row.name), apps,
                    row.product, row.unit, "-", "-");
    }
    std::fflush(stdout);
}

std::vector<ListRow> my_apps_rows(const QByteArray& document) {
    const QJsonObject object = QJsonDocument::fromJson(document).object();
    std::vector<ListRow> rows = rows_of_list(object.value(QLatin1String("pinnedapps")).toArray());
    for (const QJsonValue& name : object.value(QLatin1String("appcats")).toArray()) {
        rows.push_back({name.toString(), QString()});
    }
    return rows;
}

void measure(int apps) {
    ScaleWorkspace workspace(apps);
    if (!workspace.ready()) {
        std::fprintf(stderr, "bench_served: cannot prepare %d apps\n", apps);
        return;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workspace.path("settings"));
    ScaleBackEnd backend(workspace);
    backend.start();
    Supervision::waitForRTStartup(OmbrixRT(), static_cast<pid_t>(backend.process.processId()));
    const qint64 pid = backend.process.processId();

    // This process as a front end: its view model builds the three menus and
    // its window paints; nothing of the benchmark's own is allocated yet.
    const qint64 self = QCoreApplication::applicationPid();
    reset_peak(self);
    QFile token(workspace.tokenPath());
    token.open(QIODevice::ReadOnly);
    OmbrixViewModel::Options options;
    options.token = token.readAll().trimmed();
    auto vm = std::make_unique<OmbrixViewModel>(OmbrixRT(), options);
    auto window = std::make_unique<MenuWindow>(vm.get());
    const QRect icon(600, 0, 24, 24);
    window->popupUnder(icon);
    window->view()->selectMenu(MenuPane::AllApps);
    window->repaint();
    const double front_end_peak = proc_status_kib(self, "VmHWM:");
    window->close();
    QCoreApplication::processEvents();

    const auto ask = [&vm](const QByteArray& request) {
        return vm->sendMessageAndAwaitResponseData(QString::fromLatin1(request))
            .value_or(QByteArray());
    };
    CannedServer canned;
    Wire::Socket floor = Wire::Socket::connectTo(Protocol::HOST, canned.port);
    for (const QByteArray& request : OPENING + QList<QByteArray>{ALL_APPS, MY_APPS, RECENT}) {
        canned.answer(request, ask(request));
    }
    // The minimal list of the floor, with the rows All Apps shows.
    MinimalList all_list;
    all_list.model.setRows(rows_of_list(QJsonDocument::fromJson(ask(ALL_APPS)).array()));
    all_list.view.show();
    all_list.view.repaint();
    if (all_list.model.rowCount() !=
        static_cast<int>(std::count_if(vm->allAppsMenuData().cbegin(), vm->allAppsMenuData().cend(),
                                       [](const TreeItem& row) { return !row.isHidden; }))) {
        std::fprintf(stderr, "bench_served: the floor's list has other rows\n");
    }
    all_list.view.hide();

    // From here on, both ends placed on two cores (see Placement).
    const std::vector<pid_t> servers = {static_cast<pid_t>(pid), canned.tid.load()};
    std::optional<Placement> placed;
    placed.emplace(Placement::Two, servers);
    constexpr int ROUNDS = 7;
    constexpr int TRIPS = 50;
    const auto status_trips = [&] {
        return seconds_of([&] {
                   for (int i = 0; i < TRIPS; ++i) {
                       ask(STATUS);
                   }
               }) /
               TRIPS;
    };
    const auto status_floor_trips = [&] {
        return seconds_of([&] {
                   for (int i = 0; i < TRIPS; ++i) {
                       round_trip(floor, STATUS);
                   }
               }) /
               TRIPS;
    };
    std::vector<double> status, status_floor, all, all_floor, opening, opening_floor, requests,
        requests_floor;
    for (int round = 0; round < ROUNDS; ++round) {
        status.push_back(status_trips());
        status_floor.push_back(status_floor_trips());
        opening.push_back(seconds_of([&] {
            window->popupUnder(icon);
            window->repaint();
        }));
        window->close();
        QCoreApplication::processEvents();
        opening_floor.push_back(seconds_of([&] {
            round_trip(floor, STATUS);
            all_list.view.show();
            all_list.view.repaint();
        }));
        all_list.view.hide();
        QCoreApplication::processEvents();
        requests.push_back(seconds_of([&] {
            for (const QByteArray& request : OPENING) {
                ask(request);
            }
        }));
        requests_floor.push_back(seconds_of([&] {
            for (const QByteArray& request : OPENING) {
                round_trip(floor, request);
            }
        }));
    }
    // The all-apps document in rounds of its own: at 50,000 apps it is 24 MB,
    // and what its transfer leaves behind (memory given back, caches) would
    // fall on whatever is measured after it. Twice the rounds: one transfer
    // is one sample, and a large one varies more than a status does.
    for (int round = 0; round < 2 * ROUNDS; ++round) {
        all.push_back(seconds_of([&] { ask(ALL_APPS); }));
        all_floor.push_back(seconds_of([&] { round_trip(floor, ALL_APPS); }));
    }
    print_row(apps, {"status", median(status) * 1000, median(status_floor) * 1000});
    print_row(apps, {"all-apps", median(all) * 1000, median(all_floor) * 1000});
    print_row(apps, {"menu opening", median(opening) * 1000, median(opening_floor) * 1000});
    print_row(apps, {"opening asks", median(requests) * 1000, median(requests_floor) * 1000});

    // A launch and a pin: the request (no answer) and the status that
    // follows it, as the menu sends them; the floor sends the same frames.
    const QByteArray launch = R"({"id": "launch", "appkey": "App+00002#com.example.app2"})";
    const QByteArray pin = R"({"id": "toggle-pin-app", "appkey": "App+00003#com.example.app3"})";
    const QByteArray open_tool = QFile::encodeName(workspace.path("tools/open"));
    const QByteArray app_path =
        QFile::encodeName(workspace.path("root/Applications/App 00002.app"));
    // A pin is on the disk before the status after it is answered: the
    // floor keeps one small record as durably.
    const QByteArray floor_file = QFile::encodeName(workspace.path("floor.journal"));
    const QByteArray pin_record = R"({"pinned": ["App+00003#com.example.app3"]})"
                                  "\n";
    append_durably(floor_file, pin_record);
    std::vector<double> launched, launched_floor, pinned, pinned_floor;
    for (int round = 0; round < ROUNDS; ++round) {
        launched.push_back(seconds_of([&] {
            vm->sendMessage(QString::fromLatin1(launch));
            ask(STATUS);
        }));
        launched_floor.push_back(seconds_of([&] {
            floor.sendAll(Protocol::request_frame(launch));
            run_and_wait(open_tool, app_path);
            round_trip(floor, STATUS);
        }));
        pinned.push_back(seconds_of([&] {
            vm->sendMessage(QString::fromLatin1(pin));
            ask(STATUS);
        }));
        pinned_floor.push_back(seconds_of([&] {
            floor.sendAll(Protocol::request_frame(pin));
            append_durably(floor_file, pin_record);
            round_trip(floor, STATUS);
        }));
    }
    print_row(apps, {"launch", median(launched) * 1000, median(launched_floor) * 1000});
    print_row(apps, {"pin", median(pinned) * 1000, median(pinned_floor) * 1000});

    // A pin as the user sees it: chosen in an app's context menu with My
    // Apps open, until the menu is painted with it. The floor: the same
    // pin's frame, the status and the my-apps document the back end gave
    // after a pin and after an unpin, in turn, parsed into a minimal list.
    const QString pinned_key = QStringLiteral("App+00004#com.example.app4");
    const QByteArray pin_frame =
        RequestText::build("toggle-pin-app", {{"appkey", RequestText::string(pinned_key)}})
            .toUtf8();
    QList<QByteArray> statuses, my_apps;
    for (int turn = 0; turn < 2; ++turn) { // a pin, then an unpin
        vm->sendMessage(QString::fromUtf8(pin_frame));
        statuses.append(ask(STATUS));
        my_apps.append(ask(MY_APPS));
    }
    vm->updateMenu(); // what the asks above took
    window->popupUnder(icon);
    window->view()->selectMenu(MenuPane::MyApps);
    window->repaint();
    canned.answerInTurn(STATUS, statuses);
    canned.answerInTurn(MY_APPS, my_apps);
    MinimalList my_list;
    my_list.model.setRows(my_apps_rows(my_apps.last()));
    my_list.view.show();
    my_list.view.repaint();
    std::vector<double> felt, felt_floor;
    for (int round = 0; round < 2 * ROUNDS; ++round) {
        felt.push_back(seconds_of([&] {
            vm->togglePinApp(pinned_key);
            window->repaint();
        }));
        felt_floor.push_back(seconds_of([&] {
            floor.sendAll(Protocol::request_frame(pin_frame));
            append_durably(floor_file, pin_record);
            round_trip(floor, STATUS);
            my_list.model.setRows(my_apps_rows(round_trip(floor, MY_APPS)));
            my_list.view.repaint();
        }));
    }
    window->close();
    my_list.view.hide();
    QCoreApplication::processEvents();
    print_row(apps, {"pin, seen", median(felt) * 1000, median(felt_floor) * 1000});

    // The status with both ends on one core: the round trip costs little
    // there, and what the two programs do for a request shows.
    placed.emplace(Placement::One, servers);
    std::vector<double> one_core, one_core_floor;
    for (int round = 0; round < ROUNDS; ++round) {
        one_core.push_back(status_trips());
        one_core_floor.push_back(status_floor_trips());
    }
    placed.reset();
    print_row(apps, {"status, 1 core", median(one_core) * 1000, median(one_core_floor) * 1000});
    print_row(apps, {"front end", front_end_peak / 1024, 0, "MiB"});

    window.reset();
    floor.close();
    vm->sendMessage(QStringLiteral("{\"id\": \"quit\"}"));
    vm.reset();
    backend.process.waitForFinished(10000);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<int> sizes = sizes_from(argc, argv);
    std::printf("| what           |   apps |        product |          floor |  ratio |\n"
                "|----------------|--------|----------------|----------------|--------|\n");
    for (const int apps : sizes) {
        measure(apps);
    }
    return 0;
}

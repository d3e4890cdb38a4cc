// The pair at 2,000, 10,000 and 50,000 apps, each figure against its floor,
// measured in the same run (the round trips interleaved with their floors):
//
//   first run     start of the back end on a new home until its port listens
//                 and every icon is made / the same icon files
//                 decoded and written at both sizes with Qt, one thread per core
//   status        "get-menu-data-modified-status", nothing changed / the same
//                 request answered with the same bytes by a server that does
//                 nothing else; the two ends of each on two cores
//   all-apps      "get-allapps-menu-data" / the same, the same bytes
//   menu opening  a click on the menu-bar icon with nothing changed: the front
//                 end's refresh (six round trips) and the first painted frame /
//                 the same click on a second front end whose server answers
//                 the same bytes and does nothing else
//   opening asks  the six requests of that opening, each waited for as the
//                 front end does / the same six as raw round trips to the
//                 bare server
//   launch, pin   a launch or a pin of an app and the status round trip after
//                 it / the same frames to the bare server; a launch runs the
//                 workspace's stand-in "open" (an empty script), and so does
//                 its floor
//   pin, seen     a pin chosen with the menu open, until the menu is painted
//                 with it (pins and unpins in turn) / the same on the second
//                 front end, whose server gives the answers the back end gave
//                 after a pin and after an unpin, in turn
//   status, 1 core  the same with both ends of each on one core: what the
//                 two programs do for a request, with little of the round trip
//   installed     a click on the menu-bar icon after an app was installed: the
//                 folder's change found, the catalogue updated, the menus
//                 fetched again and painted / the least the same work needs:
//                 the folders read and each Info.plist stat'ed, and the same
//                 click on the second front end, whose server says the folder
//                 changed and answers with the documents the back end gave
//   answering     the back end's memory taken while answering a front end's
//                 first build (its peak then less its resident memory before)
//                 / the size of the all-apps document
//   back end      the back end's peak resident memory since that build (no
//                 floor)
//   front end     a front end's peak after building the menu and painting it
//                 (no floor; this process, before the benchmark allocates
//                 anything of its own)
//
// Status, all-apps, menu opening, opening asks, launch, pin and pin seen are
// measured with the front end on one core and what answers it on another,
// for the product as for its floor (see Placement).
//
// Prints one table. Sizes may be given as arguments.

#include "ScaleFigures.h"
#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/OmbrixViewModel.h"
#include "model/RequestText.h"
#include "views/MenuWindow.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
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

// The request's "id" (the first string after the "id" key), without parsing
// the whole text: the floor does no more than it must.
QByteArray id_of(const QByteArray& body) {
    const qsizetype key = body.indexOf("\"id\"");
    const qsizetype open = key < 0 ? -1 : body.indexOf('"', key + 4);
    const qsizetype close = open < 0 ? -1 : body.indexOf('"', open + 1);
    return close < 0 ? QByteArray() : body.mid(open + 1, close - open - 1);
}

// The floor of a round trip: a server on its own thread that reads each
// request frame and answers with the bytes it was given for that request's
// id (requests it was given nothing for get no answer, as hellos, launches
// and pins), or with each of several in turn. It serves one client.
class CannedServer {
public:
    CannedServer() : listener_(Wire::Socket::listenOnLoopback(0, 1)), port(listener_.localPort()) {
        thread_ = std::thread([this] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            Wire::Socket client = listener_.accept();
            for (;;) {
                const auto header = client.receiveExactly(Protocol::REQUEST_HEADER_SIZE);
                if (!header) {
                    return;
                }
                const auto body = client.receiveExactly(Protocol::request_length(header->data()));
                if (!body) {
                    return;
                }
                std::optional<QByteArray> answer;
                {
                    const std::lock_guard<std::mutex> guard(mutex_);
                    const auto found = answers_.find(id_of(*body));
                    if (found != answers_.end() && !found->empty()) {
                        answer = found->takeFirst();
                        found->append(*answer); // given in turn
                    }
                }
                if (answer) { // a request without an answer (a launch, a pin) gets none
                    client.sendAll(Protocol::response_header(answer->size()), *answer);
                }
            }
        });
    }
    ~CannedServer() { thread_.join(); }
    void answer(const QByteArray& request, const QByteArray& response) {
        answerInTurn(request, {response});
    }
    // Each request with that id gets the next of the responses, in a cycle.
    void answerInTurn(const QByteArray& request, const QList<QByteArray>& responses) {
        const std::lock_guard<std::mutex> guard(mutex_);
        answers_.insert(id_of(request), responses);
    }

private:
    Wire::Socket listener_;
    std::mutex mutex_;
    QHash<QByteArray, QList<QByteArray>> answers_;

public:
    const quint16 port;
    std::atomic<pid_t> tid{0}; // the thread that answers

private:
    std::thread thread_;
};

// Where the two ends of a round trip run. The scheduler keeps a pair of
// threads that talk in turn either on one core (a wake-up then costs a few
// microseconds) or on two (tens of microseconds on a virtual machine), and
// keeps to what it chose: a product and a floor that landed differently
// differ tenfold, either way. The figures made mostly of round trips are
// measured with both pairs placed alike: this thread (the front end) on the
// first core, the answering threads (the back end's main thread, the
// floor's servers) on the second, or all on the first.
class Placement {
public:
    enum Cores { Two, One };
    Placement(Cores cores, std::vector<pid_t> servers) : servers_(std::move(servers)) {
        sched_getaffinity(0, sizeof allowed_, &allowed_);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
            if (CPU_ISSET(cpu, &allowed_)) {
                cpus.push_back(cpu);
            }
        }
        if (cpus.empty()) {
            return;
        }
        place(0, cpus.front());
        for (const pid_t server : servers_) {
            place(server, cores == Two ? cpus.back() : cpus.front());
        }
    }
    ~Placement() {
        sched_setaffinity(0, sizeof allowed_, &allowed_);
        for (const pid_t server : servers_) {
            sched_setaffinity(server, sizeof allowed_, &allowed_);
        }
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    static void place(pid_t thread, int cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(thread, sizeof set, &set); // a thread that ended is left alone
    }
    std::vector<pid_t> servers_;
    cpu_set_t allowed_{};
};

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

// The least that tells which bundles changed: every folder read and each
// bundle's Info.plist stat'ed. Returns how many bundles it found.
int stat_bundles(const QByteArray& folder) {
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    int found = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type != DT_DIR || entry->d_name[0] == '.') {
            continue;
        }
        const QByteArray path = folder + '/' + entry->d_name;
        if (path.endsWith(".app")) {
            struct stat info {};
            found += ::stat((path + "/Contents/Info.plist").constData(), &info) == 0 ? 1 : 0;
        } else {
            found += stat_bundles(path);
        }
    }
    closedir(dir);
    return found;
}

// The floor of the first run: every icon file under the root decoded, scaled
// to both sizes and written as PNG, one thread per core.
double decode_icons(const QString& root, const QString& out) {
    QStringList files;
    QDirIterator it(root, {"*.icns"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    return seconds_of([&] {
        std::atomic<qsizetype> next = 0;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
            threads.emplace_back([&] {
                for (qsizetype i = next++; i < files.size(); i = next++) {
                    const QImage image = QImageReader(files[i]).read();
                    for (const int size : {128, 64}) {
                        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .save(QStringLiteral("%1/%2-%3.png").arg(out).arg(i).arg(size));
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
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

void measure(int apps) {
    ScaleWorkspace workspace(apps, ScaleWorkspace::Catalogue::NotBuilt);
    if (!workspace.ready()) {
        std::fprintf(stderr, "bench_served: cannot prepare %d apps\n", apps);
        return;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workspace.path("settings"));
    ScaleBackEnd backend(workspace);
    // Done when the port listens and every app's two icon files are there
    // (icons may be made after the port opens).
    const double first_run = seconds_of([&] {
        backend.start();
        Supervision::waitForRTStartup(OmbrixRT(), static_cast<pid_t>(backend.process.processId()));
        workspace.waitForIcons(backend.process);
    });
    QTemporaryDir pngs;
    const double first_run_floor = decode_icons(workspace.path("root"), pngs.path());
    print_row(apps, {"first run", first_run, first_run_floor, "s"});

    // This process as a front end: its view model builds the three menus and
    // its window paints; nothing of the benchmark's own is allocated yet.
    // The back end answers its first documents meanwhile.
    const qint64 self = QCoreApplication::applicationPid();
    const qint64 pid = backend.process.processId();
    const double backend_before = proc_status_kib(pid, "VmRSS:");
    reset_peak(pid);
    reset_peak(self);
    QFile token(workspace.tokenPath());
    token.open(QIODevice::ReadOnly);
    OmbrixViewModel::Options options;
    options.token = token.readAll().trimmed();
    auto vm = std::make_unique<OmbrixViewModel>(OmbrixRT(), options);
    auto window = std::make_unique<MenuWindow>(vm.get());
    window->popupUnder(QRect(600, 0, 24, 24));
    window->repaint();
    const double front_end_peak = proc_status_kib(self, "VmHWM:");
    const double answering = proc_status_kib(pid, "VmHWM:") - backend_before;
    window->close();
    QCoreApplication::processEvents();

    const auto ask = [&vm](const QByteArray& request) {
        return vm->sendMessageAndAwaitResponseData(QString::fromLatin1(request))
            .value_or(QByteArray());
    };
    CannedServer canned;
    Wire::Socket floor = Wire::Socket::connectTo(Protocol::HOST, canned.port);
    // A second front end, the same code with the same answers from a server
    // that does nothing else: the floor of what the user sees.
    CannedServer bare;
    for (const QByteArray& request : OPENING + QList<QByteArray>{ALL_APPS, MY_APPS, RECENT}) {
        const QByteArray answer = ask(request);
        canned.answer(request, answer);
        bare.answer(request, answer);
    }
    OmbrixViewModel::Options bare_options;
    bare_options.token = "bare";
    auto bare_vm = std::make_unique<OmbrixViewModel>(
        OmbrixRT{QString::fromLatin1(Protocol::HOST), bare.port}, bare_options);
    auto bare_window = std::make_unique<MenuWindow>(bare_vm.get());
    if (bare_vm->allAppsMenuData().size() != vm->allAppsMenuData().size()) {
        std::fprintf(stderr, "bench_served: the floor's front end has another menu\n");
    }

    // From here to the install, both ends placed on two cores (see Placement).
    const std::vector<pid_t> servers = {static_cast<pid_t>(pid), canned.tid.load(),
                                        bare.tid.load()};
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
            window->popupUnder(QRect(600, 0, 24, 24));
            window->repaint();
        }));
        window->close();
        QCoreApplication::processEvents();
        opening_floor.push_back(seconds_of([&] {
            bare_window->popupUnder(QRect(600, 0, 24, 24));
            bare_window->repaint();
        }));
        bare_window->close();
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
            round_trip(floor, STATUS);
        }));
    }
    print_row(apps, {"launch", median(launched) * 1000, median(launched_floor) * 1000});
    print_row(apps, {"pin", median(pinned) * 1000, median(pinned_floor) * 1000});

    // A pin as the user sees it: chosen in an app's context menu with the
    // menu open, until the menu is painted again with it. The floor is the
    // same pin on the second front end, whose server gives the answers the
    // back end gave for a pin and an unpin, in turn.
    const QString pinned_key = QStringLiteral("App+00004#com.example.app4");
    const QByteArray pin_frame =
        RequestText::build("toggle-pin-app", {{"appkey", RequestText::string(pinned_key)}})
            .toUtf8();
    QList<QByteArray> statuses, my_apps, recents;
    for (int turn = 0; turn < 2; ++turn) { // a pin, then an unpin
        vm->sendMessage(QString::fromUtf8(pin_frame));
        statuses.append(ask(STATUS));
        my_apps.append(ask(MY_APPS));
        recents.append(ask(RECENT));
    }
    vm->updateMenu(); // what the asks above took
    window->popupUnder(QRect(600, 0, 24, 24));
    window->repaint();
    bare_window->popupUnder(QRect(600, 0, 24, 24)); // nothing changed yet
    bare_window->repaint();
    bare.answerInTurn(STATUS, statuses);
    bare.answerInTurn(MY_APPS, my_apps);
    bare.answerInTurn(RECENT, recents);
    std::vector<double> felt, felt_floor;
    for (int round = 0; round < 2 * ROUNDS; ++round) {
        felt.push_back(seconds_of([&] {
            vm->togglePinApp(pinned_key);
            window->repaint();
        }));
        felt_floor.push_back(seconds_of([&] {
            bare_vm->togglePinApp(pinned_key);
            bare_window->repaint();
        }));
    }
    const auto pins = [](const OmbrixViewModel& model) {
        return std::count_if(model.allAppsMenuData().cbegin(), model.allAppsMenuData().cend(),
                             [](const TreeItem& row) { return row.isPinned; });
    };
    if (pins(*vm) != pins(*bare_vm)) { // both pinned and unpinned the same app in turn
        std::fprintf(stderr, "bench_served: the floor's front end pinned otherwise (%lld, %lld)\n",
                     (long long)pins(*vm), (long long)pins(*bare_vm));
    }
    window->close();
    bare_window->close();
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

    // An app installed since the menu was last open: the click finds the
    // folder changed, the back end updates its catalogue and the menus are
    // fetched again, decoded, laid out and painted. The floor: the least that
    // tells which bundles changed (every Info.plist stat'ed), and the same
    // click on the second front end, whose server says that the folder
    // changed and gives the documents the back end gave after the install.
    std::vector<double> installed, installed_floor;
    const QString bundle = workspace.path("root/Applications/App 00001.app");
    const QByteArray unchanged_status = ask(STATUS);
    const QByteArray changed_status = R"({"appFolderModified": true, "recentAppsModified": true, )"
                                      R"("appcatsModified": true, "pinnedAppsModified": true})";
    for (int round = 0; round < 5; ++round) {
        const QString copy =
            workspace.path(QStringLiteral("root/Applications/New %1.app").arg(round));
        QProcess::execute("cp", {"-R", bundle, copy});
        installed.push_back(seconds_of([&] {
            window->popupUnder(QRect(600, 0, 24, 24));
            window->repaint();
        }));
        window->close();
        QCoreApplication::processEvents();
        bare.answer(STATUS, changed_status);
        for (const QByteArray& request : {ALL_APPS, MY_APPS, RECENT}) {
            bare.answer(request, ask(request));
        }
        installed_floor.push_back(seconds_of([&] {
            stat_bundles(QFile::encodeName(workspace.path("root/Applications")));
            stat_bundles(QFile::encodeName(workspace.path("root/System/Applications")));
            bare_window->popupUnder(QRect(600, 0, 24, 24));
            bare_window->repaint();
        }));
        bare_window->close();
        QCoreApplication::processEvents();
        bare.answer(STATUS, unchanged_status);
    }
    // The figures would not be what they say.
    if (vm->allAppsMenuData().size() != apps + 5 || bare_vm->allAppsMenuData().size() != apps + 5) {
        std::fprintf(stderr,
                     "bench_served: the installed apps did not reach the menus (%lld, %lld)\n",
                     static_cast<long long>(vm->allAppsMenuData().size()),
                     static_cast<long long>(bare_vm->allAppsMenuData().size()));
    }
    print_row(apps, {"installed", median(installed) * 1000, median(installed_floor) * 1000});

    const qsizetype document = ask(ALL_APPS).size();
    print_row(apps, {"answering", answering / 1024, document / 1048576.0, "MiB"});
    print_row(apps, {"back end", proc_status_kib(pid, "VmHWM:") / 1024, 0, "MiB"});
    print_row(apps, {"front end", front_end_peak / 1024, 0, "MiB"});

    bare_window.reset();
    bare_vm.reset();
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

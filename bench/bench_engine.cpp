// The catalogue engine as the user meets it, at 2,000, 10,000 and 50,000
// apps (or the sizes named), each figure against the least a competent
// program must do for the same action, measured in the same run and
// interleaved with it. Every generated app has an icon of its own.
//
//   first run      the back end on a new home (a first run) until its port
//                  listens and every icon is made / readdir over the folders
//                  with one libplist parse per bundle, then every icon file
//                  decoded and written as PNG at both sizes, one thread per core
//   warm start     the back end started over its stored catalogue until a
//                  client has the all-apps document / menu.dat read and parsed
//                  with nlohmann::json, and a stat of each application folder
//   pin, durable   "toggle-pin-app" and the status answered after it (the pin
//                  is on the disk before that answer) / the same frames to a
//                  server that only answers, and one small record appended to
//                  a file and synced
//   installed      an app copied into /Applications, then the status (which
//                  finds it) and the all-apps document that lists it (the
//                  installs seconds apart, each after the back end's work of
//                  the one before is done; the first one in the back end's
//                  run reads the stored index and compares every app) / a stat
//                  of each application folder, the changed one read, the new
//                  Info.plist parsed, and the same document sent by a server
//                  that only answers
//   installed, seen  the same as the menu shows it: a click on the menu-bar
//                  icon after the install until the menu is painted with the
//                  new app / the floor above, with the document parsed by
//                  QJsonDocument into the rows of a minimal Qt list, painted
//   answering      the back end's memory taken while it answers the all-apps
//                  document after a warm start (its peak less its resident
//                  memory before) / the size of that document
//
// Prints one table. Run it on the cores the product is meant for
// (scripts/bench runs it on two).

#include "BenchKit.h"
#include "ScaleFigures.h"
#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/OmbrixViewModel.h"
#include "plist/PropertyList.h"
#include "views/MenuWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace BenchKit;

namespace {

const QByteArray STATUS = R"({"id": "get-menu-data-modified-status"})";
const QByteArray ALL_APPS = R"({"id": "get-allapps-menu-data"})";

struct Row {
    QString name;
    double product = 0;
    double floor = 0;
    const char* unit = "ms";
};

void print_row(int apps, const Row& row) {
    if (row.floor > 0) {
        std::printf("| %-15s | %6d | %10.3f %-3s | %10.3f %-3s | %6.2f |\n", qPrintable(row.name),
                    apps, row.product, row.unit, row.floor, row.unit, row.product / row.floor);
    } else {
        std::printf("| %-15s | %6d | %10.3f %-3s | %14s | %6s |\n", qPrintable(row.name), apps,
                    row.product, row.unit, "-", "-");
    }
    std::fflush(stdout);
}

bool write_prefs(const ScaleWorkspace& workspace, bool first_run) {
    const QVariantMap prefs{{"FirstRun", first_run},    {"ShowWelcome", false},
                            {"CheckForUpdates", false}, {"OneExpAppCat", false},
                            {"Version", "1.0"},         {"LaunchStartup", false}};
    QFile file(workspace.path("home/Library/Preferences/Ombrix4Mac.plist"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(PropertyList::to_xml(prefs)) > 0;
}

// readdir over the folders, never into a bundle; each Info.plist parsed once
// with libplist and the keys a catalogue needs looked up.
int walk_and_parse(const QByteArray& folder) {
    int found = 0;
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || entry->d_type != DT_DIR) {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        if (!name.endsWith(".app")) {
            found += walk_and_parse(path);
            continue;
        }
        QFile file(QString::fromUtf8(path + "/Contents/Info.plist"));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray data = file.readAll();
        plist_t root = nullptr;
        plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
        if (root) {
            for (const char* key : {"CFBundleIdentifier", "CFBundleName", "CFBundleDisplayName",
                                    "LSHasLocalizedDisplayName"}) {
                found += plist_dict_get_item(root, key) ? 1 : 0;
            }
            plist_free(root);
        }
    }
    closedir(dir);
    return found;
}

// Every icon file under the root decoded, scaled to both sizes and written
// as PNG, one thread per core.
void decode_icons(const QString& root, const QString& out) {
    QStringList files;
    QDirIterator it(root, {"*.icns"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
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
}

// The names of a folder's entries, as readdir gives them.
qsizetype read_folder(const QByteArray& folder) {
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return static_cast<qsizetype>(names.size());
}

bool stat_ok(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

int parse_info_plist(const QByteArray& bundle) {
    QFile file(QString::fromUtf8(bundle + "/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray data = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    const int found = root && plist_dict_get_item(root, "CFBundleIdentifier") ? 1 : 0;
    plist_free(root);
    return found;
}

// The all-apps rows of a minimal list: the document parsed, a name and an
// icon a row.
std::vector<ListRow> all_apps_rows(const QByteArray& document) {
    return BenchKit::rows_of_list(QJsonDocument::fromJson(document).array());
}

// Long enough for the back end's work after a change (menu.dat written a
// moment later, the scan's index two seconds later) to be done.
void settle_back_end() {
    QThread::msleep(2500);
    QCoreApplication::processEvents();
}

void reset_peak(qint64 pid) {
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

void measure(int apps) {
    ScaleWorkspace workspace(apps, ScaleWorkspace::Catalogue::NotBuilt);
    if (!workspace.ready()) {
        std::fprintf(stderr, "bench_engine: cannot prepare %d apps\n", apps);
        return;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workspace.path("settings"));
    const QString data_folder = workspace.path("home/Library/Application Support/Ombrix4Mac");
    const QByteArray root = QFile::encodeName(workspace.path("root"));
    const QList<QByteArray> app_folders = {root + "/Applications", root + "/System/Applications"};
    const bool large = apps >= 100000;

    // First run: a new home each round, the product and the floor in turn.
    std::vector<double> first, first_floor;
    // BENCH_ENGINE_QUICK: one first run to build the catalogue, not measured.
    const bool quick = qEnvironmentVariableIsSet("BENCH_ENGINE_QUICK");
    for (int round = 0; round < (large || quick ? 1 : 2); ++round) {
        QDir(data_folder).removeRecursively();
        write_prefs(workspace, true);
        ScaleBackEnd backend(workspace);
        first.push_back(seconds_of([&] {
            backend.start();
            Supervision::waitForRTStartup(OmbrixRT(),
                                          static_cast<pid_t>(backend.process.processId()));
            workspace.waitForIcons(backend.process);
        }));
        Wire::Socket client = backend.connectClient();
        backend.quit(client);
        if (quick) {
            break;
        }
        QTemporaryDir pngs;
        first_floor.push_back(seconds_of([&] {
            walk_and_parse(app_folders[0]);
            walk_and_parse(app_folders[1]);
            decode_icons(workspace.path("root"), pngs.path());
        }));
    }
    if (!quick) {
        print_row(apps, {"first run", median(first), median(first_floor), "s"});
    }
    write_prefs(workspace, false);

    // Warm start: the stored catalogue, nothing changed.
    const QString menu_dat = data_folder + "/menu.dat";
    std::vector<double> warm, warm_floor;
    QByteArray document;
    double answering = 0;
    for (int round = 0; round < (large ? 3 : 5); ++round) {
        ScaleBackEnd backend(workspace);
        warm.push_back(seconds_of([&] {
            backend.start();
            Wire::Socket client = backend.connectClient();
            round_trip(client, STATUS);
            document = round_trip(client, ALL_APPS);
            backend.quit(client);
        }));
        warm_floor.push_back(seconds_of([&] {
            QFile file(menu_dat);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            const auto parsed = nlohmann::json::parse(bytes.cbegin(), bytes.cend());
            for (const QByteArray& folder : app_folders) {
                stat_ok(folder);
            }
            if (parsed.size() < 2) {
                std::fprintf(stderr, "bench_engine: menu.dat is not what it should be\n");
            }
        }));
    }
    if (!document.contains("App+00001#com.example.app1")) {
        std::fprintf(stderr, "bench_engine: the warm start's document lacks its apps\n");
    }
    print_row(apps, {"warm start", median(warm) * 1000, median(warm_floor) * 1000});

    // The back end running, one client holding its connection.
    ScaleBackEnd backend(workspace);
    backend.start();
    Wire::Socket client = backend.connectClient();
    const qint64 pid = backend.process.processId();
    round_trip(client, STATUS);
    const double before = proc_status_kib(pid, "VmRSS:");
    reset_peak(pid);
    document = round_trip(client, ALL_APPS);
    answering = proc_status_kib(pid, "VmHWM:") - before;

    CannedServer canned;
    Wire::Socket floor = Wire::Socket::connectTo(Protocol::HOST, canned.port);
    canned.answer(STATUS, round_trip(client, STATUS));
    std::optional<Placement> placed;
    placed.emplace(Placement::Two, std::vector<pid_t>{static_cast<pid_t>(pid), canned.tid.load()});

    // A pin until it is durable: the status that follows the pin is
    // answered only once the pin is on the disk.
    const QByteArray pin = R"({"id": "toggle-pin-app", "appkey": "App+00003#com.example.app3"})";
    const QByteArray record = R"({"pinned": ["App+00003#com.example.app3"]})"
                              "\n";
    const QByteArray floor_file = QFile::encodeName(workspace.path("floor.journal"));
    append_durably(floor_file, record);
    std::vector<double> pinned, pinned_floor;
    for (int round = 0; round < 21; ++round) {
        pinned.push_back(seconds_of([&] {
            client.sendAll(Protocol::request_frame(pin));
            round_trip(client, STATUS);
        }));
        pinned_floor.push_back(seconds_of([&] {
            floor.sendAll(Protocol::request_frame(pin));
            append_durably(floor_file, record);
            round_trip(floor, STATUS);
        }));
    }
    print_row(apps, {"pin, durable", median(pinned) * 1000, median(pinned_floor) * 1000});

    // An install, until the back end has served the document that lists it.
    const QString bundle = workspace.path("root/Applications/App 00001.app");
    std::vector<double> installed, installed_floor;
    for (int round = 0; round < 7; ++round) {
        // What the last install left to do in the background (menu.dat
        // written again, the scan's index stored) is done before the next
        // one: installs come seconds apart, not back to back.
        settle_back_end();
        const QString name = QStringLiteral("New %1").arg(round);
        const QString copy = workspace.path("root/Applications/" + name + ".app");
        QProcess::execute("cp", {"-R", bundle, copy});
        QByteArray listed;
        double status_part = 0;
        installed.push_back(seconds_of([&] {
            status_part = seconds_of([&] { round_trip(client, STATUS); });
            listed = round_trip(client, ALL_APPS);
        }));
        if (qEnvironmentVariableIsSet("BENCH_ENGINE_ROUNDS")) {
            std::fprintf(stderr, "installed, round %d: %.1f ms (the status %.1f ms)\n", round,
                         installed.back() * 1000, status_part * 1000);
        }
        if (!listed.contains(QStringLiteral("New+%1#").arg(round).toUtf8())) {
            std::fprintf(stderr, "bench_engine: the installed app is not listed\n");
        }
        canned.answer(ALL_APPS, listed);
        installed_floor.push_back(seconds_of([&] {
            for (const QByteArray& folder : app_folders) {
                stat_ok(folder);
            }
            read_folder(app_folders[0]);
            parse_info_plist(QFile::encodeName(copy));
            round_trip(floor, ALL_APPS);
        }));
    }
    print_row(apps, {"installed", median(installed) * 1000, median(installed_floor) * 1000});
    placed.reset();
    floor.close();
    backend.quit(client);

    // An install as the menu shows it: this process as the front end.
    ScaleBackEnd shown(workspace);
    shown.start();
    Supervision::waitForRTStartup(OmbrixRT(), static_cast<pid_t>(shown.process.processId()));
    QFile token(workspace.tokenPath());
    token.open(QIODevice::ReadOnly);
    OmbrixViewModel::Options options;
    options.token = token.readAll().trimmed();
    auto vm = std::make_unique<OmbrixViewModel>(OmbrixRT(), options);
    auto window = std::make_unique<MenuWindow>(vm.get());
    const QRect icon(600, 0, 24, 24);
    window->popupUnder(icon);
    window->repaint();
    window->close();
    QCoreApplication::processEvents();
    CannedServer bare;
    Wire::Socket bare_client = Wire::Socket::connectTo(Protocol::HOST, bare.port);
    MinimalList list;
    list.model.setRows(all_apps_rows(
        vm->sendMessageAndAwaitResponseData(QString::fromLatin1(ALL_APPS)).value_or(QByteArray())));
    list.view.show();
    list.view.repaint();
    placed.emplace(Placement::Two, std::vector<pid_t>{static_cast<pid_t>(shown.process.processId()),
                                                      bare.tid.load()});
    std::vector<double> seen, seen_floor;
    const qsizetype listed_before = vm->allAppsMenuData().size();
    for (int round = 0; round < 7; ++round) {
        settle_back_end();
        const QString name = QStringLiteral("Seen %1").arg(round);
        const QString copy = workspace.path("root/Applications/" + name + ".app");
        QProcess::execute("cp", {"-R", bundle, copy});
        seen.push_back(seconds_of([&] {
            window->popupUnder(icon);
            window->repaint();
        }));
        window->close();
        QCoreApplication::processEvents();
        bare.answer(ALL_APPS, vm->sendMessageAndAwaitResponseData(QString::fromLatin1(ALL_APPS))
                                  .value_or(QByteArray()));
        seen_floor.push_back(seconds_of([&] {
            for (const QByteArray& folder : app_folders) {
                stat_ok(folder);
            }
            read_folder(app_folders[0]);
            parse_info_plist(QFile::encodeName(copy));
            list.model.setRows(all_apps_rows(round_trip(bare_client, ALL_APPS)));
            list.view.repaint();
        }));
    }
    placed.reset();
    if (vm->allAppsMenuData().size() != listed_before + 7 ||
        list.model.rowCount() != listed_before + 7) {
        std::fprintf(stderr, "bench_engine: the installed apps did not reach the menus\n");
    }
    print_row(apps, {"installed, seen", median(seen) * 1000, median(seen_floor) * 1000});
    print_row(apps, {"answering", answering / 1024, document.size() / 1048576.0, "MiB"});

    bare_client.close();
    window.reset();
    vm->sendMessage(QStringLiteral("{\"id\": \"quit\"}"));
    vm.reset();
    shown.process.waitForFinished(10000);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<int> sizes = sizes_from(argc, argv);
    std::printf("| what            |   apps |        product |          floor |  ratio |\n"
                "|-----------------|--------|----------------|----------------|--------|\n");
    for (const int apps : sizes) {
        measure(apps);
    }
    return 0;
}

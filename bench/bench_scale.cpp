// The catalogue at 2,000, 10,000 and 50,000 apps, each figure against its
// floor, measured in the same run and interleaved with it: the least work of
// the same kind, done without the product's code.
//
//   scan   building the record from the folders (every Info.plist read,
//          the record saved) / readdir, one libplist parse per bundle and
//          the four keys read
//   load   reading menu.dat into the record / the same bytes read and
//          parsed with nlohmann::json
//   save   writing the record after a change (five in each round, a pin
//          and an unpin in turn) / the same bytes written durably over a
//          file of the same size (temporary file, fdatasync, rename, the
//          folder synced)
//
// Prints one table; the ratio is what to watch (absolute times on a shared
// machine are noisy, the ratio much less). Sizes may be given as arguments.

#include "ScaleFigures.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <unistd.h>
#include <vector>

namespace {

// readdir over the folders, never into a bundle; each Info.plist parsed once
// with libplist and its four keys read.
int walk_and_parse(const QByteArray& folder) {
    int parsed = 0;
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || entry->d_type != DT_DIR) {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        if (!name.endsWith(".app")) {
            parsed += walk_and_parse(path);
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
                parsed += plist_dict_get_item(root, key) ? 1 : 0;
            }
            plist_free(root);
        }
    }
    closedir(dir);
    return parsed;
}

void write_durably(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".floor";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    (void)!::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::fdatasync(fd);
    ::close(fd);
    ::rename(temporary.constData(), target.constData());
    // The rename itself reaches the disk only with its folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int folder_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder_fd);
    ::close(folder_fd);
}

struct Row {
    const char* name;
    double product = 0;
    double floor = 0;
};

void print_rows(int apps, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        std::printf("| %-5s | %6d | %9.1f ms | %9.1f ms | %6.2f |\n", row.name, apps,
                    row.product * 1000, row.floor * 1000, row.product / row.floor);
    }
    std::fflush(stdout);
}

constexpr int SAVES_A_ROUND = 5;

std::vector<Row> measure(const QString& workspace, int apps) {
    const QString root = workspace + QStringLiteral("/root-%1").arg(apps);
    const QString home = workspace + QStringLiteral("/home-%1").arg(apps);
    std::fprintf(stderr, "Generating %d app bundles...\n", apps);
    if (QProcess::execute(MAKE_APPS, {"--scale", QString::number(apps), root}) != 0) {
        std::fprintf(stderr, "make_apps failed\n");
        std::exit(1);
    }
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("OMBRIX_SYSROOT", root.toUtf8());
    Application::reset();
    Application::init();
    Programs::reset();

    const int rounds = apps >= 50000 ? 3 : 5;
    std::vector<double> scan;
    std::vector<double> scan_floor;
    std::vector<double> load;
    std::vector<double> load_floor;
    std::vector<double> save;
    std::vector<double> save_floor;
    const QString menu_dat = Programs::get_app_data_file_path();
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(menu_dat);
        Programs::reset();
        scan.push_back(
            seconds_of([] { Programs::get_programs_menu_data(RebuildMode::NO_REBUILD); }));
        // The new apps' icons are made in the background (a minute at 50,000
        // apps): waited for here, so that they take no processor from the
        // figures that follow, nor from their floors.
        Programs::wait_for_icons();
        scan_floor.push_back(seconds_of([&root] {
            walk_and_parse(QFile::encodeName(root) + "/Applications");
            walk_and_parse(QFile::encodeName(root) + "/System/Applications");
        }));

        Programs::reset();
        load.push_back(seconds_of([] { Programs::load_app_data(); }));
        load_floor.push_back(seconds_of([&menu_dat] {
            QFile file(menu_dat);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            const auto parsed = nlohmann::json::parse(bytes.cbegin(), bytes.cend());
            if (parsed.size() == 0) {
                std::abort();
            }
        }));

        // Saves are cheap next to a scan: several in each round, each after
        // a change (a pin, then an unpin), for a median that one slow write
        // of the disk does not move. The floor replaces a file of the same
        // size, as the save replaces menu.dat.
        const QString pinned = Programs::app_record().appinfo.keys().value(round);
        write_durably(menu_dat + ".copy", Programs::app_record().to_json());
        for (int turn = 0; turn < SAVES_A_ROUND; ++turn) {
            if (Programs::is_pinned_app(pinned)) {
                Programs::unpin_app(pinned);
            } else {
                Programs::pin_app(pinned);
            }
            // Each durable write starts with nothing else waiting to reach
            // the disk: a journal commit would otherwise make it pay for the
            // writes before it (the scan's, the other's).
            ::sync();
            save.push_back(seconds_of([] { Programs::save_app_data(); }));
            const QByteArray bytes = Programs::app_record().to_json();
            ::sync();
            save_floor.push_back(seconds_of([&] { write_durably(menu_dat + ".copy", bytes); }));
        }
    }
    QFile::remove(menu_dat + ".copy");
    QDir(root).removeRecursively();
    return {{"scan", median(scan), median(scan_floor)},
            {"load", median(load), median(load_floor)},
            {"save", median(save), median(save_floor)}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QList<int> sizes = sizes_from(argc, argv);
    QTemporaryDir workspace;
    Application::set_log_enabled(false);
    Translation::init(Paths::catalogues(), "en_US");
    std::printf("| what  |   apps |      product |        floor |  ratio |\n"
                "|-------|--------|--------------|--------------|--------|\n");
    for (const int apps : sizes) {
        print_rows(apps, measure(workspace.path(), apps));
    }
    return 0;
}

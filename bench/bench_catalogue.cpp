// Catalogue benchmarks over a generated folder of 2,000 app bundles.
//
// Each figure comes with the bare minimum of the same work measured in the
// same run (walking the tree and parsing every Info.plist with libplist),
// reported as the counter "x_bare": absolute times on shared machines are noisy,
// the ratio is not.

#include "core/Application.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "plist/PropertyList.h"
#include "programs/AppInfo.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "programs/Launch.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

namespace {

// 2,000 apps, or as many as BENCH_CATALOGUE_APPS says (to look at a size
// under a profiler).
int app_count() {
    // An unset variable or one that is not a number reads as 0 and so falls back to 2,000.
    const int given = qEnvironmentVariableIntValue("BENCH_CATALOGUE_APPS");
    return given > 0 ? given : 2000;
}
// Points to the directory object in main(), which owns the files; root() must not be called before
// it is set.
QTemporaryDir* workspace = nullptr;

QString root() {
    return workspace->filePath("root");
}

// The least any scan must do: list every folder with readdir(), never
// entering a bundle, and parse each bundle's Info.plist once.
int walk_and_parse(const QByteArray& folder) {
    int parsed = 0;
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Symbolic links have their own entry type and are skipped, so a link back up the tree
        // cannot make the recursion endless. The two dot names are real directories and need the
        // test by name.
        if (name == "." || name == ".." || entry->d_type != DT_DIR) {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        if (name.endsWith(".app")) {
            // Adds 1 for a property list that could be read and 0 for one that could not.
            parsed += PropertyList::read_dict_file(QString::fromUtf8(path + "/Contents/Info.plist"))
                          .has_value();
        } else {
            parsed += walk_and_parse(path);
        }
    }
    closedir(dir);
    return parsed;
}

// Covers both application folders under the generated root; a folder that cannot be opened adds 0.
int bare_minimum() {
    return walk_and_parse(root().toUtf8() + "/Applications") +
           walk_and_parse(root().toUtf8() + "/System/Applications");
}

// The steady clock is used because changes to the system time do not move it.
double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor as a figure of its own; the benchmarks that report x_bare measure it again beside
// their own work.
void BM_BareMinimum(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(bare_minimum());
    }
}

// Both times are summed over the iterations and divided at the end, so x_bare is a ratio of
// totals: 0.6 s of building over 0.3 s of walking gives 2.
void BM_BuildFromScratch(benchmark::State& state) {
    double bare = 0;
    double build = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The saved file and the state in memory must both go before each round, or NO_REBUILD
        // could reuse the last round's catalogue.
        QFile::remove(Programs::get_app_data_file_path());
        Programs::reset();
        // Runs while the timer is paused, so it stays out of the reported time but meets the same
        // machine load. It also reads the folders just before the build does, which leaves them in
        // the system's file cache for it.
        bare += seconds_of([] { benchmark::DoNotOptimize(bare_minimum()); });
        state.ResumeTiming();
        build += seconds_of([] { Programs::get_programs_menu_data(RebuildMode::NO_REBUILD); });
    }
    state.counters["apps"] = static_cast<double>(Programs::app_data().appinfo.size());
    state.counters["x_bare"] = build / bare;
}

void BM_UpdateNothingChanged(benchmark::State& state) {
    // The catalogue is made ready before the loop, so that the first update does not pay for a
    // build.
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    Programs::update_app_folder_last_modified_timestamp();
    double bare = 0;
    double update = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bare += seconds_of([] { benchmark::DoNotOptimize(bare_minimum()); });
        state.ResumeTiming();
        update += seconds_of([] { Programs::get_programs_menu_data(RebuildMode::UPDATE); });
    }
    state.counters["x_bare"] = update / bare;
}

void BM_SaveAppData(benchmark::State& state) {
    // Makes sure that there is a catalogue to save, even when a filter runs this benchmark alone.
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    for (auto _ : state) {
        Programs::save_app_data();
    }
}

// Times the conversion in memory, with no call to save the result.
void BM_AppDataToJson(benchmark::State& state) {
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Programs::app_data().to_json());
    }
}

// One iteration is a read and a write together, and the write gets what was just read.
void BM_ReadWritePrefs(benchmark::State& state) {
    for (auto _ : state) {
        PrefsFile::write(PrefsFile::read());
    }
}

void BM_FoldersRecentlyModified(benchmark::State& state) {
    // Done once outside the loop, so only the check itself is timed.
    Programs::update_app_folder_last_modified_timestamp();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Programs::is_app_folders_recently_modified());
    }
}

void BM_IconExtractionPerApp(benchmark::State& state) {
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // The same app is used in every iteration, and first() needs at least one app in the
    // catalogue.
    const QString key = Programs::app_data().appinfo.keys().first();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Programs::get_app_icon(key, true));
    }
}

} // namespace

// Benchmarks run in the order registered here. A minimum time of two seconds gives the slow ones
// more iterations to average over.
BENCHMARK(BM_BareMinimum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildFromScratch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UpdateNothingChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveAppData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppDataToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWritePrefs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldersRecentlyModified)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconExtractionPerApp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before anything else, since root() reads it for the environment and the generator below.
    workspace = &dir;
    QDir().mkpath(dir.filePath("home"));
    // Both variables have to be in place before Application::init() and the path lookups, which
    // would otherwise see the user's real home.
    qputenv("HOME", dir.filePath("home").toUtf8());
    qputenv("OMBRIX_SYSROOT", root().toUtf8());
    Application::set_log_enabled(false);

    std::fprintf(stderr, "Generating %d app bundles...\n", app_count());
    if (QProcess::execute(MAKE_APPS, {"--scale", QString::number(app_count()), root()}) != 0) {
        std::fprintf(stderr, "make_apps failed\n");
        return 1;
    }
    Translation::init(Paths::catalogues(), "en_US");
    Application::init();

    // Takes the library's own options, such as a filter, out of the command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Drops the catalogue while the temporary directory still exists; the directory is deleted
    // when main() returns.
    Programs::reset();
    return 0;
}

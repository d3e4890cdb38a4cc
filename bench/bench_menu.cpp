// Front-end benchmarks over a catalogue of 2,000 apps, offscreen.
//
//   BM_FirstFullBuild           creating the view model (connection and all
//                               three menus) and the menu window, up to its
//                               first painted frame; counter peak_MiB = the
//                               front end's peak resident memory afterwards
//   BM_OpenMenuNothingChanged   a click on the menu-bar icon with nothing
//                               changed: the refresh round trips and the redraw;
//                               /0 with no recent apps (the empty list is asked
//                               for again at every opening), /1 with some
//   BM_FilterKeyPress           with the menu open, a key pressed on the pane:
//                               the filter field opens, All Apps (2,000) is
//                               filtered and the result painted; /0 the
//                               first key ("a"), /1 a second key ("p") into
//                               an open filter (every sample name holds "ap":
//                               the longest result)

#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/OmbrixViewModel.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

ScaleWorkspace* scale = nullptr;
std::unique_ptr<OmbrixViewModel> vm;
std::unique_ptr<MenuWindow> window;

// The view model and the menu window, built from the back end's documents.
void build_menu() {
    QFile token(scale->tokenPath());
    token.open(QIODevice::ReadOnly);
    OmbrixViewModel::Options options;
    options.token = token.readAll().trimmed();
    options.on_connection_waiting = [](const QString&) { std::abort(); };
    window.reset();
    vm = std::make_unique<OmbrixViewModel>(OmbrixRT(), options);
    window = std::make_unique<MenuWindow>(vm.get());
}

// The later figures need a menu; run alone (a filter), they build their own.
void ensure_menu() {
    if (!window) {
        build_menu();
    }
}

void BM_FirstFullBuild(benchmark::State& state) {
    for (auto _ : state) {
        build_menu();
        window->show();
        window->repaint();
    }
    state.counters["apps"] = static_cast<double>(vm->allAppsMenuData().size());
    state.counters["peak_MiB"] =
        proc_status_kib(QCoreApplication::applicationPid(), "VmHWM:") / 1024;
    window->close();
}

void BM_OpenMenuNothingChanged(benchmark::State& state) {
    ensure_menu();
    if (state.range(0) == 1 && vm->recentAppsMenuData().isEmpty()) {
        vm->launch(vm->allAppsMenuData().first().id);
        vm->updateMenu();
    }
    for (auto _ : state) {
        window->popupUnder(QRect(600, 0, 24, 24)); // the click: refresh, then show
        window->repaint();                         // the first painted frame
        state.PauseTiming();
        window->close();
        // The events of showing and hiding the window are handled, as the
        // program's event loop would between two clicks.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] =
        proc_status_kib(QCoreApplication::applicationPid(), "VmHWM:") / 1024;
    state.counters["rss_MiB"] =
        proc_status_kib(QCoreApplication::applicationPid(), "VmRSS:") / 1024;
}

void press(QWidget* target, Qt::Key key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

void BM_FilterKeyPress(benchmark::State& state) {
    ensure_menu();
    window->popupUnder(QRect(600, 0, 24, 24));
    window->repaint();
    OmbrixView* view = window->view();
    int matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 1) {
            press(view->currentPane()->focusWidget() ? view->currentPane()->focusWidget()
                                                     : view->myAppsView(),
                  Qt::Key_A, "a");
            window->repaint();
        }
        QWidget* target = state.range(0) == 1 ? static_cast<QWidget*>(view->filterField())
                                              : static_cast<QWidget*>(view->myAppsView());
        state.ResumeTiming();
        press(target, state.range(0) == 1 ? Qt::Key_P : Qt::Key_A, state.range(0) == 1 ? "p" : "a");
        window->repaint(); // the painted result
        state.PauseTiming();
        matches = view->filterView()->model()->rowCount();
        press(view->filterField(), Qt::Key_Escape, QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["matches"] = matches;
    window->close();
}

void BM_UpdateMenuOnly(benchmark::State& state) {
    ensure_menu();
    for (auto _ : state) {
        vm->updateMenu();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // 2,000 apps, or as many as BENCH_MENU_APPS says (to look at a size
    // under a profiler).
    const int apps = qEnvironmentVariableIntValue("BENCH_MENU_APPS") > 0
                         ? qEnvironmentVariableIntValue("BENCH_MENU_APPS")
                         : 2000;
    ScaleWorkspace workspace(apps);
    if (!workspace.ready()) {
        std::fprintf(stderr, "bench_menu: cannot prepare the workspace\n");
        return 1;
    }
    scale = &workspace;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, workspace.path("settings"));
    ScaleBackEnd backend(workspace);
    backend.start();
    const auto waited =
        Supervision::waitForRTStartup(OmbrixRT(), static_cast<pid_t>(backend.process.processId()));
    if (waited.result != Supervision::WaitResult::Listening) {
        std::fprintf(stderr, "bench_menu: the back end did not listen\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_FirstFullBuild", BM_FirstFullBuild)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_OpenMenuNothingChanged", BM_OpenMenuNothingChanged)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0)
        ->Arg(0)
        ->Arg(1)
        ->Arg(1);
    benchmark::RegisterBenchmark("BM_FilterKeyPress", BM_FilterKeyPress)
        ->Unit(benchmark::kMillisecond)
        ->Arg(0)
        ->Arg(1);
    benchmark::RegisterBenchmark("BM_UpdateMenuOnly", BM_UpdateMenuOnly)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    if (vm) {
        vm->sendMessage(QStringLiteral("{\n    \"id\": \"quit\"\n}"));
        vm.reset();
    } else {
        backend.process.terminate(); // no figure needed a menu
    }
    backend.process.waitForFinished(10000);
    return 0;
}

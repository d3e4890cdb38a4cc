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
//   BM_FilterKeyAgainstFloor    "app1" typed key by key: each key filtered
//                               and painted (key_ms, the time per key),
//                               against the same rows set in a plain
//                               QListView and painted (floor_ms); ratio

#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/OmbrixViewModel.h"
#include "views/MenuWindow.h"
#include "views/OmbrixView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QStringListModel>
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

// A word typed key by key into the menu ("app1"): each key press filtered
// with the ranked matcher and painted, against its floor, the same rows
// (the names the key found) put in a plain list and painted, no matching.
// Product and floor alternate key by key in one run.
void BM_FilterKeyAgainstFloor(benchmark::State& state) {
    ensure_menu();
    window->popupUnder(QRect(600, 0, 24, 24));
    window->repaint();
    OmbrixView* view = window->view();
    QStringListModel floor_model;
    QListView floor_view;
    floor_view.setModel(&floor_model);
    floor_view.setUniformItemSizes(true); // as any list of equal rows would
    floor_view.resize(view->filterView()->size());
    floor_view.show();
    // The names are "App 00001" to "App N": every one fits "a", "ap" and
    // "app" (a prefix), and "app1" the tenth or so whose number starts
    // with 1 (word starts).
    const QString typed = QStringLiteral("app1");
    double product_ms = 0;
    double floor_ms = 0;
    int presses = 0;
    int matches = 0;
    for (auto _ : state) {
        double this_round = 0;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            QWidget* target = i == 0 ? static_cast<QWidget*>(view->myAppsView())
                                     : static_cast<QWidget*>(view->filterField());
            const char16_t c = typed[i].unicode();
            const auto key =
                static_cast<Qt::Key>(c >= 'a' ? Qt::Key_A + (c - 'a') : Qt::Key_0 + (c - '0'));
            QElapsedTimer timer;
            timer.start();
            press(target, key, typed.mid(i, 1));
            window->repaint();
            const double product = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            QAbstractItemModel* found = view->filterView()->model();
            QStringList rows;
            for (int row = 0; row < found->rowCount(); ++row) {
                rows.append(found->index(row, 0).data(Qt::DisplayRole).toString());
            }
            timer.restart();
            floor_model.setStringList(rows);
            floor_view.repaint();
            floor_ms += static_cast<double>(timer.nsecsElapsed()) / 1e6;
            product_ms += product;
            this_round += product;
            ++presses;
            matches = static_cast<int>(rows.size());
        }
        state.SetIterationTime(this_round / 1000.0);
        press(view->filterField(), Qt::Key_Escape, QString());
        QCoreApplication::processEvents();
    }
    state.counters["key_ms"] = product_ms / presses;
    state.counters["floor_ms"] = floor_ms / presses;
    state.counters["ratio"] = floor_ms > 0 ? product_ms / floor_ms : 0;
    state.counters["matches_last"] = matches;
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
    benchmark::RegisterBenchmark("BM_FilterKeyAgainstFloor", BM_FilterKeyAgainstFloor)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(20);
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

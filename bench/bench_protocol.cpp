// Protocol benchmarks against the real ombrixsrv over a catalogue of 2,000 apps.
//
//   BM_EchoRoundTrip          the bare minimum: the same request bytes sent to a
//                             loopback echo server and read back
//   BM_StatusRoundTrip        "get-menu-data-modified-status", nothing changed;
//                             counter x_echo = its time over the echo's
//   BM_CannedStatus           the same request to a server that answers every
//                             request with the back end's status document
//   BM_ClientStatus           the same through the front end's client (what it
//                             adds to a round trip); counter x_raw = its time
//                             over BM_CannedStatus's
//   BM_AllAppsMenuData        "get-allapps-menu-data"; counter bytes = answer size
//   BM_CannedAllApps          the same request to a server that answers every
//                             request with the back end's all-apps document
//   BM_ClientAllApps          the same through the front end's client; counter
//                             x_raw = its time over BM_CannedAllApps's
//   BM_RecentAppsMenuData     "get-recentapps-menu-data" with no recent apps (the
//                             menu asks again at every opening while it is empty)
//   BM_StartToListening       start of the back end to its port accepting, on an
//                             existing catalogue with cached icons
//   BM_FullBuildAppMenu       the front end's view model fetching all three menus
//                             from nothing (six round trips)

#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/BackEndClient.h"
#include "model/OmbrixViewModel.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr int APP_COUNT = 2000;
double echo_seconds_per_trip = 0;

ScaleWorkspace* scale = nullptr;

using BackEnd = ScaleBackEnd;

// A loopback server on its own thread that serves its one client with serve.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(Wire::Socket& client)> serve)
        : listener_(Wire::Socket::listenOnLoopback(0, 1)), port(listener_.localPort()) {
        thread_ = std::thread([this, serve = std::move(serve)] {
            Wire::Socket client = listener_.accept();
            serve(client);
        });
    }
    ~LoopbackServer() { thread_.join(); }

private:
    Wire::Socket listener_;

public:
    const quint16 port;

private:
    std::thread thread_;
};

// Sends back what it receives.
class EchoServer : public LoopbackServer {
public:
    EchoServer()
        : LoopbackServer([](Wire::Socket& client) {
              char buffer[65536];
              for (;;) {
                  const qsizetype n = client.receiveSome(buffer, sizeof buffer);
                  if (n <= 0) {
                      break;
                  }
                  client.sendAll(buffer, n);
              }
          }) {}
};

// Answers every request frame with the same response.
class AnsweringServer : public LoopbackServer {
public:
    explicit AnsweringServer(const QByteArray& response)
        : LoopbackServer([response](Wire::Socket& client) {
              Wire::SocketReader reader(client);
              for (;;) {
                  const auto header = reader.take(Protocol::REQUEST_HEADER_SIZE);
                  if (!header || !reader.take(Protocol::request_length(header->constData()))) {
                      break;
                  }
                  client.sendAll(Protocol::response_header(response.size()), response);
              }
          }) {}
};

const QByteArray STATUS = R"({"id": "get-menu-data-modified-status"})";

void BM_EchoRoundTrip(benchmark::State& state) {
    EchoServer server;
    Wire::Socket client = Wire::Socket::connectTo(Protocol::HOST, server.port);
    const QByteArray request = Protocol::request_frame(STATUS);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        client.sendAll(request);
        benchmark::DoNotOptimize(client.receiveExactly(request.size()));
    }
    echo_seconds_per_trip =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    client.close();
}

Wire::Socket client;
BackEnd* served = nullptr; // the back end the round-trip benchmarks talk to

// A request answered by a server that only answers, with the back end's own
// answer to it: over a raw socket (the time of one trip is kept in
// raw_seconds) or through the front end's client (counter x_raw = its time
// over raw_seconds).
void canned_trips(benchmark::State& state, const QByteArray& request, double* raw_seconds) {
    AnsweringServer server(round_trip(client, request));
    Wire::Socket raw = Wire::Socket::connectTo(Protocol::HOST, server.port);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_trip(raw, request));
    }
    *raw_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
    raw.close();
}

void client_trips(benchmark::State& state, const QByteArray& request, double raw_seconds) {
    AnsweringServer server(round_trip(client, request));
    BackEndClient front(OmbrixRT{QString::fromLatin1(Protocol::HOST), server.port}, {});
    const QString text = QString::fromLatin1(request);
    front.sendMessageAndAwaitResponseData(text); // connected
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(front.sendMessageAndAwaitResponseData(text));
    }
    const double per_trip =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    if (raw_seconds > 0) {
        state.counters["x_raw"] = per_trip / raw_seconds;
    }
}

double canned_status_seconds = 0;

void BM_CannedStatus(benchmark::State& state) {
    canned_trips(state, STATUS, &canned_status_seconds);
}

void BM_ClientStatus(benchmark::State& state) {
    client_trips(state, STATUS, canned_status_seconds);
}

void BM_StatusRoundTrip(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_trip(client, STATUS));
    }
    const double per_trip =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["x_echo"] = per_trip / echo_seconds_per_trip;
}

const QByteArray ALL_APPS = R"({"id": "get-allapps-menu-data"})";
double canned_all_apps_seconds = 0;

void BM_AllAppsMenuData(benchmark::State& state) {
    qsizetype size = 0;
    for (auto _ : state) {
        size = round_trip(client, ALL_APPS).size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_CannedAllApps(benchmark::State& state) {
    canned_trips(state, ALL_APPS, &canned_all_apps_seconds);
}

void BM_ClientAllApps(benchmark::State& state) {
    client_trips(state, ALL_APPS, canned_all_apps_seconds);
}

void BM_RecentAppsMenuData(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_trip(client, R"({"id": "get-recentapps-menu-data"})"));
    }
}

void BM_StartToListening(benchmark::State& state) {
    if (served) { // the port must be free
        served->quit(client);
        served = nullptr;
    }
    for (auto _ : state) {
        BackEnd backend(*scale);
        backend.start();
        Wire::Socket started = backend.connectClient();
        state.PauseTiming();
        backend.quit(started);
        state.ResumeTiming();
    }
}

void BM_FullBuildAppMenu(benchmark::State& state) {
    if (served) {
        served->quit(client);
        served = nullptr;
    }
    BackEnd backend(*scale);
    backend.start();
    const auto waited =
        Supervision::waitForRTStartup(OmbrixRT(), static_cast<pid_t>(backend.process.processId()));
    if (waited.result != Supervision::WaitResult::Listening) {
        state.SkipWithError("the back end did not listen");
        return;
    }
    QFile token(scale->tokenPath());
    token.open(QIODevice::ReadOnly);
    OmbrixViewModel::Options options;
    options.token = token.readAll().trimmed();
    options.build_now = false;
    OmbrixViewModel vm(OmbrixRT(), options);
    for (auto _ : state) {
        // From nothing, as at creation: every tree is fetched.
        vm.setAllAppsMenuData({});
        vm.setMyAppsTreeData({});
        vm.setRecentAppsMenuData({});
        vm.setAppsAppcats({});
        vm.buildAppMenu();
    }
    state.counters["apps"] = static_cast<double>(vm.allAppsMenuData().size());
    state.counters["round_trips"] = 6;
    vm.sendMessage(QStringLiteral("{\n    \"id\": \"quit\"\n}"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // 2,000 apps, or as many as BENCH_PROTOCOL_APPS says (to look at a size
    // under a profiler).
    const int apps = qEnvironmentVariableIntValue("BENCH_PROTOCOL_APPS") > 0
                         ? qEnvironmentVariableIntValue("BENCH_PROTOCOL_APPS")
                         : APP_COUNT;
    ScaleWorkspace workspace(apps);
    if (!workspace.ready()) {
        std::fprintf(stderr, "bench_protocol: cannot prepare the workspace\n");
        return 1;
    }
    scale = &workspace;

    BackEnd backend(workspace);
    backend.start();
    client = backend.connectClient();
    benchmark::RegisterBenchmark("BM_EchoRoundTrip", BM_EchoRoundTrip)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_StatusRoundTrip", BM_StatusRoundTrip)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CannedStatus", BM_CannedStatus)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ClientStatus", BM_ClientStatus)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_AllAppsMenuData", BM_AllAppsMenuData)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CannedAllApps", BM_CannedAllApps)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ClientAllApps", BM_ClientAllApps)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RecentAppsMenuData", BM_RecentAppsMenuData)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StartToListening", BM_StartToListening)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_FullBuildAppMenu", BM_FullBuildAppMenu)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    served = &backend;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (served) {
        served->quit(client);
    }
    return 0;
}

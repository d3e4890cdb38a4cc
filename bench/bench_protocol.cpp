// Protocol benchmarks against the real ombrixsrv over a catalogue of 2,000 apps.
//
//   BM_EchoRoundTrip          the bare minimum: the same request bytes sent to a
//                             loopback echo server and read back
//   BM_StatusRoundTrip        "get-menu-data-modified-status", nothing changed;
//                             counter x_echo = its time over the echo's
//   BM_AllAppsMenuData        "get-allapps-menu-data"; counter bytes = answer size
//   BM_RecentAppsMenuData     "get-recentapps-menu-data" with no recent apps (the
//                             menu asks again at every opening while it is empty)
//   BM_StartToListening       start of the back end to its port accepting, on an
//                             existing catalogue with cached icons
//   BM_FullBuildAppMenu       the front end's view model fetching all three menus
//                             from nothing (six round trips)

#include "ScaleWorkspace.h"
#include "app/Supervision.h"
#include "model/OmbrixViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int APP_COUNT = 2000;
double echo_seconds_per_trip = 0;

ScaleWorkspace* scale = nullptr;

QByteArray round_trip(int fd, const QByteArray& body) {
    const QByteArray request = request_frame(body);
    ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0);
    unsigned char header[4];
    if (!read_exactly(fd, reinterpret_cast<char*>(header), 4)) {
        return {};
    }
    const quint32 length = (quint32(header[0]) << 24) | (quint32(header[1]) << 16) |
                           (quint32(header[2]) << 8) | header[3];
    QByteArray answer(static_cast<qsizetype>(length), '\0');
    read_exactly(fd, answer.data(), length);
    return answer;
}

using BackEnd = ScaleBackEnd;

// A loopback echo server on its own thread.
class EchoServer {
public:
    EchoServer() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listen_fd_, 1);
        thread_ = std::thread([this] {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                ::send(fd, buffer, static_cast<size_t>(n), 0);
            }
            ::close(fd);
        });
    }
    ~EchoServer() {
        thread_.join();
        ::close(listen_fd_);
    }
    quint16 port = 0;

private:
    int listen_fd_ = -1;
    std::thread thread_;
};

const QByteArray STATUS = R"({"id": "get-menu-data-modified-status"})";

void BM_EchoRoundTrip(benchmark::State& state) {
    EchoServer server;
    const int fd = connect_loopback(server.port);
    const QByteArray request = request_frame(STATUS);
    QByteArray back(request.size(), '\0');
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0);
        read_exactly(fd, back.data(), static_cast<size_t>(back.size()));
    }
    echo_seconds_per_trip =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    ::close(fd);
}

int client_fd = -1;
BackEnd* served = nullptr; // the back end the round-trip benchmarks talk to

void BM_StatusRoundTrip(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_trip(client_fd, STATUS));
    }
    const double per_trip =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["x_echo"] = per_trip / echo_seconds_per_trip;
}

void BM_AllAppsMenuData(benchmark::State& state) {
    qsizetype size = 0;
    for (auto _ : state) {
        size = round_trip(client_fd, R"({"id": "get-allapps-menu-data"})").size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_RecentAppsMenuData(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_trip(client_fd, R"({"id": "get-recentapps-menu-data"})"));
    }
}

void BM_StartToListening(benchmark::State& state) {
    if (served) { // the port must be free
        served->quit(client_fd);
        served = nullptr;
    }
    for (auto _ : state) {
        BackEnd backend(*scale);
        backend.start();
        const int fd = backend.connectClient();
        state.PauseTiming();
        backend.quit(fd);
        state.ResumeTiming();
    }
}

void BM_FullBuildAppMenu(benchmark::State& state) {
    if (served) {
        served->quit(client_fd);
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
    ScaleWorkspace workspace(APP_COUNT);
    if (!workspace.ready()) {
        std::fprintf(stderr, "bench_protocol: cannot prepare the workspace\n");
        return 1;
    }
    scale = &workspace;

    BackEnd backend(workspace);
    backend.start();
    client_fd = backend.connectClient();
    benchmark::RegisterBenchmark("BM_EchoRoundTrip", BM_EchoRoundTrip)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_StatusRoundTrip", BM_StatusRoundTrip)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_AllAppsMenuData", BM_AllAppsMenuData)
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
        served->quit(client_fd);
    }
    return 0;
}

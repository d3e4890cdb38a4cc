#include "core/Log.h"

#include "BuildConfig.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Application {

namespace {
std::atomic<bool> log_enabled{BuildConfig::DEBUG_SWITCH};
std::mutex stdout_mutex;
} // namespace

void log(const QString& message) {
    if (!log_enabled.load(std::memory_order_relaxed)) {
        return;
    }
    QByteArray line = message.toUtf8();
    line.append('\n');
    // One write of the whole line under the lock: a worker thread's line can
    // never land in the middle of another one.
    const std::lock_guard<std::mutex> guard(stdout_mutex);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void log(const char* message) {
    log(QString::fromUtf8(message));
}

void log(const std::exception& error) {
    log(QString::fromUtf8(error.what()));
}

bool is_log_enabled() {
    return log_enabled.load();
}

void set_log_enabled(bool enabled) {
    log_enabled.store(enabled);
}

} // namespace Application

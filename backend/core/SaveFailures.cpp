#include "core/SaveFailures.h"

#include "core/Log.h"

#include <QSet>
#include <mutex>
#include <utility>
#include <vector>

namespace SaveFailures {

namespace {

std::mutex state_mutex;
Handler current_handler;
QSet<QString> told;                              // files the user has heard of
std::vector<std::pair<QString, QString>> untold; // reported before a handler was set

} // namespace

void set_handler(Handler handler) {
    std::vector<std::pair<QString, QString>> waiting;
    {
        const std::lock_guard<std::mutex> guard(state_mutex);
        current_handler = handler;
        if (current_handler) {
            waiting.swap(untold);
        }
    }
    for (const auto& [path, reason] : waiting) {
        handler(path, reason);
    }
}

void report(const QString& path, const QString& reason) {
    Application::log(QStringLiteral("❌ Could not save '%1': %2; the change is kept in memory")
                         .arg(path, reason));
    Handler handler;
    {
        const std::lock_guard<std::mutex> guard(state_mutex);
        if (told.contains(path)) {
            return;
        }
        told.insert(path);
        if (!current_handler) {
            untold.emplace_back(path, reason);
            return;
        }
        handler = current_handler;
    }
    handler(path, reason);
}

void saved(const QString& path) {
    const std::lock_guard<std::mutex> guard(state_mutex);
    told.remove(path);
}

void reset() {
    const std::lock_guard<std::mutex> guard(state_mutex);
    current_handler = nullptr;
    told.clear();
    untold.clear();
}

} // namespace SaveFailures

/*
 * Tracks the files whose last save failed, tells the user once per spell of trouble, and runs the
 * retries on request. A spell starts with the first report() and ends when saved() has cleared the
 * last file. All state is behind one non-recursive mutex, so handlers and retries are copied under
 * it and called after it is released.
 */
#include "core/SaveFailures.h"

#include "core/Log.h"

#include <QMap>
#include <mutex>
#include <optional>
#include <utility>

namespace SaveFailures {

namespace {

std::mutex state_mutex;
Handler current_handler;
std::function<void()> retry_wanted;
// The files not saved now, each with its retry (none: left as it is).
QMap<QString, Retry> unsaved;
// The user has heard of a failure since every file was last saved.
bool told = false;
// A failure reported before a handler was set.
std::optional<std::pair<QString, QString>> untold;

} // namespace

void set_handler(Handler handler) {
    std::optional<std::pair<QString, QString>> waiting;
    {
        const std::lock_guard<std::mutex> guard(state_mutex);
        current_handler = handler;
        if (current_handler) {
            // Swapping empties the slot, so a waiting failure is delivered once; a null handler
            // leaves it waiting.
            waiting.swap(untold);
        }
    }
    if (waiting) {
        handler(waiting->first, waiting->second);
    }
}

void report(const QString& path, const QString& reason, Retry retry) {
    Application::log(QStringLiteral("❌ Could not save '%1': %2; the change is kept in memory")
                         .arg(path, reason));
    Handler handler;
    std::function<void()> wanted;
    {
        const std::lock_guard<std::mutex> guard(state_mutex);
        if (retry) {
            wanted = retry_wanted;
        }
        // A repeated failure replaces the path's earlier retry. The entry goes in before wanted()
        // runs, so has_retries() already counts it.
        unsaved.insert(path, std::move(retry));
    }
    if (wanted) {
        wanted();
    }
    {
        const std::lock_guard<std::mutex> guard(state_mutex);
        if (told) {
            return;
        }
        // Set even without a handler, so that untold keeps the first failure of the spell.
        told = true;
        if (!current_handler) {
            untold.emplace(path, reason);
            return;
        }
        handler = current_handler;
    }
    handler(path, reason);
}

void saved(const QString& path) {
    const std::lock_guard<std::mutex> guard(state_mutex);
    if (unsaved.remove(path) > 0) {
        Application::log(QStringLiteral("✅ Saved '%1' again").arg(path));
    }
    // If A and B fail and only A is saved, told stays true and a new failure is only logged; once
    // B is saved too, the next one reaches the handler.
    if (unsaved.isEmpty()) {
        told = false;
    }
}

void set_retry_wanted(std::function<void()> wanted) {
    const std::lock_guard<std::mutex> guard(state_mutex);
    retry_wanted = std::move(wanted);
}

bool has_retries() {
    const std::lock_guard<std::mutex> guard(state_mutex);
    for (const Retry& retry : std::as_const(unsaved)) {
        if (retry) {
            return true;
        }
    }
    return false;
}

bool is_retried(const QString& path) {
    const std::lock_guard<std::mutex> guard(state_mutex);
    // An unknown path yields an empty Retry, so it reads as false, like a file without a retry.
    return static_cast<bool>(unsaved.value(path));
}

void retry_unsaved() {
    QList<Retry> retries;
    {
        const std::lock_guard<std::mutex> guard(state_mutex);
        for (const Retry& retry : std::as_const(unsaved)) {
            if (retry) {
                retries.append(retry);
            }
        }
    }
    // Outside the lock: a retry reports or says saved.
    for (const Retry& retry : retries) {
        retry();
    }
}

void reset() {
    const std::lock_guard<std::mutex> guard(state_mutex);
    current_handler = nullptr;
    retry_wanted = nullptr;
    unsaved.clear();
    told = false;
    untold.reset();
}

} // namespace SaveFailures

// The last scan's index: kept in memory for the next scan, read from
// "scan.index" at the first scan that can take it, and written back to that
// file on a thread of its own.

#include "CatalogueState.h"
#include "ScanIndex.h"
#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "platform/Threads.h"

#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Programs::internal {

namespace {

// The index of the last scan, kept for the next one; read from its file at
// the first scan that can take it.
std::optional<ScanIndex> scan_index;
QString scan_index_context; // what the kept index was made for
bool scan_index_read = false;

// The names in the index depend on the bundles and on the languages they
// were read for: an index made for other languages is not taken.
QString context_for(const QStringList& languages) {
    return QStringLiteral("names:") + languages.join(QLatin1Char(','));
}

QString index_file_path() {
    return Paths::appdata() + QStringLiteral("/scan.index");
}

ScanIndex* stored_index(const QString& context) {
    if (!scan_index_read) {
        scan_index_read = true;
        const Files::ReadResult file = Files::read_file(index_file_path());
        if (file.ok()) {
            scan_index = ScanIndex::read(file.data, context);
            scan_index_context = context;
            if (!scan_index) {
                Application::log("⚠️ Programs.get_programs_menu_data(): The scan's index is "
                                 "not one this version reads, or was made for other "
                                 "languages; every bundle is read");
            }
        }
    }
    return scan_index && scan_index_context == context ? &*scan_index : nullptr;
}

// Writes the last scan's index to its file on a thread of its own, a while
// after the scan: a burst of scans (an installer copying several apps) is
// written once, and the write takes no processor from the documents the
// scan is followed by. A write that fails costs only the next start a
// longer scan.
class IndexWriter {
public:
    ~IndexWriter() { finish(); }

    // Takes the index to store, and the one it replaces, which is freed on
    // the writer's thread (tens of thousands of entries).
    void store(const ScanIndex& index, const QString& path, const QString& context,
               std::optional<ScanIndex> retired) {
        std::unique_lock lock(mutex_);
        if (retired) {
            retired_.push_back(std::move(*retired));
        }
        pending_ = index; // shares the folders until the scan changes them
        path_ = path;
        context_ = context;
        due_ = std::chrono::steady_clock::now() + DELAY;
        if (!thread_.joinable()) {
            stop_ = false;
            thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }
    // Writes what is pending now, and returns once it is on the disk.
    void finish() {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        stop_ = true;
        wake_.notify_all();
        lock.unlock();
        thread_.join();
    }

private:
    static constexpr std::chrono::seconds DELAY{2};

    void run() {
        Platform::lower_thread_priority();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_until(lock, due_, [this] {
                return stop_ || !retired_.empty() ||
                       (pending_ && std::chrono::steady_clock::now() >= due_);
            });
            if (!retired_.empty()) {
                std::vector<ScanIndex> freed = std::move(retired_);
                retired_.clear();
                lock.unlock();
                freed.clear();
                lock.lock();
                continue;
            }
            if (!pending_) {
                if (stop_) {
                    return;
                }
                wake_.wait(lock,
                           [this] { return stop_ || pending_.has_value() || !retired_.empty(); });
                continue;
            }
            if (!stop_ && std::chrono::steady_clock::now() < due_) {
                continue; // a later scan moved the time on
            }
            const ScanIndex index = std::move(*pending_);
            pending_.reset();
            const QString path = path_;
            const QString context = context_;
            lock.unlock();
            QString error;
            if (!Files::write_atomically(path, index.serialized(context), &error)) {
                Application::log(QStringLiteral("⚠️ Programs.get_programs_menu_data(): Cannot "
                                                "store the scan's index: %1")
                                     .arg(error));
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ScanIndex> pending_;
    std::vector<ScanIndex> retired_;
    QString path_;
    QString context_;
    std::chrono::steady_clock::time_point due_;
    bool stop_ = false;
    std::thread thread_;
};

IndexWriter& index_writer() {
    static IndexWriter writer;
    return writer;
}

} // namespace

std::optional<ScanIndex> take_index(bool use_stored, const QStringList& languages) {
    std::optional<ScanIndex> taken;
    if (use_stored && stored_index(context_for(languages))) {
        taken = std::move(scan_index);
    }
    scan_index.reset();
    return taken;
}

const ScanIndex* current_index() {
    return scan_index ? &*scan_index : nullptr;
}

// The index the walk took its entries from is freed on the writer's thread.
void store_index(ScanIndex fresh, const QStringList& languages, std::optional<ScanIndex> retired) {
    scan_index = std::move(fresh);
    scan_index_context = context_for(languages);
    index_writer().store(*scan_index, index_file_path(), scan_index_context, std::move(retired));
}

bool index_for_other_languages(const QStringList& languages) {
    const QString context = context_for(languages);
    if (scan_index) {
        return scan_index_context != context;
    }
    if (scan_index_read) {
        return false; // read and refused: the next scan reads every bundle anyway
    }
    // The header only: the index itself is read by the scan that needs it.
    QFile file(index_file_path());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const auto made_for = ScanIndex::context_of(file.read(4096));
    return !made_for || *made_for != context;
}

void finish_index_write() {
    index_writer().finish();
}

void reset_index() {
    index_writer().finish();
    scan_index.reset();
    scan_index_read = false;
}

} // namespace Programs::internal

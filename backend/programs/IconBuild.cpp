// The icon build of a full rebuild: every app's icon made anew on a worker
// thread, with progress reported through queued signals.

#include "programs/IconBuild.h"

#include "Bundles.h"
#include "core/Application.h"
#include "core/Error.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace Programs {

namespace {

// The worker keeps a plain pointer to this object, so it must outlive the worker. It is declared
// first and therefore destroyed last.
std::unique_ptr<BuildOmbrixSignals> build_signals;
std::unique_ptr<BuildOmbrixWorker> icon_worker;

} // namespace

// Must come before load_app_icons_async(), with the receivers connected in between. The old worker
// is ended before its signals object is replaced; pointers from get_build_ombrix_signals() are no
// longer valid after that.
void init_async_load_app_icons() {
    if (!is_app_data_loaded()) {
        throw OmbrixError(
            QStringLiteral("Programs.init_async_load_app_icons(): _appdata not initialized"));
    }
    wait_for_icon_worker();
    icon_worker.reset();
    build_signals = std::make_unique<BuildOmbrixSignals>();
}

void load_app_icons_async() {
    if (!is_app_data_loaded()) {
        throw OmbrixError(
            QStringLiteral("Programs.load_app_icons_async(): _appdata not initialized"));
    }
    if (!build_signals) {
        throw OmbrixError(QStringLiteral("Programs.load_app_icons_async(): Asynchronous loading of "
                                         "app icons must be initialized first"));
    }
    // A build still running is waited for, since replacing the worker destroys it and a running
    // thread must not be destroyed.
    wait_for_icon_worker();
    icon_worker =
        std::make_unique<BuildOmbrixWorker>(build_signals.get(), app_record().appinfo.keys());
    icon_worker->start();
}

BuildOmbrixSignals* get_build_ombrix_signals() {
    return build_signals.get();
}

void wait_for_icon_worker() {
    if (icon_worker) {
        icon_worker->wait();
    }
}

namespace internal {

void reset_icon_build() {
    wait_for_icon_worker();
    icon_worker.reset();
    build_signals.reset();
}

} // namespace internal

} // namespace Programs

// The jobs are prepared on the caller's thread, so run() works through a fixed list whatever
// happens to the record's apps meanwhile.
BuildOmbrixWorker::BuildOmbrixWorker(BuildOmbrixSignals* signals_object, const QStringList& appkeys)
    : signals_(signals_object) {
    jobs_.reserve(static_cast<size_t>(appkeys.size()));
    for (const QString& key : appkeys) {
        jobs_.push_back(Programs::internal::icon_job(key));
    }
}

BuildOmbrixWorker::~BuildOmbrixWorker() = default;

void BuildOmbrixWorker::run() {
    Application::log("BuildOmbrixWorker.run(): Building Ombrix in a separate thread.");
    const auto count = static_cast<int>(jobs_.size());
    emit signals_->init_progress_signal(count);
    std::vector<AppIcon> made(jobs_.size());
    QSemaphore finished;
    // Declared after the results and the semaphore, so it is destroyed before them: its destructor
    // waits for tasks that may still be leaving release().
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    for (size_t i = 0; i < jobs_.size(); ++i) {
        pool.start([this, i, &made, &finished] {
            try {
                // Each task writes only its own element and the vector keeps its size, so no lock
                // is needed.
                made[i] = Programs::internal::make_icon(jobs_[i], true);
            } catch (const std::exception& error) {
                Application::log(error);
                // A failed icon falls back to the default one and the build goes on. The release
                // below must still happen, or the progress loop would wait forever.
                made[i] = {Programs::get_default_icon_path(), Programs::get_default_icon_path()};
            }
            finished.release();
        });
    }
    // Counts finished icons in whatever order they end, so progress rises evenly: 1, 2, 3 for
    // three apps. With no apps the loop is skipped and an empty map is sent.
    for (int done = 1; done <= count; ++done) {
        finished.acquire();
        emit signals_->build_progress_signal(done);
    }
    AppIconMap icons;
    for (size_t i = 0; i < jobs_.size(); ++i) {
        icons.insert(jobs_[i].appkey, made[i]);
    }
    Application::log("BuildOmbrixWorker.run(): Finished building Ombrix.");
    emit signals_->build_finished_signal(icons);
}

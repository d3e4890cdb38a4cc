// The icon build of a full rebuild: every app's icon made anew on a worker
// thread, with progress reported through queued signals.

#include "programs/IconBuild.h"

#include "core/Application.h"
#include "core/Error.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <memory>

namespace Programs {

namespace {

std::unique_ptr<BuildOmbrixSignals> build_signals;
std::unique_ptr<BuildOmbrixWorker> icon_worker;

} // namespace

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

BuildOmbrixWorker::BuildOmbrixWorker(BuildOmbrixSignals* signals_object, QStringList appkeys)
    : signals_(signals_object), appkeys_(std::move(appkeys)) {}

void BuildOmbrixWorker::run() {
    Application::log("BuildOmbrixWorker.run(): Building Ombrix in a separate thread.");
    emit signals_->init_progress_signal(static_cast<int>(appkeys_.size()));
    AppIconMap icons;
    int done = 0;
    for (const QString& key : appkeys_) {
        try {
            icons.insert(key, Programs::get_app_icon(key, true));
        } catch (const std::exception& error) {
            Application::log(error);
            icons.insert(key,
                         {Programs::get_default_icon_path(), Programs::get_default_icon_path()});
        }
        emit signals_->build_progress_signal(++done);
    }
    Application::log("BuildOmbrixWorker.run(): Finished building Ombrix.");
    emit signals_->build_finished_signal(icons);
}

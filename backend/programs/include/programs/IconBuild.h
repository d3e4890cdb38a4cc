#pragma once

#include "programs/Icons.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <vector>

namespace Programs::internal {
struct IconJob;
} // namespace Programs::internal

// Signals of the icon build; they reach the GUI thread queued, where a
// window may show the progress.
class BuildOmbrixSignals : public QObject {
    Q_OBJECT
signals:
    void init_progress_signal(int count);                // apps to process
    void build_progress_signal(int done);                // apps processed so far
    void build_finished_signal(const AppIconMap& icons); // app key -> icon of every app
};

// Makes every app's icon anew, on one thread per core, from what the record
// said of each app when the worker was made (on the GUI thread): the worker
// never reads the record.
class BuildOmbrixWorker : public QThread {
    Q_OBJECT
public:
    BuildOmbrixWorker(BuildOmbrixSignals* signals_object, const QStringList& appkeys);
    ~BuildOmbrixWorker() override;

protected:
    void run() override;

private:
    BuildOmbrixSignals* signals_;
    std::vector<Programs::internal::IconJob> jobs_;
};

// The icon build of a full rebuild, on a worker thread.
namespace Programs {

// Creates the signal set of a new build; connect to it before the build starts.
void init_async_load_app_icons();
BuildOmbrixSignals* get_build_ombrix_signals();
// Starts the worker over every app of the current record.
void load_app_icons_async();
// Waits for a running worker (tests, and a clean end).
void wait_for_icon_worker();

namespace internal {
// Stops the worker and drops the signal set.
void reset_icon_build();
} // namespace internal

} // namespace Programs

#pragma once

#include "dialogs/BuildOmbrixProgressDlg.h"
#include "programs/Scan.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class DialogHost;
class UpdateSchedule;
struct ChangeFlags;

// The back end's start: the catalogue loaded, updated or rebuilt (a full
// rebuild with the set-up window and the icon build on a worker thread),
// the welcome window on a first run, the clean-up after an installed
// update, the first update check. It tells the controller when the listener
// may start and when the back end is ready.
class StartUp : public QObject {
    Q_OBJECT
public:
    struct Options {
        RebuildMode rebuild_menu = RebuildMode::NO_REBUILD;
        bool clear_recent_apps = false;
        bool show_welcome = false;
    };
    struct Delays {
        int welcome_dlg_ms;       // welcome window after a full rebuild
        int thread_terminated_ms; // listener after the icon build has ended
    };

    StartUp(const Options& options, const Delays& delays, DialogHost& dialogs, ChangeFlags& flags,
            UpdateSchedule& updates, QObject* parent = nullptr);

    // Runs the start up to the end, or up to the icon build of a full rebuild,
    // which finishes it later.
    void run();
    // True while (and after) a full rebuild builds the icons on its worker:
    // the listener then waits for listenerDue.
    bool isAsyncIconBuild() const { return async_icon_build_; }
    BuildOmbrixProgressDlg* progressDlg() const { return progress_dlg_.data(); }

signals:
    // The listener may start now (after a full rebuild).
    void listenerDue();
    // Start-up has ended without a welcome window, or the welcome window was accepted.
    void ready();
    // The preferences said an update was being installed, and this is the newer version.
    void updateFinished();

private:
    void showProgressDlg();
    void openWelcomeDlg(int delay_ms);
    void rebuildProgramsDataFinished(const QVariantMap& prefs);
    void finishInit();
    bool wantsWelcome(const QVariantMap& prefs) const;

    Options options_;
    Delays delays_;
    DialogHost& dialogs_;
    ChangeFlags& flags_;
    UpdateSchedule& updates_;
    bool firstrun_ = false;
    bool async_icon_build_ = false;
    QPointer<BuildOmbrixProgressDlg> progress_dlg_;
};

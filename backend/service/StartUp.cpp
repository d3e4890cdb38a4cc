/*
 * Takes the back end from launch to ready, in an order set by the rebuild mode. A normal start
 * loads the record and finishes inside run(). A full rebuild shows a progress window, hands the
 * icons to a background build and does the rest when that build reports its end, with the listener
 * due a little later. In both cases ready is emitted at once when no welcome window opens, else
 * when the user continues from it.
 */
#include "service/StartUp.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/PrefsFile.h"
#include "dialogs/BuildOmbrixProgressDlg.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "programs/IconBuild.h"
#include "programs/Icons.h"
#include "service/ChangeFlags.h"
#include "service/DialogHost.h"
#include "service/UpdateSchedule.h"
#include "update/Handoff.h"

#include <QTimer>

using PrefsFile::write_one;

// Nothing happens until run(), which gives the owner time to connect to the signals. The dialogs,
// flags and updates are held by reference and must outlive this object.
StartUp::StartUp(const Options& options, const Delays& delays, DialogHost& dialogs,
                 ChangeFlags& flags, UpdateSchedule& updates, QObject* parent)
    : QObject(parent), options_(options), delays_(delays), dialogs_(dialogs), flags_(flags),
      updates_(updates) {}

// Relies on firstrun_, so run() has to read that before the first call.
bool StartUp::wantsWelcome(const QVariantMap& prefs) const {
    return firstrun_ || Prefs::get(prefs, Prefs::SHOW_WELCOME) || options_.show_welcome;
}

void StartUp::showProgressDlg() {
    if (!progress_dlg_) {
        progress_dlg_ = new BuildOmbrixProgressDlg;
        progress_dlg_->setAttribute(Qt::WA_DeleteOnClose);
    }
    progress_dlg_->show();
}

// ready is emitted from here once the user continues, so a caller that opened this window must not
// emit it as well.
void StartUp::openWelcomeDlg(int delay_ms) {
    // The first run, and a welcome asked for, count as done once the user
    // has been through the window: a start that ends before that shows it
    // again next time.
    dialogs_.openWelcomeDlg(PrefsFile::read(), delay_ms, [this] {
        write_one(Prefs::SHOW_WELCOME, false);
        write_one(Prefs::FIRST_RUN, false);
        emit ready();
    });
}

void StartUp::run() {
    const QVariantMap prefs = PrefsFile::read();
    const RebuildMode mode = options_.rebuild_menu;
    firstrun_ = Prefs::get(prefs, Prefs::FIRST_RUN);
    bool welcome_opened = false;
    // In a full rebuild the welcome window waits until the icons are built, as the progress window
    // is in use until then.
    if (wantsWelcome(prefs) && mode != RebuildMode::FULL_REBUILD) {
        openWelcomeDlg(0);
        welcome_opened = true;
    }

    if (mode == RebuildMode::FULL_REBUILD) {
        // The set-up window shows while the folders are scanned.
        showProgressDlg();
        Programs::get_programs_menu_data(RebuildMode::UPDATE);
    } else {
        Programs::begin_icon_survey(); // the icons folder is listed while the record loads
    }
    Programs::get_programs_menu_data(mode);

    if (mode == RebuildMode::FULL_REBUILD) {
        async_icon_build_ = true;
        // All connections are made before load_app_icons_async() starts the work, so no progress
        // is missed. They are queued, so the slots run on the receivers' thread whichever thread
        // emits.
        Programs::init_async_load_app_icons();
        BuildOmbrixSignals* build = Programs::get_build_ombrix_signals();
        connect(build, &BuildOmbrixSignals::init_progress_signal, progress_dlg_.data(),
                &BuildOmbrixProgressDlg::initProgressBar, Qt::QueuedConnection);
        connect(build, &BuildOmbrixSignals::build_progress_signal, progress_dlg_.data(),
                &BuildOmbrixProgressDlg::updateProgressBar, Qt::QueuedConnection);
        // Connected before the next step and so queued ahead of it: the progress window closes
        // before a welcome window can open.
        connect(build, &BuildOmbrixSignals::build_finished_signal, progress_dlg_.data(),
                &QWidget::close, Qt::QueuedConnection);
        connect(
            build, &BuildOmbrixSignals::build_finished_signal, this,
            [this, prefs] { rebuildProgramsDataFinished(prefs); }, Qt::QueuedConnection);
        Programs::load_app_icons_async();
    } else {
        // Missing icons are made in the background; the menus show the
        // default icon until they are there.
        Programs::survey_icons();
        finishInit();
        if (!welcome_opened) {
            emit ready();
        }
    }
}

void StartUp::rebuildProgramsDataFinished(const QVariantMap& prefs) {
    bool welcome_opened = false;
    if (wantsWelcome(prefs)) {
        openWelcomeDlg(delays_.welcome_dlg_ms);
        welcome_opened = true;
    }
    // With delays of 500 and 1000 ms, the welcome window is due half a second before the listener.
    QTimer::singleShot(delays_.thread_terminated_ms, this, &StartUp::listenerDue);
    finishInit();
    if (!welcome_opened) {
        emit ready();
    }
}

// The last steps both kinds of start share; they run before ready is emitted without a welcome
// window.
void StartUp::finishInit() {
    if (options_.clear_recent_apps) {
        Edits::clear_recent();
        flags_.recentmnu_dirty = true; // told even when there were none
    }
    const QVariantMap prefs = PrefsFile::read();
    if (Prefs::get(prefs, Prefs::UPDATE_IN_PROGRESS)) {
        Handoff::clean_cache();
        // Cleared even when the version turns out not to be updated, so the cache is cleaned once
        // and not at every start.
        write_one(Prefs::UPDATE_IN_PROGRESS, false);
        if (Application::is_updated_ver()) {
            emit updateFinished();
        }
    }
    if (Prefs::get(prefs, Prefs::CHECK_FOR_UPDATES)) {
        // The timer first fires after a whole interval, so one check is made right away.
        updates_.checkForAppUpdate();
        updates_.startAppUpdateCheckIntv();
    }
}

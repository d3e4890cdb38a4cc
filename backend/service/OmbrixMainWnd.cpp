/*
 * Runs the controller of the back end: it loads the programs data at startup, then answers the
 * front end's requests with JSON documents. Startup takes one of two paths. A full rebuild loads
 * the icons asynchronously and starts the listener later; any other mode finishes setup in
 * initUI() and starts the listener from the constructor. Requests arrive as MessageListener
 * signals, and handlers that owe a reply pass their text to answer(). Changes made between menu
 * requests are kept in dirty flags, which getMenuDataModifiedStatus() reports and then resets.
 * Handlers read through appdata_, which rebuildAppMenu() points at the current data after a
 * change.
 */
#include "service/OmbrixMainWnd.h"

#include "core/Application.h"
#include "core/Error.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/WelcomeDlg.h"
#include "programs/BuildOmbrix.h"
#include "service/MenuDocs.h"
#include "service/MessageListener.h"

#include <QTimer>

namespace {

// Booleans are spelled "True" and "False" for the log, where QVariant's own conversion would give
// lower case.
QString text_of(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return value.toString();
}

} // namespace

// The window exists even when it isn't meant to be seen, because it receives the listener's
// signals and is the parent of dialogs and timers.
OmbrixMainWnd::OmbrixMainWnd(bool is_visible, RebuildMode rebuild_menu, bool clear_recent_apps,
                             bool show_welcome)
    : rebuildmenu_(rebuild_menu), clear_recentapps_(clear_recent_apps),
      show_welcome_(show_welcome) {
    setWindowTitle(Application::get_app_name());
    if (!is_visible) {
        // An invisible start leaves a translucent, frameless window of one pixel, so the show() in
        // frontBackEnd() puts nothing noticeable on screen.
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowFlags(Qt::FramelessWindowHint);
        resize(1, 1);
    }
    initUI();
    // initUI() must run first, since it sets async_icon_build_ and appdata_. After a full rebuild
    // the listener is started by rebuildProgramsDataFinished() instead.
    if (!async_icon_build_) {
        initMessageListener();
    }
}

OmbrixMainWnd::~OmbrixMainWnd() {
    // There is no listener yet if the window goes away before an asynchronous build has finished.
    // Stopping it first means no further requests come in while the icon worker is waited for.
    if (msglistener_) {
        msglistener_->stop();
    }
    Programs::wait_for_icon_worker();
}

void OmbrixMainWnd::initUI() {
    const QVariantMap prefs = Application::read_prefs();
    // The value is kept in a member because FirstRun is cleared in the stored preferences below,
    // while rebuildProgramsDataFinished() still has to know about it.
    firstrun_ = prefs.value(QStringLiteral("FirstRun")).toBool();
    bool welcome_opened = false;
    if (firstrun_ || prefs.value(QStringLiteral("ShowWelcome")).toBool() || show_welcome_) {
        // During a full rebuild the welcome dialog is held back, and ShowWelcome stays set, until
        // rebuildProgramsDataFinished() opens it.
        if (rebuildmenu_ != RebuildMode::FULL_REBUILD) {
            writePref(QStringLiteral("ShowWelcome"), false);
            openWelcomeDlg(Application::read_prefs(), false);
            welcome_opened = true;
        }
        writePref(QStringLiteral("FirstRun"), false);
    }

    if (rebuildmenu_ == RebuildMode::FULL_REBUILD) {
        // A full rebuild takes two passes: this UPDATE, whose result is not used here, then the
        // call below with FULL_REBUILD, whose result appdata_ points to.
        Programs::get_programs_menu_data(RebuildMode::UPDATE);
    }
    appdata_ = &Programs::get_programs_menu_data(rebuildmenu_);

    if (rebuildmenu_ == RebuildMode::FULL_REBUILD) {
        async_icon_build_ = true;
        Programs::init_async_load_app_icons();
        // Connected before the loading starts, so the signal can't be missed. The queued
        // connection runs the lambda later in this object's event loop, whichever thread emits.
        // The lambda captures the preferences as read at the top, before FirstRun was cleared.
        connect(
            Programs::get_build_ombrix_signals(), &BuildOmbrixSignals::build_finished_signal, this,
            [this, prefs] { rebuildProgramsDataFinished(prefs); }, Qt::QueuedConnection);
        Programs::load_app_icons_async();
    } else {
        Programs::load_app_icons();
        finishInit();
        // With the welcome dialog open this call is left to its accepted signal, connected in
        // openWelcomeDlg().
        if (!welcome_opened) {
            setAppLockMode(false);
        }
    }
    connect(&usrpref_sigs_, &UserPrefSignals::pref_changed, this, &OmbrixMainWnd::prefChanged);
}

void OmbrixMainWnd::rebuildProgramsDataFinished(const QVariantMap& prefs) {
    bool welcome_opened = false;
    // Tests the snapshot from startup, not the stored preferences: on a first run firstrun_ is
    // still true here although FirstRun has been written as false.
    if (firstrun_ || prefs.value(QStringLiteral("ShowWelcome")).toBool() || show_welcome_) {
        writePref(QStringLiteral("ShowWelcome"), false);
        openWelcomeDlg(Application::read_prefs(), true);
        welcome_opened = true;
    }
    if (async_icon_build_) {
        // The timer fires only from the event loop, so the steps below come before the listener
        // starts. Naming this object as context cancels the call if the window is destroyed first.
        QTimer::singleShot(THREAD_TERMINATED_DELAY, this, &OmbrixMainWnd::initMessageListener);
    }
    finishInit();
    if (!welcome_opened) {
        setAppLockMode(false);
    }
}

// The shared last part of both startup paths. It needs the programs data to be loaded already.
void OmbrixMainWnd::finishInit() {
    if (clear_recentapps_) {
        Programs::clear_recent_apps();
        recentmnu_dirty_ = true;
    }
    // Read again because writePref() may have changed the stored preferences since the caller's
    // copy was taken.
    const QVariantMap prefs = Application::read_prefs();
    if (prefs.value(QStringLiteral("UpdateInProgress")).toBool()) {
        Application::cleanup_app_update_cache();
        // The mark is cleared whether or not the update took effect; updatefinished_ is set only
        // if the running version proves to be the updated one. getAppStatus() passes that on to
        // the front end.
        writePref(QStringLiteral("UpdateInProgress"), false);
        if (Application::is_updated_ver()) {
            updatefinished_ = true;
        }
    }
    if (prefs.value(QStringLiteral("CheckForUpdates")).toBool()) {
        // The timer's first tick comes a whole interval after it starts, so one check is made
        // right away.
        checkForAppUpdate();
        startAppUpdateCheckIntv();
    }
}

void OmbrixMainWnd::openWelcomeDlg(const QVariantMap& prefs, bool delay) {
    frontBackEnd();
    welcdlg_ = new WelcomeDlg(prefs);
    welcdlg_->setAttribute(Qt::WA_DeleteOnClose);
    // The lock mode is released only on acceptance; no other way of closing the dialog calls it
    // from here.
    connect(welcdlg_.data(), &QDialog::accepted, this, [this] { setAppLockMode(false); });
    // The lambda holds its own copy of the guarded pointer. In a delayed show the dialog may
    // already have been closed, and so deleted, and the test then skips it.
    const auto show = [dlg = welcdlg_] {
        if (dlg) {
            dlg->show();
            dlg->activateWindow();
            dlg->raise();
        }
    };
    if (delay) {
        QTimer::singleShot(WELCOME_DLG_DELAY, this, show);
    } else {
        show();
    }
    close();
}

void OmbrixMainWnd::initMessageListener() {
    // Each signal is tied to one slot of this window. The connections use the default type, so a
    // signal emitted on the listener's thread is queued and its handler runs on this window's
    // thread, one request at a time.
    msglistener_ = std::make_unique<MessageListener>(this);
    MessageListener* listener = msglistener_.get();
    connect(listener, &MessageListener::about, this, &OmbrixMainWnd::about);
    connect(listener, &MessageListener::quit, this, &OmbrixMainWnd::quit);
    connect(listener, &MessageListener::getAllAppsMenuData, this,
            &OmbrixMainWnd::getAllAppsMenuData);
    connect(listener, &MessageListener::getMyAppsMenuData, this, &OmbrixMainWnd::getMyAppsMenuData);
    connect(listener, &MessageListener::getRecentAppsMenuData, this,
            &OmbrixMainWnd::getRecentAppsMenuData);
    connect(listener, &MessageListener::getMenuDataModifiedStatus, this,
            &OmbrixMainWnd::getMenuDataModifiedStatus);
    connect(listener, &MessageListener::launch, this, &OmbrixMainWnd::launch);
    connect(listener, &MessageListener::openOrganizer, this, &OmbrixMainWnd::openOrganizer);
    connect(listener, &MessageListener::createAppCategoryFromCxtMenu, this,
            &OmbrixMainWnd::createAppCategoryFromCxtMenu);
    connect(listener, &MessageListener::toggleSetAppCategory, this,
            &OmbrixMainWnd::toggleSetAppCategory);
    connect(listener, &MessageListener::togglePinApp, this, &OmbrixMainWnd::togglePinApp);
    connect(listener, &MessageListener::openAppProperties, this, &OmbrixMainWnd::openAppProperties);
    connect(listener, &MessageListener::openAppCatProperties, this,
            &OmbrixMainWnd::openAppCatProperties);
    connect(listener, &MessageListener::openAppSearch, this, &OmbrixMainWnd::appSearch);
    connect(listener, &MessageListener::getUserPrefs, this, &OmbrixMainWnd::getUserPrefs);
    connect(listener, &MessageListener::checkForUpdates, this, &OmbrixMainWnd::checkForUpdates);
    connect(listener, &MessageListener::getAppStatus, this, &OmbrixMainWnd::getAppStatus);
    connect(listener, &MessageListener::getAppUpdateStatus, this,
            &OmbrixMainWnd::getAppUpdateStatus);
    connect(listener, &MessageListener::checkUpdateAvailable, this,
            &OmbrixMainWnd::checkUpdateAvailable);
    // Started last: a request read before its signal was connected would be lost without an
    // answer.
    listener->start();
}

// Points appdata_ at the current data without scanning again. Call it after any change made
// through Programs, before the next document is built.
void OmbrixMainWnd::rebuildAppMenu() {
    appdata_ = &Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
}

QStringList OmbrixMainWnd::getAppCategories() const {
    return MenuDocs::sorted_categories(*appdata_);
}

// Pairs pile up in order until getMyAppsMenuData() has sent them. Renaming A to B and then B to C
// leaves both pairs, which a reader can follow from A to C.
void OmbrixMainWnd::addRenamedAppCategory(const QString& old_name, const QString& new_name) {
    renamed_appcats_.append({old_name, new_name});
}

void OmbrixMainWnd::answer(const QByteArray& json_text) {
    emit respond(QString::fromUtf8(json_text));
}

// Reads all preferences, replaces one and writes the whole map back, so the other keys are kept. A
// failed write is logged and not reported to the caller, which carries on.
void OmbrixMainWnd::writePref(const QString& key, const QVariant& value) {
    QVariantMap prefs = Application::read_prefs();
    prefs.insert(key, value);
    try {
        Application::write_prefs(prefs);
    } catch (const OmbrixError& error) {
        Application::log(error);
    }
}

void OmbrixMainWnd::frontBackEnd() {
    show();
    activateWindow();
    raise();
}

// Only logs the handler's name; no answer is sent for such a request.
void OmbrixMainWnd::notAvailable(const char* handler) {
    Application::log(
        QStringLiteral("OmbrixMainWnd.%1(): This window is not available in this build")
            .arg(QLatin1String(handler)));
}

bool OmbrixMainWnd::isAppFoldersModified() {
    if (!Programs::is_app_folders_recently_modified()) {
        return false;
    }
    Application::log("OmbrixMainWnd.detectAppFoldersModified(): Detected recently modified app "
                     "folders; rebuilding Ombrix");
    // The update comes first and the pointer is renewed after it, so that the next menu documents
    // are built from the new data.
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    rebuildAppMenu();
    return true;
}

void OmbrixMainWnd::getMenuDataModifiedStatus() {
    bool folder_modified = false;
    try {
        folder_modified = isAppFoldersModified();
    } catch (const std::exception& error) {
        Application::log(error);
    }
    // If the folder check failed, folder_modified is still false and the answer goes out all the
    // same.
    answer(WireJson::to_text(MenuDocs::status_document(folder_modified, recentmnu_dirty_,
                                                       appcats_dirty_, pinnedapps_dirty_)));
    // Cleared once reported, so a change is announced a single time: after one togglePinApp() the
    // next status says the pinned apps changed, and the one after that does not.
    recentmnu_dirty_ = appcats_dirty_ = pinnedapps_dirty_ = false;
}

void OmbrixMainWnd::getAllAppsMenuData() {
    // Starts as an array so that a failure sends an empty list, not null.
    MenuDocs::Json list = MenuDocs::Json::array();
    try {
        list = MenuDocs::all_apps_list(*appdata_, Programs::load_app_icons());
    } catch (const std::exception& error) {
        Application::log(error); // the front end waits for an answer all the same
    }
    Application::log(
        QStringLiteral("OmbrixMainWnd.getAllAppsMenuData(): Preparing response (%1 apps)")
            .arg(list.size()));
    answer(WireJson::to_text(list));
}

void OmbrixMainWnd::getMyAppsMenuData() {
    MenuDocs::Json document;
    try {
        // Icons of the apps this document lists: the pinned ones and the
        // members of the shown categories.
        AppIconMap icons;
        // Looks up each icon once: an app that is pinned and also in two categories is asked for
        // three times, but loaded on the first. Keys without an entry in appinfo are skipped.
        const auto add = [&icons, this](const QString& key) {
            if (!icons.contains(key) && appdata_->appinfo.contains(key)) {
                icons.insert(key, Programs::get_app_icon(key));
            }
        };
        for (const QString& key : appdata_->pinned_apps) {
            add(key);
        }
        for (const QString& category : MenuDocs::sorted_categories(*appdata_)) {
            for (const QString& key : *appdata_->apps.find(category)) {
                add(key);
            }
        }
        document = MenuDocs::my_apps_document(*appdata_, icons, renamed_appcats_);
    } catch (const std::exception& error) {
        Application::log(error);
        // Even the empty fallback carries the renamed categories, because the list of them is
        // cleared below whether or not the document could be built.
        document = MenuDocs::my_apps_document(AppData{}, {}, renamed_appcats_);
    }
    Application::log(QStringLiteral("OmbrixMainWnd.getMyAppsMenuData(): Preparing response (%1 "
                                    "pinned apps, %2 app categories)")
                         .arg(document["pinnedapps"].size())
                         .arg(document["appcats"].size()));
    answer(WireJson::to_text(document));
    renamed_appcats_.clear();
}

void OmbrixMainWnd::getRecentAppsMenuData() {
    MenuDocs::Json list = MenuDocs::Json::array();
    try {
        // Assigned, not combined: an earlier mark is dropped, since this answer already delivers
        // the current list. It stays set only for what is trimmed or removed here.
        recentmnu_dirty_ = Programs::trim_recent_apps();
        // Iterates over a copy, so that remove_recent_app() in the loop can't disturb the list
        // being walked.
        const QStringList recent = appdata_->recent;
        for (const QString& key : recent) {
            if (const AppEntry* entry = appdata_->appinfo.find(key)) {
                // Only the listed apps' icons are needed here, not every app's.
                list.push_back(MenuDocs::app_entry(*entry, Programs::get_app_icon(key),
                                                   appdata_->pinned_apps.contains(key)));
            } else {
                // A key whose app no longer exists is removed from the recent list instead of
                // being sent, and the mark makes the next status report the change.
                Programs::remove_recent_app(key);
                recentmnu_dirty_ = true;
            }
        }
    } catch (const std::exception& error) {
        Application::log(error);
    }
    Application::log(
        QStringLiteral("OmbrixMainWnd.getRecentAppsMenuData(): Preparing response (%1)")
            .arg(list.size()));
    answer(WireJson::to_text(list));
}

void OmbrixMainWnd::toggleSetAppCategory(const QString& appkey, const QString& appcat) {
    bool isset = false;
    try {
        if (!appdata_->appinfo.contains(appkey)) {
            // Caught below like any other failure, so an unknown key is logged and answered with
            // "isset" false.
            throw OmbrixError(
                QStringLiteral("OmbrixMainWnd.toggleSetAppCategory(): App not found for key '%1'")
                    .arg(appkey));
        }
        // The categories whose lists hold the app, as its property sheet
        // shows them (read here without describing the executable).
        const QStringList* members = appdata_->apps.find(appcat);
        // Membership decides the direction: an app already in the category is taken out and
        // "isset" stays false; otherwise it is put in and "isset" is what set_app_category()
        // returns.
        if (members && members->contains(appkey)) {
            Programs::unset_app_category(appkey, appcat);
        } else {
            isset = Programs::set_app_category(appkey, appcat);
        }
        // If saving throws, the flag and the refresh are skipped, and the handler below turns
        // isset back to false even if the category had been set.
        Programs::save_app_data();
        appcats_dirty_ = true;
        rebuildAppMenu();
    } catch (const std::exception& error) {
        Application::log(error);
        isset = false;
    }
    MenuDocs::Json document = MenuDocs::Json::object();
    document["isset"] = isset;
    answer(WireJson::to_text(document));
}

void OmbrixMainWnd::getUserPrefs() {
    answer(WireJson::to_text(MenuDocs::prefs_document(Application::read_prefs())));
}

void OmbrixMainWnd::getAppStatus() {
    MenuDocs::Json document = MenuDocs::Json::object();
    document["ready"] = isready_;
    document["updateFinished"] = updatefinished_;
    answer(WireJson::to_text(document));
}

void OmbrixMainWnd::getAppUpdateStatus() {
    // A dialog that was never created counts as closed, as does one that is hidden.
    const auto open = [](const QWidget* dialog) { return dialog && dialog->isVisible(); };
    // The update dialogs arrive with the software update; until then none is ever open.
    const QString status = MenuDocs::update_status(open(organizer_dlg_), false, false, false);
    MenuDocs::Json document = MenuDocs::Json::object();
    document["status"] = status.toStdString();
    answer(WireJson::to_text(document));
}

void OmbrixMainWnd::checkUpdateAvailable() {
    MenuDocs::Json document = MenuDocs::Json::object();
    // Three outcomes: true, false, or JSON null while no check has given a result yet.
    document["isUpdateAvailable"] =
        updateavailable_ ? MenuDocs::Json(*updateavailable_) : MenuDocs::Json();
    answer(WireJson::to_text(document));
}

void OmbrixMainWnd::launch(const QString& appkey) {
    try {
        Programs::launch(appkey);
    } catch (const std::exception& error) {
        Application::log(error);
    }
    // Set even when the launch failed; at worst the front end fetches an unchanged list once more.
    recentmnu_dirty_ = true;
}

void OmbrixMainWnd::togglePinApp(const QString& appkey) {
    try {
        if (Programs::is_pinned_app(appkey)) {
            Programs::unpin_app(appkey);
        } else {
            Programs::pin_app(appkey);
        }
        // Saved before the flag is set, so a failed save announces no change. No answer is sent;
        // the front end learns of the new state from its next status request.
        Programs::save_app_data();
        pinnedapps_dirty_ = true;
        rebuildAppMenu();
    } catch (const std::exception& error) {
        Application::log(error);
    }
}

void OmbrixMainWnd::openAppProperties(const QString&) {
    notAvailable("openAppProperties");
}

void OmbrixMainWnd::openAppCatProperties(const QString&) {
    notAvailable("openAppCatProperties");
}

void OmbrixMainWnd::appSearch() {
    notAvailable("appSearch");
}

void OmbrixMainWnd::openOrganizer(int, const QString&) {
    notAvailable("openOrganizer");
}

void OmbrixMainWnd::createAppCategoryFromCxtMenu(const QString&) {
    notAvailable("createAppCategoryFromCxtMenu");
}

void OmbrixMainWnd::checkForUpdates() {
    notAvailable("checkForUpdates");
}

void OmbrixMainWnd::about() {
    frontBackEnd();
    // A dialog still on screen is reused and brought forward, so repeated requests don't stack up
    // windows. Otherwise a new one is made, which deletes itself on closing.
    if (!aboutdlg_ || !aboutdlg_->isVisible()) {
        aboutdlg_ = new AboutDlg(this);
        aboutdlg_->setAttribute(Qt::WA_DeleteOnClose);
    }
    aboutdlg_->show();
    aboutdlg_->activateWindow();
    aboutdlg_->raise();
    close();
}

void OmbrixMainWnd::quit() {
    Application::quit();
}

void OmbrixMainWnd::checkForAppUpdate() {
    // The update manifest is read by the software update, which is not part
    // of this build yet: the last result stays as it is.
    Application::log(
        "OmbrixMainWnd.checkForAppUpdate(): The update check is not available in this build");
}

void OmbrixMainWnd::startAppUpdateCheckIntv() {
    // Removes an earlier timer first, so that switching the preference on twice doesn't leave two
    // timers running. Deleting a null pointer does nothing.
    delete appupdchk_timer_;
    appupdchk_timer_ = new QTimer(this);
    appupdchk_timer_->setInterval(UPDATE_CHECK_INTERVAL_MS);
    connect(appupdchk_timer_, &QTimer::timeout, this, &OmbrixMainWnd::checkForAppUpdate);
    appupdchk_timer_->start();
    Application::log("Ombrix4Mac: Started app update checking.");
}

void OmbrixMainWnd::stopAppUpdateCheckIntv() {
    Application::log("Ombrix4Mac: Stopping app update checking.");
    // There is no timer if checking was never switched on. A stopped one is kept until
    // startAppUpdateCheckIntv() replaces it.
    if (appupdchk_timer_) {
        appupdchk_timer_->stop();
    }
}

void OmbrixMainWnd::prefChanged(const QString& name, const QVariant& new_value,
                                const QVariant& old_value) {
    Application::log(
        QStringLiteral(
            "OmbrixMainWnd.prefChanged(): Pref changed: '%1'; new value: %2; previous value: %3")
            .arg(name, text_of(new_value), text_of(old_value)));
    // Of the preferences only this one acts at once here; others are just logged. Switching it on
    // starts the timer without an immediate check, so the first comes one interval later, unlike
    // at startup.
    if (name == QLatin1String("CheckForUpdates")) {
        if (new_value.toBool()) {
            startAppUpdateCheckIntv();
        } else {
            stopAppUpdateCheckIntv();
        }
    }
}

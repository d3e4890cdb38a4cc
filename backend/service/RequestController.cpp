/*
 * Serves the front end: a table built with the controller binds request kinds to handlers, the
 * listener hands in requests, dispatch() runs the handler, and answers travel through respond back
 * to the listener. Menu requests go to menu_, windows to dialogs_, and the status answers are
 * built here from ready_, update_finished_ and the update schedule. The constructor installs its
 * hooks in Edits, SaveFailures and Application before it runs the start-up, because start-up can
 * already edit the catalogue. The destructor takes the hooks off again, since they hold this
 * object's address.
 */
#include "service/RequestController.h"

#include "core/Application.h"
#include "core/Prefs.h"
#include "core/SaveFailures.h"
#include "programs/Catalogue.h"
#include "programs/IconBuild.h"
#include "programs/LaunchHistory.h"
#include "service/MenuDocs.h"
#include "service/MessageListener.h"
#include "service/StartUp.h"
#include "translation/Translation.h"
#include "update/AppUpdater.h"
#include "update/Download.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"

#include <QFileInfo>

namespace {

// The text of a preference value for the log. QVariant would write a bool in lower case, so true
// is turned into "True" here; a number such as 5 becomes "5", and a type with no string form
// becomes an empty text.
QString text_of(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return value.toString();
}

using Request = RequestTable::Request;

// The table's entry that serves a kind of request of the wire contract.
template <const Wire::RequestKind& kind, typename Function>
RequestTable::Entry on(Function handler) {
    return RequestTable::bind<kind>(std::move(handler));
}

} // namespace

// requests_ is filled in the initialiser list, before the body runs. That works because the
// handlers keep at most the this pointer and are not called until the listener is up.
RequestController::RequestController(bool is_visible, RebuildMode rebuild_menu,
                                     bool clear_recent_apps, bool show_welcome,
                                     const Timing& timing, QByteArray ipc_token)
    : timing_(timing), ipc_token_(std::move(ipc_token)), dialogs_(*this),
      updates_(timing.update_check_interval_ms),
      menu_(
          flags_, [this] { rebuildAppMenu(); },
          [this](const QString& text, const QString& informative) {
              dialogs_.showMessage(text, informative);
          }),
      end_when_alone_(this, [] { Application::quit(); }), requests_(makeRequestTable()) {
    setWindowTitle(Application::get_app_name());
    // What cannot be saved (a full disk) is told once, and tried again every
    // so often until it is saved; the report may come from another thread,
    // the window opens on this one.
    save_retry_.setInterval(timing.save_retry_interval_ms);
    // The timer repeats until a retry leaves nothing unsaved, then stops itself; the next failure
    // that wants a retry starts it again.
    connect(&save_retry_, &QTimer::timeout, this, [this] {
        SaveFailures::retry_unsaved();
        if (!SaveFailures::has_retries()) {
            save_retry_.stop();
        }
    });
    SaveFailures::set_retry_wanted([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A QTimer must be started on its own thread, hence the queued call. start() on a
                // running timer would begin the interval anew, so frequent failures could put the
                // retry off for ever without this test.
                if (!save_retry_.isActive()) {
                    save_retry_.start();
                }
            },
            Qt::QueuedConnection);
    });
    // path and reason are captured by value because the queued call runs after the reporting
    // function may have returned.
    SaveFailures::set_handler([this](const QString& path, const QString& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, path, reason] {
                const bool retried = SaveFailures::is_retried(path);
                dialogs_.showMessage(
                    Translation::text("Ombrix could not save your changes."),
                    (retried ? Translation::text("“{file}” could not be written: {reason}. "
                                                 "Ombrix keeps your changes and saves them as "
                                                 "soon as it can.")
                             : Translation::text("“{file}” could not be written: {reason}. Your "
                                                 "changes stay in effect until Ombrix quits."))
                        .replace(QStringLiteral("{file}"), QFileInfo(path).fileName())
                        .replace(QStringLiteral("{reason}"), reason));
            },
            Qt::QueuedConnection);
    });
    if (SaveFailures::has_retries()) {
        save_retry_.start(); // reported before this controller was there
    }
    // Every edit of the catalogue raises the flags of the menus it changed.
    Edits::set_listener([this](const Edits::Change& change) { takeEdit(change); });
    // A request never waits for menu.dat to reach the disk; quitting does.
    Programs::set_saves_in_background(true);
    // The order matters: saves run in the background, so the first call may leave a write under
    // way, and the second one waits for it.
    Application::set_before_quit([] {
        Programs::save_app_data(); // the journal's changes, folded into menu.dat
        Programs::finish_saves();
    });
    // This window is shown briefly to bring dialogs to the front, so it is made frameless,
    // translucent and one pixel large to stay unseen.
    if (!is_visible) {
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowFlags(Qt::FramelessWindowHint);
        resize(1, 1);
    }
    startup_ = std::make_unique<StartUp>(
        StartUp::Options{rebuild_menu, clear_recent_apps, show_welcome},
        StartUp::Delays{timing.welcome_dlg_delay_ms, timing.thread_terminated_delay_ms}, dialogs_,
        flags_, updates_);
    // These connections must stand before run(), which can emit ready and updateFinished before it
    // returns; a signal emitted earlier would be lost and the back end would not report itself
    // ready.
    connect(startup_.get(), &StartUp::ready, this, [this] { setAppLockMode(false); });
    connect(startup_.get(), &StartUp::updateFinished, this, [this] { update_finished_ = true; });
    connect(startup_.get(), &StartUp::listenerDue, this, &RequestController::initMessageListener);
    startup_->run();
    connect(&pref_signals_, &UserPrefSignals::prefChanged, this, &RequestController::prefChanged);
    // Asked after run(), which decides it. Without an icon build the listener starts here; with
    // one, it starts later through listenerDue, so the two ways exclude each other.
    if (!startup_->isAsyncIconBuild()) {
        initMessageListener();
    }
}

// The edit and quit hooks come off first, then the catalogue is saved while the save failure hooks
// are still in place.
RequestController::~RequestController() {
    Edits::set_listener(nullptr);
    Application::set_before_quit(nullptr);
    Programs::save_app_data();
    Programs::set_saves_in_background(false); // the last state reaches the disk
    SaveFailures::set_handler(nullptr);
    SaveFailures::set_retry_wanted(nullptr);
    // There is no listener yet when the program ends during a full rebuild, before listenerDue.
    if (listener_) {
        listener_->stop();
    }
    Programs::wait_for_icon_worker();
    Programs::stop_icons();
}

// Each handler's parameters are the arguments its request carries, such as a text key or an int
// index. The function given last is the table's way out for answers.
RequestTable RequestController::makeRequestTable() {
    return RequestTable(
        {
            on<Wire::GET_ALLAPPS_MENU_DATA>([this] { return menu_.getAllAppsMenuData(); }),
            on<Wire::GET_MYAPPS_MENU_DATA>([this] { return menu_.getMyAppsMenuData(); }),
            on<Wire::GET_RECENTAPPS_MENU_DATA>([this] { return menu_.getRecentAppsMenuData(); }),
            on<Wire::GET_MENU_DATA_MODIFIED_STATUS>(
                [this] { return menu_.getMenuDataModifiedStatus(); }),
            on<Wire::GET_USER_PREFS>([this] { return menu_.getUserPrefs(); }),
            on<Wire::GET_APP_STATUS>([this] { return getAppStatus(); }),
            on<Wire::GET_APP_UPDATE_STATUS>([this] { return getAppUpdateStatus(); }),
            on<Wire::CHECK_UPDATE_AVAILABLE>([this] { return checkUpdateAvailable(); }),
            on<Wire::GET_LAUNCH_RANKS>([] { return Programs::LaunchHistory::scores_json(); }),
            on<Wire::TOGGLE_SET_APPCAT>([this](const QString& appkey, const QString& appcat) {
                // Unlike the other edits in this table, this one returns a result, which becomes
                // the answer to its request.
                return menu_.toggleSetAppCategory(appkey, appcat);
            }),
            on<Wire::LAUNCH>([this](const QString& appkey) { menu_.launch(appkey); }),
            on<Wire::LAUNCH_ACTION>([this](const QString& appkey, const QString& action) {
                menu_.launch(appkey, action);
            }),
            on<Wire::TOGGLE_PIN_APP>([this](const QString& appkey) { menu_.togglePinApp(appkey); }),
            on<Wire::MOVE_PINNED_APP>(
                [this](const QString& appkey, int index) { menu_.movePinnedApp(appkey, index); }),
            on<Wire::SORT_PINNED_APPS>([this] { menu_.sortPinnedApps(); }),
            on<Wire::REMOVE_RECENT_APP>(
                [this](const QString& appkey) { menu_.removeRecentApp(appkey); }),
            on<Wire::RENAME_APPCAT>([this](const QString& appcat) {
                dialogs_.renameAppCategory(this, &pref_signals_, appcat);
            }),
            on<Wire::DELETE_APPCAT>(
                [this](const QString& appcat) { dialogs_.deleteAppCategory(appcat); }),
            on<Wire::GET_INFO_APP>(
                [this](const QString& appkey) { dialogs_.openAppProperties(this, appkey); }),
            on<Wire::GET_INFO_APPCAT>(
                [this](const QString& appcat) { dialogs_.openAppCatProperties(this, appcat); }),
            on<Wire::NEW_CATEGORY_FOR_APP>(
                [this](const QString& appkey) { createCategoryForApp(appkey); }),
            on<Wire::ORGANIZER>([this](int pane, const QString& itemkey) {
                dialogs_.openOrganizer(this, &pref_signals_, pane, itemkey);
            }),
            on<Wire::APP_SEARCH>([this] { dialogs_.appSearch(this); }),
            on<Wire::CHECK_UPDATES>([this] { checkForUpdates(); }),
            on<Wire::ABOUT>([this] { dialogs_.about(); }),
            on<Wire::QUIT>([] { Application::quit(); }),
        },
        [this](const QByteArray& json_text) { answer(json_text); });
}

// Creates the listener and joins it to the table: received leads to dispatch(), and an answer
// comes back through respond to sendResponse(). Everything is connected before start(), so the
// first request or a lost connection is not missed.
void RequestController::initMessageListener() {
    listener_ = std::make_unique<MessageListener>(requests_, Protocol::port(), ipc_token_);
    connect(this, &RequestController::respond, listener_.get(), &MessageListener::sendResponse);
    connect(listener_.get(), &MessageListener::received, this,
            [this](const Request& request) { requests_.dispatch(request); });
    connect(listener_.get(), &MessageListener::connectionClosed, &end_when_alone_,
            &EndWhenAlone::frontEndGone);
    listener_->start();
}

// Loads the record first and emits afterwards, so a receiver that reads appdata() in response
// finds the new state.
void RequestController::rebuildAppMenu() {
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    emit catalogue_sigs_.catalogueChanged();
}

// Gives a reference and not a copy, so what a caller holds can change with the next edit or
// reload.
const AppData& RequestController::appdata() const {
    return Programs::app_record();
}

QStringList RequestController::getAppCategories() const {
    return MenuDocs::sorted_categories(Programs::app_record());
}

// Renames are kept in order and not merged: "Work" to "Jobs", then "Jobs" to "Tasks", gives two
// pairs, which have to be applied in that order.
void RequestController::addRenamedAppCategory(const QString& old_name, const QString& new_name) {
    flags_.renamed_appcats.append({old_name, new_name});
}

void RequestController::createCategoryForApp(const QString& appkey) {
    dialogs_.createCategoryForApp(this, &pref_signals_, appkey);
}

// The invisible window must be up before the check opens a window of its own, and it closes once
// the call returns.
void RequestController::checkForUpdates() {
    dialogs_.frontBackEnd();
    AppUpdater::check_for_updates(this, true);
    dialogs_.closeFrontWindow();
}

// For a caller that has its own window: that one is the parent, so the invisible window is not
// brought up.
void RequestController::checkForUpdatesFrom(QWidget* parent) {
    AppUpdater::check_for_updates(parent, false);
}

// Answers leave as a signal because the table is built before the listener exists;
// initMessageListener() connects the two later.
void RequestController::answer(const QByteArray& json_text) {
    emit respond(json_text);
}

QByteArray RequestController::getAppStatus() const {
    MenuDocs::Json document = MenuDocs::Json::object();
    document["ready"] = ready_;
    document["updateFinished"] = update_finished_;
    return WireJson::to_text(document);
}

QByteArray RequestController::getAppUpdateStatus() const {
    // A window that was closed may still exist but be hidden, so being visible is what counts;
    // null means there is none.
    const auto open = [](QWidget* dialog) { return dialog && dialog->isVisible(); };
    const QString status = MenuDocs::update_status(
        dialogs_.isOrganizerOpen(), open(AppUpdater::app_update_dlg()),
        open(AppUpdater::download_progress_dialog()), open(AppUpdater::restart_app_dlg()),
        AppUpdater::is_check_under_way());
    MenuDocs::Json document = MenuDocs::Json::object();
    document["status"] = status.toStdString();
    return WireJson::to_text(document);
}

// Reports the last known result and starts no check, so the answer does not wait for the network.
QByteArray RequestController::checkUpdateAvailable() const {
    const std::optional<bool> available = updates_.updateAvailable();
    MenuDocs::Json document = MenuDocs::Json::object();
    // Three outcomes reach the front end: true, false, and JSON null when the optional is empty,
    // as in {"isUpdateAvailable": null}.
    document["isUpdateAvailable"] = available ? MenuDocs::Json(*available) : MenuDocs::Json();
    return WireJson::to_text(document);
}

void RequestController::prefChanged(const QString& name, const QVariant& new_value,
                                    const QVariant& old_value) {
    // The three texts go into one arg() call, which fills the places in a single pass; with
    // chained calls, a "%2" inside a value would be replaced too.
    Application::log(
        QStringLiteral(
            "OmbrixMainWnd.prefChanged(): Pref changed: '%1'; new value: %2; previous value: %3")
            .arg(name, text_of(new_value), text_of(old_value)));
    // Every change is logged, but just this preference has an effect here.
    if (name == Prefs::CHECK_FOR_UPDATES.key()) {
        if (new_value.toBool()) {
            // This starts the timer alone, so the first check comes after a full interval (a day
            // at 86400000 ms), whereas start-up also checks at once.
            updates_.startAppUpdateCheckIntv();
        } else {
            // A check already under way is not cancelled; its result is still stored when it
            // arrives.
            updates_.stopAppUpdateCheckIntv();
        }
    }
}

#include "model/OmbrixViewModel.h"

#include "model/ExpansionRules.h"
#include "model/MenuDecoding.h"
#include "model/Trace.h"
#include "model/UserDefaults.h"
#include "wire/Contract.h"

#include <QJsonObject>
#include <QTimer>

namespace {

void traceSending(const char* where, const Wire::RequestKind& kind) {
    if (Trace::enabled()) { // the text is not made for nothing
        Trace::trace(QStringLiteral("OmbrixViewModel.%1(): Sending message '%2'")
                         .arg(QLatin1String(where), QLatin1String(kind.id)));
    }
}

} // namespace

OmbrixViewModel::OmbrixViewModel(const OmbrixRT& srv, Options options)
    : options_(std::move(options)), srv_(srv) {
    Trace::trace("OmbrixViewModel.init(): Initializing Ombrix view model");
    // Comes first: the ready poll and buildAppMenu() both ask through client_.
    openConnection(srv_, options_.token);
    ready_poll_.setInterval(options_.ready_poll_interval_ms);
    connect(&ready_poll_, &QTimer::timeout, this, [this] {
        if (const auto status = getAppStatus(); status && status->ready) {
            setReady(true); // which ends the watch
        }
    });
    initAppNotifications();
    // Signals emitted during this build reach nobody, as nothing can be connected to an object
    // still being constructed. The notification is sent from a timer instead, after the event loop
    // has started.
    if (options_.build_now) {
        buildAppMenu();
        if (isUpdateFinished_) {
            showPostUpdateNotification();
        }
    }
}

void OmbrixViewModel::openConnection(const OmbrixRT& srv, const QByteArray& token) {
    const int generation = ++generation_;
    BackEndClient::Options client_options{
        token, options_.on_connection_waiting, {}, options_.response_timeout_ms};
    client_options.on_failed = [this, generation](const QString& error) {
        // On the connection's queue: told on the main thread, once per connection.
        QMetaObject::invokeMethod(
            this,
            [this, generation, error] {
                if (generation == generation_) {
                    ++generation_;
                    poll_->stopAll(); // no poll asks through a dead connection
                    emit connectionLost(error);
                }
            },
            Qt::QueuedConnection);
    };
    poll_.reset();
    client_.reset();
    client_ = std::make_unique<BackEndClient>(srv, std::move(client_options));
    poll_ = std::make_unique<UpdateStatusPoll>(*client_, options_.update_poll_interval_ms);
    QObject::connect(poll_.get(), &UpdateStatusPoll::terminateRequested, this,
                     &OmbrixViewModel::terminateRequested);
    // While the organizer is open its settings change: the global shortcut
    // must follow at once, not at the next opening of the menu (which it
    // may be the only way to). So the preferences are read at each tick
    // while it is open, and once after it closed. A missing answer keeps
    // what the views had.
    QObject::connect(poll_.get(), &UpdateStatusPoll::statusRead, this,
                     [this](const QString& status) {
                         const bool open = status == QLatin1String("settingsDlgOpen");
                         if (open || organizerOpen_) {
                             if (auto prefs = getUserPrefs()) {
                                 setPrefs(std::move(prefs));
                             }
                         }
                         organizerOpen_ = open;
                     });
}

void OmbrixViewModel::reconnect(const QByteArray& token) {
    openConnection(srv_, token);
    myAppsTreeData_.clear();
    recentAppsMenuData_.clear();
    allAppsMenuData_.clear();
    searchableApps_.clear();
    row_of_.clear();
    appsAppcats_.clear();
    isLoadedOnStartup = false;
    buildAppMenu();
}

OmbrixViewModel::~OmbrixViewModel() = default;

// The status queries decode strictly. A query without a usable answer gives
// no value; buildAppMenu then stops at that step and keeps what it had, and
// the views go by the last good preferences (effectivePrefs()).
std::optional<AppStatus> OmbrixViewModel::getAppStatus() {
    traceSending("getAppStatus", Wire::GET_APP_STATUS);
    const auto object = client_->askObject<Wire::GET_APP_STATUS>();
    return object ? AppStatus::decode(*object) : std::nullopt;
}

std::optional<UserPrefs> OmbrixViewModel::getUserPrefs() {
    traceSending("getUserPrefs", Wire::GET_USER_PREFS);
    const auto object = client_->askObject<Wire::GET_USER_PREFS>();
    // Unlike the other two decoders, this one gives a value for whatever object it gets, so only
    // an answer that is no object counts as none.
    return object ? std::optional<UserPrefs>(UserPrefs::decode(*object)) : std::nullopt;
}

std::optional<MenuDataStatus> OmbrixViewModel::getMenuDataModifiedStatus() {
    traceSending("getMenuDataModifiedStatus", Wire::GET_MENU_DATA_MODIFIED_STATUS);
    const auto object = client_->askObject<Wire::GET_MENU_DATA_MODIFIED_STATUS>();
    return object ? MenuDataStatus::decode(*object) : std::nullopt;
}

std::optional<bool> OmbrixViewModel::checkUpdateAvailable() {
    traceSending("checkUpdateAvailable", Wire::CHECK_UPDATE_AVAILABLE);
    const auto answer = client_->ask<Wire::CHECK_UPDATE_AVAILABLE>();
    // The member has to be there, or the answer counts as none; a value in it that is not a
    // boolean reads as false.
    if (!answer || !answer->isObject() ||
        !answer->toObject().contains(QStringLiteral("isUpdateAvailable"))) {
        return std::nullopt;
    }
    return answer->toObject().value(QStringLiteral("isUpdateAvailable")).toBool();
}

// No value means no answer, and buildAppMenu() stops there. An empty list is an answer: it is
// stored, and asked for again by the next build.
template <const Wire::RequestKind& kind>
std::optional<QList<TreeItem>> OmbrixViewModel::fetchAppList() {
    const auto list = client_->ask<kind>();
    if (!list) {
        return std::nullopt;
    }
    return MenuDecoding::appRows(*list);
}

void OmbrixViewModel::buildAppMenu() {
    // 1. Status
    const auto status = getAppStatus();
    if (!status) {
        return;
    }
    setReady(status->ready);
    isUpdateFinished_ = status->updateFinished;

    // 2. Preferences
    const auto prefs = getUserPrefs();
    if (!prefs) {
        return;
    }
    setPrefs(prefs);

    // 3. All Apps
    if (searchableApps_.isEmpty()) {
        traceSending("getAllAppsMenuData", Wire::GET_ALLAPPS_MENU_DATA);
        auto rows = fetchAppList<Wire::GET_ALLAPPS_MENU_DATA>();
        if (!rows) {
            return;
        }
        setAllAppsMenuData(std::move(*rows));
        allAppsPinsToFollow_ = false;
    }

    // 4. My Apps
    QList<MenuDecoding::Rename> renames;
    if (myAppsTreeData_.isEmpty()) {
        traceSending("getMyAppsMenuData", Wire::GET_MYAPPS_MENU_DATA);
        const auto document = client_->ask<Wire::GET_MYAPPS_MENU_DATA>();
        if (!document) {
            return;
        }
        MenuDecoding::MyApps decoded = MenuDecoding::myApps(*document);
        renames = std::move(decoded.renames);
        setMyAppsTreeData(std::move(decoded.rows));
    }

    if (allAppsPinsToFollow_) {
        followPins();
    }

    // 5. Recent Apps
    if (recentAppsMenuData_.isEmpty()) {
        traceSending("getRecentAppsMenuData", Wire::GET_RECENTAPPS_MENU_DATA);
        auto rows = fetchAppList<Wire::GET_RECENTAPPS_MENU_DATA>();
        if (!rows) {
            return;
        }
        setRecentAppsMenuData(std::move(*rows));
        // Launches change both: the ranks are asked with the recent apps.
        if (const auto ranks = client_->askObject<Wire::GET_LAUNCH_RANKS>()) {
            launchRanks_.clear();
            for (auto it = ranks->begin(); it != ranks->end(); ++it) {
                launchRanks_.insert(it.key(), it.value().toDouble());
            }
        }
    }

    // 6. Category membership
    if (appsAppcats_.isEmpty()) {
        setAppsAppcats(MenuDecoding::membership(allAppsMenuData_, myAppsTreeData_));
    }

    // 7. Expanded categories. "Limit one expanded category" holds for what
    // is open already too, not only from the next expansion on.
    ExpansionRules::Expanded expanded =
        ExpansionRules::afterBuild(expandedAppCats_, UserDefaults::expandedAppCats(), renames,
                                   myAppsTreeData_, effectivePrefs().saveExpAppCats);
    if (effectivePrefs().oneExpAppCat) {
        expanded = ExpansionRules::atMostOne(expanded, myAppsTreeData_, lastExpanded_);
    }
    setExpandedAppCats(std::move(expanded));

    // 8. Update availability
    setUpdateAvailable(checkUpdateAvailable().value_or(false));
}

// An empty name collapses all categories.
void OmbrixViewModel::collapseAppCats(const QString& except) {
    setExpandedAppCats(ExpansionRules::collapsedExcept(expandedAppCats_, myAppsTreeData_, except));
}

void OmbrixViewModel::setMyAppsTreeData(QList<TreeItem> data) {
    myAppsTreeData_ = std::move(data);
    pinned_.clear();
    for (const TreeItem& row : std::as_const(myAppsTreeData_)) {
        if (row.isPinnedAppMenuItem) {
            pinned_.insert(row.id);
        }
    }
    emit myAppsTreeDataChanged();
}

void OmbrixViewModel::followPins() {
    allAppsPinsToFollow_ = false;
    // A pin changes one app or two of tens of thousands: only those are
    // looked up and changed. The views draw no pin in All Apps (an app's
    // context menu asks isPinned()), so they are not told.
    if (row_of_.isEmpty() && !searchableApps_.isEmpty()) {
        row_of_.reserve(searchableApps_.size());
        for (qsizetype i = 0; i < searchableApps_.size(); ++i) {
            row_of_.insert(searchableApps_[i].id, {i, -1});
        }
        for (qsizetype i = 0; i < allAppsMenuData_.size(); ++i) {
            const auto it = row_of_.find(allAppsMenuData_[i].id);
            if (it != row_of_.end()) {
                it->second = i;
            }
        }
    }
    const auto follow = [this](const QString& key, bool is_pinned) {
        const auto it = row_of_.constFind(key);
        if (it == row_of_.cend()) {
            return;
        }
        searchableApps_[it->first].isPinned = is_pinned;
        if (it->second >= 0) {
            allAppsMenuData_[it->second].isPinned = is_pinned;
        }
    };
    for (const QString& key : std::as_const(pinned_)) {
        if (!rows_pinned_.contains(key)) {
            follow(key, true);
        }
    }
    for (const QString& key : std::as_const(rows_pinned_)) {
        if (!pinned_.contains(key)) {
            follow(key, false);
        }
    }
    rows_pinned_ = pinned_;
}

void OmbrixViewModel::setRecentAppsMenuData(QList<TreeItem> data) {
    recentAppsMenuData_ = std::move(data);
    emit recentAppsMenuDataChanged();
}

void OmbrixViewModel::setAllAppsMenuData(QList<TreeItem> data) {
    searchableApps_ = std::move(data);
    allAppsMenuData_.clear();
    allAppsMenuData_.reserve(searchableApps_.size());
    row_of_.clear();
    rows_pinned_.clear();
    for (const TreeItem& row : std::as_const(searchableApps_)) {
        if (!row.isHidden) {
            allAppsMenuData_.append(row);
        }
        if (row.isPinned) {
            rows_pinned_.insert(row.id);
        }
    }
    emit allAppsMenuDataChanged();
}

// The only one of these setters without a signal: views are not told when the membership changes.
void OmbrixViewModel::setAppsAppcats(QMap<QString, QSet<QString>> map) {
    appsAppcats_ = std::move(map);
}

void OmbrixViewModel::setExpandedAppCats(QMap<QString, bool> expanded) {
    expandedAppCats_ = std::move(expanded);
    emit expandedAppCatsChanged();
}

void OmbrixViewModel::setExpanded(const QString& appcat, bool expanded) {
    if (expanded) {
        // Remembered on opening only, for the limit of one open category in buildAppMenu(). Other
        // categories are not closed here; collapseAppCats() does that.
        lastExpanded_ = appcat;
    }
    expandedAppCats_.insert(appcat, expanded);
    emit expandedAppCatsChanged();
}

void OmbrixViewModel::setPrefs(std::optional<UserPrefs> prefs) {
    // Told only when what the views go by changes: each opening asks for the
    // preferences, and laying out every row again for the same ones cost
    // time in proportion to the catalogue.
    const UserPrefs before = effectivePrefs();
    prefs_ = prefs;
    // Without a value the last good preferences stay as they were, so updateMenu() can clear the
    // current ones without the views losing theirs.
    if (prefs) {
        last_good_prefs_ = *prefs;
    }
    if (effectivePrefs() == before) {
        return;
    }
    emit prefsChanged();
}

// May be called repeatedly: a poll that is running is not started again, which would put off its
// next tick.
void OmbrixViewModel::watchUntilReady() {
    if (!isReady_ && !ready_poll_.isActive()) {
        ready_poll_.start();
    }
}

// Stops the watch when ready but does not start one when not; that is left to watchUntilReady().
// The signal is emitted even if the value stays the same.
void OmbrixViewModel::setReady(bool ready) {
    if (ready) {
        ready_poll_.stop();
    }
    isReady_ = ready;
    emit isReadyChanged();
}

void OmbrixViewModel::setUpdateAvailable(bool available) {
    isUpdateAvailable_ = available;
    emit isUpdateAvailableChanged();
}

void OmbrixViewModel::updateMenu() {
    if (!isLoadedOnStartup) {
        isLoadedOnStartup = true;
        if (const auto status = getAppStatus()) {
            setReady(status->ready);
        }
    }
    // What changed is emptied here without telling the views: they keep
    // showing (and keep their place in) the old rows until the new ones
    // arrive, instead of flashing empty in between.
    const auto status = getMenuDataModifiedStatus();
    if (status) {
        const bool all = status->appFolderModified;
        if (all || status->appcatsModified || status->pinnedAppsModified) {
            myAppsTreeData_.clear();
        }
        if (all || status->pinnedAppsModified || status->recentAppsModified) {
            recentAppsMenuData_.clear();
        }
        if (all) {
            allAppsMenuData_.clear();
            searchableApps_.clear();
            row_of_.clear();
            allAppsPinsToFollow_ = false;
        } else if (status->pinnedAppsModified) {
            allAppsPinsToFollow_ = true;
        }
        if (all || status->appcatsModified) {
            appsAppcats_.clear();
        }
        if (all) {
            Trace::trace("OmbrixViewModel.updateMenu(): The user's Applications folder has been "
                         "modified; starting full rebuild of Ombrix.");
        }
    }
    setPrefs(std::nullopt);
    buildAppMenu();
}

void OmbrixViewModel::launch(const QString& appKey) {
    client_->tell<Wire::LAUNCH>(appKey);
    // Counted here until the back end's ranks are asked again (as a launch
    // within the day counts there).
    launchRanks_[appKey] += 100;
}

void OmbrixViewModel::removeRecentApp(const QString& appKey) {
    client_->tell<Wire::REMOVE_RECENT_APP>(appKey);
    updateMenu();
}

void OmbrixViewModel::movePinnedApp(const QString& appKey, int index) {
    client_->tell<Wire::MOVE_PINNED_APP>(appKey, index);
    updateMenu();
}

void OmbrixViewModel::sortPinnedApps() {
    client_->tell<Wire::SORT_PINNED_APPS>();
    updateMenu();
}

void OmbrixViewModel::renameAppCategory(const QString& name) {
    client_->tell<Wire::RENAME_APPCAT>(name);
}

void OmbrixViewModel::deleteAppCategory(const QString& name) {
    client_->tell<Wire::DELETE_APPCAT>(name);
}

void OmbrixViewModel::launchAction(const QString& appKey, const QString& action) {
    client_->tell<Wire::LAUNCH_ACTION>(appKey, action);
}

void OmbrixViewModel::getInfoApp(const QString& appKey) {
    client_->tell<Wire::GET_INFO_APP>(appKey);
}

void OmbrixViewModel::togglePinApp(const QString& appKey) {
    client_->tell<Wire::TOGGLE_PIN_APP>(appKey);
    // Saved before updateMenu(), because buildAppMenu() starts from the stored map: what was
    // opened or closed since the last save would be lost.
    saveExpandedAppCats();
    updateMenu();
}

bool OmbrixViewModel::toggleSetAppCategory(const QString& appKey, const QString& appCategory) {
    traceSending("toggleSetAppCategory", Wire::TOGGLE_SET_APPCAT);
    const auto answer = client_->ask<Wire::TOGGLE_SET_APPCAT>(appKey, appCategory);
    // Without an answer nothing is known to have been added.
    return answer && answer->toObject().value(QLatin1String("isset")).toBool();
}

// Refreshes the menu whatever the answer was. False means that the app is not in the category now,
// or that no answer came.
bool OmbrixViewModel::toggleSetAppCategoryAndRefresh(const QString& appKey,
                                                     const QString& appCategory) {
    const bool isset = toggleSetAppCategory(appKey, appCategory);
    saveExpandedAppCats();
    updateMenu();
    return isset;
}

void OmbrixViewModel::createNewAppCategoryFromContextMenu(const QString& appKey) {
    client_->tell<Wire::NEW_CATEGORY_FOR_APP>(appKey);
}

void OmbrixViewModel::getInfoAppCategory(const QString& appCategory) {
    client_->tell<Wire::GET_INFO_APPCAT>(appCategory);
}

void OmbrixViewModel::openOrganizer(int pane, const QString& itemKey) {
    client_->tell<Wire::ORGANIZER>(pane, itemKey); // no item key travels as null
    startAppUpdateStatusTimer();
}

void OmbrixViewModel::settings() {
    openOrganizer(2, QString());
    startAppUpdateStatusTimer();
}

void OmbrixViewModel::checkUpdates() {
    client_->tell<Wire::CHECK_UPDATES>();
    startAppUpdateStatusTimer();
}

void OmbrixViewModel::appSearch() {
    client_->tell<Wire::APP_SEARCH>();
}

void OmbrixViewModel::about() {
    client_->tell<Wire::ABOUT>();
}

// Only asks the back end to quit; nothing here ends the front end itself.
void OmbrixViewModel::quit() {
    client_->tell<Wire::QUIT>();
}

// Writes the whole map, closed categories included; the next build reads it back as its starting
// point.
void OmbrixViewModel::saveExpandedAppCats() const {
    UserDefaults::setExpandedAppCats(expandedAppCats_);
}

void OmbrixViewModel::initAppNotifications() {
    // Off macOS there is nothing to ask: the menu-bar icon's messages need no permission.
    Trace::trace("Ombrix: Notifications enabled.");
}

void OmbrixViewModel::showPostUpdateNotification() {
    // Bound to this object, so the timer does not fire once the view model is gone.
    QTimer::singleShot(options_.notification_delay_ms, this, [this] {
        emit notificationRequested(tr("Update Complete"),
                                   tr("Ombrix for Mac was successfully updated."));
    });
}

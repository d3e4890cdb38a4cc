#include "model/OmbrixViewModel.h"

#include "model/ExpansionRules.h"
#include "model/MenuDecoding.h"
#include "model/RequestText.h"
#include "model/Trace.h"
#include "model/UserDefaults.h"

#include <QJsonObject>
#include <QTimer>

OmbrixViewModel::OmbrixViewModel(const OmbrixRT& srv, Options options)
    : options_(std::move(options)), srv_(srv) {
    Trace::trace("OmbrixViewModel.init(): Initializing Ombrix view model");
    openConnection(srv_, options_.token);
    ready_poll_.setInterval(options_.ready_poll_interval_ms);
    connect(&ready_poll_, &QTimer::timeout, this, [this] {
        if (const auto status = getAppStatus(); status && status->ready) {
            setReady(true); // which ends the watch
        }
    });
    initAppNotifications();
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
}

void OmbrixViewModel::reconnect(const QByteArray& token) {
    openConnection(srv_, token);
    myAppsTreeData_.clear();
    recentAppsMenuData_.clear();
    allAppsMenuData_.clear();
    searchableApps_.clear();
    appsAppcats_.clear();
    isLoadedOnStartup = false;
    buildAppMenu();
}

OmbrixViewModel::~OmbrixViewModel() = default;

// The status queries decode strictly. A query without a usable answer gives
// no value; buildAppMenu then stops at that step and keeps what it had, and
// the views go by the last good preferences (effectivePrefs()).
std::optional<AppStatus> OmbrixViewModel::getAppStatus() {
    Trace::trace("OmbrixViewModel.getAppStatus(): Sending message 'get-app-status'");
    const auto object = client_->awaitObject("get-app-status");
    return object ? AppStatus::decode(*object) : std::nullopt;
}

std::optional<UserPrefs> OmbrixViewModel::getUserPrefs() {
    Trace::trace("OmbrixViewModel.getUserPrefs(): Sending message 'get-user-prefs'");
    const auto object = client_->awaitObject("get-user-prefs");
    return object ? std::optional<UserPrefs>(UserPrefs::decode(*object)) : std::nullopt;
}

std::optional<MenuDataStatus> OmbrixViewModel::getMenuDataModifiedStatus() {
    Trace::trace("OmbrixViewModel.getMenuDataModifiedStatus(): Sending message "
                 "'get-menu-data-modified-status'");
    const auto object = client_->awaitObject("get-menu-data-modified-status");
    return object ? MenuDataStatus::decode(*object) : std::nullopt;
}

std::optional<bool> OmbrixViewModel::checkUpdateAvailable() {
    Trace::trace(
        "OmbrixViewModel.checkUpdateAvailable(): Sending message 'check-update-available'");
    const auto answer =
        client_->sendMessageAndAwaitResponse(RequestText::build("check-update-available"));
    if (!answer || !answer->isObject() ||
        !answer->toObject().contains(QStringLiteral("isUpdateAvailable"))) {
        return std::nullopt;
    }
    return answer->toObject().value(QStringLiteral("isUpdateAvailable")).toBool();
}

std::optional<QList<TreeItem>> OmbrixViewModel::fetchAppList(const char* id) {
    const auto list = client_->sendMessageAndAwaitResponse(RequestText::build(id));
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
        Trace::trace(
            "OmbrixViewModel.getAllAppsMenuData(): Sending message 'get-allapps-menu-data'");
        auto rows = fetchAppList("get-allapps-menu-data");
        if (!rows) {
            return;
        }
        setAllAppsMenuData(std::move(*rows));
        allAppsPinsToFollow_ = false;
    }

    // 4. My Apps
    QList<MenuDecoding::Rename> renames;
    if (myAppsTreeData_.isEmpty()) {
        Trace::trace("OmbrixViewModel.getMyAppsMenuData(): Sending message 'get-myapps-menu-data'");
        const auto document =
            client_->sendMessageAndAwaitResponse(RequestText::build("get-myapps-menu-data"));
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
        Trace::trace(
            "OmbrixViewModel.getRecentAppsMenuData(): Sending message 'get-recentapps-menu-data'");
        auto rows = fetchAppList("get-recentapps-menu-data");
        if (!rows) {
            return;
        }
        setRecentAppsMenuData(std::move(*rows));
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

void OmbrixViewModel::collapseAppCats(const QString& except) {
    setExpandedAppCats(ExpansionRules::collapsedExcept(expandedAppCats_, myAppsTreeData_, except));
}

void OmbrixViewModel::setMyAppsTreeData(QList<TreeItem> data) {
    myAppsTreeData_ = std::move(data);
    emit myAppsTreeDataChanged();
}

void OmbrixViewModel::followPins() {
    allAppsPinsToFollow_ = false;
    QSet<QString> pinned;
    for (const TreeItem& row : std::as_const(myAppsTreeData_)) {
        if (row.isPinnedAppMenuItem) {
            pinned.insert(row.id);
        }
    }
    bool changed = false;
    for (QList<TreeItem>* rows : {&allAppsMenuData_, &searchableApps_}) {
        for (qsizetype i = 0; i < rows->size(); ++i) {
            const bool is_pinned = pinned.contains(rows->at(i).id);
            if (rows->at(i).isPinned != is_pinned) {
                (*rows)[i].isPinned = is_pinned;
                changed = true;
            }
        }
    }
    if (changed) {
        emit allAppsMenuDataChanged();
    }
}

void OmbrixViewModel::setRecentAppsMenuData(QList<TreeItem> data) {
    recentAppsMenuData_ = std::move(data);
    emit recentAppsMenuDataChanged();
}

void OmbrixViewModel::setAllAppsMenuData(QList<TreeItem> data) {
    searchableApps_ = std::move(data);
    allAppsMenuData_.clear();
    allAppsMenuData_.reserve(searchableApps_.size());
    for (const TreeItem& row : std::as_const(searchableApps_)) {
        if (!row.isHidden) {
            allAppsMenuData_.append(row);
        }
    }
    emit allAppsMenuDataChanged();
}

void OmbrixViewModel::setAppsAppcats(QMap<QString, QSet<QString>> map) {
    appsAppcats_ = std::move(map);
    emit appsAppcatsChanged();
}

void OmbrixViewModel::setExpandedAppCats(QMap<QString, bool> expanded) {
    expandedAppCats_ = std::move(expanded);
    emit expandedAppCatsChanged();
}

void OmbrixViewModel::setExpanded(const QString& appcat, bool expanded) {
    if (expanded) {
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
    if (prefs) {
        last_good_prefs_ = *prefs;
    }
    if (effectivePrefs() == before) {
        return;
    }
    emit prefsChanged();
}

void OmbrixViewModel::watchUntilReady() {
    if (!isReady_ && !ready_poll_.isActive()) {
        ready_poll_.start();
    }
}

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
    sendMessage(RequestText::build("launch", {{"appkey", RequestText::string(appKey)}}));
}

void OmbrixViewModel::getInfoApp(const QString& appKey) {
    sendMessage(RequestText::build("get-info-app", {{"appkey", RequestText::string(appKey)}}));
}

void OmbrixViewModel::togglePinApp(const QString& appKey) {
    sendMessage(RequestText::build("toggle-pin-app", {{"appkey", RequestText::string(appKey)}}));
    saveExpandedAppCats();
    updateMenu();
}

bool OmbrixViewModel::toggleSetAppCategory(const QString& appKey, const QString& appCategory) {
    Trace::trace("OmbrixViewModel.toggleSetAppCategory(): Sending message 'toggle-set-appcat'");
    const auto answer = client_->sendMessageAndAwaitResponse(
        RequestText::build("toggle-set-appcat", {{"appkey", RequestText::string(appKey)},
                                                 {"appcat", RequestText::string(appCategory)}}));
    // Without an answer nothing is known to have been added.
    return answer && answer->toObject().value(QLatin1String("isset")).toBool();
}

bool OmbrixViewModel::toggleSetAppCategoryAndRefresh(const QString& appKey,
                                                     const QString& appCategory) {
    const bool isset = toggleSetAppCategory(appKey, appCategory);
    saveExpandedAppCats();
    updateMenu();
    return isset;
}

void OmbrixViewModel::createNewAppCategoryFromContextMenu(const QString& appKey) {
    sendMessage(
        RequestText::build("create-new-appcat-cxtmnu", {{"appkey", RequestText::string(appKey)}}));
}

void OmbrixViewModel::getInfoAppCategory(const QString& appCategory) {
    sendMessage(
        RequestText::build("get-info-appcat", {{"appcat", RequestText::string(appCategory)}}));
}

void OmbrixViewModel::openOrganizer(int pane, const QString& itemKey) {
    sendMessage(RequestText::build(
        "organizer",
        {{"pane", RequestText::number(pane)},
         {"itemkey", itemKey.isEmpty() ? RequestText::null() : RequestText::string(itemKey)}}));
    startAppUpdateStatusTimer();
}

void OmbrixViewModel::settings() {
    openOrganizer(2, QString());
    startAppUpdateStatusTimer();
}

void OmbrixViewModel::checkUpdates() {
    sendMessage(RequestText::build("check-updates"));
    startAppUpdateStatusTimer();
}

void OmbrixViewModel::appSearch() {
    sendMessage(RequestText::build("app-search"));
}

void OmbrixViewModel::about() {
    sendMessage(RequestText::build("about"));
}

void OmbrixViewModel::saveExpandedAppCats() const {
    UserDefaults::setExpandedAppCats(expandedAppCats_);
}

void OmbrixViewModel::initAppNotifications() {
    // Off macOS there is nothing to ask: the menu-bar icon's messages need no permission.
    Trace::trace("Ombrix: Notifications enabled.");
}

void OmbrixViewModel::showPostUpdateNotification() {
    QTimer::singleShot(options_.notification_delay_ms, this, [this] {
        emit notificationRequested(tr("Update Complete"),
                                   tr("Ombrix for Mac was successfully updated."));
    });
}

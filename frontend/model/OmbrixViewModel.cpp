#include "model/OmbrixViewModel.h"

#include "model/RequestText.h"
#include "model/Trace.h"
#include "model/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QStringDecoder>

namespace {

// Members are read leniently: absent, null or of another type gives the
// empty text or false.
QString text_of(const QJsonValue& object, const char* key) {
    return object.toObject().value(QLatin1String(key)).toString();
}
bool bool_of(const QJsonValue& object, const char* key) {
    return object.toObject().value(QLatin1String(key)).toBool();
}

// The elements of an array, or the members' values of an object.
QList<QJsonValue> elements_of(const QJsonValue& value) {
    QList<QJsonValue> elements;
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            elements.append(element);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            elements.append(it.value());
        }
    }
    return elements;
}

TreeItem app_row(const QJsonValue& entry, bool pinned_item, bool pinned) {
    TreeItem row;
    row.id = text_of(entry, "appkey");
    row.name = text_of(entry, "name");
    row.isPinnedAppMenuItem = pinned_item;
    row.isPinned = pinned;
    row.bundleID = text_of(entry, "bundleid");
    row.iconPath = text_of(entry, "iconpath");
    row.iconPath2x = text_of(entry, "iconpath2x");
    return row;
}

QByteArray header_of(quint16 length) {
    QByteArray header(2, '\0');
    header[0] = static_cast<char>(length >> 8);
    header[1] = static_cast<char>(length & 0xff);
    return header;
}

} // namespace

OmbrixViewModel::OmbrixViewModel(const OmbrixRT& srv, Options options)
    : srv_(srv), options_(std::move(options)) {
    Trace::trace("OmbrixViewModel.init(): Initializing Ombrix view model");
    startConnection();
    initAppNotifications();
    if (options_.build_now) {
        buildAppMenu();
        if (isUpdateFinished_) {
            showPostUpdateNotification();
        }
    }
}

OmbrixViewModel::~OmbrixViewModel() = default;

void OmbrixViewModel::startConnection() {
    Trace::trace("OmbrixViewModel: Starting IPC...");
    connection_ = std::make_unique<IpcConnection>(srv_.address, srv_.port);
    connection_->setStateHandler([this](IpcConnection::State state, const QString& error) {
        switch (state) {
        case IpcConnection::State::Ready:
            Trace::trace("OmbrixViewModel: IPC ready");
            break;
        case IpcConnection::State::Waiting:
            Trace::line("Ombrix: OmbrixViewModel: Error: " + error);
            if (options_.on_connection_waiting) {
                options_.on_connection_waiting(error);
            }
            break;
        case IpcConnection::State::Failed:
            Trace::trace("OmbrixViewModel: Failed to start IPC: " + error);
            break;
        default:
            break;
        }
    });
    connection_->start();
    if (!options_.token.isEmpty()) {
        // Before any request: proof that this front end belongs to the back end's user.
        sendMessage(RequestText::build(
            "hello", {{"token", RequestText::string(QString::fromLatin1(options_.token))}}));
    }
}

void OmbrixViewModel::sendMessage(const QString& text) {
    const QByteArray body = text.toUtf8();
    if (body.size() > MAX_REQUEST_SIZE) {
        Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessage(): Request of %1 bytes is "
                                   "longer than %2 bytes; not sent")
                        .arg(body.size())
                        .arg(MAX_REQUEST_SIZE));
        return;
    }
    Trace::trace(
        QStringLiteral("OmbrixViewModel.sendMessage(): Sending %1 bytes").arg(body.size()));
    connection_->send({
        {header_of(static_cast<quint16>(body.size())),
         [](const QString& error) {
             if (!error.isEmpty()) {
                 Trace::line("Ombrix: OmbrixViewModel.sendMessage(): Error sending message size: " +
                             error);
             }
         }},
        {body,
         [](const QString& error) {
             if (!error.isEmpty()) {
                 Trace::line("Ombrix: OmbrixViewModel.sendMessage(): Error sending message body: " +
                             error);
             }
         }},
    });
}

std::optional<QByteArray> OmbrixViewModel::sendMessageAndAwaitResponseData(const QString& text) {
    sendMessage(text);
    struct Exchange {
        QSemaphore done{0};
        quint32 size = 0;
        QString text;
    };
    auto exchange = std::make_shared<Exchange>();
    IpcConnection* connection = connection_.get();
    connection->receive(4, [exchange, connection](const QByteArray& header, const QString& error) {
        if (!error.isEmpty()) {
            Trace::line("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData(): Error "
                        "receiving response: " +
                        error);
            exchange->done.release();
            return;
        }
        if (header.size() < 4) {
            exchange->done.release();
            return;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
        exchange->size = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) |
                         (quint32(bytes[2]) << 8) | bytes[3];
        if (exchange->size == 0) {
            exchange->done.release();
            return;
        }
        if (exchange->size > maxRespMsgLen) {
            // The stream cannot be resynchronised past a body we will not read.
            Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData(): "
                                       "Response of %1 bytes "
                                       "is longer than %2 bytes; closing the connection")
                            .arg(exchange->size)
                            .arg(maxRespMsgLen));
            connection->failNow(QStringLiteral("response too long"));
            exchange->done.release();
            return;
        }
        connection->receive(exchange->size,
                            [exchange](const QByteArray& body, const QString& body_error) {
                                if (body_error.isEmpty() && !body.isEmpty()) {
                                    QStringDecoder decoder(QStringDecoder::Utf8);
                                    const QString decoded = decoder.decode(body);
                                    if (!decoder.hasError()) {
                                        exchange->text = decoded;
                                    }
                                }
                                exchange->done.release();
                            });
    });
    exchange->done.acquire();
    Trace::trace(
        QStringLiteral(
            "OmbrixViewModel.sendMessageAndAwaitResponseData(): Response received: %1 bytes")
            .arg(exchange->text.size()));
    if (exchange->text.isEmpty()) {
        Trace::trace("No data received");
        return std::nullopt;
    }
    return exchange->text.toUtf8();
}

std::optional<QJsonValue> OmbrixViewModel::sendMessageAndAwaitResponse(const QString& text) {
    const auto data = sendMessageAndAwaitResponseData(text);
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray())) {
        Trace::trace(
            "⚠️ OmbrixViewModel.sendMessageAndAwaitResponse(): Error decoding JSON response: " +
            error.errorString());
        return std::nullopt;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The three status queries decode strictly. A query without a usable answer
// gives no value; buildAppMenu then stops at that step and keeps what it
// had, and the views go by the last good preferences (effectivePrefs()).
std::optional<QJsonObject> OmbrixViewModel::awaitObject(const QString& id) {
    const auto data = sendMessageAndAwaitResponseData(RequestText::build(id));
    if (!data) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<AppStatus> OmbrixViewModel::getAppStatus() {
    Trace::trace("OmbrixViewModel.getAppStatus(): Sending message 'get-app-status'");
    const auto object = awaitObject("get-app-status");
    return object ? AppStatus::decode(*object) : std::nullopt;
}

std::optional<UserPrefs> OmbrixViewModel::getUserPrefs() {
    Trace::trace("OmbrixViewModel.getUserPrefs(): Sending message 'get-user-prefs'");
    const auto object = awaitObject("get-user-prefs");
    return object ? UserPrefs::decode(*object) : std::nullopt;
}

std::optional<MenuDataStatus> OmbrixViewModel::getMenuDataModifiedStatus() {
    Trace::trace("OmbrixViewModel.getMenuDataModifiedStatus(): Sending message "
                 "'get-menu-data-modified-status'");
    const auto object = awaitObject("get-menu-data-modified-status");
    return object ? MenuDataStatus::decode(*object) : std::nullopt;
}

std::optional<bool> OmbrixViewModel::checkUpdateAvailable() {
    Trace::trace(
        "OmbrixViewModel.checkUpdateAvailable(): Sending message 'check-update-available'");
    const auto answer = sendMessageAndAwaitResponse(RequestText::build("check-update-available"));
    if (!answer || !answer->isObject() ||
        !answer->toObject().contains(QStringLiteral("isUpdateAvailable"))) {
        return std::nullopt;
    }
    return answer->toObject().value(QStringLiteral("isUpdateAvailable")).toBool();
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
    if (allAppsMenuData_.isEmpty()) {
        Trace::trace(
            "OmbrixViewModel.getAllAppsMenuData(): Sending message 'get-allapps-menu-data'");
        const auto list = sendMessageAndAwaitResponse(RequestText::build("get-allapps-menu-data"));
        if (!list) {
            return;
        }
        QList<TreeItem> rows;
        for (const QJsonValue& entry : elements_of(*list)) {
            rows.append(app_row(entry, false, bool_of(entry, "pinned")));
        }
        setAllAppsMenuData(std::move(rows));
    }

    // 4. My Apps
    QList<QJsonValue> renames;
    if (myAppsTreeData_.isEmpty()) {
        Trace::trace("OmbrixViewModel.getMyAppsMenuData(): Sending message 'get-myapps-menu-data'");
        const auto document =
            sendMessageAndAwaitResponse(RequestText::build("get-myapps-menu-data"));
        if (!document) {
            return;
        }
        const QJsonObject object = document->toObject();
        QList<TreeItem> rows;
        for (const QJsonValue& entry : elements_of(object.value("pinnedapps"))) {
            rows.append(app_row(entry, true, true));
        }
        const QJsonObject members = object.value("appcatapps").toObject();
        for (const QJsonValue& name_value : elements_of(object.value("appcats"))) {
            const QString name = name_value.toString();
            QList<TreeItem> children;
            for (const QJsonValue& entry : elements_of(members.value(name))) {
                children.append(app_row(entry, false, bool_of(entry, "pinned")));
            }
            TreeItem category;
            category.id = name;
            category.name = name;
            category.children = std::move(children);
            rows.append(std::move(category));
        }
        renames = elements_of(object.value("renamedAppcats"));
        setMyAppsTreeData(std::move(rows));
    }

    // 5. Recent Apps
    if (recentAppsMenuData_.isEmpty()) {
        Trace::trace(
            "OmbrixViewModel.getRecentAppsMenuData(): Sending message 'get-recentapps-menu-data'");
        const auto list =
            sendMessageAndAwaitResponse(RequestText::build("get-recentapps-menu-data"));
        if (!list) {
            return;
        }
        QList<TreeItem> rows;
        for (const QJsonValue& entry : elements_of(*list)) {
            rows.append(app_row(entry, false, bool_of(entry, "pinned")));
        }
        setRecentAppsMenuData(std::move(rows));
    }

    // 6. Category membership
    if (appsAppcats_.isEmpty()) {
        QMap<QString, QSet<QString>> membership;
        for (const TreeItem& row : allAppsMenuData_) {
            membership.insert(row.id, {});
        }
        for (const TreeItem& row : myAppsTreeData_) {
            if (row.children && !row.children->isEmpty()) {
                for (const TreeItem& child : *row.children) {
                    // A member missing from All Apps (fetched before the
                    // catalogue changed) still gets its set.
                    membership[child.id].insert(row.name);
                }
            }
        }
        setAppsAppcats(std::move(membership));
    }

    // 7. Expanded categories
    const auto stored = UserDefaults::expandedAppCats();
    if (!stored) {
        QMap<QString, bool> expanded = expandedAppCats_;
        for (const TreeItem& row : myAppsTreeData_) {
            if (row.children) {
                expanded.insert(row.id, false);
            }
        }
        setExpandedAppCats(std::move(expanded));
    } else {
        QMap<QString, bool> copy = *stored;
        for (const QJsonValue& rename : renames) {
            const QString old_name = text_of(rename, "old");
            const QString new_name = text_of(rename, "new");
            if (copy.contains(old_name)) {
                copy.insert(new_name, copy.value(old_name));
            } else {
                copy.remove(new_name);
            }
            copy.remove(old_name);
        }
        QSet<QString> names;
        for (const TreeItem& row : myAppsTreeData_) {
            if (row.children) {
                names.insert(row.name);
                if (!copy.contains(row.name)) {
                    copy.insert(row.name, false);
                }
            }
        }
        for (auto it = copy.begin(); it != copy.end();) {
            it = names.contains(it.key()) ? std::next(it) : copy.erase(it);
        }
        if (!effectivePrefs().saveExpAppCats) {
            for (bool& expanded : copy) {
                expanded = false;
            }
        }
        setExpandedAppCats(std::move(copy));
    }

    // 8. Update availability
    setUpdateAvailable(checkUpdateAvailable().value_or(false));
}

void OmbrixViewModel::collapseAppCats(const QString& except) {
    QMap<QString, bool> expanded = expandedAppCats_;
    for (const TreeItem& row : myAppsTreeData_) {
        if (row.children && row.id != except) {
            expanded.insert(row.id, false);
        }
    }
    setExpandedAppCats(std::move(expanded));
}

void OmbrixViewModel::setMyAppsTreeData(QList<TreeItem> data) {
    myAppsTreeData_ = std::move(data);
    emit myAppsTreeDataChanged();
}

void OmbrixViewModel::setRecentAppsMenuData(QList<TreeItem> data) {
    recentAppsMenuData_ = std::move(data);
    emit recentAppsMenuDataChanged();
}

void OmbrixViewModel::setAllAppsMenuData(QList<TreeItem> data) {
    allAppsMenuData_ = std::move(data);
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
    expandedAppCats_.insert(appcat, expanded);
    emit expandedAppCatsChanged();
}

void OmbrixViewModel::setPrefs(std::optional<UserPrefs> prefs) {
    prefs_ = prefs;
    if (prefs) {
        last_good_prefs_ = *prefs;
    }
    emit prefsChanged();
}

void OmbrixViewModel::setReady(bool ready) {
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
    const auto status = getMenuDataModifiedStatus();
    if (status) {
        if (status->appFolderModified) {
            Trace::trace("OmbrixViewModel.updateMenu(): The user's Applications folder has been "
                         "modified; starting full rebuild of Ombrix.");
            setMyAppsTreeData({});
            setRecentAppsMenuData({});
            setAllAppsMenuData({});
            setAppsAppcats({});
        } else {
            if (status->appcatsModified) {
                setMyAppsTreeData({});
                setAppsAppcats({});
            }
            if (status->pinnedAppsModified) {
                setMyAppsTreeData({});
                setRecentAppsMenuData({});
                setAllAppsMenuData({});
            }
            if (status->recentAppsModified) {
                setRecentAppsMenuData({});
            }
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
    const auto answer = sendMessageAndAwaitResponse(
        RequestText::build("toggle-set-appcat", {{"appkey", RequestText::string(appKey)},
                                                 {"appcat", RequestText::string(appCategory)}}));
    // Without an answer nothing is known to have been added.
    return answer && bool_of(*answer, "isset");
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

void OmbrixViewModel::startAppUpdateStatusTimer() {
    auto* timer = new QTimer(this);
    timer->setInterval(static_cast<int>(appUpdateStatusTimerIntv * 1000));
    connect(timer, &QTimer::timeout, this, [this, timer] { pollTick(timer); });
    timer->start();
    polls_.append(timer);
    appUpdateStatusTimer_ = timer; // an earlier poll goes on and ends itself
}

int OmbrixViewModel::runningUpdatePolls() const {
    return static_cast<int>(polls_.size());
}

void OmbrixViewModel::pollTick(QTimer* timer) {
    const auto answer = sendMessageAndAwaitResponse(RequestText::build("get-app-update-status"));
    if (!answer) {
        return; // no status to act on: the poll goes on
    }
    const QString status = text_of(*answer, "status");
    Trace::trace("OmbrixViewModel.startAppUpdateStatusTimer(): App update status: " + status);
    const auto stop = [this, timer] {
        timer->stop();
        polls_.removeAll(timer);
        if (appUpdateStatusTimer_ == timer) {
            appUpdateStatusTimer_ = nullptr;
        }
        timer->deleteLater();
    };
    if (status == QLatin1String("noUpdate")) {
        stop();
    } else if (status == QLatin1String("readyToInstall")) {
        stop();
        Trace::trace("Ombrix: Quitting to install app update.");
        emit terminateRequested();
    }
}

void OmbrixViewModel::initAppNotifications() {
    // Off macOS there is nothing to ask: the menu-bar icon's messages need no permission.
    Trace::trace("Ombrix: Notifications enabled.");
}

void OmbrixViewModel::showPostUpdateNotification() {
    QTimer::singleShot(1000, this, [this] {
        emit notificationRequested(tr("Update Complete"),
                                   tr("Ombrix for Mac was successfully updated."));
    });
}

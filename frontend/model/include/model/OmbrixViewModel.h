#pragma once

#include "model/BackEndClient.h"
#include "model/OmbrixRT.h"
#include "model/Records.h"
#include "model/TreeItem.h"
#include "model/UpdateStatusPoll.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// The front end's copy of what the back end sends: the three menu trees, the
// categories of every app, the expanded state of each category, the menu
// preferences and two status flags; the menu build and the refresh cycle that
// keep them current; and the user's actions, sent as requests. The transport
// is the BackEndClient, the documents are decoded by MenuDecoding, the
// expanded state follows ExpansionRules, and the update-status poll runs on
// its own.
class OmbrixViewModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        // First frame on the connection, proving this front end belongs to
        // the back end's user; empty sends none.
        QByteArray token;
        // Called on the connection's queue when it waits with an error
        // (nothing listens). The program ends there with status 1.
        std::function<void(const QString& error)> on_connection_waiting;
        // Run buildAppMenu (and the post-update notification) as part of creation.
        bool build_now = true;
        // The update-status poll's period, and the wait before the
        // post-update notification; tests shorten them.
        int update_poll_interval_ms = 1000;
        int notification_delay_ms = 1000;
        // How often watchUntilReady() asks whether the back end is ready.
        int ready_poll_interval_ms = 500;
        // The longest wait for an answer (see BackEndClient).
        int response_timeout_ms = BackEndClient::DEFAULT_RESPONSE_TIMEOUT_MS;
    };

    explicit OmbrixViewModel(const OmbrixRT& srv, Options options);
    ~OmbrixViewModel() override;

    // The client (all on the main thread)
    bool sendMessage(const QString& text) { return client_->sendMessage(text); }
    std::optional<QByteArray> sendMessageAndAwaitResponseData(const QString& text) {
        return client_->sendMessageAndAwaitResponseData(text);
    }
    std::optional<QJsonValue> sendMessageAndAwaitResponse(const QString& text) {
        return client_->sendMessageAndAwaitResponse(text);
    }

    // Typed status queries: no value when no usable answer came.
    std::optional<AppStatus> getAppStatus();
    std::optional<UserPrefs> getUserPrefs();
    std::optional<MenuDataStatus> getMenuDataModifiedStatus();
    std::optional<bool> checkUpdateAvailable();

    void buildAppMenu();
    void collapseAppCats(const QString& except);

    // The refresh cycle: asks what changed, empties those trees, rebuilds.
    void updateMenu();

    // Asks the back end every ready_poll_interval_ms whether it is ready,
    // until it is: isReadyChanged() then tells (the back end is not ready
    // while its welcome window is open or its catalogue is being built, and
    // it never says when that ends).
    void watchUntilReady();

    // Actions (one-way unless said otherwise)
    void launch(const QString& appKey);
    // The arranging of the menus: each changes the catalogue and refreshes.
    void removeRecentApp(const QString& appKey);
    void movePinnedApp(const QString& appKey, int index);
    void sortPinnedApps();
    void renameAppCategory(const QString& name);
    void deleteAppCategory(const QString& name);
    // One of a desktop app's own actions, by the id its entry gives it.
    void launchAction(const QString& appKey, const QString& action);
    void getInfoApp(const QString& appKey);
    void togglePinApp(const QString& appKey); // then saves the expanded state and refreshes
    // Whether the app is pinned, as My Apps last said: what an app's context
    // menu offers (the rows of the views keep the pin they were given).
    bool isPinned(const QString& appKey) const { return pinned_.contains(appKey); }
    // Awaits "isset"; then saves the expanded state and refreshes.
    bool toggleSetAppCategoryAndRefresh(const QString& appKey, const QString& appCategory);
    bool toggleSetAppCategory(const QString& appKey, const QString& appCategory);
    void createNewAppCategoryFromContextMenu(const QString& appKey);
    void getInfoAppCategory(const QString& appCategory);
    void openOrganizer(int pane, const QString& itemKey);
    void settings();
    void checkUpdates();
    void appSearch();
    void about();
    // Tells the back end to quit: it reads nothing after this request.
    void quit();
    void saveExpandedAppCats() const;

    // The app-update status poll (see UpdateStatusPoll).
    void startAppUpdateStatusTimer() { poll_->start(); }
    int runningUpdatePolls() const { return poll_->running(); }
    // The back end last said an update is on its way (see UpdateStatusPoll).
    bool updateUnderWay() const { return poll_->updateUnderWay(); }

    // A connection to a back end started anew (after the last one was
    // lost): the old connection and its polls end, and every tree is
    // fetched again.
    void reconnect(const QByteArray& token);
    bool isConnectionBroken() const { return client_->isBroken(); }

    void initAppNotifications();
    void showPostUpdateNotification();

    // Observable state
    const QList<TreeItem>& myAppsTreeData() const { return myAppsTreeData_; }
    const QList<TreeItem>& recentAppsMenuData() const { return recentAppsMenuData_; }
    // How much the app was launched (the back end's count, and the launches
    // made from this menu since): the filter puts it first among equals.
    double launchRank(const QString& appKey) const { return launchRanks_.value(appKey); }
    // All Apps: every app but those hidden from the menus.
    const QList<TreeItem>& allAppsMenuData() const { return allAppsMenuData_; }
    // What the filter searches: every app, the hidden ones too (marked), in
    // the order of All Apps.
    const QList<TreeItem>& searchableApps() const { return searchableApps_; }
    const QMap<QString, QSet<QString>>& appsAppcats() const { return appsAppcats_; }
    const QMap<QString, bool>& expandedAppCats() const { return expandedAppCats_; }
    const std::optional<UserPrefs>& prefs() const { return prefs_; }
    // What the views go by: the last good preferences, or the delivered
    // defaults before the back end's first good answer.
    UserPrefs effectivePrefs() const { return prefs_.value_or(last_good_prefs_); }
    bool isReady() const { return isReady_; }
    bool isUpdateAvailable() const { return isUpdateAvailable_; }
    bool isUpdateFinished() const { return isUpdateFinished_; }

    void setMyAppsTreeData(QList<TreeItem> data);
    void setRecentAppsMenuData(QList<TreeItem> data);
    void setAllAppsMenuData(QList<TreeItem> data);
    void setAppsAppcats(QMap<QString, QSet<QString>> map);
    void setExpandedAppCats(QMap<QString, bool> expanded);
    void setExpanded(const QString& appcat, bool expanded);
    void setPrefs(std::optional<UserPrefs> prefs);
    void setReady(bool ready);
    void setUpdateAvailable(bool available);

    bool isLoadedOnStartup = false;

signals:
    void myAppsTreeDataChanged();
    void recentAppsMenuDataChanged();
    void allAppsMenuDataChanged();
    void expandedAppCatsChanged();
    void prefsChanged();
    void isReadyChanged();
    void isUpdateAvailableChanged();
    // The back end is ready to install an update: the application ends.
    void terminateRequested();
    // A system notification to show (title, subtitle).
    void notificationRequested(const QString& title, const QString& subtitle);
    // The connection to the back end failed (it closed, a request failed, or
    // an answer did not come in time). On the main thread.
    void connectionLost(const QString& error);

private:
    // All Apps' rows take their pins from My Apps' pinned section: those
    // whose pin changed since the rows last followed, found by their key.
    void followPins();
    // A list document; nothing when no usable answer came.
    template <const Wire::RequestKind& kind> std::optional<QList<TreeItem>> fetchAppList();

    void openConnection(const OmbrixRT& srv, const QByteArray& token);

    Options options_;
    OmbrixRT srv_;
    int generation_ = 0; // counts connections: a lost one's late news is ignored
    std::unique_ptr<BackEndClient> client_;
    std::unique_ptr<UpdateStatusPoll> poll_;
    QTimer ready_poll_;

    QList<TreeItem> myAppsTreeData_;
    QList<TreeItem> recentAppsMenuData_;
    QHash<QString, double> launchRanks_;
    QList<TreeItem> allAppsMenuData_;
    QList<TreeItem> searchableApps_;
    QMap<QString, QSet<QString>> appsAppcats_;
    QMap<QString, bool> expandedAppCats_;
    std::optional<UserPrefs> prefs_;
    UserPrefs last_good_prefs_ = UserPrefs::defaults();
    bool isReady_ = false;
    bool isUpdateAvailable_ = false;
    bool isUpdateFinished_ = false;
    // The update-status poll last said the organizer is open.
    bool organizerOpen_ = false;
    // Only the pins changed since All Apps was fetched: its rows take them
    // from My Apps' pinned section once that is fetched, instead of the whole
    // list being fetched again.
    bool allAppsPinsToFollow_ = false;
    // The pinned apps My Apps names, and those the All Apps rows show.
    QSet<QString> pinned_;
    QSet<QString> rows_pinned_;
    // Where each app is in allAppsMenuData_ and searchableApps_, made when
    // first needed after the rows were fetched.
    QHash<QString, std::pair<qsizetype, qsizetype>> row_of_;
    // The category the user expanded last: the one that stays open when
    // "Limit one expanded category" finds several open.
    QString lastExpanded_;
};

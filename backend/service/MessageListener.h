#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <optional>

class OmbrixMainWnd;

// The back end's server: on its own thread it accepts the one front end,
// reads request frames (a 2-byte big-endian length, then a UTF-8 JSON object)
// and turns each into a queued signal for the controller. Responses are
// written from the main thread by sendResponse (a 4-byte big-endian length,
// then the body).
//
// Only the front end of the same user may drive the back end: before it
// binds, the listener writes a fresh random token to "ipc.token" in the app
// data folder (readable by the user only); a client's first frame must be
// {"id": "hello", "token": "<the token>"}, or the connection is closed and the
// next one awaited.
class MessageListener : public QThread {
    Q_OBJECT
public:
    static constexpr bool VERBOSE = false;
    static constexpr const char* SERVER_ADDR = "localhost";
    static constexpr quint16 SERVER_PORT = 50818;
    static constexpr int REQ_MSG_MAX_SIZE = 2; // width of a request's length header

    explicit MessageListener(OmbrixMainWnd* mainwnd);
    ~MessageListener() override;

    static QString token_file_path();
    // 32 random bytes from the system's secure generator, as 64 hexadecimal digits.
    static QByteArray make_token();

    // Ends the thread from outside (tests, and a clean end of the program).
    void stop();

public slots:
    void sendResponse(const QString& response);

signals:
    void about();
    void quit();
    void getAllAppsMenuData();
    void getMyAppsMenuData();
    void getRecentAppsMenuData();
    void getMenuDataModifiedStatus();
    void launch(const QString& appkey);
    void openOrganizer(int pane, const QString& itemkey);
    void createAppCategoryFromCxtMenu(const QString& appkey);
    void toggleSetAppCategory(const QString& appkey, const QString& appcat);
    void togglePinApp(const QString& appkey);
    void openAppProperties(const QString& appkey);
    void openAppCatProperties(const QString& appcat);
    void openAppSearch();
    void getUserPrefs();
    void checkForUpdates();
    void getAppStatus();
    void getAppUpdateStatus();
    void checkUpdateAvailable();

protected:
    void run() override;

private:
    // One request body; throws ConnectionClosed when the peer went away.
    QByteArray getMessage(int fd);
    bool authenticate(int fd);
    // Dispatches one body; false when the loop must end ("quit").
    bool dispatch(const QByteArray& body);
    void closeSockets();

    OmbrixMainWnd* mainwnd_;
    QByteArray token_;
    QByteArray inbox_; // received bytes not yet taken as frames (listener thread only)
    std::atomic<int> listen_fd_{-1};
    std::atomic<int> client_fd_{-1};
};

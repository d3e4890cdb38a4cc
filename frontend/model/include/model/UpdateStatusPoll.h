#pragma once

#include <QList>
#include <QObject>

class BackEndClient;
class QTimer;

// The update-status poll: while the organizer or an update dialog may be
// open, the update status (Wire::GET_APP_UPDATE_STATUS) is asked once per
// interval. A poll ends when the back end reports "noUpdate";
// "readyToInstall" ends it and asks the front end to terminate, so that the
// update can be installed. Each start begins a poll of its own; an earlier
// one goes on until it ends itself. Every poll ends when the connection is
// gone.
class UpdateStatusPoll : public QObject {
    Q_OBJECT
public:
    UpdateStatusPoll(BackEndClient& client, int interval_ms, QObject* parent = nullptr);

    void start();
    int running() const { return static_cast<int>(polls_.size()); }
    // True when the last status any poll read says an update is on its way
    // (checking, offered, downloading, ready to install): a back end that
    // ends now ends for it. Kept when the connection is gone.
    bool updateUnderWay() const;
    // Ends every poll (the connection is gone).
    void stopAll();

signals:
    void terminateRequested();
    // A status was read: the organizer (or an update dialog) may be open,
    // where the user changes the preferences.
    void statusRead(const QString& status);

private:
    void tick(QTimer* timer);
    void stop(QTimer* timer);

    BackEndClient& client_;
    int interval_ms_;
    QList<QTimer*> polls_;
    QString last_status_;
};

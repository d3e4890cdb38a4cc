#pragma once

#include <QObject>
#include <QTimer>
#include <optional>

// The background update check: one check at start when "CheckForUpdates" is
// on, then one every interval while the timer runs. The result is kept for
// the answer to Wire::CHECK_UPDATE_AVAILABLE. A check never blocks: its answer
// arrives later on the GUI thread.
class UpdateSchedule : public QObject {
    Q_OBJECT
public:
    explicit UpdateSchedule(int interval_ms, QObject* parent = nullptr);

    void checkForAppUpdate();
    // (Re)starts the timer: the first check comes one full interval later.
    void startAppUpdateCheckIntv();
    void stopAppUpdateCheckIntv();

    // true, false, or nullopt when the last check failed.
    std::optional<bool> updateAvailable() const { return updateavailable_; }
    bool isRunning() const { return timer_.isActive(); }
    bool isChecking() const { return checking_; }
    int remainingTimeMs() const { return timer_.remainingTime(); }

signals:
    // A check has answered (its result is in updateAvailable()).
    void checked();

private:
    QTimer timer_;
    bool checking_ = false;
    std::optional<bool> updateavailable_ = false;
};

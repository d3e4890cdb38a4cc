#pragma once

#include <QObject>
#include <QTimer>
#include <optional>

// The background update check: one check at start when "CheckForUpdates" is
// on, then one every interval while the timer runs. The result is kept for
// the "check-update-available" answer.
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
    int remainingTimeMs() const { return timer_.remainingTime(); }

private:
    QTimer timer_;
    std::optional<bool> updateavailable_ = false;
};

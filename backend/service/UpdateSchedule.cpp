#include "service/UpdateSchedule.h"

#include "core/Application.h"
#include "update/AppUpdater.h"

#include <QPointer>

UpdateSchedule::UpdateSchedule(int interval_ms, QObject* parent) : QObject(parent) {
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, &UpdateSchedule::checkForAppUpdate);
}

void UpdateSchedule::checkForAppUpdate() {
    if (checking_) {
        return; // the last check has not answered yet
    }
    checking_ = true;
    // The answer comes on the GUI thread; the back end keeps answering meanwhile.
    AppUpdater::is_update_available(
        [this, alive = QPointer<UpdateSchedule>(this)](std::optional<bool> available) {
            if (alive) {
                updateavailable_ = available;
                checking_ = false;
                emit checked();
            }
        });
}

void UpdateSchedule::startAppUpdateCheckIntv() {
    timer_.start();
    Application::log("Ombrix4Mac: Started app update checking.");
}

void UpdateSchedule::stopAppUpdateCheckIntv() {
    Application::log("Ombrix4Mac: Stopping app update checking.");
    timer_.stop();
}

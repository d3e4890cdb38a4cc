#include "service/UpdateSchedule.h"

#include "core/Application.h"

UpdateSchedule::UpdateSchedule(int interval_ms, QObject* parent) : QObject(parent) {
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, &UpdateSchedule::checkForAppUpdate);
}

void UpdateSchedule::checkForAppUpdate() {
    // The update manifest is read by the software update, which is not part
    // of this build yet: the last result stays as it is.
    Application::log(
        "OmbrixMainWnd.checkForAppUpdate(): The update check is not available in this build");
}

void UpdateSchedule::startAppUpdateCheckIntv() {
    timer_.start();
    Application::log("Ombrix4Mac: Started app update checking.");
}

void UpdateSchedule::stopAppUpdateCheckIntv() {
    Application::log("Ombrix4Mac: Stopping app update checking.");
    timer_.stop();
}

/*
 * Polls the back end's update status on repeating timers and turns answers into signals. start()
 * adds a timer to polls_, tick() handles its timeouts, and stop() removes it; all timers share
 * last_status_, which updateUnderWay() reads.
 */
#include "model/UpdateStatusPoll.h"

#include "model/BackEndClient.h"
#include "model/Trace.h"

#include <QJsonObject>
#include <QTimer>

UpdateStatusPoll::UpdateStatusPoll(BackEndClient& client, int interval_ms, QObject* parent)
    : QObject(parent), client_(client), interval_ms_(interval_ms) {}

void UpdateStatusPoll::start() {
    auto* timer = new QTimer(this);
    timer->setInterval(interval_ms_);
    connect(timer, &QTimer::timeout, this, [this, timer] { tick(timer); });
    timer->start();
    polls_.append(timer);
}

void UpdateStatusPoll::stop(QTimer* timer) {
    timer->stop();
    polls_.removeAll(timer);
    // Deferred because tick() gets here from this timer's own timeout signal; deleting at once
    // would destroy the sender mid-emission.
    timer->deleteLater();
}

void UpdateStatusPoll::stopAll() {
    // Loops over a copy, since stop() removes entries from polls_.
    for (QTimer* timer : QList<QTimer*>(polls_)) {
        stop(timer);
    }
}

bool UpdateStatusPoll::updateUnderWay() const {
    for (const char* status : {"checking", "updateAvailable", "downloading", "readyToInstall"}) {
        if (last_status_ == QLatin1String(status)) {
            return true;
        }
    }
    return false;
}

void UpdateStatusPoll::tick(QTimer* timer) {
    const auto answer = client_.ask<Wire::GET_APP_UPDATE_STATUS>();
    if (!answer) {
        if (client_.isBroken()) {
            stopAll(); // nothing will answer any more
        }
        return; // no status to act on: the poll goes on
    }
    // An array, or an object without a text "status", gives the empty text: it still replaces
    // last_status_, and the poll goes on.
    const QString status = answer->toObject().value(QLatin1String("status")).toString();
    last_status_ = status;
    Trace::trace("OmbrixViewModel.startAppUpdateStatusTimer(): App update status: " + status);
    emit statusRead(status);
    if (status == QLatin1String("noUpdate")) {
        stop(timer);
    } else if (status == QLatin1String("readyToInstall")) {
        stop(timer);
        Trace::trace("Ombrix: Quitting to install app update.");
        emit terminateRequested();
    }
}

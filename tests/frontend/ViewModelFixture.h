#pragma once

// The view model's tests against a scripted fake back end: the catalogue it
// answers with, view models that never wait for the clock, and clients of
// their own.

#include "FakeBackEnd.h"
#include "ViewModelSupport.h"
#include "model/BackEndClient.h"
#include "model/OmbrixViewModel.h"

#include <QTest>
#include <memory>

namespace ViewModelFixture {

using namespace TestSupport;
using Reply = FakeBackEnd::Reply;

inline QMap<QString, QByteArray> catalogue(const QByteArray& renames = "[]") {
    return FakeBackEnd::catalogue(renames);
}

inline FakeBackEnd::Script answering(QMap<QString, QByteArray> bodies,
                                     QMap<QString, Reply> special = {}) {
    return FakeBackEnd::answering(std::move(bodies), std::move(special));
}

inline OmbrixViewModel::Options options(bool build = true, QByteArray token = {}) {
    OmbrixViewModel::Options o = quiet_options();
    o.build_now = build;
    o.token = std::move(token);
    // No test waits for the clock: polls tick and notifications come at once.
    o.update_poll_interval_ms = 0;
    o.notification_delay_ms = 0;
    return o;
}

// A client of its own, its answers read on the caller's thread or through
// the connection's queue.
inline std::unique_ptr<BackEndClient>
client_of(const FakeBackEnd& fake, bool in_place,
          int timeout_ms = BackEndClient::DEFAULT_RESPONSE_TIMEOUT_MS) {
    BackEndClient::Options o;
    o.on_connection_waiting = [](const QString&) {};
    o.response_timeout_ms = timeout_ms;
    o.wait_in_place = in_place;
    auto client = std::make_unique<BackEndClient>(endpoint(fake.port()), o);
    // Connected, and the queue done with connecting: the first request may
    // be read in place.
    if (QTest::qWaitFor([&client] { return client->isReady(); })) {
        QTest::qWait(20);
    }
    return client;
}

} // namespace ViewModelFixture

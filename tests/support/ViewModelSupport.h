#pragma once

// What the front end's model and view tests share: where the back end is,
// a view model that waits for it without a word, and what a menu shows.
// Header only: the tests that include it link the front end's model.

#include "FakeBackEnd.h"
#include "model/OmbrixViewModel.h"

#include <QStringList>

namespace TestSupport {

// The back end on this loopback port.
inline OmbrixRT endpoint(int port) {
    OmbrixRT srv;
    srv.port = static_cast<quint16>(port);
    return srv;
}

// A view model that waits for its back end without telling anyone.
inline OmbrixViewModel::Options quiet_options() {
    OmbrixViewModel::Options o;
    o.on_connection_waiting = [](const QString&) {};
    return o;
}

// The names of a menu's rows, in order.
inline QStringList names(const QList<TreeItem>& rows) {
    QStringList result;
    for (const TreeItem& row : rows) {
        result.append(row.name);
    }
    return result;
}

// The ids of the requests the fake back end received, in order.
inline QStringList ids_requested(const FakeBackEnd& fake) {
    QStringList ids;
    for (const QByteArray& body : fake.requests()) {
        ids.append(FakeBackEnd::idOf(body));
    }
    return ids;
}

} // namespace TestSupport

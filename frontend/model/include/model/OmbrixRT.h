#pragma once

#include "wire/Protocol.h"

#include <QString>

// The back end's endpoint: the loopback host and this run's port.
struct OmbrixRT {
    QString address = QString::fromLatin1(Protocol::HOST);
    quint16 port = Protocol::port();
};

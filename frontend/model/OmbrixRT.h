#pragma once

#include <QString>

// The back end's endpoint.
struct OmbrixRT {
    QString address = QStringLiteral("localhost");
    int port = 50818;
};

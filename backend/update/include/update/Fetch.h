#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// One HTTP GET of the updater, never blocking: the result comes to done on
// the calling thread's event loop.
struct FetchResult {
    enum class Outcome {
        Ok,           // status 200, the body read whole
        NoConnection, // nothing answered (refused, no route, unknown host)
        TimedOut,     // no whole answer within the time limit
        HttpStatus,   // an answer other than 200
        Refused,      // a URL the updater does not fetch from (not HTTPS, not loopback)
        Failed,       // anything else (TLS, a broken transfer)
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray body;
    QString error; // a description for the user and the log
};

namespace Fetch {

// The time limit of a request.
constexpr int TIME_LIMIT_MS = 15000;
// The longest body read (a manifest, release notes).
constexpr qint64 MAX_BODY_BYTES = 4 * 1024 * 1024;

// Starts the GET; done runs once, on context's thread, unless context is
// destroyed first.
void get(const QUrl& url, QObject* context, std::function<void(const FetchResult&)> done,
         int time_limit_ms = TIME_LIMIT_MS);

} // namespace Fetch

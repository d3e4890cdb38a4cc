/*
 * Fetches a document over the network into memory and passes the outcome to a callback. A refused
 * address is answered by a timer; otherwise the reply's finished signal is the single place where
 * the result is sorted, and the time and size limits merely abort the reply to get there. The
 * callback is tied to a context object and is dropped when that object is gone.
 */
#include "update/Fetch.h"

#include "translation/Translation.h"
#include "update/Manifest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace Fetch {

namespace {

QNetworkAccessManager& manager() {
    // One per thread that fetches (the GUI thread): Qt's manager belongs to one.
    thread_local QNetworkAccessManager* instance = new QNetworkAccessManager();
    return *instance;
}

// Errors not listed here, a failed TLS handshake for one, count as Failed. It is asked only when
// no HTTP status arrived.
bool is_no_connection(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

void get(const QUrl& url, QObject* context, std::function<void(const FetchResult&)> done,
         int time_limit_ms) {
    if (!Manifest::is_allowed_url(url)) {
        FetchResult refused;
        refused.outcome = FetchResult::Outcome::Refused;
        refused.error = Translation::text("“{}” is neither an HTTPS address nor a loopback one")
                            .replace(QStringLiteral("{}"), url.toString());
        // Deferred to the event loop, so the callback does not run while the caller is still
        // inside get().
        QTimer::singleShot(0, context, [done, refused] { done(refused); });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager().get(request);
    // An abort shows up in the reply as a mere cancellation; this flag tells the time limit apart
    // from other causes.
    auto timed_out = std::make_shared<bool>(false);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timed_out] {
        *timed_out = true;
        reply->abort();
    });
    // Not restarted when data arrives: the limit covers the whole request.
    timer->start(time_limit_ms);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64) {
                         if (received > MAX_BODY_BYTES) {
                             reply->abort();
                         }
                     });
    QPointer<QObject> guard(context);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, timed_out, done = std::move(done), guard] {
            reply->deleteLater();
            FetchResult result;
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Asked first, because a timeout can strike before or after the status arrived and
            // would otherwise be sorted by that status.
            if (*timed_out) {
                result.outcome = FetchResult::Outcome::TimedOut;
                result.error = Translation::text("The server did not answer in time.");
            } else if (reply->error() != QNetworkReply::NoError && result.status == 0) {
                result.outcome = is_no_connection(reply->error())
                                     ? FetchResult::Outcome::NoConnection
                                     : FetchResult::Outcome::Failed;
                result.error = reply->errorString();
            } else if (result.status != 200) {
                result.outcome = FetchResult::Outcome::HttpStatus;
                result.error = Translation::text("The server answered with HTTP status {}.")
                                   .replace(QStringLiteral("{}"), QString::number(result.status));
            } else {
                result.outcome = FetchResult::Outcome::Ok;
                result.body = reply->readAll();
            }
            // The handler's own context is the reply, so the reply is released even when the
            // caller's object is gone; only the callback, which may refer to that object, is
            // skipped.
            if (guard) {
                done(result);
            }
        });
}

} // namespace Fetch

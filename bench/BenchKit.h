#pragma once

// What the benchmarks of the running pair share for their floors: a server
// that answers with given bytes and does nothing else, where the threads of a
// round trip run, one small durable write, and the least Qt list that shows
// the same rows as a menu pane.

#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BenchKit {

// The request's "id" (the first string after the "id" key), without parsing
// the whole text: the floor does no more than it must.
inline QByteArray id_of(const QByteArray& body) {
    const qsizetype key = body.indexOf("\"id\"");
    const qsizetype open = key < 0 ? -1 : body.indexOf('"', key + 4);
    const qsizetype close = open < 0 ? -1 : body.indexOf('"', open + 1);
    return close < 0 ? QByteArray() : body.mid(open + 1, close - open - 1);
}

// The floor of a round trip: a server on its own thread that reads each
// request frame and answers with the bytes it was given for that request's
// id (requests it was given nothing for get no answer, as hellos, launches
// and pins), or with each of several in turn. It serves one client.
class CannedServer {
public:
    CannedServer() : listener_(Wire::Socket::listenOnLoopback(0, 1)), port(listener_.localPort()) {
        thread_ = std::thread([this] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            Wire::Socket client = listener_.accept();
            for (;;) {
                const auto header = client.receiveExactly(Protocol::REQUEST_HEADER_SIZE);
                if (!header) {
                    return;
                }
                const auto body = client.receiveExactly(Protocol::request_length(header->data()));
                if (!body) {
                    return;
                }
                std::optional<QByteArray> answer;
                {
                    const std::lock_guard<std::mutex> guard(mutex_);
                    const auto found = answers_.find(id_of(*body));
                    if (found != answers_.end() && !found->empty()) {
                        answer = found->takeFirst();
                        found->append(*answer); // given in turn
                    }
                }
                if (answer) {
                    client.sendAll(Protocol::response_header(answer->size()), *answer);
                }
            }
        });
    }
    ~CannedServer() { thread_.join(); }
    void answer(const QByteArray& request, const QByteArray& response) {
        answerInTurn(request, {response});
    }
    // Each request with that id gets the next of the responses, in a cycle.
    void answerInTurn(const QByteArray& request, const QList<QByteArray>& responses) {
        const std::lock_guard<std::mutex> guard(mutex_);
        answers_.insert(id_of(request), responses);
    }

private:
    Wire::Socket listener_;
    std::mutex mutex_;
    QHash<QByteArray, QList<QByteArray>> answers_;

public:
    const quint16 port;
    std::atomic<pid_t> tid{0}; // the thread that answers

private:
    std::thread thread_;
};

// Where the two ends of a round trip run. The scheduler keeps a pair of
// threads that talk in turn either on one core (a wake-up then costs a few
// microseconds) or on two (tens of microseconds on a virtual machine), and
// keeps to what it chose: a product and a floor that landed differently
// differ tenfold, either way. The figures made mostly of round trips are
// measured with both pairs placed alike: this thread on the first core, the
// answering threads (the back end's main thread, the floor's servers) on the
// second, or all on the first.
class Placement {
public:
    enum Cores { Two, One };
    Placement(Cores cores, std::vector<pid_t> servers) : servers_(std::move(servers)) {
        sched_getaffinity(0, sizeof allowed_, &allowed_);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
            if (CPU_ISSET(cpu, &allowed_)) {
                cpus.push_back(cpu);
            }
        }
        if (cpus.empty()) {
            return;
        }
        place(0, cpus.front());
        for (const pid_t server : servers_) {
            place(server, cores == Two ? cpus.back() : cpus.front());
        }
    }
    ~Placement() {
        sched_setaffinity(0, sizeof allowed_, &allowed_);
        for (const pid_t server : servers_) {
            sched_setaffinity(server, sizeof allowed_, &allowed_);
        }
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    static void place(pid_t thread, int cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(thread, sizeof set, &set); // a thread that ended is left alone
    }
    std::vector<pid_t> servers_;
    cpu_set_t allowed_{};
};

// The least that keeps one small change: a record appended to a file and
// the file's data synced (the file exists already, so its folder needs no
// sync). False when the disk refused.
inline bool append_durably(const QByteArray& path, const QByteArray& record) {
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok =
        ::write(fd, record.constData(), static_cast<size_t>(record.size())) == record.size() &&
        ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

// A row as a minimal list shows it: a name and an icon file.
struct ListRow {
    QString name;
    QString icon;
};

// The rows of a menu document's list of apps for a minimal list: a name and
// an icon a row, hidden apps left out.
inline std::vector<ListRow> rows_of_list(const QJsonArray& apps) {
    std::vector<ListRow> rows;
    rows.reserve(static_cast<size_t>(apps.size()));
    for (const QJsonValue& app : apps) {
        const QJsonObject entry = app.toObject();
        if (!entry.value(QLatin1String("hidden")).toBool()) {
            rows.push_back({entry.value(QLatin1String("name")).toString(),
                            entry.value(QLatin1String("iconpath2x")).toString()});
        }
    }
    return rows;
}

// The least model of a list of many rows: the rows in a vector, an icon read
// from its file when its row is painted, and kept in the pixmap cache.
class MinimalListModel : public QAbstractListModel {
public:
    void setRows(std::vector<ListRow> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const ListRow& row = rows_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            return row.name;
        }
        if (role == Qt::DecorationRole) {
            QPixmap pixmap;
            if (!QPixmapCache::find(row.icon, &pixmap)) {
                pixmap.load(row.icon);
                QPixmapCache::insert(row.icon, pixmap);
            }
            return pixmap;
        }
        return {};
    }

private:
    std::vector<ListRow> rows_;
};

// The same rows in a plain list view of the menu window's size, rows of one
// height (the view lays out only what it shows).
class MinimalList {
public:
    MinimalList() {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setIconSize(QSize(32, 32));
        view.resize(360, 494);
    }
    QListView view;
    MinimalListModel model;
};

} // namespace BenchKit

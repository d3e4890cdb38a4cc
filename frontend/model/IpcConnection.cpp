/*
 * Runs one socket from one thread: connecting, sending, receiving and closing are tasks carried
 * out in the order they were queued. runHere() lends the idle queue to the calling thread, which
 * spares a switch of threads. mutex_ guards the tasks, the flags and the state; socket_mutex_
 * guards replacing, closing and shutting down the socket, because interrupt() may come from
 * another thread while a task is blocked in it.
 */
#include "model/IpcConnection.h"

#include "wire/Socket.h"

#include <cerrno>

IpcConnection::IpcConnection(const QString& host, quint16 port)
    : host_(host), port_(port), thread_(this) {
    thread_.setObjectName(QStringLiteral("Ombrix IPC Queue"));
    thread_.start();
}

IpcConnection::~IpcConnection() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // The loop ends only once no task is left, so what was queued before is still carried out,
        // and the wait below lasts that long.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.wait();
}

void IpcConnection::setStateHandler(StateHandler handler) {
    const std::lock_guard<std::mutex> guard(mutex_);
    state_handler_ = std::move(handler);
}

IpcConnection::State IpcConnection::state() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return state_;
}

void IpcConnection::enqueue(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void IpcConnection::runQueue() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            running_ = false;
            // While the queue is borrowed it sleeps on, even when tasks arrive or it is told to
            // stop.
            wake_.wait(lock, [this] { return !borrowed_ && (stopping_ || !tasks_.empty()); });
            if (tasks_.empty()) {
                return; // stopping, and nothing left to do
            }
            // Taking the task and setting running_ happen under one lock. Otherwise runHere()
            // could find the queue empty and idle, and use the socket alongside this task.
            task = std::move(tasks_.front());
            tasks_.pop_front();
            running_ = true;
        }
        // Runs without the lock, since a task may itself queue another or change the state.
        task();
    }
}

bool IpcConnection::runHere(const std::function<void(Wire::Socket& socket)>& work) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // Refuses rather than waits. Tasks already queued also refuse it, so that this work does
        // not overtake them.
        if (running_ || borrowed_ || !tasks_.empty() || stopping_) {
            return false;
        }
        borrowed_ = true;
    }
    // The queue is this caller's now: the socket is touched by no task, and
    // only interrupt() (which never closes it) may come from elsewhere.
    bool ran = false;
    {
        bool open = false;
        {
            const std::lock_guard<std::mutex> guard(socket_mutex_);
            open = socket_.isOpen() && !interrupted_;
        }
        // The work runs without socket_mutex_: it may call failNow(), which takes that lock, and
        // interrupt() must be able to get in to end a blocked receive.
        if (open) {
            work(socket_);
            ran = true;
        }
    }
    bool queued = false;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        borrowed_ = false;
        // Tasks queued in the meantime woke the thread in vain, as borrowed_ was set, so it has to
        // be woken again.
        queued = !tasks_.empty();
    }
    if (queued) { // else the queue sleeps on: waking it for nothing costs a switch
        wake_.notify_one();
    }
    return ran;
}

void IpcConnection::setState(State state, const QString& error) {
    StateHandler handler;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        state_ = state;
        // Copied and called outside the lock, so that the handler may ask for state() or queue a
        // task without a deadlock.
        handler = state_handler_;
    }
    if (handler) {
        handler(state, error);
    }
}

void IpcConnection::start() {
    enqueue([this] { connectNow(); });
}

void IpcConnection::connectNow() {
    setState(State::Preparing);
    Wire::ConnectFailure failure;
    // Connects into a local socket without a lock, because connecting can take long and
    // interrupt() must not wait for it.
    Wire::Socket connected = Wire::Socket::connectTo(host_.toUtf8(), port_, &failure);
    const int error = failure.error_number;
    const bool open = connected.isOpen();
    {
        const std::lock_guard<std::mutex> guard(socket_mutex_);
        if (interrupted_) {
            return; // given up on before it was there
        }
        socket_ = std::move(connected);
    }
    if (open) {
        setState(State::Ready);
    } else if (error == ECONNREFUSED || error == ETIMEDOUT || error == ENETUNREACH) {
        // Nothing listens (yet): the connection waits with the error.
        setState(State::Waiting, failure.text);
    } else {
        setState(State::Failed, failure.text);
    }
}

void IpcConnection::send(const QList<std::pair<QByteArray, SendCompletion>>& batch) {
    enqueue([this, batch] {
        for (const auto& [data, completion] : batch) {
            QString error;
            bool broke = false;
            if (!socket_.isOpen()) {
                error = QStringLiteral("The connection is not open");
            } else if (!socket_.sendAll(data)) {
                error = Wire::error_text(errno);
                broke = true;
            }
            // The completion hears of the error before the state changes. After a failure the
            // socket is closed, so the rest of the batch gets "not open".
            if (completion) {
                completion(error);
            }
            if (broke) {
                failNow(error); // the back end is gone
            }
        }
    });
}

// The completion is called once, with the bytes, with an error, or with neither when the peer
// closed.
void IpcConnection::receive(qsizetype exactly, ReceiveCompletion completion) {
    enqueue([this, exactly, completion = std::move(completion)] {
        if (!socket_.isOpen()) {
            completion({}, QStringLiteral("The connection is not open"));
            return;
        }
        int error = 0;
        const auto data = socket_.receiveExactly(exactly, &error);
        if (data) {
            completion(*data, QString());
            return;
        }
        const QString reason = error != 0 ? Wire::error_text(error)
                                          : QStringLiteral("The back end closed the connection");
        completion({}, error != 0 ? reason : QString()); // the peer closed: no bytes
        // The completion may have ended the connection already; failing again would report the
        // same loss twice.
        if (socket_.isOpen()) {
            failNow(reason); // nothing more can come through this connection
        }
    });
}

void IpcConnection::closeSocket() {
    const std::lock_guard<std::mutex> guard(socket_mutex_);
    socket_.close();
}

void IpcConnection::cancel() {
    enqueue([this] {
        closeSocket();
        setState(State::Cancelled);
    });
}

// For the queue's tasks and work inside runHere() only: closing the socket while another thread
// uses it is what interrupt() avoids.
void IpcConnection::failNow(const QString& error) {
    closeSocket();
    setState(State::Failed, error);
}

void IpcConnection::interrupt(const QString& error) {
    {
        const std::lock_guard<std::mutex> guard(socket_mutex_);
        if (interrupted_) {
            return;
        }
        interrupted_ = true;
        // Shutting down wakes a blocked receive but keeps the descriptor, which the system could
        // otherwise give to another file while the queue still reads from it.
        socket_.shutdown();
    }
    setState(State::Failed, error);
    // The socket is closed on the queue, after whatever it was doing.
    enqueue([this] { closeSocket(); });
}

#pragma once

#include "wire/Socket.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// One TCP connection whose work runs in order on a serial queue, a thread
// named "Ombrix IPC Queue": connecting, sends in the order they were issued,
// and receives of an exact byte count. Every completion runs on that thread,
// so a caller that blocks on the main thread never stands in their way.
//
// A caller may also do its work on its own thread when the queue is idle
// (runHere): the queue then waits for it as for one of its own tasks, and
// the work goes between what was issued before and after, as if queued. A
// request and its answer done that way cost no thread hand-off.
class IpcConnection {
public:
    enum class State { Setup, Preparing, Ready, Waiting, Failed, Cancelled };
    // Runs on the queue; error is empty for states without one.
    using StateHandler = std::function<void(State, const QString& error)>;
    // An empty error means the bytes were handed to the connection.
    using SendCompletion = std::function<void(const QString& error)>;
    // data holds the bytes received (empty when the peer closed); error is
    // set when receiving failed.
    using ReceiveCompletion = std::function<void(const QByteArray& data, const QString& error)>;

    IpcConnection(const QString& host, quint16 port);
    ~IpcConnection();
    IpcConnection(const IpcConnection&) = delete;
    IpcConnection& operator=(const IpcConnection&) = delete;

    void setStateHandler(StateHandler handler);
    // Connects on the queue and returns at once; work issued before the
    // connection is ready waits for it on the queue.
    void start();
    // Several buffers sent back to back, each with its own completion.
    void send(const QList<std::pair<QByteArray, SendCompletion>>& batch);
    void receive(qsizetype exactly, ReceiveCompletion completion);
    // Closes the connection; later work completes with an error.
    void cancel();
    // From a completion (on the queue): closes the connection at once and
    // reports it failed, for a stream that cannot be trusted any more.
    void failNow(const QString& error);
    // Runs work on the calling thread in the queue's place when nothing is
    // queued or running and the connection is open: work may send, receive
    // (with a timeout of its own: nothing interrupts it) and call failNow.
    // False, and nothing run, when the queue is busy or the connection is not
    // open; work issued to the queue meanwhile waits until work returns.
    bool runHere(const std::function<void(Wire::Socket& socket)>& work);
    // From any thread (a caller that waited too long): a send or receive
    // blocked on the queue returns at once, the connection reports itself
    // failed, and later work fails without waiting.
    void interrupt(const QString& error);

    State state() const;

private:
    class Queue : public QThread {
    public:
        explicit Queue(IpcConnection* owner) : owner_(owner) {}

    protected:
        void run() override { owner_->runQueue(); }

    private:
        IpcConnection* owner_;
    };

    void enqueue(std::function<void()> task);
    void runQueue();
    void setState(State state, const QString& error = {});
    void closeSocket();
    void connectNow();

    QString host_;
    quint16 port_;
    Queue thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // A task runs: on the queue (running_) or on a caller's thread (borrowed_).
    bool running_ = false;
    bool borrowed_ = false;
    StateHandler state_handler_;
    State state_ = State::Setup;
    // Sends and receives run on the queue only; closing it (on the queue) and
    // interrupting it (from any thread) hold socket_mutex_, so a descriptor
    // is never shut down after it was closed.
    Wire::Socket socket_;
    std::mutex socket_mutex_;
    bool interrupted_ = false; // guarded by socket_mutex_
};

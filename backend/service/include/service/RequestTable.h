#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

// The requests of the wire protocol, in one table: for each id, the members
// the request needs with their types, and the handler that serves it. The
// listener decodes frames with the table on its own thread; the controller
// dispatches the decoded requests with it on the main thread.
class RequestTable {
public:
    enum class Type {
        Text,       // a JSON string
        Integer,    // a JSON integer
        TextOrNull, // a JSON string, or null (taken as the empty text)
    };
    struct Member {
        const char* name;
        Type type;
    };

    // A request taken off the wire: its row of the table and the values of
    // the row's members, in the row's order.
    struct Request {
        int row = -1;
        QVariantList values;

        QString text(int index) const { return values.value(index).toString(); }
        int integer(int index) const { return values.value(index).toInt(); }
    };
    using Handler = std::function<void(const Request&)>;

    struct Entry {
        QByteArray id;
        std::vector<Member> members;
        Handler handler;
        // The connection ends after this request ("quit").
        bool ends_session = false;
    };

    // Requests nest two levels at most; a body nested deeper than this is
    // refused before it is parsed.
    static constexpr int MAX_NESTING = 32;

    explicit RequestTable(std::vector<Entry> entries);

    // One request body: the request, or nullopt with the reason it was skipped
    // in *problem (left empty for a body that asks for nothing, JSON null).
    // Every failure to decode is a skipped body, never an exception: a body
    // that is not UTF-8, holds a NUL byte, nests too deep, is not JSON, holds
    // a number beyond a double, or lacks what the request needs.
    // Safe on any thread: the table does not change after construction.
    std::optional<Request> decode(const QByteArray& body, QString* problem) const;

    const QByteArray& id(const Request& request) const;
    bool endsSession(const Request& request) const;
    // Runs the request's handler.
    void dispatch(const Request& request) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::optional<Request> decodeChecked(const QByteArray& body, QString* problem) const;

    std::vector<Entry> entries_;
};

Q_DECLARE_METATYPE(RequestTable::Request)

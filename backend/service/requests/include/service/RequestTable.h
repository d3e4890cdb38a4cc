#pragma once

#include "wire/Contract.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The requests the back end serves, in one table: the kinds of request of
// the wire contract, each with the handler that serves it. The listener
// decodes frames with the table on its own thread; the controller dispatches
// the decoded requests with it on the main thread.
class RequestTable {
public:
    // A request taken off the wire: its row of the table and the values of
    // the row's members, in the order of its kind's members.
    struct Request {
        int row = -1;
        QVariantList values;

        QString text(int index) const { return values.value(index).toString(); }
        int integer(int index) const { return values.value(index).toInt(); }
    };
    // Serves a request: the answer's JSON text for a kind that is answered.
    using Handler = std::function<std::optional<QByteArray>(const Request&)>;

    struct Entry {
        const Wire::RequestKind* kind = nullptr;
        Handler handler; // none: the request is decoded, and nothing runs
    };

    // The entry of a kind, served by handler. The handler takes the request's
    // values typed as the kind's members say (QString for a text, int for an
    // integer, QString for a text or null, null being the empty text), and
    // returns the answer's JSON text (QByteArray) exactly when the kind is
    // answered: a handler that does not fit its kind does not build.
    template <const Wire::RequestKind& kind, typename Function> static Entry bind(Function handler);

    // Requests nest two levels at most; a body nested deeper than this is
    // refused before it is parsed.
    static constexpr int MAX_NESTING = 32;

    // answer receives the answers of the requests that are answered.
    explicit RequestTable(std::vector<Entry> entries,
                          std::function<void(const QByteArray&)> answer = {});

    // One request body: the request, or nullopt with the reason it was skipped
    // in *problem (left empty for a body that asks for nothing, JSON null).
    // Every failure to decode is a skipped body, never an exception: a body
    // that is not UTF-8, holds a NUL byte, nests too deep, is not JSON, holds
    // a number beyond a double, or lacks what the request needs.
    // Safe on any thread: the table does not change after construction.
    std::optional<Request> decode(const QByteArray& body, QString* problem) const;

    QByteArray id(const Request& request) const;
    bool endsSession(const Request& request) const;
    // Runs the request's handler, and hands its answer on.
    void dispatch(const Request& request) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::optional<Request> decodeChecked(const QByteArray& body, QString* problem) const;

    template <Wire::ValueType type> static auto value(const QVariant& variant) {
        if constexpr (type == Wire::ValueType::Integer) {
            return variant.toInt();
        } else {
            return variant.toString();
        }
    }

    template <const Wire::RequestKind& kind, typename Function, std::size_t... I>
    static std::optional<QByteArray> call(const Function& handler, const Request& request,
                                          std::index_sequence<I...>);

    std::vector<Entry> entries_;
    std::function<void(const QByteArray&)> answer_;
};

template <const Wire::RequestKind& kind, typename Function, std::size_t... I>
std::optional<QByteArray> RequestTable::call(const Function& handler, const Request& request,
                                             std::index_sequence<I...>) {
    using Result = std::invoke_result_t<const Function&,
                                        decltype(value<kind.members()[I].type>(QVariant()))...>;
    if constexpr (kind.answered()) {
        static_assert(std::is_same_v<Result, QByteArray>,
                      "the kind is answered: its handler returns the answer's JSON text");
        return handler(value<kind.members()[I].type>(request.values.at(I))...);
    } else {
        static_assert(std::is_void_v<Result>,
                      "the kind is not answered: its handler returns nothing");
        handler(value<kind.members()[I].type>(request.values.at(I))...);
        return std::nullopt;
    }
}

template <const Wire::RequestKind& kind, typename Function>
RequestTable::Entry RequestTable::bind(Function handler) {
    return {&kind, [handler = std::move(handler)](const Request& request) {
                return call<kind>(handler, request,
                                  std::make_index_sequence<kind.members().size()>());
            }};
}

Q_DECLARE_METATYPE(RequestTable::Request)

// Fuzz target: a byte stream as a client sends it to the back end's port,
// cut into request frames by their 2-byte length headers, the first taken as
// the hello, each body decoded with the back end's request table over every
// kind of request of the wire contract.
// Nothing may crash, hang, read out of bounds or leak, whatever the bytes.

#include "core/JsonText.h"
#include "service/RequestTable.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

// Every kind, without handlers: the decoding is what is tried.
const RequestTable& table() {
    static const RequestTable requests([] {
        std::vector<RequestTable::Entry> entries;
        for (const Wire::RequestKind* kind : Wire::REQUESTS) {
            entries.push_back({kind, {}});
        }
        return entries;
    }());
    return requests;
}

// What the listener checks of a hello before it compares the token.
bool looks_like_hello(const QByteArray& body) {
    if (!JsonText::nesting_within(body, RequestTable::MAX_NESTING)) {
        return false;
    }
    try {
        const auto hello = nlohmann::json::parse(body.cbegin(), body.cend());
        return hello.is_object() && hello.value(Wire::ID, "") == Wire::HELLO.id;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray stream(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype at = 0;
    bool first = true;
    while (stream.size() - at >= Protocol::REQUEST_HEADER_SIZE) {
        const quint16 length = Protocol::request_length(stream.constData() + at);
        at += Protocol::REQUEST_HEADER_SIZE;
        if (stream.size() - at < length) {
            break; // the rest of the body never came
        }
        const QByteArray body = stream.mid(at, length);
        at += length;
        if (first) {
            looks_like_hello(body);
            first = false;
            continue;
        }
        QString problem;
        if (const auto request = table().decode(body, &problem)) {
            table().id(*request);
            table().endsSession(*request);
            table().dispatch(*request);
        }
    }
    return 0;
}

/*
 * Converts body lengths to big-endian prefixes and back with shifts, so the host's byte order does
 * not matter. The frame builders prepend the matching header to a body. The port is asked of the
 * platform on each call, the response limit only once.
 */
#include "wire/Protocol.h"

#include "platform/Endpoints.h"
#include "platform/OsInfo.h"

#include <QRandomGenerator>
#include <algorithm>

namespace Protocol {

quint16 port() {
    return Platform::port_setting().value_or(DEFAULT_PORT);
}

qint64 max_response_size() {
    static const qint64 limit = [] {
        // Unknown memory counts as 0 and so gets the minimum; 4 GiB gives 512 MiB.
        const quint64 memory = Platform::physical_memory().value_or(0);
        return static_cast<qint64>(
            std::clamp<quint64>(memory / 8, MIN_RESPONSE_LIMIT, MAX_RESPONSE_LIMIT));
    }();
    return limit;
}

QByteArray request_header(qsizetype body_size) {
    Q_ASSERT(body_size <= MAX_REQUEST_SIZE);
    // A longer body would wrap here: 65536 would announce 0.
    const auto length = static_cast<quint16>(body_size);
    QByteArray header(REQUEST_HEADER_SIZE, '\0');
    // A length of 300 becomes the bytes 1 and 44.
    header[0] = static_cast<char>(length >> 8);
    header[1] = static_cast<char>(length & 0xff);
    return header;
}

QByteArray request_frame(const QByteArray& body) {
    return request_header(body.size()) + body;
}

QByteArray response_header(qsizetype body_size) {
    const auto length = static_cast<quint32>(body_size);
    QByteArray header;
    header.reserve(RESPONSE_HEADER_SIZE);
    for (const int shift : {24, 16, 8, 0}) {
        header.append(static_cast<char>((length >> shift) & 0xff));
    }
    return header;
}

QByteArray response_frame(const QByteArray& body) {
    QByteArray frame;
    frame.reserve(RESPONSE_HEADER_SIZE + body.size());
    frame.append(response_header(body.size()));
    frame.append(body);
    return frame;
}

quint16 request_length(const char* header) {
    // Through a signed char, a byte from 128 up would turn negative and spoil the higher bits.
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);
    return static_cast<quint16>((bytes[0] << 8) | bytes[1]);
}

quint32 response_length(const char* header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);
    // Widened first, because a byte from 128 up shifted by 24 does not fit an int.
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) |
           quint32(bytes[3]);
}

QByteArray make_token() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    // The explicit size keeps zero bytes, which would otherwise end the string early.
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace Protocol

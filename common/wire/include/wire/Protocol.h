#pragma once

#include <QByteArray>
#include <QtGlobal>

// The wire protocol between the front end and the back end: one TCP
// connection on the loopback interface; request frames from the front end
// (a 2-byte big-endian length, then a UTF-8 JSON body), response frames from
// the back end (a 4-byte big-endian length, then the body).
namespace Protocol {

// The host name both programs use, and the port unless the platform names another.
inline constexpr const char* HOST = "localhost";
inline constexpr quint16 DEFAULT_PORT = 50818;

inline constexpr int REQUEST_HEADER_SIZE = 2;
inline constexpr int RESPONSE_HEADER_SIZE = 4;

// The longest request body a header can announce.
inline constexpr qsizetype MAX_REQUEST_SIZE = 65535;
// The longest response body the front end reads: what this machine's memory
// allows, an eighth of it (reading and decoding an answer takes about three
// times its size), at least 64 MiB and at most 2 GiB. The all-apps document
// takes about 460 bytes an app: 200,000 apps are 92 MB, which a machine of
// 1 GiB takes. A longer answer ends the connection, because the stream
// cannot be resynchronised past it.
qint64 max_response_size();
inline constexpr qint64 MIN_RESPONSE_LIMIT = 64 * 1024 * 1024;
inline constexpr qint64 MAX_RESPONSE_LIMIT = 2048LL * 1024 * 1024;

// The port of this run: the platform's setting, or the default.
quint16 port();

// Frames. A request body must not be longer than MAX_REQUEST_SIZE.
QByteArray request_header(qsizetype body_size);
QByteArray request_frame(const QByteArray& body);
QByteArray response_header(qsizetype body_size);
QByteArray response_frame(const QByteArray& body);

// The token a client proves itself with in its hello: 32 random bytes from
// the system's secure generator, as 64 hexadecimal digits.
QByteArray make_token();

// The length a header announces; the header holds exactly the header size.
quint16 request_length(const char* header);
quint32 response_length(const char* header);

} // namespace Protocol

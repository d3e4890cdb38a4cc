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
// The longest response body the front end reads; a longer one ends the
// connection, because the stream cannot be resynchronised past it. The
// all-apps document of 100,000 apps (about 48 MB) fits.
inline constexpr qint64 MAX_RESPONSE_SIZE = 64 * 1024 * 1024;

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

// The socket error codes and texts the transport reports. The codes are the
// Windows Sockets numbers the protocol's peers know; Qt's socket errors are
// mapped to the code that means the same.
#pragma once

#include <QAbstractSocket>
#include <QString>

namespace corvalis::transport {

// Our own code for a peer that broke the protocol (bad Length, a stream block
// past the announced size, ...): not a socket error, so outside the table.
inline constexpr int kProtocolViolation = -1;
// Our own code for a TLS connection that could not be set up or verified (the
// certificate is not trusted, does not match the pinned fingerprint, or the
// peer does not speak TLS). The connection is dropped; nothing falls back to plain.
inline constexpr int kTlsUntrusted = -2;

// The text of a Windows Sockets error code; "Unkown error was encountered!"
// for any code not in the table.
QString socketErrorText(int code);

// The code for a Qt socket error (0 when none fits).
int socketErrorCode(QAbstractSocket::SocketError error);

} // namespace corvalis::transport

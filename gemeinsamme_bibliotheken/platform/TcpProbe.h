#pragma once
// Whether a server on the host takes a TCP connection on the port within the
// time-out (milliseconds). A non-blocking connect, so that a host that does
// not answer holds the caller no longer than the bound.

#include <QString>

bool TcpListens(const QString &host, int port, int timeoutMs);

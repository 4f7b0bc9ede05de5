#pragma once
// Local endpoints of the suite's named pipes. A pipe "\\.\pipe\NAME" of the
// local computer is a QLocalServer/QLocalSocket at one path in the per-user
// runtime folder, so that the server and every client meet at the same place.

#include <QString>

class QLocalServer;

namespace PipeEndpoint {

// The pipe through which the communication process hands out its control port.
inline constexpr char kServerPipe[] = "TolvaNT";

// Full path of the local endpoint of a pipe ("TolvaNT", or a full pipe name
// "\\.\pipe\TolvaNT"), or the empty text (with *error) when the name is not a
// plain pipe name or the runtime folder cannot be used.
QString LocalPath(const QString &pipeName = QLatin1String(kServerPipe), QString *error = nullptr);

// Makes `server` listen at the local endpoint of the pipe, reachable by the
// current user only (through the private runtime folder). An endpoint left behind by a server that died is taken
// over; one that a running server still answers on is not (false, *error).
bool Listen(QLocalServer &server, const QString &pipeName = QLatin1String(kServerPipe), QString *error = nullptr);

// Splits "\\HOST\pipe\NAME" into its host ("." is the local computer) and its
// name; a bare "NAME" is a pipe of the local computer. False for anything else.
bool Split(const QString &fullName, QString &host, QString &name);

// True when a host part of a pipe name is the local computer (".", "127.0.0.1",
// "localhost").
bool IsLocalHost(const QString &host);

} // namespace PipeEndpoint

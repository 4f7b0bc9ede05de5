#pragma once
// Pieces shared by the benchmarks that fill a site database and start the
// communication process.

#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

#include <cstdint>
#include <cstdio>

namespace benchsite {

// Runs a prepared statement with its values bound in order; prints the
// database's error when it fails.
inline bool Exec(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The control port that the local communication process hands out on its
// pipe (four hex digits as UTF-16); 0 until it answers.
inline uint16_t ControlPortFromPipe()
{
    QLocalSocket pipe;
    pipe.connectToServer(PipeEndpoint::LocalPath());
    if (!pipe.waitForConnected(200))
        return 0;
    QByteArray bytes;
    while (bytes.size() < 8 && pipe.waitForReadyRead(1000))
        bytes += pipe.readAll();
    QByteArray digits;
    for (int i = 0; i + 1 < bytes.size() && digits.size() < 4; i += 2)
        digits += bytes.at(i);
    bool ok = false;
    const uint16_t port = uint16_t(digits.toUInt(&ok, 16));
    return ok ? port : 0;
}

} // namespace benchsite

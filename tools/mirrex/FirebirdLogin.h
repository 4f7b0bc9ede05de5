#pragma once
// One attachment through Firebird's own client interface, to learn why a
// login fails: Qt's driver reports only the SQL code, not Firebird's error
// code, and a refused login must be told apart from other failures.

#include <QSqlDatabase>
#include <QString>

namespace FirebirdLogin {

// Firebird's error code of a refused user name or password.
inline constexpr long kLoginRefused = 335544472;

struct Result
{
    bool ok = false;
    long iscCode = 0; // first error code of the status vector; 0 on success
    QString message;  // the client's text of the failure
};

// "host/port:path" (or the plain path) of a QIBASE connection's settings.
QString AttachText(const QSqlDatabase &connection);

// Attaches and detaches at once; never logs the password.
Result TryAttach(const QString &attachText, const QString &user, const QString &password);

} // namespace FirebirdLogin

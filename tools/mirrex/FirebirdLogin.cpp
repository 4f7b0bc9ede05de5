/*
 * Makes one attachment to a Firebird database through the C client interface and hands back the
 * first error code with the client's text. The settings of a Qt connection become the attach text,
 * which goes with user and password into the parameter block of the attach call.
 */
#include "tools/mirrex/FirebirdLogin.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"

#include <QByteArray>
#include <QStringList>

#include <ibase.h>

namespace FirebirdLogin {

QString AttachText(const QSqlDatabase &connection)
{
    DatabaseTools::DatabaseTarget t;
    t.host = connection.hostName();
    t.port = connection.port();
    t.path = connection.databaseName();
    return t.ToText();
}

namespace {

void addItem(QByteArray &dpb, char tag, const QByteArray &value)
{
    // The length field is a single byte, so longer values are cut: 300 bytes are stored as length
    // 255 followed by the first 255 bytes.
    dpb.append(tag);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

} // namespace

Result TryAttach(const QString &attachText, const QString &user, const QString &password)
{
    DatabaseTools::PrepareFirebirdEnvironment();
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    addItem(dpb, char(isc_dpb_user_name), (user.isEmpty() ? QStringLiteral("SYSDBA") : user).toUtf8());
    addItem(dpb, char(isc_dpb_password), password.toUtf8());
    addItem(dpb, char(isc_dpb_lc_ctype), QByteArrayLiteral("UTF8"));
    const QByteArray name = attachText.toUtf8();

    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    Result r;
    const DatabaseTools::KeepStopSignals keep;
    if (isc_attach_database(status, short(name.size()), name.constData(), &handle, short(dpb.size()),
                            dpb.constData()) == 0) {
        isc_detach_database(status, &handle);
        r.ok = true;
        return r;
    }
    r.iscCode = long(status[1]);
    const ISC_STATUS *p = status;
    char buffer[1024];
    QStringList parts;
    // Each call takes one message and moves p on through the status vector; zero ends the loop.
    while (fb_interpret(buffer, sizeof buffer, &p) > 0)
        parts << QString::fromLocal8Bit(buffer);
    r.message = parts.join(QLatin1Char('\n'));
    return r;
}

} // namespace FirebirdLogin

// Mail settings, the test mail and the remote-access settings of the API
// object: each method runs its store's operation for the logged-in user's
// configuration inside the object's frame.

#include "marlun/api/ruvoMarlun.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/services/Mailsenden.h"
#include "marlun/services/MarlunEMail.h"
#include "marlun/services/MarlunRemoteSettings.h"

namespace
{
// Passes the mail and remote-access calls of the API object on to the stores FEMailSender,
// FEMailReceivers, FEMailServer and FRemoteSettings. Each method hands Run its name, the caller's
// output reference, a fallback result and a lambda that assigns the store's answer. For mail
// entries the fallback comes from the helpers here and carries returncode -1; for numbers it is a
// plain -1. Receivers and servers are read with a First call followed by Next calls. SendTestMail
// brings the three mail stores together and adds its own login, lock and busy checks.
MailSenderEntry refusedSender()
{
    MailSenderEntry e;
    e.returncode = -1;
    return e;
}
MailReceiverEntry refusedReceiver()
{
    MailReceiverEntry e;
    e.returncode = -1;
    return e;
}
// Only returncode is set here; the other fields keep what the entry's own construction gives them,
// so a caller has to look at returncode before using them.
MailServerEntry refusedServer()
{
    MailServerEntry e;
    e.returncode = -1;
    return e;
}
} // namespace

HRESULT TruvoMarlun::GetMailSender(MailSenderEntry &Value)
{
    return Run("GetMailSender", Value, refusedSender(), [&](MailSenderEntry &r) { r = FEMailSender->GetMailSender(); });
}

HRESULT TruvoMarlun::ChangeMailSender(const QString &company, const QString &email, const QString &phone, int32_t &returncode)
{
    return Run("ChangeMailSender", returncode, -1,
               [&](int32_t &r) { r = FEMailSender->ChangeMailSender(company, email, phone); });
}

HRESULT TruvoMarlun::GetMailReceiverFirst(MailReceiverEntry &Value)
{
    return Run("GetMailReceiverFirst", Value, refusedReceiver(),
               [&](MailReceiverEntry &r) { r = FEMailReceivers->GetMailReceiverFirst(); });
}

// Takes no position from the caller: the walk is continued by FEMailReceivers itself, so
// GetMailReceiverFirst has to come before it.
HRESULT TruvoMarlun::GetMailReceiverNext(MailReceiverEntry &Value)
{
    return Run("GetMailReceiverNext", Value, refusedReceiver(),
               [&](MailReceiverEntry &r) { r = FEMailReceivers->GetMailReceiverNext(); });
}

// The store's number goes out through receiverID, and DeleteMailReceiver takes a receiverID back
// to name the entry. The fallback -1 stands for no new receiver.
HRESULT TruvoMarlun::InsertMailReceiver(int32_t receiverType, const QString &receiverAddress, int32_t &receiverID)
{
    return Run("InsertMailReceiver", receiverID, -1,
               [&](int32_t &r) { r = FEMailReceivers->InsertMailReceiver(receiverType, receiverAddress); });
}

HRESULT TruvoMarlun::DeleteMailReceiver(int32_t receiverID, int32_t &Value)
{
    return Run("DeleteMailReceiver", Value, -1, [&](int32_t &r) { r = FEMailReceivers->DeleteMailReceiver(receiverID); });
}

HRESULT TruvoMarlun::GetMailServerFirst(MailServerEntry &Value)
{
    return Run("GetMailServerFirst", Value, refusedServer(),
               [&](MailServerEntry &r) { r = FEMailServer->GetMailServerFirst(); });
}

HRESULT TruvoMarlun::GetMailServerNext(MailServerEntry &Value)
{
    return Run("GetMailServerNext", Value, refusedServer(),
               [&](MailServerEntry &r) { r = FEMailServer->GetMailServerNext(); });
}

// Five of the seven inputs are strings, so the compiler does not notice two of them swapped; the
// order here must match the store's InsertMailServer exactly.
HRESULT TruvoMarlun::InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser,
                                      const QString &ServerPassword, int32_t ConnectionType, const QString &Connection,
                                      const QString &ConnectionPassword, int32_t &Value)
{
    return Run("InsertMailServer", Value, -1, [&](int32_t &r) {
        r = FEMailServer->InsertMailServer(ServerName, ServerPort, ServerUser, ServerPassword, ConnectionType, Connection,
                                           ConnectionPassword);
    });
}

HRESULT TruvoMarlun::DeleteAllMailServers(int32_t &Value)
{
    return Run("DeleteAllMailServers", Value, -1, [&](int32_t &r) { r = FEMailServer->DeleteAllMailServers(); });
}

// The answer is the text SendMail returns. A refused guard, a mail already under way and a failed
// sending all leave it empty, so an empty answer does not tell the caller which of them happened.
HRESULT TruvoMarlun::SendTestMail(QString &Value)
{
    return Run("SendTestMail", Value, QString(), [&](QString &r) {
        // A test mail goes out for a logged-in user of an unlocked
        // application only; while another mail is being sent the answer is
        // empty at once. Mails only waiting for their next round let it go
        // first.
        const TMarlunGuard guard{QStringLiteral("E-Mail Versand"),
                                 QStringLiteral("SendTestMail: nicht angemeldet"),
                                 QStringLiteral("SendTestMail: versuchter Funktionsaufruf trotz gesperrter Anwendung"),
                                 0,
                                 QChar(),
                                 QString(),
                                 -1,
                                 -1};
        // The guard comes first because the user's names are read further down and mean something
        // only after a login. Its result is only compared with None, so both kinds of refusal end
        // the same way.
        if (CheckGuard(guard, *FPermissionMgr, *FDB) != TGuardRefusal::None)
            return;
        if (MailBeingSent())
            return;
        // Caught here and not left to Run, so that a failed sending is logged under the mail
        // source and the call ends with an empty text. Only std::exception is caught; anything
        // else passes on to Run.
        try {
            r = FEMailReceivers->SendMail(*FEMailServer, *FEMailSender, FUserManager->user.PersonName,
                                          FUserManager->user.ConfigurationName);
        } catch (const std::exception &e) {
            Log()->SendException(QStringLiteral("E-Mail Versand"),
                                 QStringLiteral("Fehler beim Senden einer Fehler e-mail: ") + QString::fromUtf8(e.what()) +
                                     QStringLiteral(" Position: TestMail"),
                                 e);
            r.clear();
        }
    });
}

// Unlike the mail entries, the fallback is the set of defaults from TMarlunRemoteSettings and not
// an entry marked by a helper of this file.
HRESULT TruvoMarlun::GetRemoteSettings(RemoteSettings &Value)
{
    return Run("GetRemoteSettings", Value, TMarlunRemoteSettings::Defaults(), [&](RemoteSettings &r) {
        r = FRemoteSettings->GetRemoteSettings(FUserManager->user.ConfigurationID);
    });
}

// All seven settings are int32_t in a row: keep their order equal to that of SetRemoteSettings,
// since a swap of, say, OPCPort and StatusPort would still compile.
HRESULT TruvoMarlun::ChangeRemoteSettings(int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort, int32_t StatusWebsite,
                                          int32_t StatusHTTPS, int32_t StatusPort, int32_t RefreshInterval, int32_t &Value)
{
    return Run("ChangeRemoteSettings", Value, -1, [&](int32_t &r) {
        r = FRemoteSettings->SetRemoteSettings(FUserManager->user.ConfigurationID, OPC, OPCHTTPS, OPCPort, StatusWebsite,
                                               StatusHTTPS, StatusPort, RefreshInterval);
    });
}

HRESULT TruvoMarlun::RenewRemotePasswordHash(const QString &password, int32_t &Value)
{
    return Run("RenewRemotePasswordHash", Value, -1, [&](int32_t &r) {
        // The configuration comes from the logged-in user and not from the caller, so the call
        // acts on that user's own configuration ID.
        r = FRemoteSettings->RenewRemotePasswordHash(FUserManager->user.ConfigurationID, password);
    });
}

HRESULT TruvoMarlun::SetRemoteLogin(const QString &username, const QString &password, int32_t &Value)
{
    return Run("SetRemoteLogin", Value, -1, [&](int32_t &r) {
        r = FRemoteSettings->SetRemoteLogin(FUserManager->user.ConfigurationID, username, password);
    });
}

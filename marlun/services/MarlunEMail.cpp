/*
 * Keeps the mail sender, servers and receivers of a configuration in the database, hands them out
 * through calls guarded by login and rights, and gathers them into one mail. Each of the three
 * classes caches what it read for the current ConfigurationID and drops it when that number
 * changes. Servers and receivers are walked with a First call followed by Next calls; the end of a
 * walk or a successful insert or delete empties their cache. PrepareMailSettings joins the three
 * caches into a TMailJob, which SendMail completes with a test text and passes to SendMailSync.
 */
#include "marlun/services/MarlunEMail.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/PasswordEncryption.h"
#include "marlun/model/UserDb.h"
#include "marlun/services/ReportLanguageTexts.h"

namespace
{
const QString kSource = QStringLiteral("marlun_email");
const QString kSendSource = QStringLiteral("E-Mail Versand");

// Object numbers that the guards test a right on. The calls below ask with the letter L where they
// read and with S where they insert, change or delete.
enum : int32_t { kServers = 4001, kReceivers = 4002, kSender = 4003 };

// The guard of one operation with its own three texts.
// The family refuses before login with ": nicht angemeldet"; the wording
// of a missing right is each method's own.
const TMarlunGuards kGuards(kSource, {.NotLoggedIn = QStringLiteral(": nicht angemeldet")});

// The two differ only in the capital K, in the text as in the constant's name; swapping them
// changes a method's refusal wording.
const QString kKeine = QStringLiteral(": Keine Berechtigung für Objekt ");
const QString kkeine = QStringLiteral(": keine Berechtigung für Objekt ");

// Called ahead of the checks, so a call that is then refused leaves its name in the log too.
void entryLine(const QString &method) { Log()->Send(TLogging::LevelInfo, kSource, method); }

// The guard without its right test (walk steps that end before it).
bool loggedInAndUnlocked(const TMarlunGuard &guard, TMarlunBerechtigungen &permissions, TMarlunDatenbank &db)
{
    TMarlunGuard noRight = guard;
    noRight.Object = 0;
    return CheckGuard(noRight, permissions, db) == TGuardRefusal::None;
}
} // namespace

// ---------------------------------------------------------------------------
// Sender

TMarlunEMailSender::TMarlunEMailSender(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

// The cache holds one configuration at a time: when the user moves from configuration 3 to 5, the
// sender of 3 is dropped, and going back to 3 needs a new read. Code that uses FMailSender or its
// loaded flag must run this first, or it could hand out another configuration's sender.
void TMarlunEMailSender::followConfiguration()
{
    const int32_t current = FPermissionMgr.User().ConfigurationID;
    if (current != FCacheConfiguration) {
        FMailSender = tMailSenderEntry();
        FMailSenderLoaded = false;
        FCacheConfiguration = current;
    }
}

bool TMarlunEMailSender::MailSenderLoaded()
{
    followConfiguration();
    return FMailSenderLoaded;
}

tMailSenderEntry TMarlunEMailSender::MailSender()
{
    followConfiguration();
    return FMailSender;
}

MailSenderEntry TMarlunEMailSender::GetMailSender()
{
    const QString method = QStringLiteral("GetMailSender");
    entryLine(method);
    MailSenderEntry entry;
    if (!PassGuard(kGuards.Of(method, kSender, QLatin1Char('L'), kKeine), FPermissionMgr, FDB, entry.returncode))
        return entry;
    followConfiguration();
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select firma, email, telefon from ruvo_mailsender where konfigurationid = ?"),
                                   {FPermissionMgr.User().ConfigurationID});
        if (!q.next()) {
            // A missing row is not treated as an error: the fields stay empty and the loaded flag
            // is left as it is. While that flag is false, PrepareMailSettings queries again for
            // the next mail.
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("GetMailSender: keine Absenderdaten geladen"));
            return entry;
        }
        entry.company = q.value(0).toString();
        entry.email = q.value(1).toString();
        entry.phone = q.value(2).toString();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in GetMailSender: "), e);
        // A fresh record, so that no half-filled fields go out with the -2.
        entry = MailSenderEntry();
        entry.returncode = -2;
        return entry;
    }
    // Filled by position, so the order must stay firma, e_mail, telefon as tMailSenderEntry
    // declares them; with three texts in a row the compiler would not notice a swap.
    FMailSender = {entry.company, entry.email, entry.phone};
    FMailSenderLoaded = true;
    return entry;
}

// Returns 0 when stored, -2 when not and -3 for a refused address; a refusal by the guard returns
// what it left in result, which starts at -1. The address is tested before the guard, so -3 can
// come back without a login. An empty address is accepted here, unlike in InsertMailReceiver.
int32_t TMarlunEMailSender::ChangeMailSender(const QString &Company, const QString &EMail, const QString &Phone)
{
    const QString method = QStringLiteral("ChangeMailSender");
    entryLine(method);
    // Cut before the test and the storing, so the table and the cache are given the same text: of
    // a phone number with 35 characters both get the first 30.
    const QString company = Company.left(64);
    const QString email = EMail.left(255);
    const QString phone = Phone.left(30);
    // The address becomes the envelope sender and the From header.
    if (!email.isEmpty() && !mailtext::IsSafeAddress(email)) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("ChangeMailSender: e-mail Adresse mit Steuerzeichen abgewiesen"));
        return -3;
    }
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(method, kSender, QLatin1Char('S'), kKeine), FPermissionMgr, FDB, result))
        return result;
    followConfiguration();
    const int32_t configuration = FPermissionMgr.User().ConfigurationID;
    {
        // Delete and insert in one transaction: a failed insert keeps the old row.
        std::lock_guard<std::recursive_mutex> lock(FDB.FLock);
        // Declared after the lock and therefore destroyed before it, so the transaction is over by
        // the time another thread gets the mutex. The chain of && stops at the first failing step;
        // Commit is reached only when delete and insert have both succeeded.
        TMarlunTransaction tx(FDB);
        const bool stored = tx.Active() &&
                            FDB.DeleteSQL(QStringLiteral("ruvo_mailsender"), QStringLiteral("where konfigurationid = ?"),
                                          {configuration}, false) &&
                            FDB.InsertSQL(QStringLiteral("ruvo_mailsender"),
                                          {{QStringLiteral("konfigurationid"), configuration},
                                           {QStringLiteral("firma"), company},
                                           {QStringLiteral("email"), email},
                                           {QStringLiteral("telefon"), phone}},
                                          false) &&
                            tx.Commit();
        if (!stored) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("ChangeMailSender: Fehler beim Speichern geänderter Absenderdaten"));
            return -2;
        }
    }
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("ChangeMailSender erfolgreich. Firma: ") + company + QStringLiteral(", e-mail: ") + email +
                    QStringLiteral(", Telefon: ") + phone);
    FMailSender = {company, email, phone};
    FMailSenderLoaded = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Servers

TMarlunEMailServer::TMarlunEMailServer(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

// List and walk position go together: a position kept from an old list could point to a different
// server, or past the end, once the list is read again. -1 means that no walk is running, and
// GetMailServerNext then answers -2.
void TMarlunEMailServer::clearCache()
{
    FEMailServers.clear();
    FActMailServer = -1;
}

void TMarlunEMailServer::followConfiguration()
{
    const int32_t current = FPermissionMgr.User().ConfigurationID;
    if (current != FCacheConfiguration) {
        clearCache();
        FCacheConfiguration = current;
    }
}

QVector<TMailServerEntry> TMarlunEMailServer::EMailServers()
{
    followConfiguration();
    return FEMailServers;
}

// Tests no right itself: GetMailServerFirst does so beforehand, while PrepareMailSettings calls it
// directly. A filled list is kept; an empty one is queried again each time, as emptiness is the
// only sign of "not loaded". The order by emailid is also the order in which a mail is offered to
// the servers.
void TMarlunEMailServer::LoadEmailServers()
{
    followConfiguration();
    if (!FEMailServers.isEmpty())
        return;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(
            FDB,
            QStringLiteral("select servername, serverport, serverbenutzername, serverpasswort, verbindungstyp, verbindung, "
                           "verbindungspasswort from ruvo_mailserver where konfigurationid = ? order by emailid"),
            {FPermissionMgr.User().ConfigurationID});
        while (q.next()) {
            TMailServerEntry e;
            e.ServerName = q.value(0).toString();
            e.ServerPort = q.value(1).toInt();
            e.ServerUser = q.value(2).toString();
            // Decrypted here, so the cache, the records handed out and the mail job hold plain
            // text; InsertMailServer encrypts on the way in.
            e.ServerPasswort = passwort::DecryptMailPassword(q.value(3).toString());
            e.ConnectionType = q.value(4).toInt();
            e.Connection = q.value(5).toString();
            e.ConnectionPassword = passwort::DecryptMailPassword(q.value(6).toString());
            FEMailServers.append(e);
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in LoadEmailServers: "), e);
    }
}

namespace
{
// Sets returncode to 0, so assigning the record over entry also marks success. It returns a full
// copy, which lets the callers empty the cache right afterwards.
MailServerEntry toRecord(const TMailServerEntry &e)
{
    MailServerEntry r;
    r.ServerName = e.ServerName;
    r.ServerPort = e.ServerPort;
    r.ServerUser = e.ServerUser;
    r.ServerPassword = e.ServerPasswort;
    r.ConnectionType = e.ConnectionType;
    r.Connection = e.Connection;
    r.ConnectionPassword = e.ConnectionPassword;
    r.returncode = 0;
    return r;
}
} // namespace

// Begins a walk or restarts it; a list still cached from an unfinished walk is used without a
// query. With three servers the first is returned and the position becomes 1. With a single server
// 1 >= 1 holds at once, the cache is emptied, and the following GetMailServerNext returns -2.
MailServerEntry TMarlunEMailServer::GetMailServerFirst()
{
    const QString method = QStringLiteral("GetMailServerFirst");
    entryLine(method);
    MailServerEntry entry;
    if (!PassGuard(kGuards.Of(method, kServers, QLatin1Char('L'), kkeine), FPermissionMgr, FDB, entry.returncode))
        return entry;
    LoadEmailServers();
    FActMailServer = 0;
    if (FEMailServers.isEmpty()) {
        FActMailServer = -1;
        entry.returncode = -2;
        return entry;
    }
    entry = toRecord(FEMailServers.at(0));
    FActMailServer = 1;
    if (FActMailServer >= FEMailServers.size())
        clearCache();
    return entry;
}

// Needs GetMailServerFirst before it. With three servers the first call returns index 1 and the
// second index 2; the position is then 3, the cache is emptied, and a third call gets -2. Login is
// tested first, then the end of the walk, then the right, so a finished walk answers -2 without a
// test of the right.
MailServerEntry TMarlunEMailServer::GetMailServerNext()
{
    const QString method = QStringLiteral("GetMailServerNext");
    entryLine(method);
    MailServerEntry entry;
    const TMarlunGuard guard =
        kGuards.Of(method, kServers, QLatin1Char('L'), QStringLiteral(": keine Berechtigung auf Objekt "));
    if (!loggedInAndUnlocked(guard, FPermissionMgr, FDB)) {
        entry.returncode = -1;
        return entry;
    }
    followConfiguration();
    if (FActMailServer < 0 || FActMailServer >= FEMailServers.size()) {
        entry.returncode = -2;
        return entry;
    }
    if (!PassGuard(guard, FPermissionMgr, FDB, entry.returncode))
        return entry;
    entry = toRecord(FEMailServers.at(FActMailServer));
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("GetMailServerNext: ") + entry.ServerName);
    if (++FActMailServer >= FEMailServers.size())
        clearCache();
    return entry;
}

// Returns 0 and not the new emailid, unlike InsertMailReceiver. A successful insert empties the
// cache and so breaks off a walk that is under way.
int32_t TMarlunEMailServer::InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser,
                                             const QString &ServerPassword, int32_t ConnectionType,
                                             const QString &Connection, const QString &ConnectionPassword)
{
    const QString method = QStringLiteral("InsertMailServer");
    entryLine(method);
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(method, kServers, QLatin1Char('S'), kKeine), FPermissionMgr, FDB, result))
        return result;
    followConfiguration();
    const int id = FDB.InsertWithNewId(QStringLiteral("ruvo_mailserver"), QStringLiteral("emailid"),
                                       FPermissionMgr.User().ConfigurationID,
                                       {{QStringLiteral("servername"), ServerName},
                                        {QStringLiteral("serverport"), ServerPort},
                                        {QStringLiteral("serverbenutzername"), ServerUser},
                                        {QStringLiteral("serverpasswort"), passwort::EncryptMailPassword(ServerPassword)},
                                        {QStringLiteral("verbindungstyp"), ConnectionType},
                                        {QStringLiteral("verbindung"), Connection},
                                        {QStringLiteral("verbindungspasswort"),
                                         passwort::EncryptMailPassword(ConnectionPassword)}});
    if (id < 0)
        return -2;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("InsertMailServer: Neuer e-mail Server: ") + ServerName);
    clearCache();
    return 0;
}

int32_t TMarlunEMailServer::DeleteAllMailServers()
{
    const QString method = QStringLiteral("DeleteAllMailServers");
    entryLine(method);
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(method, kServers, QLatin1Char('S'), kKeine), FPermissionMgr, FDB, result))
        return result;
    followConfiguration();
    // A failed delete gives -1, where a failed insert gives -2, and leaves the cache and a running
    // walk as they are.
    if (!FDB.DeleteSQL(QStringLiteral("ruvo_mailserver"), QStringLiteral("where konfigurationid = ?"),
                       {FPermissionMgr.User().ConfigurationID}, true))
        return -1;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("DeleteAllMailServers: Alle e-mail Server gelöscht"));
    clearCache();
    return 0;
}

// ---------------------------------------------------------------------------
// Receivers

TMarlunEMailEmpfaenger::TMarlunEMailEmpfaenger(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

// Leaves the three receiver texts alone, as it also runs at the end of a walk. When
// PrepareMailSettings finds the list empty, it reads the table and builds the texts anew.
void TMarlunEMailEmpfaenger::clearCache()
{
    FMailReceivers.clear();
    FActMailRecID = -1;
}

// Unlike clearCache this empties the texts too: they hold addresses of the configuration just
// left, and a mail of the new one must not go to them.
void TMarlunEMailEmpfaenger::followConfiguration()
{
    const int32_t current = FPermissionMgr.User().ConfigurationID;
    if (current != FCacheConfiguration) {
        clearCache();
        FMailToList.clear();
        FMailCcList.clear();
        FMailBccList.clear();
        FCacheConfiguration = current;
    }
}

void TMarlunEMailEmpfaenger::LoadEmailReceivers()
{
    followConfiguration();
    if (!FMailReceivers.isEmpty())
        return;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select empfaengerid, empfaengertyp, empfaenger from ruvo_mailempfaenger "
                                                  "where konfigurationid = ? order by empfaengertyp, empfaenger"),
                                   {FPermissionMgr.User().ConfigurationID});
        while (q.next())
            FMailReceivers.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in LoadMailReceivers: "), e);
    }
    // Read anew (also when empty): the receiver texts are rebuilt, so a
    // deleted last receiver is not mailed any more.
    FLoadedNow = true;
}

namespace
{
MailReceiverEntry toRecord(const TMailReceiverEntry &e)
{
    MailReceiverEntry r;
    r.receiverID = e.ReceiverID;
    r.receiverType = e.ReceiverType;
    r.receiverAddress = e.ReceiverAddress;
    r.returncode = 0;
    return r;
}
} // namespace

MailReceiverEntry TMarlunEMailEmpfaenger::GetMailReceiverFirst()
{
    const QString method = QStringLiteral("GetMailReceiverFirst");
    entryLine(method);
    MailReceiverEntry entry;
    if (!PassGuard(kGuards.Of(method, kReceivers, QLatin1Char('L'), kKeine), FPermissionMgr, FDB, entry.returncode))
        return entry;
    LoadEmailReceivers();
    if (FMailReceivers.isEmpty()) {
        FActMailRecID = -1;
        entry.returncode = -2;
        return entry;
    }
    entry = toRecord(FMailReceivers.at(0));
    // Set after the load, because LoadEmailReceivers may pass through clearCache on a change of
    // configuration, which puts the position back to -1.
    FActMailRecID = 1;
    if (FActMailRecID >= FMailReceivers.size())
        clearCache();
    return entry;
}

MailReceiverEntry TMarlunEMailEmpfaenger::GetMailReceiverNext()
{
    const QString method = QStringLiteral("GetMailReceiverNext");
    entryLine(method);
    MailReceiverEntry entry;
    const TMarlunGuard guard = kGuards.Of(method, kReceivers, QLatin1Char('L'), kkeine);
    if (!loggedInAndUnlocked(guard, FPermissionMgr, FDB)) {
        entry.returncode = -1;
        return entry;
    }
    followConfiguration();
    // Also true when an insert or delete succeeded between two calls, as both empty the cache; the
    // caller then has to begin again with GetMailReceiverFirst.
    if (FActMailRecID < 0 || FActMailRecID >= FMailReceivers.size()) {
        entry.returncode = -2;
        return entry;
    }
    if (!PassGuard(guard, FPermissionMgr, FDB, entry.returncode))
        return entry;
    entry = toRecord(FMailReceivers.at(FActMailRecID));
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("GetMailReceiverNext: ") + entry.receiverAddress);
    if (++FActMailRecID >= FMailReceivers.size())
        clearCache();
    return entry;
}

int32_t TMarlunEMailEmpfaenger::InsertMailReceiver(int32_t ReceiverType, const QString &ReceiverAddress)
{
    const QString method = QStringLiteral("InsertMailReceiver");
    entryLine(method);
    // The range matches the cases in PrepareMailSettings: 1 goes to the To text, 2 to Cc, 3 to
    // Bcc. A row with another type would be stored but reach no mail.
    if (ReceiverType < 1 || ReceiverType > 3)
        return -3;
    // The address becomes a recipient and a To or Cc header.
    if (!mailtext::IsSafeAddress(ReceiverAddress)) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("InsertMailReceiver: leere Adresse oder Adresse mit Steuerzeichen abgewiesen"));
        return -3;
    }
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(method, kReceivers, QLatin1Char('S'), kKeine), FPermissionMgr, FDB, result))
        return result;
    followConfiguration();
    const int id = FDB.InsertWithNewId(QStringLiteral("ruvo_mailempfaenger"), QStringLiteral("empfaengerid"),
                                       FPermissionMgr.User().ConfigurationID,
                                       {{QStringLiteral("empfaengertyp"), ReceiverType},
                                        {QStringLiteral("empfaenger"), ReceiverAddress}});
    if (id < 0)
        return -2;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("InsertMailReceiver: Neuer Empfänger: ") + ReceiverAddress);
    clearCache();
    // The new empfaengerid, which DeleteMailReceiver takes to remove this receiver again.
    return id;
}

int32_t TMarlunEMailEmpfaenger::DeleteMailReceiver(int32_t receiverID)
{
    const QString method = QStringLiteral("DeleteMailReceiver");
    entryLine(method);
    int32_t result = -1;
    if (!PassGuard(
            kGuards.Of(method, kReceivers, QLatin1Char('S'), QStringLiteral(": keine Bewrechtigung für Objekt ")),
            FPermissionMgr, FDB, result))
        return result;
    followConfiguration();
    // Bound to the current configuration as well, so a receiverID that belongs to another one does
    // not delete that row.
    if (!FDB.DeleteSQL(QStringLiteral("ruvo_mailempfaenger"), QStringLiteral("where konfigurationid = ? and empfaengerid = ?"),
                       {FPermissionMgr.User().ConfigurationID, receiverID}, true))
        return -1;
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("DeleteMailReceiver: Empfänger ") + QString::number(receiverID) + QStringLiteral(" gelöscht"));
    clearCache();
    return 0;
}

// Loads what the caches lack and leaves Subject, Body, Retry and Done to the caller. The job gets
// values of its own, so later changes to the caches do not reach a mail already prepared.
TMailJob TMarlunEMailEmpfaenger::PrepareMailSettings(TMarlunEMailServer &Server, TMarlunEMailSender &Sender)
{
    followConfiguration();
    FLoadedNow = false;
    if (FMailReceivers.isEmpty())
        LoadEmailReceivers();
    // Rebuilt after a read in this call or when all three are empty; otherwise the texts of the
    // last mail serve again. Receivers a and b of type 1 and c of type 2 give "a;b;" for To, "c;"
    // for Cc and an empty Bcc text.
    if (FLoadedNow || (FMailToList.isEmpty() && FMailCcList.isEmpty() && FMailBccList.isEmpty())) {
        FMailToList.clear();
        FMailCcList.clear();
        FMailBccList.clear();
        for (const TMailReceiverEntry &r : FMailReceivers) {
            // Tested again because the rows come from the table and need not have passed
            // InsertMailReceiver. A refused row costs that receiver, not the whole mail.
            if (!mailtext::IsSafeAddress(r.ReceiverAddress)) {
                Log()->Send(TLogging::LevelError, kSendSource,
                            QStringLiteral("Empfänger ") + QString::number(r.ReceiverID) +
                                QStringLiteral(" übergangen: leere Adresse oder Adresse mit Steuerzeichen"));
                continue;
            }
            switch (r.ReceiverType) {
            case 1:
                FMailToList += r.ReceiverAddress + QLatin1Char(';');
                break;
            case 2:
                FMailCcList += r.ReceiverAddress + QLatin1Char(';');
                break;
            case 3:
                FMailBccList += r.ReceiverAddress + QLatin1Char(';');
                break;
            default:
                Log()->Send(TLogging::LevelError, kSendSource,
                            QStringLiteral("Unbekannter Empfängertyp: ") + QString::number(r.ReceiverType));
            }
        }
    }
    FLoadedNow = false;
    Server.LoadEmailServers();
    // Called for its effect on the cache; the returned record is ignored. Its guard applies here
    // too, so when it refuses, the job carries empty sender fields.
    if (!Sender.MailSenderLoaded())
        Sender.GetMailSender();

    TMailJob job;
    job.Servers = Server.EMailServers();
    job.MailToList = FMailToList;
    job.MailCcList = FMailCcList;
    job.MailBccList = FMailBccList;
    job.MailSender = Sender.MailSender();
    return job;
}

// Sends a test mail and blocks the caller until it is done. The settings come first because
// AddMailHeader needs the sender; the header lines are appended, so they follow the test text.
// Retry stays false, so one round through the servers decides. The result is empty when no server
// took the mail or another one was just being sent.
QString TMarlunEMailEmpfaenger::SendMail(TMarlunEMailServer &Server, TMarlunEMailSender &Sender,
                                         const QString &PersonName, const QString &ConfigurationName)
{
    TMailJob job = PrepareMailSettings(Server, Sender);
    const TReportLanguageTexts texts = ReportLanguageTexts();
    job.Subject = texts.testsubject;
    job.Body << texts.testtext;
    AddMailHeader(job.Body, PersonName, ConfigurationName, job.MailSender);
    return SendMailSync(std::move(job));
}

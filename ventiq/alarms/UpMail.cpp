/*
 * Moves the alarm-mail receivers, the sender data and the outgoing servers between their editable
 * objects and the API object. Loading a list asks for the first entry and then for the next one
 * until a return code other than 0 ends the walk, turning stored numbers into enums; saving turns
 * them back. An edit sets state bits on the item and runs its callback, which sets the changed
 * flag of the list that holds it, and only a save that reaches its end clears that flag. Where a
 * return code is checked, -1 becomes an EAuthorityException, apart from other failures.
 */
#include "ventiq/alarms/UpMail.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/ContextTexts.h"

#include <QCoreApplication>

namespace {
const QString kReceivers = QStringLiteral("UpMailReceivers");
const QString kSender = QStringLiteral("UpMailSender");
const QString kServer = QStringLiteral("UpMailServer");

// The texts are in the catalogue under the classes that call this.
QString tr(const char *text) { return TranslateInContexts({"TEMailReceiver", "TEMailServerList"}, text); }
} // namespace

EMailSettingsException::EMailSettingsException(const QString &source, const QString &message)
    : std::runtime_error(message.toStdString())
{
    // Logging in the base constructor covers the derived exceptions too, at the moment they are
    // built. The object is still an EMailSettingsException here, so a type look-up on it does not
    // see the derived class.
    Log()->SendException(source, message, *this);
}
EReceiverLoadException::EReceiverLoadException(const QString &message)
    : EMailSettingsException(kReceivers, message)
{
}
EReceiverSaveException::EReceiverSaveException(const QString &message)
    : EReceiverLoadException(message)
{
}
ESenderLoadException::ESenderLoadException(const QString &message)
    : EMailSettingsException(kSender, message)
{
}
ESenderSaveException::ESenderSaveException(const QString &message)
    : ESenderLoadException(message)
{
}
EServerSaveException::EServerSaveException(const QString &message)
    : EMailSettingsException(kServer, message)
{
}

// ---- receivers ----

TEMailReceiver::TEMailReceiver(int32_t id, TReceiverType receiverType, const QString &mailAddress, TChangeNotification onChanged)
    : OnChanged(std::move(onChanged))
    , FID(id)
    , FReceiverType(receiverType)
    , FMailAddress(mailAddress)
{
}

// The bit is set before the callback runs, so a callback that reads ChangeState sees it. Bits add
// up: a marked receiver that is edited goes from 1 to 3 and stays deleted.
void TEMailReceiver::changed()
{
    FChangeState |= csrChanged;
    if (OnChanged)
        OnChanged();
}

void TEMailReceiver::SetReceiverType(TReceiverType value)
{
    // Setting the value already held is no edit: it neither sets a bit nor makes the list count as
    // changed.
    if (value == FReceiverType)
        return;
    FReceiverType = value;
    changed();
}

void TEMailReceiver::SetMailAddress(const QString &value)
{
    if (value == FMailAddress)
        return;
    FMailAddress = value;
    changed();
}

// Only sets the bit and notifies; the receiver leaves list and database in SaveToDatabase. Nothing
// clears the bit again.
void TEMailReceiver::MarkForDeletion()
{
    FChangeState |= csrDelete;
    if (OnChanged)
        OnChanged();
}

QString TEMailReceiver::ReceiverTypeText() const { return ReceiverTypeText(FReceiverType); }

QString TEMailReceiver::ReceiverTypeText(int type)
{
    switch (type) {
    case rTo: return tr("To");
    case rCC: return tr("CC");
    case rBCC: return tr("BCC");
    }
    // Reached only by a number outside the enum, possible because the parameter is an int; the
    // caller then gets an empty text instead of an exception.
    Log()->Send(TLogging::LevelError, kReceivers, QStringLiteral("Unbekannter Empfängertyp"));
    return QString();
}

TEMailReceiverList::TEMailReceiverList(IruvoMarlun *com)
    : FCOM(com)
{
}

void TEMailReceiverList::Add(std::unique_ptr<TEMailReceiver> receiver)
{
    // Replaces any callback the receiver brought along. The lambda holds this list's address, so
    // the list must not be moved while it has receivers.
    receiver->OnChanged = [this] { OnChanged(); };
    FChanged = true;
    FReceivers.push_back(std::move(receiver));
}

TEMailReceiver *TEMailReceiverList::GetReceiver(int index) const
{
    // The index counts receivers marked for deletion too, so a caller that shows the list must
    // check Deleted itself.
    if (index < 0 || index >= Count())
        throw std::out_of_range(QStringLiteral("Falscher Indexwert (%1). Count: %2").arg(index).arg(Count()).toStdString());
    return FReceivers[size_t(index)].get();
}

bool TEMailReceiverList::IsDuplicateActiveEMailAddress(const QString &address) const
{
    const QString lower = address.toLower();
    // Marked receivers are passed over, so an address that is about to be deleted can be entered
    // again before saving.
    for (const auto &r : FReceivers)
        if (!r->Deleted() && r->MailAddress() == lower)
            return true;
    return false;
}

// Replaces the content, which ends every pointer GetReceiver gave out. An exception midway leaves
// the receivers read up to then in the list.
void TEMailReceiverList::LoadFromDatabase()
{
    FReceivers.clear();
    MailReceiverEntry e;
    OleCheck(FCOM->GetMailReceiverFirst(e), "GetMailReceiverFirst");
    while (true) {
        if (e.returncode == -1)
            throw EAuthorityException(QStringLiteral("Fehler beim Laden von E-Mail Empfängern"), eUnknown, 0);
        // Any other code than 0 and -1 is taken as the end of the entries, also on the very first
        // call, which gives an empty list.
        if (e.returncode != 0)
            break;
        TReceiverType type;
        switch (e.receiverType) {
        case 1: type = rTo; break;
        case 2: type = rCC; break;
        case 3: type = rBCC; break;
        default: throw EReceiverLoadException(QStringLiteral("Unbekannter Mailempfänger Typ: %1").arg(e.receiverType));
        }
        // Appended directly and not through Add, which would set the changed flag for mere
        // loading.
        FReceivers.push_back(std::make_unique<TEMailReceiver>(e.receiverID, type, e.receiverAddress, [this] { OnChanged(); }));
        // A fresh entry keeps fields of the previous receiver from carrying over into the next
        // one.
        e = MailReceiverEntry();
        OleCheck(FCOM->GetMailReceiverNext(e), "GetMailReceiverNext");
    }
    Log()->Send(TLogging::LevelDetail, kReceivers, QStringLiteral("%1 Mail Empfänger geladen").arg(Count()));
}

void TEMailReceiverList::SaveToDatabase()
{
    int32_t result = 0;
    // Every receiver is written anew; the stored ids change each time, the
    // stored receivers do not.
    for (size_t i = 0; i < FReceivers.size();) {
        // Marked receivers go first and leave the vector as well, so the second loop does not
        // insert them again. After an erase the next receiver sits at the same i, hence no
        // increment in this branch.
        if (FReceivers[i]->Deleted()) {
            OleCheck(FCOM->DeleteMailReceiver(FReceivers[i]->ID(), result), "DeleteMailReceiver");
            FReceivers.erase(FReceivers.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (const auto &r : FReceivers) {
        // A negative id means the receiver has not been stored yet, so there is no old entry to
        // remove before the insert.
        if (r->ID() >= 0)
            OleCheck(FCOM->DeleteMailReceiver(r->ID(), result), "DeleteMailReceiver");
        // Stored codes are 1 to 3 while the enum starts at 0, so rBCC (2) is stored as 3;
        // LoadFromDatabase holds the reverse mapping and must change with this one.
        int32_t code = 0;
        switch (r->ReceiverType()) {
        case rTo: code = 1; break;
        case rCC: code = 2; break;
        case rBCC: code = 3; break;
        default: throw EReceiverSaveException(QStringLiteral("Unbekannter Mailempfänger Typ: %1").arg(int(r->ReceiverType())));
        }
        int32_t id = -1;
        OleCheck(FCOM->InsertMailReceiver(code, r->MailAddress(), id), "InsertMailReceiver");
        // A refused or failed insert is an error, not a receiver id: the
        // receiver would otherwise be lost silently on the next save.
        if (id == -1)
            throw EAuthorityException(QStringLiteral("Fehler beim Speichern von E-Mail Empfängern"), eUnknown, 4002);
        if (id < 0)
            throw EReceiverSaveException(QStringLiteral("Fehler beim Speichern von E-Mail Empfängern. Fehlercode: %1").arg(id));
        // The new id replaces the one deleted above; the next save needs it to remove this entry.
        r->SetID(id);
    }
    // Reached only when every insert worked; after an exception the list still counts as changed.
    FChanged = false;
}

// ---- sender ----

void TEMailSender::LoadSender(IruvoMarlun *com)
{
    MailSenderEntry e;
    OleCheck(com->GetMailSender(e), "GetMailSender");
    switch (e.returncode) {
    case 0:
        // Assigned directly and not through the setters, so loading is no change. Other codes
        // leave the fields as they were.
        FSenderCompany = e.company;
        FSenderEMail = e.email;
        FSenderPhone = e.phone;
        return;
    case -1: throw EAuthorityException(QStringLiteral("Fehler beim Laden von E-Mail Absendern"), eUnknown, 4003);
    case -2: throw ESenderLoadException(QStringLiteral("Fehler meim Laden der E-Mail Absenderdaten"));
    }
    // This is a plain runtime_error, so a handler for EMailSettingsException does not catch it and
    // it does not log itself.
    throw std::runtime_error("Unbekannter Fehler beim Laden von E-Mail Absenderdaten");
}

void TEMailSender::SaveSender(IruvoMarlun *com)
{
    int32_t r = 0;
    OleCheck(com->ChangeMailSender(FSenderCompany, FSenderEMail, FSenderPhone, r), "ChangeMailSender");
    switch (r) {
    // The flag falls only on success, so a refused save can be tried again with the data still
    // marked as changed.
    case 0: FChanged = false; return;
    case -1: throw EAuthorityException(QStringLiteral("Fehler beim Speichern von E-Mail Absendern"), eUnknown, 4003);
    case -2: throw ESenderSaveException(QStringLiteral("Fehler meim Speichern der E-Mail Absenderdaten. Fehlercode: %1").arg(r));
    }
    throw std::runtime_error(QStringLiteral("Unbekannter Fehler beim Speichern von E-Mail Absenderdaten. Fehlercode: %1").arg(r).toStdString());
}

// ---- servers ----

TEMailServer::TEMailServer(const QString &address, int32_t port, const QString &userName, const QString &password,
                           TServerConnectionType connectionType, const QString &rasConnectionName,
                           const QString &rasConnectionPassword, TChangeNotification onChanged)
    : OnChanged(std::move(onChanged))
    , FAddress(address)
    , FPort(port)
    , FUserName(userName)
    , FPassword(password)
    , FConnectionType(connectionType)
    , FRASConnectionName(rasConnectionName)
    , FRASConnectionPassword(rasConnectionPassword)
{
}

// Shared by all the setters; as with receivers, the bit is set before the callback runs.
void TEMailServer::MarkChanged()
{
    FState |= csChanged;
    if (OnChanged)
        OnChanged();
}

void TEMailServer::MarkForDeletion()
{
    FState |= csDelete;
    if (OnChanged)
        OnChanged();
}

void TEMailServer::SetPort(int32_t v)
{
    if (v != FPort) {
        FPort = v;
        MarkChanged();
    }
}

void TEMailServer::SetConnectionType(TServerConnectionType v)
{
    if (v != FConnectionType) {
        FConnectionType = v;
        MarkChanged();
    }
}

// Compares addresses only and never dereferences the argument; -1 means not listed.
int TEMailServerList::indexOf(const TEMailServer *server) const
{
    for (size_t i = 0; i < FServer.size(); ++i)
        if (FServer[i].get() == server)
            return int(i);
    return -1;
}

void TEMailServerList::Add(std::unique_ptr<TEMailServer> server)
{
    // As for receivers, the callback is replaced and ties the server to this list's address.
    server->OnChanged = [this] { OnChanged(); };
    FChanged = true;
    FServer.push_back(std::move(server));
}

void TEMailServerList::Delete(TEMailServer *server)
{
    if (indexOf(server) < 0) {
        // Ownership passes to this call for an unlisted server, so it must come from new and the
        // caller's pointer is dead afterwards.
        delete server;
        return;
    }
    server->MarkForDeletion();
    FChanged = true;
}

bool TEMailServerList::IncreasePriority(TEMailServer *server)
{
    const int i = indexOf(server);
    // Covers both an unlisted server (-1) and the first one (0), neither of which can move up.
    if (i <= 0)
        return false;
    for (int j = i - 1; j >= 0; --j)
        if (!FServer[size_t(j)]->Deleted()) {
            // Swaps with the nearest unmarked server, since a step past a hidden one would look
            // like no move. With A, B (marked), C, raising C gives C, B, A.
            std::swap(FServer[size_t(i)], FServer[size_t(j)]);
            FChanged = true;
            return true;
        }
    return false;
}

bool TEMailServerList::DecreasePriority(TEMailServer *server)
{
    const int i = indexOf(server);
    // The last server cannot move down; if only marked servers follow, the loop below finds no
    // partner and the result is false too.
    if (i < 0 || i >= Count() - 1)
        return false;
    for (int j = i + 1; j < Count(); ++j)
        if (!FServer[size_t(j)]->Deleted()) {
            std::swap(FServer[size_t(i)], FServer[size_t(j)]);
            FChanged = true;
            return true;
        }
    return false;
}

TEMailServer *TEMailServerList::GetServer(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range(QStringLiteral("Falscher Indexwert (%1). Count: %2").arg(index).arg(Count()).toStdString());
    return FServer[size_t(index)].get();
}

// Ends every pointer GetServer gave out. Unusable values are replaced, with or without a list for
// the notes, so one bad entry does not stop the load.
void TEMailServerList::LoadServer(IruvoMarlun *com, QStringList *failures)
{
    if (failures)
        failures->clear();
    FServer.clear();
    MailServerEntry e;
    OleCheck(com->GetMailServerFirst(e), "GetMailServerFirst");
    while (true) {
        if (e.returncode == -1)
            throw EAuthorityException(QStringLiteral("Fehler beim Laden der Mailserver"), eUnknown, 0);
        if (e.returncode != 0)
            break;
        TServerConnectionType type = conLAN;
        if (e.ConnectionType == 1)
            type = conRAS;
        else if (e.ConnectionType != 0 && failures)
            *failures << tr("Undefined connection type for server %1. Type got changed to LAN.").arg(e.ServerName);
        int32_t port = e.ServerPort;
        // For example, a stored 70000 is loaded as 25, while 0 and 65535 are kept.
        if (port < 0 || port > 65535) {
            if (failures)
                *failures << tr("Port number for server %1 is not between 0 and 65535").arg(e.ServerName);
            port = 25;
        }
        FServer.push_back(std::make_unique<TEMailServer>(e.ServerName, port, e.ServerUser, e.ServerPassword, type, e.Connection,
                                                         e.ConnectionPassword, [this] { OnChanged(); }));
        e = MailServerEntry();
        OleCheck(com->GetMailServerNext(e), "GetMailServerNext");
    }
    Log()->Send(TLogging::LevelDetail, kServer, QStringLiteral("%1 Mail Server geladen").arg(Count()));
}

void TEMailServerList::RaiseSaveError(int32_t code)
{
    // Splits missing permission from all other codes, so callers can tell the two apart by
    // exception type.
    if (code == -1)
        throw EAuthorityException(QStringLiteral("Berechtigungsfehler beim Speichern der Mailserver"), eUnknown, 4001);
    throw EServerSaveException(QStringLiteral("Fehler beim Speichern der Mailserver. Code: %1").arg(code));
}

void TEMailServerList::SaveServer(IruvoMarlun *com)
{
    int32_t r = 0;
    // The old servers must be gone before the first insert; a refused delete ends the save here,
    // as inserting would add to the old ones.
    OleCheck(com->DeleteAllMailServers(r), "DeleteAllMailServers");
    if (r < 0)
        RaiseSaveError(r);
    for (const auto &s : FServer) {
        // Leaving a marked server out of the inserts is what deletes it; it stays in FServer after
        // the save.
        if (s->Deleted())
            continue;
        int32_t code = 0;
        switch (s->ConnectionType()) {
        case conLAN: code = 0; break;
        case conRAS: code = 1; break;
        default:
            // An unknown type is only logged; code keeps its 0, so the server is stored as a LAN
            // one.
            Log()->Send(TLogging::LevelError, kServer, QStringLiteral("Unbekannter Verbindungstyp: %1").arg(int(s->ConnectionType())));
        }
        // Inserted from front to back, so the order made by IncreasePriority and DecreasePriority
        // is the order of storing.
        OleCheck(com->InsertMailServer(s->Address(), s->Port(), s->UserName(), s->Password(), code, s->RASConnectionName(),
                                       s->RASConnectionPassword(), r),
                 "InsertMailServer");
        if (r < 0)
            RaiseSaveError(r);
    }
    FChanged = false;
}

/*
 * Items report edits upwards: a setter that really changes a value sets a bit in the item and
 * calls OnChanged, which Add and the load methods point at the holding list. The sender has no
 * items and sets its flag itself. Load before editing, since loading a list discards what it held,
 * and ask Changed to learn whether a save is due. Each list owns its items, and callers work on
 * plain pointers into it.
 */
#pragma once
// Editable copies of the active configuration's alarm-mail settings while
// the e-mail settings dialog is open: the receivers of alarm mails, the
// sender data written into every mail and the ordered outgoing mail
// servers. They are read through the API object, record every change and
// are written back as a whole on saving. Items marked for deletion stay in
// their list (and in Count) but every reader that shows them skips them.

#include "marlun/api/IruvoMarlun.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// These values are not the stored ones; loading and saving translate them in a switch, so a new
// type needs a case in both and in ReceiverTypeText.
enum TReceiverType { rTo, rCC, rBCC };
// Single bits that are combined in TReceiverChangeStates: 3 is a receiver both changed and marked
// for deletion.
enum TReceiverChangeState { csrDelete = 1, csrChanged = 2 };
using TReceiverChangeStates = int;
// Stored as 0 for conLAN and 1 for conRAS, again through explicit mappings in LoadServer and
// SaveServer.
enum TServerConnectionType { conLAN, conRAS };
enum TServerChangeState { csDelete = 1, csChanged = 2 };
using TServerChangeStates = int;
using TChangeNotification = std::function<void()>;
using TDuplicateCheckProc = std::function<bool(const QString &)>;

// The exceptions of the three lists; each writes itself to the log.
class EMailSettingsException : public std::runtime_error
{
public:
    EMailSettingsException(const QString &source, const QString &message);
    // The constructor stores the text as UTF-8, so umlauts come back intact.
    QString Message() const { return QString::fromUtf8(what()); }
};
class EReceiverLoadException : public EMailSettingsException
{
public:
    explicit EReceiverLoadException(const QString &message);
};
// Derives from the load exception, so a handler for EReceiverLoadException catches this one too;
// to tell them apart, catch the save exception first. The sender's pair works the same way.
class EReceiverSaveException : public EReceiverLoadException
{
public:
    explicit EReceiverSaveException(const QString &message);
};
class ESenderLoadException : public EMailSettingsException
{
public:
    explicit ESenderLoadException(const QString &message);
};
class ESenderSaveException : public ESenderLoadException
{
public:
    explicit ESenderSaveException(const QString &message);
};
class EServerSaveException : public EMailSettingsException
{
public:
    explicit EServerSaveException(const QString &message);
};

class TEMailReceiver
{
public:
    TEMailReceiver(int32_t id, TReceiverType receiverType, const QString &mailAddress, TChangeNotification onChanged = {});

    int32_t ID() const { return FID; }
    // No bit and no callback: a new id comes from storing the receiver and is not an edit by the
    // user.
    void SetID(int32_t id) { FID = id; }
    TReceiverType ReceiverType() const { return FReceiverType; }
    void SetReceiverType(TReceiverType value);
    QString ReceiverTypeText() const;
    static QString ReceiverTypeText(int type);
    const QString &MailAddress() const { return FMailAddress; }
    void SetMailAddress(const QString &value);
    TReceiverChangeStates ChangeState() const { return FChangeState; }
    void MarkForDeletion();
    bool Deleted() const { return FChangeState & csrDelete; }
    // May be empty, and is checked before each call. The constructor does not run it.
    TChangeNotification OnChanged;

private:
    void changed();
    TReceiverChangeStates FChangeState = 0;
    int32_t FID;
    TReceiverType FReceiverType;
    QString FMailAddress;
};

// Owns the receivers and writes them back one by one through their ids, unlike the server list,
// which clears the stored entries in one call.
class TEMailReceiverList
{
public:
    explicit TEMailReceiverList(IruvoMarlun *com);
    int Count() const { return int(FReceivers.size()); }
    bool Changed() const { return FChanged; }
    void Add(std::unique_ptr<TEMailReceiver> receiver);
    // The pointer stays the list's property. It ends with the next load, and for a marked receiver
    // with the next save.
    TEMailReceiver *GetReceiver(int index) const;
    bool IsDuplicateActiveEMailAddress(const QString &address) const;
    // Target of the receivers' callbacks; the flag says that something changed, not which
    // receiver.
    void OnChanged() { FChanged = true; }
    void LoadFromDatabase();
    void SaveToDatabase();

private:
    std::vector<std::unique_ptr<TEMailReceiver>> FReceivers;
    // Not owned and used without a null check, so it must be valid whenever the list loads or
    // saves.
    IruvoMarlun *FCOM;
    bool FChanged = false;
};

class TEMailSender
{
public:
    bool Changed() const { return FChanged; }
    const QString &SenderCompany() const { return FSenderCompany; }
    const QString &SenderEMail() const { return FSenderEMail; }
    const QString &SenderPhone() const { return FSenderPhone; }
    void SetSenderCompany(const QString &v) { set(FSenderCompany, v); }
    void SetSenderEMail(const QString &v) { set(FSenderEMail, v); }
    void SetSenderPhone(const QString &v) { set(FSenderPhone, v); }
    void LoadSender(IruvoMarlun *com);
    void SaveSender(IruvoMarlun *com);

private:
    // Compares before assigning, so writing back unchanged texts leaves Changed as it was.
    void set(QString &field, const QString &v)
    {
        if (field != v) {
            field = v;
            FChanged = true;
        }
    }
    bool FChanged = false;
    QString FSenderCompany, FSenderEMail, FSenderPhone;
};

// One outgoing server with its login and, for conRAS, the name and password of the connection. It
// checks no values itself; the port range is enforced on loading.
class TEMailServer
{
public:
    TEMailServer(const QString &address, int32_t port, const QString &userName, const QString &password,
                 TServerConnectionType connectionType, const QString &rasConnectionName,
                 const QString &rasConnectionPassword, TChangeNotification onChanged = {});

    TServerChangeStates State() const { return FState; }
    bool Deleted() const { return FState & csDelete; }
    void MarkForDeletion();
    const QString &Address() const { return FAddress; }
    int32_t Port() const { return FPort; }
    const QString &UserName() const { return FUserName; }
    const QString &Password() const { return FPassword; }
    TServerConnectionType ConnectionType() const { return FConnectionType; }
    const QString &RASConnectionName() const { return FRASConnectionName; }
    const QString &RASConnectionPassword() const { return FRASConnectionPassword; }
    void SetAddress(const QString &v) { set(FAddress, v); }
    void SetPort(int32_t v);
    void SetUserName(const QString &v) { set(FUserName, v); }
    void SetPassword(const QString &v) { set(FPassword, v); }
    void SetConnectionType(TServerConnectionType v);
    void SetRASConnectionName(const QString &v) { set(FRASConnectionName, v); }
    void SetRASConnectionPassword(const QString &v) { set(FRASConnectionPassword, v); }
    TChangeNotification OnChanged;

private:
    // For the text fields; port and connection type have their own setters with the same
    // compare-then-mark rule.
    void set(QString &field, const QString &v)
    {
        if (field != v) {
            field = v;
            MarkChanged();
        }
    }
    void MarkChanged();
    TServerChangeStates FState = 0;
    QString FAddress;
    int32_t FPort;
    QString FUserName, FPassword;
    TServerConnectionType FConnectionType;
    QString FRASConnectionName, FRASConnectionPassword;
};

// The position in the list is the server's priority, the first being the highest. Unlike the other
// classes here it keeps no API pointer or takes one only per call, so each load and save names its
// own.
class TEMailServerList
{
public:
    int Count() const { return int(FServer.size()); }
    bool Changed() const { return FChanged; }
    void Add(std::unique_ptr<TEMailServer> server);
    // Marks a listed server for deletion; one that is not listed is freed.
    void Delete(TEMailServer *server);
    bool IncreasePriority(TEMailServer *server);
    bool DecreasePriority(TEMailServer *server);
    // Throws std::out_of_range for an index outside 0 to Count() - 1. The pointer is valid until
    // the next LoadServer, as saving removes nothing from the list.
    TEMailServer *GetServer(int index) const;
    // Failures (may be null) receives one note per repaired server.
    void LoadServer(IruvoMarlun *com, QStringList *failures);
    void SaveServer(IruvoMarlun *com);
    void OnChanged() { FChanged = true; }

private:
    int indexOf(const TEMailServer *server) const;
    [[noreturn]] void RaiseSaveError(int32_t code);
    // Holding pointers keeps each server at its address when the vector grows or two entries are
    // swapped, which indexOf and the callers' pointers rely on.
    std::vector<std::unique_ptr<TEMailServer>> FServer;
    bool FChanged = false;
};

#pragma once
// Mail settings of the logged-in user's configuration: failure-mail
// receivers (RUVO_MAILEMPFAENGER; type 1 To, 2 Cc, 3 Bcc), outgoing servers
// (RUVO_MAILSERVER; both passwords stored enciphered, tried in emailid
// order) and the sender (RUVO_MAILSENDER, one row).
//
// Permission objects: 4001 servers, 4002 receivers, 4003 sender; "L" read,
// "S" write. Walks (First, then Next until returncode is not 0) serve a cache
// that a complete walk empties, so that the next walk reads the table again.
//
// The caches belong to the configuration they were read for: when the
// logged-in user's configuration is another one, they are read again, so a
// mail always goes to the current configuration's receivers through its
// servers.

#include "marlun/services/Mailsenden.h"
#include "marlun/types/MarlunRecords.h"

#include <QString>
#include <QVector>

#include <cstdint>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

struct TMailReceiverEntry
{
    int32_t ReceiverID = 0;
    int32_t ReceiverType = 0;
    QString ReceiverAddress;
};

class TMarlunEMailSender
{
public:
    TMarlunEMailSender(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // returncode 0 (empty texts when there is no row), -1 refused, -2 read error.
    MailSenderEntry GetMailSender();
    // 0 stored, -1 refused, -2 not stored (the old row stays), -3 an e-mail
    // address with a line break or control character.
    int32_t ChangeMailSender(const QString &Company, const QString &EMail, const QString &Phone);

    // The sender cache of the current configuration.
    bool MailSenderLoaded();
    tMailSenderEntry MailSender();

private:
    void followConfiguration();

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    int32_t FCacheConfiguration = -1;
    tMailSenderEntry FMailSender;
    bool FMailSenderLoaded = false;
};

class TMarlunEMailServer
{
public:
    TMarlunEMailServer(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // Fills the cache when it is empty.
    void LoadEmailServers();
    // returncode 0 an entry, -1 refused, -2 no (further) entry.
    MailServerEntry GetMailServerFirst();
    MailServerEntry GetMailServerNext();
    // 0 stored, -1 refused, -2 not stored.
    int32_t InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser,
                             const QString &ServerPassword, int32_t ConnectionType, const QString &Connection,
                             const QString &ConnectionPassword);
    // 0 done, -1 refused or failed.
    int32_t DeleteAllMailServers();

    // The cache of the current configuration (passwords in plain text).
    QVector<TMailServerEntry> EMailServers();

private:
    void followConfiguration();
    void clearCache();

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    int32_t FCacheConfiguration = -1;
    int FActMailServer = -1;
    QVector<TMailServerEntry> FEMailServers;
};

class TMarlunEMailEmpfaenger
{
public:
    TMarlunEMailEmpfaenger(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    void LoadEmailReceivers();
    // returncode 0 an entry, -1 refused, -2 no (further) entry.
    MailReceiverEntry GetMailReceiverFirst();
    MailReceiverEntry GetMailReceiverNext();
    // The new id, -1 refused, -2 not stored, -3 a type other than 1 to 3 or an
    // address with a line break or control character.
    int32_t InsertMailReceiver(int32_t ReceiverType, const QString &ReceiverAddress);
    // 0 done (also for an id that does not exist), -1 refused or failed.
    int32_t DeleteMailReceiver(int32_t receiverID);

    // Loads what a mail needs (receivers and their texts, servers, sender)
    // and gives a mail with a copy of it; subject and body are the caller's.
    TMailJob PrepareMailSettings(TMarlunEMailServer &Server, TMarlunEMailSender &Sender);
    // The test mail: prepared, worded with the report language texts and
    // sent synchronously. The server that took it, or empty.
    QString SendMail(TMarlunEMailServer &Server, TMarlunEMailSender &Sender, const QString &PersonName,
                     const QString &ConfigurationName);

private:
    void followConfiguration();
    void clearCache();

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    int32_t FCacheConfiguration = -1;
    int FActMailRecID = -1;
    QVector<TMailReceiverEntry> FMailReceivers;
    bool FLoadedNow = false;
    QString FMailToList;
    QString FMailCcList;
    QString FMailBccList;
};

// The failure reaction of the API object and the methods of the failure log
// and the failure settings.
//
// The reaction sees every status or time-out answer before the client hears
// of it (the answer queue calls it before event 201). Per fan it reacts only
// to a changed status value; it logs each failure word of the answer, and
// while logging is on it gathers mails and printed reports into one report at
// most every 5 minutes that lists every failure logged since the last one;
// a batch still open when the reaction ends (logout, release of the object)
// is reported then, since no answer will close it.
// With logging off each error word is mailed and printed on its own. The
// first error word sets the failure relay and every error word is signalled
// to a running IO engine. "ERR_FAN_BAD" counts only as the last error word of
// an answer and only when no other error word of the answer did.

#include "marlun/api/ruvoMarlun.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/printing/DefaultPrinter.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "marlun/model/FailureItems.h"
#include "marlun/model/FanEntry.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunFCLFehler.h"
#include "marlun/model/MarlunFehler.h"
#include "marlun/model/MarlunFehlereinstellungen.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunVentilatoren.h"
#include "marlun/model/UserDb.h"
#include "marlun/services/ErrorReportPrinter.h"
#include "marlun/services/FailureReportSections.h"
#include "marlun/services/Mailsenden.h"
#include "marlun/services/MarlunEMail.h"
#include "marlun/services/ReportLanguageTexts.h"

#include <QSqlQuery>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace
{
const QString kGeneral = QStringLiteral("Marlun allgemein");
const QString kMailSource = QStringLiteral("E-Mail Versand");
// The mail interval: 1/288 day.
constexpr qint64 kMailIntervalMs = 300000;

TFailureFilter filterOf(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter,
                        const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces,
                        int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures,
                        int32_t failuresfilter, int32_t acknowledgedfilter)
{
    return {idfrom, idfromfilter, datefrom, datefromfilter, dateuntil, dateuntilfilter, interfaces, interfacesfilter,
            fans, fansfilter, failures, failuresfilter, acknowledgedfilter};
}

FailureSettingsEntry refusedSettings()
{
    FailureSettingsEntry s;
    s.savefailures = -1;
    s.failurekeeptime = -1;
    s.printfailures = -1;
    s.MailFailures = -1;
    s.returncode = -1;
    return s;
}

FailureEntry refusedEntry(int32_t code)
{
    FailureEntry e;
    e.date = QStringLiteral("01.01.2006");
    e.time = QStringLiteral("00:00:00");
    e.returncode = code;
    return e;
}

bool isErrorItem(const QString &item)
{
    return item.contains(QLatin1String("ERR_")) && item != QLatin1String("FAN_OK");
}

// The rows of a lost line and of a lost control computer have no word of
// the error table: the mailed and the printed reports name them and their
// place here, in the report language. A computer's row has its own word
// and no fan address (its interface text is the computer's address).
void nameConnectionRow(const FailureEntry &entry, const TReportLanguageTexts &texts, TFCLFehler &word, QString &location)
{
    if (entry.failure == TMarlunFehler::kLineDownWord) {
        location = texts.interfaceword;
        word.SprachText = texts.linedown;
    } else if (entry.failure == TMarlunFehler::kComputerLostWord) {
        location = texts.computer;
        word.SprachText = texts.computerlost;
    }
}
} // namespace

void TruvoMarlun::CreateFailureManagers()
{
    FFailureActions = std::make_unique<TMarlunFehlereinstellungen>(*FDB, *FPermissionMgr);
    FFailureActions->Now = [this] { return Now(); };
    FFailures = std::make_unique<TMarlunFehler>(*FDB, *FPermissionMgr, FFCLErrors);
    FFailures->OnStateChanged = [this](TFailureLogState state, size_t waiting, int64_t dropped) {
        FEvents.OnFailureLogStateChanged(int32_t(state), int32_t(std::min<size_t>(waiting, INT32_MAX)),
                                         int32_t(std::min<int64_t>(dropped, INT32_MAX)));
    };
    OnFailureAnswer = [this](const QString &fcl) { ProcessFailureAnswer(fcl); };
    OnPCConnectionError = [this](const QString &address) { LogPCConnectionError(address); };
    FEvents.OnLineState = [this](int32_t interfaceID, bool lost) { NoteLineState(interfaceID, lost); };
    // The reaction's settings follow every login, whatever the user may do;
    // the clean-up then keeps its own right test.
    AfterLogin = [this] {
        FFailureActions->LoadFailureReaction();
        // The clean-up belongs to users who may clean the log; the login of
        // one who may not is no refused call.
        if (FPermissionMgr->Has(3005, QLatin1Char('S')))
            FFailureActions->CleanUpFailureLog();
        else
            Log()->Send(TLogging::LevelInfo, kGeneral, QStringLiteral("CleanUpFailureLog nach Anmeldung übergangen: kein Recht auf Objekt 3005"));
    };
    // The reaction of a login ends with its report; the next login starts
    // with no remembered fan states.
    BeforeLogout = [this] {
        CloseFailureBatchAtEnd();
        FLastFanStates.clear();
        FLinesDown.clear();
    };
}

void TruvoMarlun::FreeFailureManagers()
{
    BeforeLogout = nullptr;
    AfterLogin = nullptr;
    OnPCConnectionError = nullptr;
    FEvents.OnLineState = nullptr;
    OnFailureAnswer = nullptr;
    if (FFailures) {
        FFailures->OnStateChanged = nullptr;
        // A last try for rows that still wait; what cannot be written now
        // goes into the journal for the next start (the log says where).
        if (FFailures->Waiting() > 0 && !FFailures->WriteWaitingRows())
            FFailures->KeepWaitingRowsInJournal();
    }
    FFailures.reset();
    FFailureActions.reset();
}

int32_t TruvoMarlun::ReactionConfiguration() const
{
    const int32_t configuration = FFailureActions->ReactionConfigurationID;
    return configuration >= 0 ? configuration : FUserManager->user.ConfigurationID;
}

// ---------------------------------------------------------------------------
// Failure reaction

void TruvoMarlun::ProcessFailureAnswer(const QString &fclIn)
{
    if (fclIn.size() < 5 || fclIn.contains(QLatin1String(" DETECT)")))
        return;
    const QString fcl = fclIn.trimmed();
    if (FEMailFlag)
        Log()->Send(TLogging::LevelError, kGeneral,
                    QStringLiteral("Fehler bei Fehlerdruckreport. Stacktrace: ") + CurrentStackText());
    FEMailFlag = true;
    // Nothing may leave the reaction: the client must hear of the answer.
    try {
        reactTo(fcl);
    } catch (const std::exception &e) {
        Log()->SendException(kGeneral, QStringLiteral("Fehler in der Fehlerreaktion: ") + QString::fromUtf8(e.what()), e);
    } catch (...) {
        Log()->Send(TLogging::LevelError, kGeneral, QStringLiteral("Fehler in der Fehlerreaktion: unbekannte Ausnahme"));
    }
    FEMailFlag = false;
}

bool TruvoMarlun::MailIntervalElapsed()
{
    if (!FLastEMailTime.isValid())
        return true;
    return FLastEMailTime.msecsTo(Now()) > kMailIntervalMs;
}

int32_t TruvoMarlun::SaveError(const QDateTime &TimeStamp, int32_t FailureCode, const QString &FanAddress,
                               int32_t FanInterface)
{
    return FFailures->SaveError(TimeStamp, FailureCode, FanAddress, FanInterface, ReactionConfiguration());
}

void TruvoMarlun::reactTo(const QString &fcl)
{
    const FailureSettingsEntry settings = FFailureActions->FailureReaction;
    const bool logging = settings.savefailures == 1;
    const bool mailing = settings.MailFailures == 1;
    const bool printing = settings.printfailures == 1;
    const bool relay = settings.Relaisbox == 1;
    if (!logging && !mailing && !printing && !relay)
        return;

    TAnswerRecord answer;
    ParseFCLAnswer(fcl, answer);
    const QString fanAddress = answer.ventilatoradresse;
    // The fan's state: the answer's value, except for a SET, whose value is
    // the one it wrote; its state is the word behind it (a time-out of the
    // IO engine's set value is the same time-out as that of the status
    // query, not a change that logs it again).
    const QString value = answer.befehl == QLatin1String("SET") && !answer.status.isEmpty() ? answer.status : answer.wert;
    TFanEntry *fan = FFans->GetCachedFanDetails(answer.interfaceID, fanAddress);
    if (!fan)
        return;
    const int32_t interfaceID = fan->FinterfaceID;
    // A lost line is its interface's failure, logged once: its fans' time-outs
    // are no change of theirs.
    if (value == QLatin1String("ERR_TIMEOUT") &&
        FLinesDown.contains(QStringLiteral("%1|%2").arg(ReactionConfiguration()).arg(interfaceID)))
        return;

    // A fan's first status after a restart of the communication is compared
    // with the last state the reaction saw of it before, so that an ongoing
    // failure is not logged again. Without one (a start of the program), a
    // first FAN_OK is no change of state: only a recovery from a failure is
    // one; and a failure that the fan's newest log entry already records is
    // one still present: no row, no mail, no print (the relay and the IO
    // engine still hear of it, as of every failure the fan has).
    const QString stateKey = QStringLiteral("%1|%2|%3").arg(ReactionConfiguration()).arg(interfaceID).arg(fanAddress);
    bool stillPresent = false;
    if (fan->Flasterror.isEmpty()) {
        const auto known = FLastFanStates.constFind(stateKey);
        if (known != FLastFanStates.constEnd())
            fan->Flasterror = *known;
        else if (value == QLatin1String("FAN_OK"))
            fan->Flasterror = value;
        else if (logging)
            stillPresent = isLastLoggedState(fcl, fanAddress, interfaceID);
    }
    // An unchanged value counts only to close a due batch.
    if (fan->Flasterror == value && !(FErrorSaved && MailIntervalElapsed()))
        return;
    const QString previous = fan->Flasterror;
    fan->Flasterror = value;
    FLastFanStates.insert(stateKey, value);

    QString list = FailureItemList(fcl);
    const QDateTime now = Now();
    int mailCount = 0;
    int printCount = 0;
    int relayCount = 0;
    int signalCount = 0;
    const bool reportDue = logging && MailIntervalElapsed() && (list.contains(QLatin1String("ERR_")) || FErrorSaved);

    QString item;
    while (!list.isEmpty()) {
        if (!TakeFailureItem(list, item))
            break;
        if (item.isEmpty())
            continue;
        const bool error = isErrorItem(item);
        // "ERR_FAN_BAD" takes part only as the last error word, and only when
        // no other error word of the answer has caused that reaction.
        auto takesPart = [&](int count) {
            return error && !(item == QLatin1String("ERR_FAN_BAD") && (count != 0 || list.contains(QLatin1String("ERR_"))));
        };

        if (stillPresent) {
            // Logged before this start: nothing to write or report.
        } else if (logging) {
            if (previous != value) {
                const int32_t code = FFCLErrors ? FFCLErrors->FCLErrorToErrorCode(item) : -1;
                const int32_t saved = SaveError(now, code, fanAddress, interfaceID);
                // A failed save leaves the batch where it was.
                if (saved != -1)
                    FLastSavedError = saved;
                FRowsSinceReport = true;
            }
            if (!item.contains(QLatin1String("WAR_")) && !item.contains(QLatin1String("FAN_OK")))
                FErrorSaved = true;
            if (FLastErrMailID == 0)
                FLastErrMailID = FLastSavedError;
            if ((mailing || printing) && reportDue && list.isEmpty())
                closeFailureBatch(mailing, printing);
        } else {
            if (mailing && takesPart(mailCount)) {
                SendFailureMail(fanAddress, item, interfaceID);
                ++mailCount;
            }
            if (printing && takesPart(printCount)) {
                PrintFailureReport(fanAddress, item, true, interfaceID);
                ++printCount;
            }
        }
        if (relay && !item.contains(QLatin1String("WAR_")) && takesPart(relayCount)) {
            ++relayCount;
            if (SetFailureRelay && !(FailureRelaySet && FailureRelaySet()))
                SetFailureRelay();
        }
        if (SignalFanError && takesPart(signalCount)) {
            ++signalCount;
            SignalFanError(answer.FCLFanAddress);
        }
    }
}

bool TruvoMarlun::isLastLoggedState(const QString &fcl, const QString &fanAddress, int32_t interfaceID)
{
    if (!FFailures || !FFCLErrors)
        return false;
    QList<int32_t> codes;
    QString list = FailureItemList(fcl);
    QString item;
    while (!list.isEmpty() && TakeFailureItem(list, item))
        if (!item.isEmpty())
            codes << FFCLErrors->FCLErrorToErrorCode(item);
    if (codes.isEmpty())
        return false;
    const std::optional<QList<int32_t>> logged = FFailures->LastFanCodes(ReactionConfiguration(), interfaceID, fanAddress);
    if (!logged || *logged != codes)
        return false;
    Log()->Send(TLogging::LevelInfo, kGeneral,
                QStringLiteral("Fehler besteht weiter, schon protokolliert: ") + fanAddress + QStringLiteral(" ") + fcl);
    return true;
}

void TruvoMarlun::closeFailureBatch(bool mailing, bool printing)
{
    if (FLastSavedError < FLastErrMailID)
        FLastErrMailID = FLastSavedError;
    if (mailing) {
        TFailureFilter filter;
        filter.IDFrom = FLastErrMailID;
        filter.IDFromFilter = 1;
        MailFailureList(filter, true);
    }
    if (printing)
        PrintFailureReport(QString(), QString(), false);
    FLastEMailTime = Now();
    FLastErrMailID = FLastSavedError + 1;
    FErrorSaved = false;
    FRowsSinceReport = false;
}

void TruvoMarlun::CloseFailureBatchAtEnd()
{
    // Within the interval the batch waits for the next answer; at the end
    // of the reaction no answer follows, so the report goes now (the end of
    // the object waits for the queued mails). Every row logged since the
    // last report goes with it: recoveries and warnings open no batch, but
    // they are reported all the same. The log is read through the
    // logged-in user's open connection.
    if (!FFailureActions || FUserManager->user.UserID == -1)
        return;
    const FailureSettingsEntry settings = FFailureActions->FailureReaction;
    const bool mailing = settings.MailFailures == 1;
    const bool printing = settings.printfailures == 1;
    if (settings.savefailures != 1 || !(mailing || printing) || !(FErrorSaved || FRowsSinceReport))
        return;
    try {
        closeFailureBatch(mailing, printing);
    } catch (const std::exception &e) {
        Log()->SendException(kGeneral, QStringLiteral("Fehler in der Fehlerreaktion: ") + QString::fromUtf8(e.what()), e);
    }
}

void TruvoMarlun::ReportConnectionRow(int32_t saved)
{
    if (saved != -1)
        FLastSavedError = saved;
    FRowsSinceReport = true;
    FErrorSaved = true;
    if (FLastErrMailID == 0)
        FLastErrMailID = FLastSavedError;
    const FailureSettingsEntry &settings = FFailureActions->FailureReaction;
    const bool mailing = settings.MailFailures == 1;
    const bool printing = settings.printfailures == 1;
    if (settings.savefailures == 1 && (mailing || printing) && MailIntervalElapsed())
        closeFailureBatch(mailing, printing);
    if (settings.Relaisbox == 1 && SetFailureRelay && !(FailureRelaySet && FailureRelaySet()))
        SetFailureRelay();
}

void TruvoMarlun::LogPCConnectionError(const QString &PCIPAddress)
{
    try {
        if (!FFailures || !FFailureActions)
            return;
        int32_t saved = -1;
        FFailures->LogPCConnectionError(PCIPAddress, Now(), ReactionConfiguration(), &saved);
        // A computer that no longer answers silences every line it serves:
        // its row is reported and switches the failure relay as a lost
        // line's row does.
        ReportConnectionRow(saved);
    } catch (const std::exception &e) {
        Log()->SendException(kGeneral, QStringLiteral("LogPCConnectionError: ") + QString::fromUtf8(e.what()), e);
    }
}

void TruvoMarlun::NoteLineState(int32_t interfaceID, bool lost)
{
    if (!FFailures || !FFailureActions)
        return;
    const QString key = QStringLiteral("%1|%2").arg(ReactionConfiguration()).arg(interfaceID);
    if (!lost) {
        if (FLinesDown.remove(key))
            Log()->Send(TLogging::LevelInfo, kGeneral,
                        QStringLiteral("Schnittstelle %1 wieder erreichbar").arg(interfaceID));
        return;
    }
    if (FLinesDown.contains(key))
        return;
    FLinesDown.insert(key);
    Log()->Send(TLogging::LevelError, kGeneral,
                QStringLiteral("Schnittstelle %1 nicht erreichbar; ihre Ventilatoren ohne Kommunikation").arg(interfaceID));
    try {
        // The row takes the place of its fans' time-out rows: it is reported
        // and switches the failure relay as they would.
        ReportConnectionRow(FFailures->LogLineDown(interfaceID, Now(), ReactionConfiguration()));
    } catch (const std::exception &e) {
        Log()->SendException(kGeneral, QStringLiteral("LogLineDown: ") + QString::fromUtf8(e.what()), e);
    }
}

QString TruvoMarlun::GetFanLocation(const QString &FanAddress, int32_t ConfigurationID, int32_t FanInterface)
{
    try {
        auto lock = userdb::Guard(*FDB);
        const QString sql = QStringLiteral("select l.luefterid, l.standort, z.bezeichnung, z.parentid from ruvo_luefter l "
                                     "left join ruvo_zonenluefter zl on zl.konfigurationid = l.konfigurationid and zl.luefterid = l.luefterid "
                                     "left join ruvo_luefterzonen z on z.konfigurationid = zl.konfigurationid and z.zonenid = zl.zonenid "
                                     "where l.konfigurationid = ? and l.adresse = ? and (cast(? as integer) < 0 or l.interfaceid = ?) "
                                     "order by l.luefterid, z.zonenid");
        QSqlQuery q = userdb::Exec(*FDB, sql, {ConfigurationID, FanAddress, FanInterface, FanInterface});
        // The zones below the root name the place; the root is the whole
        // configuration, which the report's header names already.
        QStringList parts;
        QString location;
        bool first = true;
        int32_t fan = -1;
        while (q.next()) {
            if (first)
                fan = q.value(0).toInt();
            else if (q.value(0).toInt() != fan)
                break; // only the first fan of that address
            first = false;
            location = q.value(1).toString().trimmed();
            const QString zone = q.value(2).toString().trimmed();
            const bool root = !q.value(3).isNull() && q.value(3).toInt() == 0;
            if (!root && !zone.isEmpty() && !parts.contains(zone))
                parts << zone;
        }
        if (!location.isEmpty() && !parts.contains(location))
            parts << location;
        return parts.join(QStringLiteral(", "));
    } catch (const std::exception &) {
        return QString();
    }
}

QString TruvoMarlun::EntryLocation(const FailureEntry &entry, bool Fallback)
{
    const int32_t configuration = ReactionConfiguration();
    InterfaceEntry iface;
    iface.interfaceID = -1;
    FInterfaces->GetInterfaceFromAddress(entry.interfaceaddress, iface);
    TFanEntry *fan = iface.interfaceID >= 0 ? FFans->GetCachedFanDetails(iface.interfaceID, entry.FanAddress) : nullptr;
    if (fan) {
        if (fan->Flog_adr.isEmpty())
            fan->Flog_adr = GetFanLocation(entry.FanAddress, configuration, iface.interfaceID);
        return fan->Flog_adr;
    }
    return Fallback ? GetFanLocation(entry.FanAddress, configuration, iface.interfaceID) : QString();
}

void TruvoMarlun::SendFailureMail(const QString &FanAddress, const QString &Failure, int32_t FanInterface)
{
    // A mail that meets a running one is reported and waits behind it.
    if (MailInProgress())
        FEvents.OnMailError();
    TMailJob job = FEMailReceivers->PrepareMailSettings(*FEMailServer, *FEMailSender);
    if ((job.MailToList.isEmpty() && job.MailCcList.isEmpty() && job.MailBccList.isEmpty()) || job.Servers.isEmpty())
        return;
    const TReportLanguageTexts texts = ReportLanguageTexts();
    job.Body << texts.failurereport;
    AddMailHeader(job.Body, FUserManager->user.PersonName, FUserManager->user.ConfigurationName, job.MailSender);
    job.Body << texts.fan + QStringLiteral(": ") + GetFanLocation(FanAddress, ReactionConfiguration(), FanInterface) +
                    QStringLiteral(" - ") + FanAddress;
    job.Body << texts.failure + QStringLiteral(": ") + (FFCLErrors ? FFCLErrors->FCLErrorToText(Failure) : QString());
    job.Body << QString();
    job.Body << texts.furthererrors;
    job.Subject = texts.failurereport;
    job.Retry = true; // a failure mail is offered again until a server takes it
    SendMailAsync(std::move(job));
}

QString TruvoMarlun::MailFailureList(const TFailureFilter &filter, bool Automatic)
{
    // A list on request waits for its mail; while another is being sent it
    // gives up (mails only waiting for their next round let it go first).
    // The automatic report is queued behind a running mail.
    if (!Automatic && MailBeingSent())
        return QString();
    try {
        const TReportLanguageTexts texts = ReportLanguageTexts();
        TMailJob job = FEMailReceivers->PrepareMailSettings(*FEMailServer, *FEMailSender);
        std::vector<FailureEntry> entries;
        const bool mayRead = Automatic || (FUserManager->user.UserID != -1 && !FDB->FLocked);
        if (mayRead)
            FFailures->ReadFailures(filter, Automatic ? ReactionConfiguration() : FUserManager->user.ConfigurationID,
                                    entries);
        // The automatic report names a recovery as such: the rows of fans
        // that are OK again follow under their own heading, and a report of
        // recoveries only is a recovery report. The list on request keeps
        // the failure list's order.
        TFailureReportSections<QString> lines;
        QString lastDate, lastTime, lastFan;
        for (const FailureEntry &entry : entries) {
            QString location;
            if (!entry.FanAddress.isEmpty()) {
                try {
                    location = EntryLocation(entry, true);
                } catch (const std::exception &) {
                    location.clear();
                }
            }
            TFCLFehler word = FFCLErrors ? FFCLErrors->FCLErrorToCodeAndText(entry.failure) : TFCLFehler{-1000, {}, -1, {}};
            nameConnectionRow(entry, texts, word, location);
            if (word.ID == -2 && entry.date == lastDate && entry.time == lastTime && entry.FanAddress == lastFan)
                continue;
            if (word.SprachText.isEmpty())
                continue;
            lines.Add(Automatic && IsRecoveryWord(entry.failure),
                      entry.date + QStringLiteral(" ; ") + entry.time + QStringLiteral(" ; ") + word.SprachText.leftJustified(30) +
                          QStringLiteral(" ; ") + location.leftJustified(15) + QStringLiteral(" ; ") +
                          entry.FanAddress.leftJustified(15) + QStringLiteral(" ; ") + entry.interfaceaddress.leftJustified(15) +
                          QStringLiteral(" ; ") + entry.Acknowledger);
            lastDate = entry.date;
            lastTime = entry.time;
            lastFan = entry.FanAddress;
        }
        const QString heading = Automatic ? lines.Heading(texts) : texts.errorlist;
        job.Body << heading;
        AddMailHeader(job.Body, FUserManager->user.PersonName, FUserManager->user.ConfigurationName, job.MailSender);
        auto add = [&job](const QString &line) { job.Body << line; };
        lines.WriteTo(texts, add, add);
        job.Body << texts.endoflist;
        if (job.MailToList.isEmpty() && job.MailCcList.isEmpty() && job.MailBccList.isEmpty())
            return QString();
        if (Automatic) {
            job.Subject = heading;
            job.Retry = true; // as a failure mail
            SendMailAsync(std::move(job));
            return QString();
        }
        job.Subject = texts.errorlistsubject;
        return SendMailSync(std::move(job));
    } catch (const std::exception &e) {
        Log()->SendException(kMailSource,
                             QStringLiteral("Fehler beim Senden einer Fehler e-mail: ") + QString::fromUtf8(e.what()) +
                                 QStringLiteral(" Position: Aufruf SendMail"),
                             e);
        return QString();
    }
}

void TruvoMarlun::PrintFailureReport(const QString &FanAddress, const QString &Failure, bool Single, int32_t FanInterface)
{
    try {
        // The printer named in the settings, else the default printer; with
        // neither nothing is printed.
        TPrinter &printer = Printer();
        // A queue set up after the start is found by its name.
        const QStringList names = printer.CurrentPrinters();
        qsizetype index = names.indexOf(FFailureActions->FailureReaction.printername);
        if (index < 0) {
            const QString fallback = GetDefaultPrinterName();
            index = fallback.isEmpty() ? -1 : names.indexOf(fallback);
        }
        if (index < 0) {
            Log()->Send(TLogging::LevelError, kGeneral,
                        QStringLiteral("Fehlerdruckreport: kein Drucker gefunden (") +
                            FFailureActions->FailureReaction.printername + QLatin1Char(')'));
            return;
        }
        printer.SetPrinterIndex(int(index));

        auto list = std::make_unique<TFailureList>();
        if (Single) {
            const QDateTime now = Now();
            list->push_back(std::make_unique<TError>(GetFanLocation(FanAddress, ReactionConfiguration(), FanInterface), FanAddress,
                                                     DateTexts::DateToText(now.date()),
                                                     DateTexts::TimeToText(now.time()), QString(),
                                                     FFCLErrors ? FFCLErrors->FCLErrorToText(Failure) : QString()));
        } else {
            const TReportLanguageTexts texts = ReportLanguageTexts();
            TFailureFilter filter;
            filter.IDFrom = FLastErrMailID;
            filter.IDFromFilter = 1;
            std::vector<FailureEntry> entries;
            FFailures->ReadFailures(filter, ReactionConfiguration(), entries);
            QString lastDate, lastTime, lastFan;
            for (const FailureEntry &entry : entries) {
                QString location;
                if (!entry.FanAddress.isEmpty()) {
                    try {
                        location = EntryLocation(entry, false);
                    } catch (const std::exception &e) {
                        Log()->SendException(kGeneral,
                                             QStringLiteral("Fehler bei Fehlerdruckreport - ") + QString::fromUtf8(e.what()), e);
                        location.clear();
                    }
                }
                TFCLFehler word =
                    FFCLErrors ? FFCLErrors->FCLErrorToCodeAndText(entry.failure) : TFCLFehler{-1000, {}, -1, {}};
                nameConnectionRow(entry, texts, word, location);
                if (word.ID == -2 && entry.date == lastDate && entry.time == lastTime && entry.FanAddress == lastFan)
                    continue;
                if (word.SprachText.isEmpty())
                    continue;
                list->push_back(std::make_unique<TError>(location + QLatin1Char('@') + entry.interfaceaddress,
                                                         entry.FanAddress, entry.date, entry.time, QString(),
                                                         word.SprachText, IsRecoveryWord(entry.failure)));
                lastDate = entry.date;
                lastTime = entry.time;
                lastFan = entry.FanAddress;
            }
        }
        PrintFailureList(list); // a list not printed goes with the pointer
    } catch (const std::exception &e) {
        Log()->SendException(kGeneral, QStringLiteral("Fehler bei Fehlerdruckreport - ") + QString::fromUtf8(e.what()), e);
    }
}

// ---------------------------------------------------------------------------
// Methods of the failure log and the failure settings

HRESULT TruvoMarlun::GetFailureSettings(FailureSettingsEntry &Value)
{
    return Run("GetFailureSettings", Value, refusedSettings(),
               [&](FailureSettingsEntry &r) { r = FFailureActions->GetFailureSettings(); });
}

HRESULT TruvoMarlun::ChangeFailureSettings(int32_t savefailures, int32_t failurekeeptime, int32_t printfailures,
                                           const QString &printername, int32_t emailfailures, int32_t userelaisbox,
                                           int32_t &returncode)
{
    return Run("ChangeFailureSettings", returncode, -1, [&](int32_t &r) {
        r = FFailureActions->ChangeFailureSettings(savefailures, failurekeeptime, printfailures, printername,
                                                   emailfailures, userelaisbox);
    });
}

HRESULT TruvoMarlun::CleanUpFailureLog()
{
    return Run("CleanUpFailureLog", [&] { FFailureActions->CleanUpFailureLog(); });
}

HRESULT TruvoMarlun::GetFailureFirst(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter,
                                     const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces,
                                     int32_t interfacesfilter, const QString &fans, int32_t fansfilter,
                                     const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter,
                                     FailureEntry &Value)
{
    return Run("GetFailureFirst", Value, refusedEntry(-1), [&](FailureEntry &r) {
        r = FFailures->GetFailureFirst(filterOf(idfrom, idfromfilter, datefrom, datefromfilter, dateuntil,
                                                dateuntilfilter, interfaces, interfacesfilter, fans, fansfilter,
                                                failures, failuresfilter, acknowledgedfilter));
    });
}

HRESULT TruvoMarlun::GetFailureNext(FailureEntry &Value)
{
    return Run("GetFailureNext", Value, refusedEntry(-2), [&](FailureEntry &r) { r = FFailures->GetFailureNext(); });
}

HRESULT TruvoMarlun::GetFailureCount(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter,
                                     const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces,
                                     int32_t interfacesfilter, const QString &fans, int32_t fansfilter,
                                     const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter,
                                     int32_t &Value)
{
    return Run("GetFailureCount", Value, 0, [&](int32_t &r) {
        // Nothing to count before login or while locked.
        if (FUserManager->user.UserID == -1 || FDB->FLocked)
            return;
        r = FFailures->GetFailureCount(filterOf(idfrom, idfromfilter, datefrom, datefromfilter, dateuntil,
                                                dateuntilfilter, interfaces, interfacesfilter, fans, fansfilter,
                                                failures, failuresfilter, acknowledgedfilter));
    });
}

HRESULT TruvoMarlun::AcknowledgeFailure(int32_t failureID, int32_t &Value)
{
    return Run("AcknowledgeFailure", Value, -1, [&](int32_t &r) { r = FFailures->AcknowledgeFailure(failureID); });
}

HRESULT TruvoMarlun::AcknowledgeFailures(const QVector<int32_t> &failureIDs, int32_t &Value)
{
    return Run("AcknowledgeFailures", Value, -1, [&](int32_t &r) { r = FFailures->AcknowledgeFailures(failureIDs); });
}

HRESULT TruvoMarlun::DeleteFailureEntries(int32_t startID, int32_t endID, int32_t &Value)
{
    return Run("DeleteFailureEntries", Value, -1,
               [&](int32_t &r) { r = FFailures->DeleteFailureEntries(startID, endID); });
}

HRESULT TruvoMarlun::SendFailureListAsMail(const QString &datefrom, int32_t datefromfilter, const QString &dateuntil,
                                           int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter,
                                           const QString &fans, int32_t fansfilter, const QString &failures,
                                           int32_t failuresfilter, int32_t acknowledgefilter, QString &Value)
{
    return Run("SendFailureListAsMail", Value, QString(), [&](QString &r) {
        r = MailFailureList(filterOf(0, 0, datefrom, datefromfilter, dateuntil, dateuntilfilter, interfaces,
                                     interfacesfilter, fans, fansfilter, failures, failuresfilter, acknowledgefilter),
                            false);
    });
}

HRESULT TruvoMarlun::DefineReportLanguageTexts(const QString &testsubject, const QString &testtext, const QString &date,
                                               const QString &from, const QString &phone, const QString &company,
                                               const QString &Configuration, const QString &errorlist,
                                               const QString &errorlistsubject, const QString &failurereport,
                                               const QString &furthererrors, const QString &fan, const QString &failure,
                                               const QString &time)
{
    return Run("DefineReportLanguageTexts", [&] {
        TReportLanguageTexts texts = ReportLanguageTexts();
        texts.testsubject = testsubject;
        texts.testtext = testtext;
        texts.date = date;
        texts.from = from;
        texts.phone = phone;
        texts.company = company;
        texts.Configuration = Configuration;
        texts.errorlist = errorlist;
        texts.errorlistsubject = errorlistsubject;
        texts.failurereport = failurereport;
        texts.furthererrors = furthererrors;
        texts.fan = fan;
        texts.failure = failure;
        texts.time = time;
        SetReportLanguageTexts(texts);
    });
}

HRESULT TruvoMarlun::GetWaitingFailureRows(int32_t &Value)
{
    return Run("GetWaitingFailureRows", Value, 0, [&](int32_t &r) {
        r = FFailures ? int32_t(std::min<size_t>(FFailures->Waiting(), INT32_MAX)) : 0;
    });
}

HRESULT TruvoMarlun::DefineReportEndOfListText(const QString &text)
{
    return Run("DefineReportEndOfListText", [&] {
        TReportLanguageTexts texts = ReportLanguageTexts();
        texts.endoflist = text.isEmpty() ? TReportLanguageTexts().endoflist : text;
        SetReportLanguageTexts(texts);
    });
}

HRESULT TruvoMarlun::DefineReportRecoveryTexts(const QString &recoveryreport, const QString &recoveries)
{
    return Run("DefineReportRecoveryTexts", [&] {
        TReportLanguageTexts texts = ReportLanguageTexts();
        const TReportLanguageTexts english;
        texts.recoveryreport = recoveryreport.isEmpty() ? english.recoveryreport : recoveryreport;
        texts.recoveries = recoveries.isEmpty() ? english.recoveries : recoveries;
        SetReportLanguageTexts(texts);
    });
}

HRESULT TruvoMarlun::DefineReportConnectionTexts(const QString &linedown, const QString &interfaceword,
                                                 const QString &computerlost, const QString &computer)
{
    return Run("DefineReportConnectionTexts", [&] {
        TReportLanguageTexts texts = ReportLanguageTexts();
        const TReportLanguageTexts english;
        texts.linedown = linedown.isEmpty() ? english.linedown : linedown;
        texts.interfaceword = interfaceword.isEmpty() ? english.interfaceword : interfaceword;
        texts.computerlost = computerlost.isEmpty() ? english.computerlost : computerlost;
        texts.computer = computer.isEmpty() ? english.computer : computer;
        SetReportLanguageTexts(texts);
    });
}

HRESULT TruvoMarlun::DefineFailureText(int32_t ID, const QString &text)
{
    return Run("DefineFailureText", [&] {
        if (FFCLErrors)
            FFCLErrors->DefineFailureText(ID, text);
    });
}

/*
 * Searches for fans on the wizard's interfaces and hands each find to the view and the fan list.
 * One search asks address after address, one runs a state machine per interface, and one looks for
 * a single fan by broadcast or scan; a further pass reads feature words from known MODBUS fans.
 * Scan lines wait in FDetectCommandList, a timer sends them in batches, and the answers come back
 * through Callback to the method that fits the search. FSearchMode decides how queued lines are
 * sent and how a cancel works, so a start method sets it before the first line goes out. A search
 * ends by its answers, by a cancel or by a timeout, which itself works as a cancel.
 */
#include "ventiq/wizard/UpDetectWizardFanPresenter.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TickClock.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QApplication>
#include <QCoreApplication>

#include <cmath>

static const QString kSource = QStringLiteral("Assistent/Fanpresenter");

// The timers only get their interval and slot here; the start methods and CancelDetectInitial set
// them running. A null stacks pointer is allowed: EstimateScanTime then leaves out the allowance
// for slow baud rates.
TUpDetectWizardFanPresenter::TUpDetectWizardFanPresenter(TUpDetectWizardFanList *data, const TolvaDetectWizardFans &view,
                                                         TUpDetectWizardInterfacePresenter *intfPres, const TFanProfileList *profiles,
                                                         const TUpDetectWizardStackData *stacks)
    : TUpDetectWizardAutoAddressing(data, view, intfPres, profiles)
    , FStacks(stacks)
    , FFCLSend(DefaultFCLSend())
{
    FDetectTimer.setInterval(50);
    connect(&FDetectTimer, &QTimer::timeout, this, [this] { BatchSendCommands(); });
    FFanRunIdentTimeout.setInterval(100);
    connect(&FFanRunIdentTimeout, &QTimer::timeout, this, [this] { OnRunIdentWatch(); });
}

// Pending queries hold callbacks that capture this object, so they must go before it does; an
// answer arriving later would otherwise call into a destroyed presenter.
TUpDetectWizardFanPresenter::~TUpDetectWizardFanPresenter()
{
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->DeletePendingAdhocQueriesOfOwner(this);
}

// All values are milliseconds. FCancelMs and FWatchLimitMs are read at their next use, so a cancel
// timer already running keeps its old interval.
void TUpDetectWizardFanPresenter::SetIntervals(int batchMs, int cancelMs, int watchMs, int watchLimitMs)
{
    FDetectTimer.setInterval(batchMs);
    FCancelMs = cancelMs;
    FFanRunIdentTimeout.setInterval(watchMs);
    FWatchLimitMs = watchLimitMs;
}

// The rows a search works on. FRows, when set, replaces the interface presenter and its result is
// taken unfiltered; otherwise deleted interfaces and those waiting for deletion are left out. With
// neither source the list is empty.
QList<TInterfaceData> TUpDetectWizardFanPresenter::Rows() const
{
    if (FRows)
        return FRows();
    QList<TInterfaceData> r;
    if (!FIntfPres)
        return r;
    for (int i = 0; i < FIntfPres->GetInterfaceCount(); ++i) {
        const TInterfaceData d = FIntfPres->GetInterface(i);
        if (d.EntryType == TInterfaceEntryType::TInterface && d.Status != sDeleted && d.Status != sDeletionPending)
            r << d;
    }
    return r;
}

QString TUpDetectWizardFanPresenter::InterfaceText(const TInterfaceData &row)
{
    return row.InterfaceType == TBluetooth ? row.BluetoothMAC : row.InterfaceAdr;
}

// Null when the interface has no machine. The map keeps ownership, and the pointer dies when
// StartDetectMultipleInitial replaces the machine.
TInitialFanDetectStateMachine *TUpDetectWizardFanPresenter::Machine(int32_t interfaceID) const
{
    const auto it = FSearchInitialStates.find(interfaceID);
    return it == FSearchInitialStates.end() ? nullptr : it->second.get();
}

// Binds an answer method to this object as owner, the same owner whose queries the destructor
// deletes. The tag is the method's name as text and must be kept in step with the method pointer
// by hand.
TFCLAdhocAnswer TUpDetectWizardFanPresenter::Callback(const char *tag,
                                                      void (TUpDetectWizardFanPresenter::*method)(const QString &, TAnswerRecord &, int &))
{
    return TFCLAdhocAnswer::For(this, QLatin1String(tag), [this, method](const QString &r, TAnswerRecord &a, int &o) {
        // No exception crosses the event loop.
        try {
            (this->*method)(r, a, o);
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("Antwort: ") + r.left(200), e);
        }
    });
}

// Worst-case scan time in milliseconds for one stack: the slowest row's timeout times 3, times the
// addresses, times 2, plus 10 percent. A timeout of 100 with 247 addresses gives 300 * 247 * 2 *
// 1.1 = 163020. Without a row of this stack the result is 0, which StartDetectBroadcastSingle uses
// as a sign that there are no such lines.
int TUpDetectWizardFanPresenter::EstimateScanTime(int32_t stackID, int addressCount) const
{
    int64_t largest = 0;
    for (const TInterfaceData &row : Rows()) {
        if (row.StackID != stackID)
            continue;
        int64_t t = uint16_t(row.Timeout);
        if (stackID == 2 && FStacks) {
            int rate = 0, defaultRate = 0;
            for (int s = 0; s < FStacks->GetStackCount(); ++s)
                if (const TUpDetectWizardStackEntry *e = FStacks->GetStackEntry(s); e && e->StackID() == stackID)
                    for (int b = 0; b < e->GetBaudRateCount(); ++b) {
                        const TUpDetectWizardStackEntryValue *v = e->GetBaudrate(b);
                        if (v->FBaudrateParityID == row.BaudrateID)
                            rate = v->FValue;
                        if (v->FIsDefault)
                            defaultRate = v->FValue;
                    }
            // A line slower than the default rate gets extra time per query: at 9600 with a
            // default of 19200 it is 440 / 9600 * 1000, rounded to 46 ms. The test for a positive
            // rate also prevents a division by zero when the row's baud rate is not in the stack's
            // list.
            if (rate > 0 && rate < defaultRate)
                t += std::lround(440.0 / rate * 1000.0);
        }
        largest = std::max(largest, t * 3);
    }
    return int(std::llround(double(largest) * addressCount * 2 * 1.1));
}

// Sends at most 20 lines per call, so a long scan does not hold up the event loop. FSearchMode
// picks the answer method, so it must not change while lines of an earlier search are still
// queued.
void TUpDetectWizardFanPresenter::BatchSendCommands()
{
    for (int n = 0; n < 20 && !FDetectCommandList.empty(); ++n) {
        // A copy, not a reference: the entry is erased before the send. A line whose send throws
        // is thus logged and not tried again.
        const auto [line, interfaceID] = FDetectCommandList.front();
        FDetectCommandList.erase(FDetectCommandList.begin());
        try {
            if (FSearchMode == smPreconfigured)
                FFCLSend(interfaceID, line, Callback("OnPreassignedAnswer", &TUpDetectWizardFanPresenter::OnPreassignedAnswer));
            else if (FSearchMode == smSingleBroadcast)
                SendLine(interfaceID, line);
            else
                Log()->Send(TLogging::LevelError, kSource,
                            QStringLiteral("BatchSendCommands: nicht unterstützter fSearchMode: ") + QString::number(int(FSearchMode)));
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("BatchSendCommands: ") + line, e);
        }
    }
    if (FDetectCommandList.empty())
        FDetectTimer.stop();
}

// Scans the addresses of all rows and compares the answers with the lines queued to find the end.
// FTimeoutTimer is the upper limit in case answers stay out. Fans already in the list are not
// asked again, so a second run only looks for new ones.
void TUpDetectWizardFanPresenter::StartDetectPreassigned(TDialogMode wizardStyle, int32_t groupID)
{
    FCancelTimer.reset();
    StartProgress();
    FSearchMode = smPreconfigured;
    FGroupID = groupID;
    FWizardStyle = wizardStyle;
    if (!FTimeoutTimer) {
        FTimeoutTimer = std::make_unique<QTimer>();
        FTimeoutTimer->setSingleShot(true);
        connect(FTimeoutTimer.get(), &QTimer::timeout, this, [this] { OnTimeoutTimer(); });
    }
    const QList<TInterfaceData> rows = Rows();
    // Addresses per line on stack 1, groups times 31 fans: 255 * 31 = 7905 for the large search, 5
    // * 31 = 155 otherwise. The queueing loop below uses the same group counts, so change both
    // together.
    const int ruvoCount = wizardStyle == dmLarge ? 7905 : 155;
    int timeout = 0;
    bool first = true;
    for (const TInterfaceData &row : rows) {
        int e;
        if (row.StackID == 1)
            e = EstimateScanTime(1, ruvoCount);
        else if (row.StackID == 2)
            e = EstimateScanTime(2, 247);
        else {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Busstack: ") + QString::number(row.StackID));
            continue;
        }
        // The first line counts in full and a further one with a fifth, as the lines are scanned
        // side by side. Two lines of 163020 ms each give 163020 + 32604 = 195624 ms.
        timeout = first ? e : timeout + e / 5;
        first = false;
    }
    FTimeoutTimer->start(std::max(timeout, 1));
    FDetectCommandList.clear();
    FDetectCommands = 0;
    FDetectAnswers = 0;
    for (const TInterfaceData &row : rows) {
        if (row.InterfaceID <= 0)
            continue;
        // Counts a line only when it is really queued. FDetectCommands is the number of answers
        // the search waits for, so counting a skipped address would keep it from ending by its
        // answers.
        auto queue = [&](const QString &address) {
            if (FData->ExistsFanAddress(address, row.InterfaceID))
                return;
            FDetectCommandList.emplace_back(QStringLiteral("GET(%1:%2, DETECT);").arg(row.InterfaceID).arg(address), row.InterfaceID);
            ++FDetectCommands;
        };
        if (row.StackID == 1) {
            const int groups = wizardStyle == dmLarge ? 255 : 5;
            for (int g = 1; g <= groups; ++g) {
                for (int f = 1; f <= 31; ++f)
                    queue(QStringLiteral("%1/%2").arg(g).arg(f));
                // Sends while the list is still being built. With no address skipped, each group
                // adds 31 lines and 20 leave, so one line with 5 groups ends with 55 in the queue,
                // which the timer clears in three ticks.
                BatchSendCommands();
            }
        } else if (row.StackID == 2) {
            for (int a = 1; a <= 247; ++a)
                queue(QString::number(a));
        }
    }
    if (FDetectCommands == 0) {
        EndSearch(); // nothing to ask
        return;
    }
    FDetectTimer.start();
}

// Shows and stores a find. A value that is no number or has no profile does not lose the fan: it
// is recorded under "Unknown device type" with -1 for both profile and device type.
void TUpDetectWizardFanPresenter::RecordFan(const TInterfaceData &row, const QString &address, const QString &deviceValue)
{
    bool ok = false;
    const int32_t deviceID = deviceValue.trimmed().toInt(&ok);
    const TFanProfile *profile = ok && FProfiles ? FProfiles->GetDeviceTypeData(row.StackID, deviceID) : nullptr;
    const QString name = profile ? DeviceTypeText(profile->Name) : QCoreApplication::translate("UpDetectWizard", "Unknown device type");
    if (!profile)
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Ventilatortyp: ") + deviceValue.left(40));
    const QString text = InterfaceText(row);
    CallView(FPreassignedView.AddFan, address, row.StackName, text, name, row.InterfaceID, row.StackID, feThisTime);
    FData->AddFan(address, FGroupID, row.InterfaceID, text, row.StackName, profile ? profile->ProfileID : -1, profile ? deviceID : -1, feThisTime);
}

// Counts answers, whether or not they bring a fan: an empty value or an ERR_ word means there is
// nothing to record at that address, but it still brings the search nearer to its end.
void TUpDetectWizardFanPresenter::OnPreassignedAnswer(const QString &raw, TAnswerRecord &answer, int &)
{
    const bool cancelAnswer = raw.contains(QLatin1String("RETURN(CANCEL(0:0)"));
    const QString value = answer.wert.trimmed();
    if (!value.isEmpty() && !value.contains(QLatin1String("ERR_"), Qt::CaseInsensitive) && !cancelAnswer) {
        TInterfaceData row;
        for (const TInterfaceData &r : Rows())
            if (r.InterfaceID == answer.interfaceID)
                row = r;
        // An answer for an interface the wizard does not list, or one that
        // repeats a fan already recorded, is not recorded again.
        if (row.InterfaceID > 0 && !FData->ExistsFanAddress(answer.ventilatoradresse, row.InterfaceID))
            RecordFan(row, answer.ventilatoradresse, value);
    }
    // The cancel answer stands for all answers still open, so the count jumps to the total and the
    // search ends below. Answers arriving after it push the count above the total, hence the >=
    // there.
    if (cancelAnswer)
        FDetectAnswers = FDetectCommands;
    else
        ++FDetectAnswers;
    UpdateProgressDisplay();
    if (FDetectAnswers >= FDetectCommands)
        EndSearch();
}

// Common end of the scan and the single-fan search. Destroying FTimeoutTimer also marks the search
// as ended: OnBroadcastSingleAnswer tests the pointer before it ends a search whose interfaces are
// all done.
void TUpDetectWizardFanPresenter::EndSearch()
{
    FTimeoutTimer.reset();
    FCancelTimer.reset();
    FDetectTimer.stop();
    CallView(FPreassignedView.Finished);
}

void TUpDetectWizardFanPresenter::OnTimeoutTimer()
{
    // Read before the cancel: if its answer arrives at once, EndSearch destroys the timer and the
    // interval for the log would be lost.
    const int interval = FTimeoutTimer ? FTimeoutTimer->interval() : 0;
    CancelDetect();
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Timeout für Suche nach einzelnem Ventilator. Timeoutwert: ") + QString::number(interval));
}

// Asks for the end of the running search but does not wait for it. Unsent lines are dropped, and
// FCancelTimer makes sure the view is told even when no cancel answer comes. The multiple search
// has no common cancel line; its machines are stopped one by one.
void TUpDetectWizardFanPresenter::CancelDetect()
{
    if (FSearchMode == smMultipleInitial) {
        CancelDetectInitial();
    } else {
        try {
            FFCLSend(0, QStringLiteral("CANCEL(0:0);"), Callback("OnPreassignedAnswer", &TUpDetectWizardFanPresenter::OnPreassignedAnswer));
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("CancelDetect: "), e);
        }
    }
    FDetectCommandList.clear();
    FDetectTimer.stop();
    if (!FCancelTimer) {
        FCancelTimer = std::make_unique<QTimer>();
        connect(FCancelTimer.get(), &QTimer::timeout, this, [this] { OnCancelTimer(); });
    }
    FCancelTimer->start(FCancelMs);
}

// FCancelTimer is not single-shot. While the wait dialog is open it keeps firing, and only the
// first tick after the dialog has gone reports the end to the view.
void TUpDetectWizardFanPresenter::OnCancelTimer()
{
    if (FTimeoutTimer)
        FTimeoutTimer->stop();
    CallView(FPreassignedView.DisableCancelSearch);
    if (!FFanRunIdentWaitDlg) {
        FCancelTimer.reset();
        CallView(FPreassignedView.Finished);
    }
}

// Gives each row a new state machine, which then runs its own search. Neither the command queue
// nor FTimeoutTimer is used here.
void TUpDetectWizardFanPresenter::StartDetectMultipleInitial(TDialogMode wizardStyle, int32_t groupID)
{
    FCancelTimer.reset();
    FDetectCommandList.clear();
    StartProgress();
    FWizardStyle = wizardStyle;
    FSearchMode = smMultipleInitial;
    FGroupID = groupID;
    const QList<TInterfaceData> rows = Rows();
    // Machines left from an earlier search are cancelled and removed first, so that two never work
    // on the same interface.
    for (const TInterfaceData &row : rows)
        if (auto it = FSearchInitialStates.find(row.InterfaceID); it != FSearchInitialStates.end()) {
            it->second->CancelDetection();
            FSearchInitialStates.erase(it); // its pending queries go with it
        }
    for (const TInterfaceData &row : rows) {
        auto m = std::make_unique<TInitialFanDetectStateMachine>(row.StackID, row.InterfaceID, FPreassignedView, FData, InterfaceText(row),
                                                                 row.StackName, FFCLSend, FProfiles);
        if (FRunClock)
            m->Indicators()->SetClock(FRunClock, FRunMs);
        // The plain pointer is needed because the move empties m. The machine is in the map before
        // it starts, so code reached from the start can already find it through Machine.
        TInitialFanDetectStateMachine *raw = m.get();
        FSearchInitialStates[row.InterfaceID] = std::move(m);
        raw->StartDetectMultipleInitial(int(wizardStyle), groupID);
    }
}

// Sum over the machines of the fans still being signalled. It decides whether a cancel can take
// effect at once and later drives the wait dialog.
int TUpDetectWizardFanPresenter::FansStillSignalled() const
{
    int n = 0;
    for (const auto &[id, m] : FSearchInitialStates)
        n += m->FansFoundToBeSignalled();
    return n;
}

void TUpDetectWizardFanPresenter::CancelAllDetectInitial()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("CancelAllDetectInitial"));
    for (auto &[id, m] : FSearchInitialStates)
        m->CancelDetection();
}

// Stops at once when no fan is being signalled. Otherwise the machines only go into their cancel
// state, and OnRunIdentWatch completes the stop when the count reaches 0 or the limit has passed.
void TUpDetectWizardFanPresenter::CancelDetectInitial()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Stoppen der Suche: CancelDetectInitial"));
    const int count = FansStillSignalled();
    if (count == 0) {
        CancelAllDetectInitial();
        return;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Noch in Signalisierung befindliche Ventilatoren: ") + QString::number(count));
    FFanRunIdentWaitDlg = std::make_unique<Tf_DetectWaitDlg>(QApplication::activeWindow(), count);
    FFanRunIdentWaitDlg->show();
    FFanRunIdentStartTime = TickClock::Now();
    FFanRunIdentTimeout.start();
    // The fans finish their runs; the watch waits for them.
    for (auto &[id, m] : FSearchInitialStates)
        m->SetCancelState();
}

// Polls the machines until no fan is signalled any more, then cancels them and closes the dialog.
// Past FWatchLimitMs it gives up waiting and cancels the run indications as well.
void TUpDetectWizardFanPresenter::OnRunIdentWatch()
{
    int left = FansStillSignalled();
    if (FFanRunIdentTimeout.isActive() && TickClock::Now() - FFanRunIdentStartTime > FWatchLimitMs) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Wartezeit für Beenden der Laufindikation überschritten"));
        // Stopped before the message box: if the box runs an event loop, a live timer would enter
        // this method again and open another one.
        FFanRunIdentTimeout.stop();
        MessageBoxes::Error(QCoreApplication::translate("UpDetectWizard", "Timeout on stopping pending run indications"));
        for (auto &[id, m] : FSearchInitialStates) {
            m->CancelDetection();
            m->CancelRunIndications();
        }
        // Forces the path below that closes the dialog, whatever the machines still report.
        left = 0;
    }
    if (left > 0) {
        if (FFanRunIdentWaitDlg)
            FFanRunIdentWaitDlg->SetProgressBarPosition(left);
        return;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Warten auf alle Laufindikationen beendet."));
    FFanRunIdentTimeout.stop();
    CancelAllDetectInitial();
    // Removing the dialog is what lets the next tick of OnCancelTimer report the end, so it comes
    // after the machines are cancelled.
    FFanRunIdentWaitDlg.reset();
}

// Asks for eight feature words from each MODBUS fan that was found and has an identification from
// 6 to 100; three such fans make 24 lines. The lines are sent directly, not through FDetectTimer,
// and the view is told at once when no fan qualifies.
void TUpDetectWizardFanPresenter::StartCollectingModbusDeviceFeatures()
{
    FDetectCommandList.clear();
    StartProgress();
    for (int i = 0; i < FData->Count(); ++i) {
        TUpDetectWizardFanDataEntry *f = FData->GetFan(i);
        if (f->FStackName.toUpper() != QLatin1String("MODBUS") || f->FFanIdentification < 6 || f->FFanIdentification > 100 ||
            (f->FStatus != feFound && f->FStatus != feThisTime))
            continue;
        // Clears old words and sets the size that OnSelfdescribingAnswer checks before it writes.
        // A word that is not answered stays empty.
        f->FFanFeatures = QStringList(8, QString());
        for (int n = 1; n <= 8; ++n) {
            FDetectCommandList.emplace_back(QStringLiteral("GET(%1:%2, DEVICE_FEATURES%3);").arg(f->FInterfaceID).arg(f->FFanAddress).arg(n),
                                            f->FInterfaceID);
            ++FDetectCommands;
        }
    }
    if (FDetectCommands == 0) {
        CallView(FPreassignedView.Finished);
        return;
    }
    int sent = 0;
    // The list is moved out first, because processEvents below can run code that changes
    // FDetectCommandList while this loop walks through it.
    const auto lines = std::exchange(FDetectCommandList, {});
    for (const auto &[line, id] : lines) {
        try {
            FFCLSend(id, line, Callback("OnSelfdescribingAnswer", &TUpDetectWizardFanPresenter::OnSelfdescribingAnswer));
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("Merkmale: ") + line, e);
        }
        // Lets answers and the window be handled after each 16 lines, so that a long list does not
        // freeze the wizard.
        if (++sent % 16 == 0)
            QCoreApplication::processEvents();
    }
}

// Stores one feature word. An answer with a status or an error word leaves its entry empty but is
// counted like the others, since the end depends on the number of answers.
void TUpDetectWizardFanPresenter::OnSelfdescribingAnswer(const QString &, TAnswerRecord &answer, int &)
{
    if (answer.status.trimmed().isEmpty() && !answer.parameter.isEmpty()) {
        bool ok = false;
        // The last digit of the parameter is the word's number: DEVICE_FEATURES3 gives 3 and goes
        // to index 2. One digit is enough only while there are no more than nine words.
        const int n = answer.parameter.right(1).toInt(&ok);
        TUpDetectWizardFanDataEntry *f = FData->GetFan(answer.interfaceID, answer.ventilatoradresse);
        // An error word is no feature word.
        if (ok && n >= 1 && n <= 8 && f && f->FFanFeatures.size() == 8 && !answer.wert.trimmed().startsWith(QLatin1String("ERR_"), Qt::CaseInsensitive))
            f->FFanFeatures[n - 1] = answer.wert;
    }
    ++FDetectAnswers;
    UpdateProgressDisplay();
    if (FDetectAnswers == FDetectCommands)
        CallView(FPreassignedView.Finished);
}

// Sends a line whose answer belongs to the single-fan search. Exceptions pass through to the
// caller; for lines sent from within an answer, Callback catches them.
void TUpDetectWizardFanPresenter::SendLine(int32_t interfaceID, const QString &line)
{
    FFCLSend(interfaceID, line, Callback("OnBroadcastSingleAnswer", &TUpDetectWizardFanPresenter::OnBroadcastSingleAnswer));
}

// Looks for one newly connected fan per interface: MODBUS lines are scanned address by address,
// the others get a broadcast. The end depends on FInterfacesDone and not on the answer count, as
// broadcasts are not counted in FDetectCommands.
void TUpDetectWizardFanPresenter::StartDetectBroadcastSingle(int32_t groupID)
{
    FCancelTimer.reset();
    FLastBroadcastAnswer.clear();
    FDetectCommandList.clear();
    FInterfacesDone.clear();
    StartProgress();
    FSearchMode = smSingleBroadcast;
    FGroupID = groupID;
    if (!FTimeoutTimer) {
        FTimeoutTimer = std::make_unique<QTimer>();
        FTimeoutTimer->setSingleShot(true);
        connect(FTimeoutTimer.get(), &QTimer::timeout, this, [this] { OnTimeoutTimer(); });
    }
    const QList<TInterfaceData> rows = Rows();
    const int v = EstimateScanTime(2, 247);
    int timeout = 0;
    bool firstModbus = true;
    for (const TInterfaceData &row : rows) {
        // The first MODBUS line sets the full scan time, replacing what earlier broadcast lines
        // had added, and a further one adds a fifth. Without MODBUS lines v is 0, and three
        // broadcast lines give 5000, 8000 and then 11000 ms.
        if (row.StackID == 2) {
            timeout = firstModbus ? v : timeout + v / 5;
            firstModbus = false;
        } else if (timeout < v || v == 0) {
            // Without MODBUS lines there is no scan estimate: a broadcast
            // still gets its five seconds.
            timeout = timeout > 4999 ? timeout + 3000 : 5000;
        }
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Timeout für Suche nach einzelnem Ventilator: ") + QString::number(timeout));
    FTimeoutTimer->start(std::max(timeout, 1));
    FDetectCommands = 0;
    FDetectAnswers = 0;
    for (const TInterfaceData &row : rows) {
        try {
            if (row.StackID == 2) {
                for (int a = 1; a <= 247; ++a) {
                    FDetectCommandList.emplace_back(QStringLiteral("GET(%1:%2, DETECT);").arg(row.InterfaceID).arg(a), row.InterfaceID);
                    ++FDetectCommands;
                }
                FDetectTimer.start();
            } else {
                SendLine(row.InterfaceID, QStringLiteral("GET(%1:0/0, ADDRESSBROADCAST);").arg(row.InterfaceID));
            }
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("Einzelsuche: "), e);
        }
    }
}

// Drives the single-fan search from answer to answer. A find is recorded, or, when its address is
// taken, the fan gets a new one; the answers to those SET lines come back here and start a new
// query. FInterfacesDone holds the interfaces that have given their result, and taking one out
// again opens it for the fan under its new address.
void TUpDetectWizardFanPresenter::OnBroadcastSingleAnswer(const QString &raw, TAnswerRecord &answer, int &ownIndex)
{
    if (raw == FLastBroadcastAnswer) {
        ownIndex = -1; // a repetition; the query stays for the next answers
        return;
    }
    FLastBroadcastAnswer = raw;
    const int32_t interfaceID = answer.interfaceID;
    QString value = answer.wert.trimmed();
    const QString param = answer.parameter.trimmed().toUpper();
    QString address = answer.ventilatoradresse;
    const bool cancelAnswer = raw.contains(QLatin1String("RETURN(CANCEL(0:0)"));
    const bool error = value.contains(QLatin1String("ERR_"), Qt::CaseInsensitive);
    TInterfaceData row;
    for (const TInterfaceData &r : Rows())
        if (r.InterfaceID == interfaceID)
            row = r;
    // Ends the search once all rows are done. A MODBUS line whose addresses bring only errors is
    // never marked done, so in that case the end comes from the timeout or a cancel.
    auto finishIfDone = [&] {
        if ((FInterfacesDone.size() == Rows().size() && FTimeoutTimer) || raw.startsWith(QLatin1String("RETURN(CANCEL(0:0)")))
            EndSearch();
    };
    // The fan has confirmed its new address, so it is asked for its type there. The interface must
    // be open again, or the DETECT answer would be dropped below as a second find.
    if (!error && !value.isEmpty() && raw.contains(QLatin1String("DEVICE_ADDRESS"))) {
        SendLine(interfaceID, QStringLiteral("GET(%1:%2, DETECT);").arg(interfaceID).arg(value));
        FInterfacesDone.removeAll(interfaceID);
        return;
    }
    // Only group/fan addresses contain a slash. After the reset the broadcast is repeated, so that
    // the fan reports itself under its new address and is recorded then.
    if (param == QLatin1String("RESET") && address.contains(QLatin1Char('/'))) {
        SendLine(interfaceID, QStringLiteral("GET(%1:0/0, ADDRESSBROADCAST);").arg(interfaceID));
        FInterfacesDone.removeAll(interfaceID);
        return;
    }
    bool broadcastFind = false, detectFind = false;
    if (!value.isEmpty() && !error && !cancelAnswer && param != QLatin1String("ADDRESSBROADCAST")) {
        // Only the first find of an interface counts; answers to lines already on their way when
        // the cancel went out end here.
        if (FInterfacesDone.contains(interfaceID))
            return;
        FInterfacesDone << interfaceID;
        CancelOtherDetects(interfaceID, ownIndex);
        detectFind = true;
    } else if (param == QLatin1String("ADDRESSBROADCAST")) {
        // A broadcast answered with an error also completes the interface: there is no further
        // line to wait for.
        if (!FInterfacesDone.contains(interfaceID))
            FInterfacesDone << interfaceID;
        if (!raw.contains(QLatin1String("ERR_"), Qt::CaseInsensitive)) {
            if (value.size() != 4 || !IsHex(value)) {
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültige Broadcast-Antwort: ") + raw.left(200));
                return;
            }
            // Two hex digits for the group and two for the fan: "0A1F" becomes "10/31".
            address = QStringLiteral("%1/%2").arg(HexToByte(value.left(2))).arg(HexToByte(value.mid(2, 2)));
            // The broadcast answer carries only an address, so RecordFan gets 1 as the device type
            // to look up.
            value = QStringLiteral("1");
            broadcastFind = true;
        }
    }
    // True means the fan is being given a new address and its answers are still to come, so the
    // search must not end yet.
    if ((detectFind || broadcastFind) && row.InterfaceID > 0 && TakeSingleFan(row, interfaceID, address, value, detectFind))
        return;
    finishIfDone();
}

void TUpDetectWizardFanPresenter::CancelOtherDetects(int32_t interfaceID, int ownIndex)
{
    // The interface's other DETECT lines are no longer needed.
    try {
        if (!FOwnSender && TFCLAnswerHandler::Global())
            TFCLAnswerHandler::Global()->SendFCLCancel(interfaceID, Callback("OnBroadcastSingleAnswer", &TUpDetectWizardFanPresenter::OnBroadcastSingleAnswer),
                                                       ownIndex);
        else
            SendLine(interfaceID, QStringLiteral("CANCEL(%1:0);").arg(interfaceID));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Einzelsuche: "), e);
    }
    // The cancel reaches only lines already sent; those of this interface still in the queue are
    // removed here, or the timer would send them afterwards.
    FDetectCommandList.erase(std::remove_if(FDetectCommandList.begin(), FDetectCommandList.end(),
                                            [interfaceID](const auto &e) { return e.second == interfaceID; }),
                             FDetectCommandList.end());
}

// Records the fan if its address is free on this interface and returns false. If it is taken, the
// user is asked to accept the next free address; only then are the SET lines sent and true
// returned. No free address, a refusal or a view without the query leaves the fan unrecorded.
bool TUpDetectWizardFanPresenter::TakeSingleFan(const TInterfaceData &row, int32_t interfaceID, const QString &address, const QString &value,
                                                bool detectFind)
{
    const QString text = InterfaceText(row);
    if (!FData->ExistsFanAddress(address, interfaceID)) {
        RecordFan(row, address, value);
        return false;
    }
    const QString next = FData->GetNextAvailableAddress(address, interfaceID, row.StackID);
    if (next.isEmpty()) {
        CallView(FPreassignedView.NoFreeAddressAvailableError, address, text);
        return false;
    }
    if (!FPreassignedView.ChangeFanAddressQuery || !FPreassignedView.ChangeFanAddressQuery(address, next, text))
        return false;
    // All lines, RESET included, are built with the fan's old address.
    const QString at = QStringLiteral("SET(%1:%2, ").arg(interfaceID).arg(address);
    if (detectFind) {
        SendLine(interfaceID, at + QStringLiteral("DEVICE_ADDRESS, ") + next + QStringLiteral(");"));
    } else {
        // A group/fan address is set in two parts: "3/17" sends 3 as FAN_GROUP and 17 as
        // FAN_ADDRESS.
        SendLine(interfaceID, at + QStringLiteral("FAN_GROUP, ") + next.section(QLatin1Char('/'), 0, 0) + QStringLiteral(");"));
        SendLine(interfaceID, at + QStringLiteral("FAN_ADDRESS, ") + next.section(QLatin1Char('/'), 1, 1) + QStringLiteral(");"));
    }
    // Goes last, after the address lines. For a group/fan address it is the answer to this line
    // that starts the next broadcast.
    SendLine(interfaceID, at + QStringLiteral("RESET);"));
    return true;
}

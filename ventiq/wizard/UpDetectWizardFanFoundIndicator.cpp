/*
 * Makes a found fan show itself by running at its maximum, then writes its old settings back. Each
 * fan has one state machine that sends a single FCL line and moves on when the answer to it
 * arrives: the values are read first, the changed ones written, and the chain then rests while the
 * fan runs. The list's one-second timer ends that rest, when the run time is over or a cancel is
 * set, and starts the restoring chain. A finished indication reports to the list, which drops it
 * and tells its own listener.
 */
#include "ventiq/wizard/UpDetectWizardFanFoundIndicator.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/TickClock.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

static const QString kSource = QStringLiteral("UpDetectWizardFanFoundIndicator");

TIndividualFanIndicator::TIndividualFanIndicator(const QString &fanFCLAddress, int32_t stackID, int32_t interfaceID, TOnFinished onFinished,
                                                 TFCLSend send, std::function<int64_t()> clock, int64_t runMs)
    : FFanFCLAddress(fanFCLAddress)
    , FStackID(stackID)
    , FInterfaceID(interfaceID)
    , FOnFinished(std::move(onFinished))
    , FFCLSend(send ? std::move(send) : DefaultFCLSend())
    , FClock(clock ? std::move(clock) : std::function<int64_t()>([] { return TickClock::Now(); }))
    , FRunMs(runMs)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Laufindikationsinstanz angelegt für: ") + fanFCLAddress);
    // MODBUS asks for the current parameter set first, because the attribute names of later steps
    // end in that number; stack 1 uses set 1 throughout and starts with the minimum.
    if (stackID == 1)
        FFanStatus = riReadMinPWM;
    else if (stackID == 2)
        FFanStatus = riMODBUSReadParameterSet;
    else {
        const QString text = QStringLiteral("GetInitialStatus: Unbekannter Stack: ") + QString::number(stackID);
        Log()->Send(TLogging::LevelError, kSource, text);
        throw ERunIndicatorException(text.toStdString());
    }
    // Sends the first line from within the constructor; all fields are initialised by then, so
    // even an answer during this call finds a complete object.
    ProcessCurrentStep();
}

TIndividualFanIndicator::~TIndividualFanIndicator()
{
    // The callbacks given to FFCLSend capture this, so none may remain queued once the object is
    // gone.
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->DeletePendingAdhocQueriesOfOwner(this);
}

// Builds one line and remembers it as the only one whose answer counts. For address A: GET(A,
// RAMP_UP_TIME); or SET(A, RAMP_UP_TIME, 12.5); and, with the value left null, SET(A, RESET);
void TIndividualFanIndicator::Send(bool set, const QString &attribute, const QString &value)
{
    QString line = (set ? QStringLiteral("SET(") : QStringLiteral("GET(")) + FFanFCLAddress + QStringLiteral(", ") + attribute;
    if (!value.isNull())
        line += QStringLiteral(", ") + value;
    line += QStringLiteral(");");
    // Stored before the send, so that an answer given during the call already matches.
    FAwaitedLine = line;
    FFCLSend(FInterfaceID, line, TFCLAdhocAnswer::For(this, QStringLiteral("OnFanAnswer"), [this](const QString &r, TAnswerRecord &a, int &o) {
                 OnFanAnswer(r, a, o);
             }));
}

QString TIndividualFanIndicator::ParameterSetAttribute(const char *base, const char *routine) const
{
    if (FStackID == 1)
        return QLatin1String(base) + QLatin1Char('1');
    if (FStackID != 2) {
        const QString text = QLatin1String(routine) + QStringLiteral(": Unbekannter Stack: ") + QString::number(FStackID);
        Log()->Send(TLogging::LevelError, kSource, text);
        throw ERunIndicatorException(text.toStdString());
    }
    // The number is 0 until the fan has told its parameter set, so a step that needs it earlier
    // raises here instead of asking for MIN_PWM_P0.
    if (FActParameterSet != 1 && FActParameterSet != 2) {
        const QString text = QLatin1String(routine) + QStringLiteral(": Falscher Parametersatz: ") + QString::number(FActParameterSet);
        Log()->Send(TLogging::LevelError, kSource, text);
        throw ERunIndicatorException(text.toStdString());
    }
    return QLatin1String(base) + QString::number(FActParameterSet);
}

void TIndividualFanIndicator::ProcessCurrentStep()
{
    const QString reset = QStringLiteral("RESET");
    switch (FFanStatus) {
    case riMODBUSReadMotorStopEnable:
        Send(false, ParameterSetAttribute("MOTOR_STOP_ENABLE_P", "ProcessReadMotorStopEnable"));
        break;
    case riMODBUSReadParameterSet:
        Send(false, QStringLiteral("CURRENT_PARAMETER_SET"));
        break;
    case riReadMinPWM:
        Send(false, ParameterSetAttribute("MIN_PWM_P", "ProcessReadMinPWM"));
        break;
    case riReadMaxPWM:
        Send(false, ParameterSetAttribute("MAX_PWM_P", "ProcessReadMaxPWM"));
        break;
    case riReadRampUpTime:
        Send(false, QStringLiteral("RAMP_UP_TIME"));
        break;
    case riWriteRampUpTime:
        // Set before the line goes out: the fan may take the value even when its answer is lost,
        // and a cancel must then restore it.
        FWritten = true;
        Send(true, QStringLiteral("RAMP_UP_TIME"), QStringLiteral("12.5"));
        break;
    case riResetRampUpTime:
        // Seven digits hide the float's rounding: 12.3 read and held as a float goes back as 12.3,
        // not as 12.30000019.
        Send(true, QStringLiteral("RAMP_UP_TIME"), QString::number(double(FRampUpTime), 'g', 7));
        break;
    case riMODBUSDisableMotorStopEnable:
        Send(true, ParameterSetAttribute("MOTOR_STOP_ENABLE_P", "ProcessDisableMotorStopEnable"), QStringLiteral("OFF"));
        break;
    case riMODBUSResetMotorStopEnable:
        Send(true, ParameterSetAttribute("MOTOR_STOP_ENABLE_P", "ProcessResetMotorStopEnable"), FMotorStopEnable);
        break;
    case riWriteMinPWM:
        // The fan's own maximum is written as its minimum, which makes it run at full speed: with
        // 20 and 90 read, the minimum becomes 90.
        Send(true, ParameterSetAttribute("MIN_PWM_P", "ProcessWriteMinPWM"), QString::number(FMaxPWM));
        break;
    case riResetMinPWM:
        Send(true, ParameterSetAttribute("MIN_PWM_P", "ProcessResetMinPWM"), QString::number(FMinPWM));
        break;
    case riWriteMinPWMReset:
        // The run time counts from the sending, not the answer; a repeat after a failed answer
        // starts it anew.
        FStartTime = FClock();
        FIsRunning = true;
        Send(true, reset);
        break;
    case riWriteRampUpReset:
    case riResetRampUpTimeReset:
    case riMODBUSDisableMotorStopEnableReset:
    case riMODBUSResetMotorStopEnableReset:
    case riResetMinPWMReset:
        Send(true, reset);
        break;
    default: {
        const QString text = QStringLiteral("ProcessCurrentStep: Unbekannter Zustand: ") + QString::number(int(FFanStatus));
        Log()->Send(TLogging::LevelError, kSource, text);
        throw ERunIndicatorException(text.toStdString());
    }
    }
}

// Checks the value against the range of the current read step before keeping it; a wrong one
// raises and leaves the field as it was.
void TIndividualFanIndicator::StoreReadValue(const TAnswerRecord &answer)
{
    const QString v = answer.wert.trimmed();
    bool ok = false;
    auto wrong = [&](const char *text) { throw ERunIndicatorWrongValueException((QLatin1String(text) + v).toStdString()); };
    switch (FFanStatus) {
    case riMODBUSReadMotorStopEnable:
        if (v != QLatin1String("ON") && v != QLatin1String("OFF"))
            wrong("Falsche Antwort auf MotorStopEnable Lesen: ");
        FMotorStopEnable = v;
        break;
    case riMODBUSReadParameterSet: {
        const int n = v.toInt(&ok);
        if (!ok || (n != 1 && n != 2))
            wrong("Falsche Antwort auf akt. Parametersatz Lesen: ");
        FActParameterSet = n;
        break;
    }
    case riReadMinPWM:
    case riReadMaxPWM: {
        const int n = v.toInt(&ok);
        if (!ok || n < 0 || n > 100)
            wrong(FFanStatus == riReadMinPWM ? "Falsche Antwort auf MinPWM Lesen: " : "Falsche Antwort auf MaxPWM Lesen: ");
        (FFanStatus == riReadMinPWM ? FMinPWM : FMaxPWM) = n;
        break;
    }
    case riReadRampUpTime: {
        const double d = v.toDouble(&ok); // "." as decimal separator
        if (!ok || d < 0 || d > 637)
            wrong("Falsche Antwort auf Hochlaufzeit Lesen: ");
        FRampUpTime = float(d);
        break;
    }
    case riResetMinPWM:
        FIsRunning = false;
        break;
    default:
        break;
    }
}

void TIndividualFanIndicator::OnFanAnswer(const QString &raw, TAnswerRecord &answer, int &)
{
    // An answer counts only if it reduces to the line sent last; one to a different, earlier line
    // is dropped.
    if (FFinished || FStopped || TFCLAnswerHandler::ReduceToCommand(raw) != FAwaitedLine)
        return;
    // Nothing may leave an answer callback into the event loop.
    try {
        const QString status = answer.status.trimmed().toUpper();
        const bool received = status == QLatin1String("ERR_OK") ||
                              (status.isEmpty() && answer.wert.trimmed().toUpper() != QLatin1String("ERR_TIMEOUT"));
        if (!received) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("OnFanAnswer: Antwortfehler: ") + raw.left(200));
            ProcessCurrentStep();
            return;
        }
        try {
            StoreReadValue(answer);
        } catch (const ERunIndicatorWrongValueException &e) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Wiederholung des Schrittes wegen Antwort außerhalb des Wertebereichs: ") +
                                                           QString::fromStdString(e.what()));
            // Three repeats are allowed: wrong answers one to three send the line again, the
            // fourth stops the chain. Only read steps raise this, and they come before the first
            // write, so a later cancel has nothing to restore.
            if (++FWrongValueRedoCount <= 3)
                ProcessCurrentStep();
            else
                FStopped = true;
            return;
        }
        FWrongValueRedoCount = 0;
        // The fan now runs. No next line is sent from here; OnRunTimer carries on.
        if (FFanStatus == riWriteMinPWMReset) {
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Start des Loslaufens Ventilator: ") + FFanFCLAddress);
            return;
        }
        GetAndProcessNextStep();
    } catch (const ERunIndicatorException &e) {
        Log()->SendException(kSource, QStringLiteral("Abbruch wg. unkorrigierbarem Fehler bei Laufindikation"), e);
        // Ends nothing by itself: the next timer tick sees the flag and restores or finishes.
        FCancelRun = true;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Laufanzeige: "), e);
    }
}

// Moves the chain one step and sends its line. Each changed value is followed by a RESET step of
// its own. Stack 1 takes seven lines up to the run and four to restore; MODBUS adds the parameter
// set and the motor stop and takes eleven and six.
void TIndividualFanIndicator::GetAndProcessNextStep()
{
    switch (FFanStatus) {
    case riMODBUSReadParameterSet:
        FFanStatus = riMODBUSReadMotorStopEnable;
        break;
    case riMODBUSReadMotorStopEnable:
        FFanStatus = riReadMinPWM;
        break;
    case riReadMinPWM:
        FFanStatus = riReadMaxPWM;
        break;
    case riReadMaxPWM:
        FFanStatus = riReadRampUpTime;
        break;
    case riReadRampUpTime:
        FFanStatus = riWriteRampUpTime;
        break;
    case riWriteRampUpTime:
        FFanStatus = riWriteRampUpReset;
        break;
    case riWriteRampUpReset:
        if (FStackID == 1)
            FFanStatus = riWriteMinPWM;
        else if (FStackID == 2)
            FFanStatus = riMODBUSDisableMotorStopEnable;
        else {
            const QString text = QStringLiteral("GetAndProcessNextStep: Unbekannter Stack: ") + QString::number(FStackID);
            Log()->Send(TLogging::LevelError, kSource, text);
            throw ERunIndicatorException(text.toStdString());
        }
        break;
    case riMODBUSDisableMotorStopEnable:
        FFanStatus = riMODBUSDisableMotorStopEnableReset;
        break;
    case riMODBUSDisableMotorStopEnableReset:
        FFanStatus = riWriteMinPWM;
        break;
    case riWriteMinPWM:
        FFanStatus = riWriteMinPWMReset;
        break;
    case riWriteMinPWMReset:
        return;
    case riResetMinPWM:
        FFanStatus = riResetMinPWMReset;
        break;
    case riResetMinPWMReset:
        FFanStatus = riResetRampUpTime;
        break;
    case riResetRampUpTime:
        FFanStatus = riResetRampUpTimeReset;
        break;
    case riResetRampUpTimeReset:
        if (FStackID != 2) {
            Finish();
            return;
        }
        FFanStatus = riMODBUSResetMotorStopEnable;
        break;
    case riMODBUSResetMotorStopEnable:
        FFanStatus = riMODBUSResetMotorStopEnableReset;
        break;
    case riMODBUSResetMotorStopEnableReset:
        Finish();
        return;
    }
    ProcessCurrentStep();
}

void TIndividualFanIndicator::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    FAwaitedLine.clear();
    if (FOnFinished)
        FOnFinished(this); // the owner frees this indicator later; nothing is touched after
}

void TIndividualFanIndicator::OnRunTimer()
{
    if (FFinished)
        return;
    if (FIsRunning) {
        // With the start at 1000 and 10000 ms to run, a tick at 11000 still waits and one at 11001
        // ends the run. A cancel ends it at the next tick.
        if (std::llabs(FClock() - FStartTime) <= FRunMs && !FCancelRun)
            return;
    } else if (!FCancelRun) {
        return;
    }
    // Cancelled before anything was written: there is nothing to restore.
    if (!FWritten) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Laufindikation für ") + FFanFCLAddress + QStringLiteral(" ohne Schreiben beendet"));
        Finish();
        return;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Laufindikation für ") + FFanFCLAddress + QStringLiteral(" per Timer beendet"));
    // OnFanAnswer ignores answers while this is set, which would stall the restoring.
    FStopped = false;
    // Jumps into the restoring chain from any step on the way up; all old values are known,
    // because the first write follows the last read.
    FFanStatus = riResetMinPWM;
    try {
        ProcessCurrentStep();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Laufanzeige: "), e);
    }
    // After a run ended by time, further ticks now leave the chain to the answers.
    FIsRunning = false;
}

TFanDetectedIndicatorList::TFanDetectedIndicatorList(TFCLSend send, std::function<void(TIndividualFanIndicator *)> onFanFinished)
    : FFCLSend(std::move(send))
    , FOnFanFinished(std::move(onFanFinished))
{
    FRunTimer.setInterval(1000);
    connect(&FRunTimer, &QTimer::timeout, this, [this] { OnRunTimer(); });
}

TFanDetectedIndicatorList::~TFanDetectedIndicatorList()
{
    for (auto &e : FFanList)
        delete e.second;
}

// The constructor already sends the first line. If it raises, no entry is made and the timer is
// left as it is.
void TFanDetectedIndicatorList::AddFan(const QString &fanFCLAddress, int32_t stackID, int32_t interfaceID)
{
    try {
        auto *i = new TIndividualFanIndicator(fanFCLAddress, stackID, interfaceID, [this](TIndividualFanIndicator *s) { OnFanFinished(s); },
                                              FFCLSend, FClock, FRunMs);
        FFanList.emplace_back(fanFCLAddress, i);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Laufanzeige nicht gestartet für: ") + fanFCLAddress, e);
        return;
    }
    if (!FRunTimer.isActive())
        FRunTimer.start();
}

void TFanDetectedIndicatorList::InitCancelAll()
{
    // Sets flags only; the timer, which runs while the list holds an entry, does the work on its
    // next tick.
    for (auto &e : FFanList)
        e.second->Cancel();
}

void TFanDetectedIndicatorList::OnRunTimer()
{
    // An indicator may finish (and leave the list) during its tick.
    const auto snapshot = FFanList;
    // The pointer is looked up in the live list before use, so an entry gone since the copy is not
    // called.
    for (auto &e : snapshot)
        if (std::find(FFanList.begin(), FFanList.end(), e) != FFanList.end())
            e.second->OnRunTimer();
}

void TFanDetectedIndicatorList::OnFanFinished(TIndividualFanIndicator *sender)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Laufanzeige beendet für: ") + sender->FanFCLAddress());
    for (auto it = FFanList.begin(); it != FFanList.end(); ++it)
        if (it->first == sender->FanFCLAddress()) {
            it->second->deleteLater(); // it is still on the call stack
            FFanList.erase(it);
            break;
        }
    if (FFanList.empty())
        FRunTimer.stop();
    // Comes after the removal, so a listener reading FansFoundToBeSignalled gets the count without
    // this fan; deleteLater keeps sender valid here.
    if (FOnFanFinished)
        FOnFanFinished(sender);
}

Tf_DetectWaitDlg::Tf_DetectWaitDlg(QWidget *owner, int max, const QString &text)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(605, 67);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    auto *picture = new QLabel(this);
    picture->setFixedSize(48, 48);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    row->addWidget(picture);
    auto *column = new QVBoxLayout;
    Label1 = new QLabel(text.isEmpty() ? QCoreApplication::translate("UpDetectWizard", "Please wait while found fans indication is in progress...") : text, this);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    JvProgress = new QProgressBar(this);
    JvProgress->setRange(0, max);
    JvProgress->setValue(0);
    JvProgress->setTextVisible(false);
    column->addWidget(Label1);
    column->addWidget(JvProgress);
    row->addLayout(column, 1);
    if (owner)
        move(owner->geometry().center() - rect().center());
}

// The bar shows fans done: with a maximum of 5 and 3 left it stands at 2. If 7 are left, more than
// the maximum, the range grows to 7 and starts at 0.
void Tf_DetectWaitDlg::SetProgressBarPosition(int fansLeft)
{
    const int pos = JvProgress->maximum() - fansLeft;
    if (pos < 0) {
        JvProgress->setMaximum(fansLeft);
        JvProgress->setValue(0);
    } else {
        JvProgress->setValue(pos);
    }
}

void Tf_DetectWaitDlg::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 3));
    // Keeps the 3 pixel pen inside the window: at width 605 the side lines are centred on 1 and
    // 603 and cover 0 to 2 and 602 to 604.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

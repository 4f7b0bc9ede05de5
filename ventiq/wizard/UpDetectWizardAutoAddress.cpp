/*
 * Finds MODBUS fans by serial number on one interface and gives them consecutive addresses from 2.
 * TMODBUSAutoAddress sends single FCL lines and waits for each answer in a local event loop;
 * TUpDetectWizardAutoAddressing runs the search on top of it and reports to the data store and the
 * view. The order is StartMODBUSAutoaddressing, then CheckAutoaddressingPossible, then
 * DoAutoaddressing. A successful check leaves data crash detection and auto addressing switched
 * on, and DoAutoaddressing switches both off at its end.
 */
#include "ventiq/wizard/UpDetectWizardAutoAddress.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// Shared by all engines, so only one of them can wait at a time; a line sent meanwhile from the
// event loop is refused.
bool TMODBUSAutoAddress::FWaiting = false;

static const QString kSource = QStringLiteral("UpDetectWizardFan_pres_autoaddress");

TMODBUSAutoAddress::TMODBUSAutoAddress(int32_t interfaceID, int32_t groupID, TFCLSend send)
    : FInterfaceID(interfaceID)
    , FGroupID(groupID)
    , FSend(std::move(send))
{
    if (!FSend)
        FSend = DefaultFCLSend();
}

TMODBUSAutoAddress::~TMODBUSAutoAddress()
{
    // No late answer reaches a freed engine.
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->DeletePendingAdhocQueriesOfOwner(this);
    if (FLoop)
        FLoop->exit(0);
}

// Builds a line such as "SET(5:1, _RESET, 0002);" for interface 5, sends it and, with wait set,
// blocks until FCLCallback accepts an answer or the interval ends. Without wait, true only means
// that the line was sent. False can mean a refused line, a failed send or no accepted answer in
// time.
bool TMODBUSAutoAddress::SendAndWait(TTimeoutState mode, int intervalMs, const QString &command, const QString &address,
                                     const QString &attribute, const QString &value, bool wait)
{
    if (FWaiting) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Adressierbefehl während einer Wartezeit verworfen: ") + attribute);
        return false;
    }
    QString line = command + QLatin1Char('(') + QString::number(FInterfaceID) + QLatin1Char(':') + address + QStringLiteral(", ") + attribute;
    // A null value leaves the third argument out, as the GET lines need: "GET(5:247,
    // _DEVICE_ADDRESS);".
    if (!value.isNull())
        line += QStringLiteral(", ") + value;
    line += QStringLiteral(");");
    // Mode, awaited line and flag are set before sending, because the answer can arrive while
    // FSend is still running.
    FTimeoutMode = mode;
    // An empty awaited line makes FCLCallback ignore the answer to a line nobody waits for.
    FAwaitedLine = wait ? line : QString();
    FAccepted = false;
    try {
        FSend(FInterfaceID, line, TFCLAdhocAnswer::For(this, QStringLiteral("FCLCallback"), [this](const QString &raw, TAnswerRecord &a, int &own) {
                  FCLCallback(raw, a, own);
              }));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Senden fehlgeschlagen: ") + line, e);
        return false;
    }
    if (!wait)
        return true;
    if (FAccepted) // answered while the line was sent
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    // Without this, quitting the application would have to wait for the timer.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, [&loop] { loop.exit(0); });
    timer.start(intervalMs);
    FLoop = &loop;
    FWaiting = true;
    loop.exec();
    FWaiting = false;
    FLoop = nullptr;
    // From here on, a late answer to this line is ignored.
    FAwaitedLine.clear();
    // The flag decides, not the loop's exit code, so time-out and application quit both give
    // false.
    return FAccepted;
}

void TMODBUSAutoAddress::Accept()
{
    FAccepted = true;
    if (FLoop)
        FLoop->exit(1);
}

void TMODBUSAutoAddress::FCLCallback(const QString &raw, TAnswerRecord &answer, int &)
{
    // Only the answer to the line being awaited counts: a late answer to an
    // earlier line would otherwise end this wait or pass for its serial number.
    if (FAwaitedLine.isEmpty() || TFCLAnswerHandler::ReduceToCommand(raw) != FAwaitedLine)
        return;
    // The communication process writes these result words in lower case, and
    // a GET keeps a data crash in the value.
    const QString status = answer.status.trimmed().toUpper();
    const QString value = answer.wert.trimmed();
    const bool ok = status == QLatin1String("ERR_OK");
    const bool crash = status == QLatin1String("ERR_DATACRASH") || value.toUpper() == QLatin1String("ERR_DATACRASH");
    // Each mode has its own idea of success. An answer that is not accepted does not end the wait;
    // it runs on to the time-out.
    switch (FTimeoutMode) {
    case sInitAutoAddressing:
    case sEndAutoAddressing:
    case sChangeAddress:
    case sReset:
    case sSetDataCrash:
        if (ok)
            Accept();
        break;
    // Accepts nothing, so a waiting line in this mode always lasts its full interval and returns
    // false. IsAutoAddressingPossible uses this as a pause between its steps.
    case sCheckAutoaddressing1:
        break;
    case sCheckAutoaddressingAdr247:
        // A data crash counts as well as the plain address: something did answer there.
        if (value == QLatin1String("247") || crash)
            Accept();
        break;
    case sCheckAutoaddressingAdr1:
        if (value == QLatin1String("1") || crash)
            Accept();
        break;
    case sAutoaddressing:
        if (crash) {
            FSerialNoStatus = TReadResult::rDataCrash;
            Accept();
        } else if (value.size() >= 14 && IsHex(value)) {
            FSerialNoStatus = TReadResult::rOK;
            FDetectedSerialNo = value.mid(2);
            Accept();
        }
        break;
    // Any answer will do, even an error, because the caller only puts the fans back and goes on.
    case sResetAddressToDefault:
        Accept();
        break;
    default:
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbehandelter fTimeoutMode Fall: ") + QString::number(int(FTimeoutMode)));
    }
}

bool TMODBUSAutoAddress::StartAutoadressing()
{
    return SendAndWait(sInitAutoAddressing, FIntervals.Init, QStringLiteral("SET"), QStringLiteral("1"), QStringLiteral("_STARTAUTOADDRESSING"),
                       QStringLiteral("0"));
}

bool TMODBUSAutoAddress::StopAutoadressing()
{
    return SendAndWait(sEndAutoAddressing, FIntervals.Init, QStringLiteral("SET"), QStringLiteral("1"), QStringLiteral("_ENDAUTOADDRESSING"),
                       QStringLiteral("0"));
}

bool TMODBUSAutoAddress::SetDataCrashDetection(bool on)
{
    return SendAndWait(sSetDataCrash, FIntervals.Init, QStringLiteral("SET"), QStringLiteral("0"), QStringLiteral("_DATACRASHDETECT"),
                       on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

// The serial number replaces the address, with the "00" byte in front that the detection cut off.
// DoAutoaddressing follows each change with a Reset of the same fan.
bool TMODBUSAutoAddress::ChangeAddress(const QString &serialNumber, uint8_t newAddress)
{
    return SendAndWait(sChangeAddress, FIntervals.Short, QStringLiteral("SET"), QStringLiteral("00") + serialNumber,
                       QStringLiteral("_DEVICE_ADDRESS"), QString::number(newAddress));
}

bool TMODBUSAutoAddress::Reset(const QString &serialNumber)
{
    return SendAndWait(sReset, FIntervals.Short, QStringLiteral("SET"), QStringLiteral("00") + serialNumber, QStringLiteral("_RESET"),
                       QStringLiteral("0002"));
}

// Asks with the mask behind F7, which is 247 in hex, the address where IsAutoAddressingPossible
// gathered the fans. serialNumber is written only for rOK. A line that could not be sent also
// comes back as rTimeout, so the search treats it like silence.
TMODBUSAutoAddress::TReadResult TMODBUSAutoAddress::DetectSerialNextNumber(QString &serialNumber, const QString &checkSN)
{
    FDetectedSerialNo.clear();
    FSerialNoStatus = TReadResult::rTimeout;
    if (!SendAndWait(sAutoaddressing, FIntervals.Short, QStringLiteral("GET"), QStringLiteral("F7") + checkSN, QStringLiteral("_DEVICE_ADDRESS"),
                     QString()))
        return TReadResult::rTimeout;
    if (FSerialNoStatus == TReadResult::rOK && !FDetectedSerialNo.isEmpty()) {
        serialNumber = FDetectedSerialNo;
        return TReadResult::rOK;
    }
    return TReadResult::rDataCrash;
}

// Moves the fans to 247 and then tests the result: something must answer at 247 and nothing at 1.
// The results of the preparing steps are ignored, since their mode never reports success.
bool TMODBUSAutoAddress::IsAutoAddressingPossible()
{
    const QString set = QStringLiteral("SET"), get = QStringLiteral("GET"), address = QStringLiteral("_DEVICE_ADDRESS"),
                  reset = QStringLiteral("_RESET"), resetValue = QStringLiteral("0002"), all = QStringLiteral("00000000000000");
    // Every fan to 247: the new ones from 1, the others by the all-zero serial.
    SendAndWait(sCheckAutoaddressing1, FIntervals.Short, set, QStringLiteral("0"), address, QStringLiteral("1"));
    SendAndWait(sCheckAutoaddressing1, FIntervals.Short, set, QStringLiteral("0"), reset, resetValue);
    SendAndWait(sCheckAutoaddressing1, FIntervals.Short, set, all, address, QStringLiteral("247"));
    SendAndWait(sCheckAutoaddressing1, FIntervals.Short, set, all, reset, resetValue, false);
    SendAndWait(sCheckAutoaddressing1, FIntervals.Short, set, QStringLiteral("0"), QStringLiteral("_DATACRASHDETECT"), QStringLiteral("ON"));
    bool possible = false;
    if (SendAndWait(sCheckAutoaddressingAdr247, FIntervals.Long, get, QStringLiteral("247"), address, QString())) {
        // Silence is the good outcome here, so this succeeds only after the full Long interval has
        // passed.
        if (!SendAndWait(sCheckAutoaddressingAdr1, FIntervals.Long, get, QStringLiteral("1"), address, QString())) {
            possible = true;
        } else {
            // A fan stays at 1: set its partner at 247 back.
            SendAndWait(sResetAddressToDefault, FIntervals.Long, set, QStringLiteral("247"), address, QStringLiteral("1"));
            SendAndWait(sResetAddressToDefault, FIntervals.Long, set, QStringLiteral("247"), reset, resetValue);
        }
    }
    // Undoes both modes on failure; on success they stay on for the search that follows.
    if (!possible) {
        StopAutoadressing();
        SetDataCrashDetection(false);
    }
    return possible;
}

// Moves the byte at position (1 to 6, from the left) of the 12-digit mask to its next value and
// clears the bytes left of it. Position 6 turns "000000000030" into "000000000031". Returns false
// with the mask unchanged when the byte has no further value or the arguments do not fit.
bool TMODBUSAutoAddress::StepMask(QString &mask, int position)
{
    if (position < 1 || position > 6 || mask.size() != 12)
        return false;
    const int at = (position - 1) * 2;
    int v = HexToByte(mask.mid(at, 2));
    // A zero byte has not been used yet and gets the first value of its range; otherwise the next
    // value is tried.
    if (v != 0)
        ++v;
    else
        v = position == 1 ? 11 : (position == 2 ? 1 : '0');
    // Positions 3 to 6 hold character codes, so the step after '9' (39 hex) skips to 'A' (41 hex).
    if (position >= 3 && v == '9' + 1)
        v = 'A';
    bool valid;
    if (position == 1)
        valid = v >= 11 && v <= 99;
    else if (position == 2)
        valid = v >= 1 && v <= 53;
    else
        valid = (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z');
    if (!valid)
        return false;
    mask.replace(at, 2, ByteToHex(uint8_t(v)));
    // Bytes further left were chosen for the old value and have to start again from zero.
    for (int i = 0; i < at; ++i)
        mask[i] = QLatin1Char('0');
    return true;
}

// Shows the first two bytes as decimal numbers and the rest as text: a serial starting with "0B01"
// begins with "11/01 ". Anything under four digits is returned as it is.
QString TMODBUSAutoAddress::DisplaySerial(const QString &serialNumber)
{
    if (serialNumber.size() < 4)
        return serialNumber;
    return QStringLiteral("%1/%2 %3")
        .arg(int(HexToByte(serialNumber.left(2))), 2, 10, QLatin1Char('0'))
        .arg(int(HexToByte(serialNumber.mid(2, 2))), 2, 10, QLatin1Char('0'))
        .arg(HexBytesToString(serialNumber.mid(4)));
}

TUpDetectWizardAutoAddressing::~TUpDetectWizardAutoAddressing() { delete FMODBUSAutoAddress; }

// The engine is created on the first call and kept. Later calls change only its interface and
// group, so a new FSend or new intervals no longer reach it.
bool TUpDetectWizardAutoAddressing::StartMODBUSAutoaddressing(int32_t interfaceID, int32_t groupID)
{
    if (!FMODBUSAutoAddress) {
        FMODBUSAutoAddress = new TMODBUSAutoAddress(interfaceID, groupID, FSend);
        FMODBUSAutoAddress->SetIntervals(FIntervals);
    } else {
        FMODBUSAutoAddress->SetInterface(interfaceID, groupID);
    }
    return FMODBUSAutoAddress->StartAutoadressing();
}

// False until StartMODBUSAutoaddressing has created the engine.
bool TUpDetectWizardAutoAddressing::CheckAutoaddressingPossible()
{
    return FMODBUSAutoAddress && FMODBUSAutoAddress->IsAutoAddressingPossible();
}

// Searches the serial numbers from their last byte to the left, with a as the mask byte being
// varied. A data crash means several fans fit, so one more byte to the left is fixed; silence
// means trying the next value; a found fan moves to its own address and the same mask is asked
// again. Afterwards the fans get their final addresses in order of serial number. Does nothing
// without an engine.
void TUpDetectWizardAutoAddressing::DoAutoaddressing()
{
    if (!FMODBUSAutoAddress)
        return;
    TMODBUSAutoAddress &engine = *FMODBUSAutoAddress;
    const int32_t interfaceID = engine.InterfaceID();
    FData->DeleteFans(interfaceID);
    CallView(FPreassignedView.ClearAutoAddressedFans);
    const TInterfaceData row = FIntfPres ? FIntfPres->GetInterfaceFromID(interfaceID) : TInterfaceData();
    const QString interfaceAddress = row.InterfaceType == TBluetooth ? row.BluetoothMAC : row.InterfaceAdr;
    const QString stackName = row.StackName.isEmpty() ? QStringLiteral("MODBUS") : row.StackName;
    // The search starts with '0' in the last byte; zero bytes are still open.
    QString mask = QStringLiteral("000000000030");
    int a = 6;
    // Checked once per round. Cancelling ends only the search: the fans found so far still get
    // their final addresses below.
    FCancelAutoAddr = false;
    int nextAddress = 2;
    std::map<QString, int> found; // serial number, sorted, to the address it got in the search
    while (a >= 1 && !FCancelAutoAddr) {
        QString serial;
        TMODBUSAutoAddress::TReadResult r = engine.DetectSerialNextNumber(serial, mask);
        if (r == TMODBUSAutoAddress::TReadResult::rOK && found.count(serial)) {
            // The same fan again: its address change did not take. Go on as
            // if nobody had answered, so that the search cannot stall on it.
            Log()->Send(TLogging::LevelWarning, QStringLiteral("Assistent/Fanpresenter"),
                        QStringLiteral("Seriennummer erneut gefunden: ") + serial);
            r = TMODBUSAutoAddress::TReadResult::rTimeout;
        }
        switch (r) {
        case TMODBUSAutoAddress::TReadResult::rOK: {
            found[serial] = nextAddress;
            FData->AddFanBySerial(serial, interfaceID, interfaceAddress, engine.GroupID(), stackName, 1, 8);
            CallView(FPreassignedView.AddFanAutoaddress, QString(), TMODBUSAutoAddress::DisplaySerial(serial));
            engine.ChangeAddress(serial, uint8_t(nextAddress));
            if (engine.Reset(serial))
                CallView(FPreassignedView.ChangeFanAutoaddress, QString::number(nextAddress), QString(), TMODBUSAutoAddress::DisplaySerial(serial));
            ++nextAddress;
            // The last address given is 246, because 247 is where the fans still to be found are
            // waiting. Starting from 2, this allows 245 fans.
            if (nextAddress >= 247) {
                MessageBoxes::Warning(
                    QCoreApplication::translate("UpDetectWizard", "Maximum number of MODBUS fans reached!\r\nStopping further address assignment."));
                FCancelAutoAddr = true;
            }
            break;
        }
        case TMODBUSAutoAddress::TReadResult::rTimeout: {
            const QString before = mask;
            bool changed = TMODBUSAutoAddress::StepMask(mask, a);
            // When a byte is used up, the search goes back to the byte on its right. With a = 5,
            // "000000005A31" has no value after 'Z' (5A hex), so a becomes 6 and the mask
            // "000000000032".
            while (!changed && a <= 5) {
                ++a;
                mask = before;
                changed = TMODBUSAutoAddress::StepMask(mask, a);
            }
            // The last byte has passed 'Z', so every branch has been tried.
            if (a == 6 && !changed)
                FCancelAutoAddr = true;
            break;
        }
        case TMODBUSAutoAddress::TReadResult::rDataCrash:
            // The first crash turns "000000000030" into "000000003030". If a reaches 0, all six
            // bytes were already fixed and the loop ends.
            --a;
            if (a >= 1 && !TMODBUSAutoAddress::StepMask(mask, a))
                FCancelAutoAddr = true;
            break;
        }
    }
    CallView(FPreassignedView.FinishedAutoAddressSearch);
    int k = 0;
    // The map is sorted by serial number, so the order of discovery no longer matters: if
    // "0B02..." was found first and "0B01..." second, they had 2 and 3 and now get 3 and 2.
    for (const auto &[serial, searchAddress] : found) {
        const int address = 2 + k++;
        engine.ChangeAddress(serial, uint8_t(address));
        engine.Reset(serial);
        FData->SetFanAddressBySerialNumber(serial, QString::number(address));
        CallView(FPreassignedView.ChangeFanAutoaddress, QString::number(searchAddress), QString::number(address),
                 TMODBUSAutoAddress::DisplaySerial(serial));
    }
    CallView(FPreassignedView.FinishedAutoaddressing);
    // Ends the two modes that the start and the check left switched on, also after a cancelled
    // search.
    engine.SetDataCrashDetection(false);
    engine.StopAutoadressing();
}

/*
 * Searches one interface for new fans, which answer at a common delivery address, and gives them
 * free addresses one after another. The cycle is a DETECT at the delivery address, the address
 * change, a RESET, and a DETECT at the new address, after which the fan is recorded and the search
 * starts again. ProcessState sends the line belonging to FState, OnInitialAnswer accepts the
 * answer to exactly that line, and NextState chooses the state for the next one. FNewFanAddress
 * carries the chosen address through the cycle. The loop lives on answers alone: timeouts repeat a
 * line, and a state that sends nothing ends the search.
 */
#include "ventiq/wizard/UpDetectWizardInitialState.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/UpTools.h"

#include <QCoreApplication>

static const QString kSource = QStringLiteral("UpDetectWizardFan_pres_InitialState");

// Without a sender the default one is used. FFanDetectIdentList is built from FSendCmdMethod, and
// C++ initialises members in the order of their declaration, so FSendCmdMethod has to be declared
// before it.
TInitialFanDetectStateMachine::TInitialFanDetectStateMachine(int32_t stackID, int32_t interfaceID, const TolvaDetectWizardFans &view,
                                                             TUpDetectWizardFanList *data, const QString &interfaceName, const QString &stackName,
                                                             TFCLSend sendCmdMethod, const TFanProfileList *profiles)
    : TUpDetectWizardFanPresenterBasis(data, view, nullptr, profiles)
    , FStackID(stackID)
    , FStackName(stackName)
    , FInterfaceID(interfaceID)
    , FInterfaceName(interfaceName)
    , FSendCmdMethod(sendCmdMethod ? std::move(sendCmdMethod) : DefaultFCLSend())
    , FFanDetectIdentList(std::make_unique<TFanDetectedIndicatorList>(FSendCmdMethod, [](TIndividualFanIndicator *) {}))
{
}

TInitialFanDetectStateMachine::~TInitialFanDetectStateMachine()
{
    // The callbacks of queries still pending capture this object, so they have to be removed
    // before it is gone.
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->DeletePendingAdhocQueriesOfOwner(this);
}

void TInitialFanDetectStateMachine::Detail(const QString &text) { Log()->Send(TLogging::LevelDetail, kSource, text); }

QString TInitialFanDetectStateMachine::DeliveryAddress() const
{
    // The address at which a new fan is looked for, by stack id. An unknown stack gives an empty
    // string, which the callers check before they send.
    return FStackID == 1 ? QStringLiteral("1/1") : (FStackID == 2 ? QStringLiteral("1") : QString());
}

// Builds a line such as GET(3:1/1, DETECT); or, with a value, SET(3:1, DEVICE_ADDRESS, 5); for
// interface 3. A null value leaves out the third argument, as RESET and DETECT need.
void TInitialFanDetectStateMachine::Send(const QString &command, const QString &address, const QString &attribute, const QString &value)
{
    QString line = command + QLatin1Char('(') + QString::number(FInterfaceID) + QLatin1Char(':') + address + QStringLiteral(", ") + attribute;
    if (!value.isNull())
        line += QStringLiteral(", ") + value;
    line += QStringLiteral(");");
    // Stored before the send call, so that an answer delivered from within that call is recognised
    // as well.
    FAwaitedLine = line;
    ++FDetectCommands;
    FSendCmdMethod(FInterfaceID, line, TFCLAdhocAnswer::For(this, QStringLiteral("OnInitialAnswer"), [this](const QString &r, TAnswerRecord &a, int &o) {
                       OnInitialAnswer(r, a, o);
                   }));
}

void TInitialFanDetectStateMachine::StartDetectMultipleInitial(int, int32_t groupID)
{
    StartProgress();
    FGroupID = groupID;
    FState = isSearchInitial;
    FResetTimeouts = 0;
    FLastAddressAssigned = false;
    // With an unknown stack nothing is sent, so no answer can set the machine in motion.
    if (DeliveryAddress().isEmpty()) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Stacktyp: ") + QString::number(FStackID));
        return;
    }
    FInitialDetectCmd = QStringLiteral("GET(%1:%2, DETECT);").arg(FInterfaceID).arg(DeliveryAddress());
    try {
        ProcessState();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Suche nicht gestartet: "), e);
    }
}

void TInitialFanDetectStateMachine::CancelDetection()
{
    // The state is set before the line goes out, and FAwaitedLine now names the CANCEL line. A
    // late answer to the interrupted query no longer matches and is dropped.
    FState = isCancel;
    Detail(QStringLiteral("Suche für Schnittstelle ") + FInterfaceName + QStringLiteral(" abgebrochen"));
    try {
        FAwaitedLine = QStringLiteral("CANCEL(%1:0);").arg(FInterfaceID);
        FSendCmdMethod(FInterfaceID, FAwaitedLine,
                       TFCLAdhocAnswer::For(this, QStringLiteral("OnInitialAnswer"), [this](const QString &r, TAnswerRecord &a, int &o) {
                           OnInitialAnswer(r, a, o);
                       }));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Abbruch nicht gesendet: "), e);
    }
}

// Ends the search without sending anything. The answer to a line still in flight is accepted, but
// NextState keeps isCancel, so no further line follows and no fan is recorded.
void TInitialFanDetectStateMachine::SetCancelState()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Suche für Schnittstelle ") + FInterfaceName + QStringLiteral(" abgebrochen"));
    FState = isCancel;
}

void TInitialFanDetectStateMachine::ProcessState()
{
    const QString address = DeliveryAddress();
    switch (FState) {
    case isSearchInitial:
        Send(QStringLiteral("GET"), address, QStringLiteral("DETECT"));
        break;
    case isSearchNewAddress:
        Send(QStringLiteral("GET"), FNewFanAddress, QStringLiteral("DETECT"));
        break;
    case isAddressChangeMODBUS:
        Send(QStringLiteral("SET"), QStringLiteral("1"), QStringLiteral("DEVICE_ADDRESS"), FNewFanAddress);
        break;
    case isGroupAddressChangeruvoBUS:
        // An address such as 2/5 is set in two steps, here the group 2 and in the next state the
        // fan address 5. Both lines go to 1/1, so the fan has to keep answering there after the
        // first step.
        Send(QStringLiteral("SET"), QStringLiteral("1/1"), QStringLiteral("FAN_GROUP"), FNewFanAddress.section(QLatin1Char('/'), 0, 0));
        break;
    case isFanAddressChangeruvoBUS:
        Send(QStringLiteral("SET"), QStringLiteral("1/1"), QStringLiteral("FAN_ADDRESS"), FNewFanAddress.section(QLatin1Char('/'), 1, 1));
        break;
    case isAddressChangeResetInitial:
        if (address.isEmpty()) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Stacktyp: ") + QString::number(FStackID));
            return; // never a line with an empty address
        }
        Send(QStringLiteral("SET"), address, QStringLiteral("RESET"));
        break;
    case isAddressChangeResetNew:
        Send(QStringLiteral("SET"), FNewFanAddress, QStringLiteral("RESET"));
        break;
    // Sends no line, which stops the loop. The view hears of the last address only when that
    // address was given out in this search.
    case isCancel:
        if (FLastAddressAssigned)
            CallView(FPreassignedView.DisplayLastFanAddress);
        break;
    }
}

static const char *StateName(TInitialSearchState s)
{
    // The state's number is the index, so the names have to stand in the order of
    // TInitialSearchState. A state added there needs its name at the same position here.
    static const char *names[] = {"isSearchInitial", "isSearchNewAddress", "isAddressChangeMODBUS", "isGroupAddressChangeruvoBUS",
                                  "isFanAddressChangeruvoBUS", "isAddressChangeReset", "isAddressChangeResetNew", "isCancel"};
    return names[s];
}

// Stack 1 passes through DETECT, FAN_GROUP, FAN_ADDRESS, RESET and DETECT at the new address;
// stack 2 has the single step DEVICE_ADDRESS in place of the two. The order of the tests matters:
// timeouts come first because they carry the parameter of the unanswered line and would otherwise
// look like success.
TInitialSearchState TInitialFanDetectStateMachine::NextState(const TAnswerRecord &answer, bool timeout)
{
    if (FStackID != 1 && FStackID != 2) {
        const QString text = QStringLiteral("Unvorhergesenes Busprotokoll: ") + QString::number(FStackID);
        Log()->Send(TLogging::LevelError, kSource, text);
        throw std::runtime_error(text.toStdString());
    }
    const bool ruvo = FStackID == 1;
    const QString cmd = answer.befehl.toUpper(), param = answer.parameter.toUpper(), addr = answer.ventilatoradresse;
    if (ruvo && cmd == QLatin1String("CANCEL") && FState != isCancel)
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("CANCEL ohne isCancel?!"));
    if (timeout) {
        if (FState == isCancel)
            return isCancel;
        if (param == QLatin1String("RESET")) {
            // The first three timeouts repeat the RESET at the same address; the fourth sets the
            // counter back to 0 and switches to the other address. This alternates until an answer
            // or a cancel arrives.
            if (++FResetTimeouts > 3) {
                // The fan answers the reset at the address it had or at its new
                // one: switching is the search's ordinary way, no error.
                Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Zuviele Reset Timeouts, wechsle Reset Modus"));
                FResetTimeouts = 0;
                const TInitialSearchState s = FState == isAddressChangeResetInitial ? isAddressChangeResetNew : isAddressChangeResetInitial;
                Detail(QLatin1String(StateName(s)));
                return s;
            }
            return FState;
        }
        // A timeout while looking for a new fan just means that none has answered, so the query is
        // repeated without a warning.
        if (FState != isSearchInitial)
            Log()->Send(TLogging::LevelWarning, kSource, QStringLiteral("Wiederholung wg. Timeout: ") + answer.FCLFanAddress + QLatin1Char(' ') + param);
        return FState;
    }
    if (cmd == QLatin1String("CANCEL") || FState == isCancel) {
        if (FState == isCancel)
            return isCancel;
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("isSearchInitial, da Cancel ohne isCancel "));
        return isSearchInitial;
    }
    const bool detect = param == QLatin1String("DETECT");
    // A DETECT answer from the delivery address means a new fan. OnInitialAnswer has already
    // chosen FNewFanAddress by then, which the address change sends.
    if (detect && addr == DeliveryAddress())
        return ruvo ? isGroupAddressChangeruvoBUS : isAddressChangeMODBUS;
    if (ruvo && param == QLatin1String("FAN_GROUP"))
        return isFanAddressChangeruvoBUS;
    if (ruvo && param == QLatin1String("FAN_ADDRESS")) {
        FResetTimeouts = 0;
        return isAddressChangeResetInitial;
    }
    if (!ruvo && param == QLatin1String("DEVICE_ADDRESS"))
        return isAddressChangeResetInitial;
    // On stack 2 the reset may be confirmed from the old or the new address; both lead to the
    // check at the new one.
    if (param == QLatin1String("RESET") && (addr == DeliveryAddress() || (!ruvo && addr == FNewFanAddress)))
        return isSearchNewAddress;
    // This DETECT answer came from another address than the delivery one, so the fan has been
    // moved. The search goes on with the next fan unless the last address is used up.
    if (detect) {
        if (FLastAddressAssigned) {
            Detail(QStringLiteral("Suche für Schnittstelle ") + FInterfaceName + QStringLiteral(" abgebrochen"));
            return isCancel;
        }
        return isSearchInitial;
    }
    return isSearchInitial;
}

void TInitialFanDetectStateMachine::OnInitialAnswer(const QString &raw, TAnswerRecord &answer, int &)
{
    // One line is in flight: only its answer moves the machine.
    if (FAwaitedLine.isEmpty() || TFCLAnswerHandler::ReduceToCommand(raw) != FAwaitedLine)
        return;
    // Cleared before ProcessState, which stores the next line here; clearing it afterwards would
    // lose that line. It also makes a second answer to the same line ineffective.
    FAwaitedLine.clear();
    ++FDetectAnswers;
    try {
        // The timeout may be reported in the value or in the status, so both are read.
        const bool timeout = answer.wert.trimmed().toUpper() == QLatin1String("ERR_TIMEOUT") ||
                             answer.status.trimmed().toUpper() == QLatin1String("ERR_TIMEOUT");
        if (!timeout) {
            // FState is still the state whose line was answered, so the work for that answer has
            // to be done before NextState replaces it.
            switch (FState) {
            case isSearchInitial: {
                Detail(QStringLiteral("Ventilator gefunden"));
                const int32_t stackID = FStackID;
                FNewFanAddress = FData->GetNextAvailableAddress(answer.ventilatoradresse, FInterfaceID, stackID);
                if (FNewFanAddress.isEmpty() || FNewFanAddress == DeliveryAddress()) {
                    // No free address: stop this interface's search rather
                    // than send a line without address or to the delivery one.
                    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Keine freie Adresse für Schnittstelle ") + FInterfaceName);
                    // Returning here skips ProcessState: no line is sent and FAwaitedLine stays
                    // empty, so the search has ended.
                    FState = isCancel;
                    CallView(FPreassignedView.NoFreeAddressAvailableError, answer.ventilatoradresse, FInterfaceName);
                    return;
                }
                if (FNewFanAddress == QLatin1String("247") || FNewFanAddress == QLatin1String("255/31")) {
                    Detail(QStringLiteral("Letzte Adresse des Ventilatoradressraumes wird vergeben!"));
                    // The fan is still given this address. The flag takes effect in NextState,
                    // after the fan has answered there.
                    FLastAddressAssigned = true;
                } else {
                    Detail(QStringLiteral("Neu zu vergebende Adresse: ") + FNewFanAddress + QStringLiteral(" / ") + FInterfaceName);
                }
                break;
            }
            // A fan is recorded only once it has answered at its new address, not when the address
            // change was confirmed.
            case isSearchNewAddress:
                AddFoundFanToList(answer);
                break;
            case isAddressChangeMODBUS:
                Detail(QStringLiteral("MODBUS Adresse geändert"));
                break;
            case isGroupAddressChangeruvoBUS:
                Detail(QStringLiteral("ruvoBUS Gruppenadresse geändert"));
                break;
            case isFanAddressChangeruvoBUS:
                Detail(QStringLiteral("ruvoBUS Lüfteradresse geändert"));
                break;
            case isAddressChangeResetInitial:
                Detail(QStringLiteral("InitialReset nach Adressänderung"));
                break;
            case isAddressChangeResetNew:
                Detail(QStringLiteral("NewReset nach Adressänderung"));
                break;
            case isCancel:
                Detail(QStringLiteral("Abbrechen der Suche"));
                break;
            }
        }
        FState = NextState(answer, timeout);
        Detail(QLatin1String(StateName(FState)) + QStringLiteral(" / ") + FInterfaceName);
        ProcessState();
    } catch (const std::exception &e) {
        // Nothing crosses the event loop; the interface's search ends.
        Log()->SendException(kSource, QStringLiteral("Suche abgebrochen: "), e);
        FState = isCancel;
    }
}

// The value of the DETECT answer is read as the device type number. If it is no number, or no
// profile matches, both ids stay -1 and the fan is still listed under a substitute name, since it
// already has its new address.
void TInitialFanDetectStateMachine::AddFoundFanToList(const TAnswerRecord &answer)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Gefundenen Ventilator merken: ") + answer.FCLFanAddress);
    bool ok = false;
    const int32_t deviceID = answer.wert.trimmed().toInt(&ok);
    const TFanProfile *profile = ok && FProfiles ? FProfiles->GetDeviceTypeData(FStackID, deviceID) : nullptr;
    QString name;
    int32_t profileID = -1, identification = -1;
    if (profile) {
        name = profile->Name;
        profileID = profile->ProfileID;
        identification = deviceID;
    } else {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("AddFoundFanToList: Unbekannter Ventilatortyp: ") + answer.wert.left(40));
        name = QCoreApplication::translate("UpDetectWizard", "Unknown device type");
    }
    // The fan goes to the view, to the data list and to the indicator list before MayConnectNext
    // tells the view that another fan may be connected.
    CallView(FPreassignedView.AddFan, answer.ventilatoradresse, FStackName, FInterfaceName, name, FInterfaceID, FStackID, feThisTime);
    FData->AddFan(answer.ventilatoradresse, FGroupID, FInterfaceID, FInterfaceName, FStackName, profileID, identification, feThisTime);
    FFanDetectIdentList->AddFan(answer.FCLFanAddress, FStackID, FInterfaceID);
    CallView(FPreassignedView.MayConnectNext);
}

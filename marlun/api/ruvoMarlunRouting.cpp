// Methods of the API object on the road of every FCL line: the router
// (SendFCLCommand) finds the control computer, interface and device type of
// a line or answers it itself, GetNextFCLAnswer hands the answers out; the
// fan-address tracker keeps the fan cache's addresses in step with both. The
// communication control starts, stops and steers the communication
// processes, and passes the set-up requests of the detect wizard to one
// control computer.

#include "marlun/api/ruvoMarlun.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/FanAddressTracker.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunKommunikation.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunStacks.h"
#include "marlun/model/MarlunVentilatoren.h"

namespace
{
const QString kSource = QStringLiteral("Marlun allgemein");
const QString kControlSource = QStringLiteral("E-Mail Versand");

// E_FAIL: the request needs the communication, which is not started.
constexpr HRESULT kNotStarted = HRESULT(0x80004005u);

// Words of lines that may go to a fan that is not in the cache: a fan being
// detected, addressed or set up.
const char *const kUncachedFanWords[] = {
    "DETECT)", "ADDRESSBROADCAST", "DEVICE_ADDRESS,", "RESET", "FAN_ADDRESS,", "FAN_GROUP", "DEVICE_FEATURES",
    "_RESET", "_DEVICE_ADDRESS", "_STARTAUTOADDRESSING", "_ENDAUTOADDRESSING", "_DATACRASHDETECT",
    "DATASET_CUSTOMER_RESTORE", "DATASET_QRV_RESTORE", "RAMP_UP_TIME", "CURRENT_PARAMETER_SET",
    "MOTOR_STOP_ENABLE_P1", "MOTOR_STOP_ENABLE_P2", "MIN_PWM_P1", "MIN_PWM_P2", "MAX_PWM_P1", "MAX_PWM_P2"};

bool mayGoToUncachedFan(const QString &fcl)
{
    for (const char *word : kUncachedFanWords)
        if (fcl.contains(QLatin1String(word)))
            return true;
    return false;
}

// The line up to (not including) its first ";", the whole line without one.
QString command(const QString &fcl)
{
    const qsizetype semicolon = fcl.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? fcl : fcl.left(semicolon);
}

// The fan a line names: an interface number in the line ("iface:address")
// overrides the argument; the address ends at the first "," or ")", none:
// empty.
struct TFanLineTarget
{
    int32_t iface;
    QString address;
};

TFanLineTarget fanLineTarget(int32_t interfaceID, const QString &fcl)
{
    TFanLineTarget target{interfaceID, QString()};
    QString rest = fcl;
    fcltext::DeleteThrough(rest, fcltext::kOpen);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        int32_t inLine = 0;
        if (fcltext::ToInt32(rest.left(colon), inLine))
            target.iface = inLine;
        rest.remove(0, colon + 1);
    }
    qsizetype cut = rest.indexOf(QLatin1Char(','));
    if (cut < 0)
        cut = rest.indexOf(QLatin1Char(')'));
    if (cut >= 0)
        target.address = rest.left(cut);
    return target;
}

void notStarted(const char *what)
{
    throw EOleException(kNotStarted, QStringLiteral("Die Kommunikation ist nicht gestartet (InitCommunicationInterfaces): ") +
                                         QLatin1String(what));
}
} // namespace

bool TruvoMarlun::CommunicationStarted() const { return FCommunication->AnswerQueue() != nullptr; }

void TruvoMarlun::AnswerLocally(const QString &answer)
{
    if (!CommunicationStarted())
        notStarted("keine Antwort möglich");
    FCommunication->AddLocalAnswer(answer);
}

void TruvoMarlun::AnswerWrongInterface(const QString &fcl)
{
    AnswerLocally(QStringLiteral("RETURN(") + command(fcl) + QStringLiteral(", ERR_WRONG_INTERFACE);"));
}

// ---------------------------------------------------------------------------
// FCL routing

HRESULT TruvoMarlun::SendFCLCommand(int32_t interfaceID, const QString &fcl)
{
    return Run("SendFCLCommand", [&] { RouteFCL(interfaceID, fcl); });
}

void TruvoMarlun::RouteFCL(int32_t interfaceID, const QString &fcl)
{
    if (fcl.startsWith(QLatin1String("CANCEL(0:0);"))) {
        CancelEverywhere(fcl);
        return;
    }
    if (fcl.startsWith(QLatin1String("CANCEL("))) {
        CancelInterface(fcl);
        return;
    }
    if (interfaceID < -1 || fcl.isEmpty())
        return;
    // Cancel scanning on every computer.
    if (fcl.startsWith(QLatin1String("UNDEFINE_LOCAL_ALL;"))) {
        if (!CommunicationStarted())
            notStarted("Zeile nicht gesendet");
        FCommunication->SendFCLToAll(fcl);
        return;
    }
    RouteToFan(interfaceID, fcl);
}

void TruvoMarlun::SendToComputer(int32_t computer, int32_t iface, int32_t device, const QString &fcl)
{
    if (!CommunicationStarted())
        notStarted("Zeile nicht gesendet");
    FCommunication->SendFCLToComputer(computer, iface, device, fcl);
}

void TruvoMarlun::CancelEverywhere(const QString &fcl)
{
    // The line once per interface, one answer here.
    if (!CommunicationStarted())
        notStarted("Zeile nicht gesendet");
    const int32_t count = FInterfaces->GetInterfaceCount();
    for (int32_t i = 1; i <= count; ++i) {
        const InterfaceEntry itf = FInterfaces->GetInterface(i);
        if (itf.interfaceID != -1)
            SendToComputer(itf.computerid, itf.interfaceID, 0, fcl);
    }
    AnswerLocally(QStringLiteral("RETURN(") + command(fcl) + QStringLiteral(", ERR_OK);"));
}

void TruvoMarlun::CancelInterface(const QString &fcl)
{
    QString rest = fcl.mid(7);
    int32_t target = 0;
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (!fcltext::ToInt32(fcltext::Trim(colon < 0 ? QString() : rest.left(colon)), target)) {
        AnswerWrongInterface(fcl);
        target = 0;
    }
    InterfaceEntry itf;
    FInterfaces->GetInterfaceFromID(target, itf);
    if (itf.computerid != -1)
        SendToComputer(itf.computerid, target, 0, fcl);
}

void TruvoMarlun::RouteToFan(int32_t interfaceID, const QString &fcl)
{
    const TFanLineTarget target = fanLineTarget(interfaceID, fcl);
    if (target.address.isEmpty())
        return;
    if (target.iface < 1) {
        // No interface: the first cached fan with that address decides.
        const TFanEntry *fan = FFans->GetCachedFanDetails(target.iface, target.address);
        const int32_t computer = fan ? FInterfaces->GetRechnerID(fan->FinterfaceID) : -1;
        if (computer == -1) {
            AnswerWrongInterface(fcl);
            return;
        }
        SendToComputer(computer, fan->FinterfaceID, fan->FdeviceID, fcl);
        return;
    }

    const int32_t computer = FInterfaces->GetRechnerID(target.iface);
    if (computer == -1 && !fcl.contains(QLatin1String("DETECT)"))) {
        AnswerWrongInterface(fcl);
        return;
    }
    if (TFanEntry *fan = FFans->GetCachedFanDetails(target.iface, target.address)) {
        // The device type is read first: a re-keyed entry may be gone.
        const int32_t device = fan->FdeviceID;
        TFanAddressTracker(*FFans).FollowCommand(target.iface, target.address, *fan, fcl);
        SendToComputer(computer, target.iface, device, fcl);
        return;
    }
    RouteToUncachedFan(computer, target.iface, target.address, fcl);
}

void TruvoMarlun::RouteToUncachedFan(int32_t computer, int32_t iface, const QString &address, const QString &fcl)
{
    // A line that may go to a fan not yet in the structure (a search, an
    // address being given) meets uncached fans by the thousand: that is
    // information; any other line to such a fan is refused, an error.
    const bool setUp = mayGoToUncachedFan(fcl);
    Log()->Send(setUp ? TLogging::LevelInfo : TLogging::LevelError, kSource,
                QStringLiteral("Ventilator nicht im Cache gefunden: ") + address + QStringLiteral(" Interf.: ") +
                    QString::number(iface));
    if (!setUp) {
        AnswerWrongInterface(fcl);
        return;
    }
    // A fan being set up: the default device type of its interface's stack.
    InterfaceEntry itf;
    FInterfaces->GetInterfaceFromID(iface, itf);
    if (itf.stackID < 0) {
        AnswerWrongInterface(fcl);
        return;
    }
    SendToComputer(computer, iface, FStacks->GetStackFromID(itf.stackID).defaultdeviceprofile, fcl);
}

HRESULT TruvoMarlun::GetNextFCLAnswer(QString &result)
{
    return Run("GetNextFCLAnswer", result, QString(), [&](QString &r) {
        r = FCommunication->GetNextFCLAnswer();
        TFanAddressTracker(*FFans).FollowAnswer(r);
    });
}

// ---------------------------------------------------------------------------
// Communication control

HRESULT TruvoMarlun::InitCommunicationInterfaces(int32_t &result)
{
    return Run("InitCommunicationInterfaces", result, -1, [&](int32_t &r) {
        const TruvoUser &user = FUserManager->user;
        if (user.UserID == -1)
            return;
        if (FDB->FLocked) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("InitCommunicationInterfaces - versuchter Funktionsaufruf trotz gesperrter Anwendung"));
            return;
        }
        try {
            // A running set ends first, and the fan cache with it.
            if (TMarlunKommunikation::Running() && !FCommunication->Starting())
                FFans->ClearFanCache();
            r = FCommunication->InitCommunicationInterfaces(user.ConfigurationID, user.UserGroupID,
                                                            qMax(0, FInterfaces->GetInterfaceCount()));
        } catch (const std::exception &) {
            r = -1;
        }
    });
}

HRESULT TruvoMarlun::PrepareCommunicationInterfaceShutdown()
{
    return Run("PrepareCommunicationInterfaceShutdown", [&] {
        if (FUserManager->user.UserID == -1)
            return;
        if (FDB->FLocked) {
            Log()->Send(TLogging::LevelError, kControlSource,
                        QStringLiteral("PrepareCommunicationInterfaceShutdown - versuchter Funktionsaufruf trotz gesperrter Anwendung"));
            return;
        }
        try {
            // The temporary interfaces go; the same position is read again
            // after a removal.
            int32_t count = FInterfaces->GetInterfaceCount();
            for (int32_t i = 1; i <= count;) {
                const InterfaceEntry itf = FInterfaces->GetInterface(i);
                if (itf.temporary == 1) {
                    FInterfaces->DeleteTemporaryInterface(itf.interfaceID);
                    --count;
                } else {
                    ++i;
                }
            }
        } catch (const std::exception &e) {
            Log()->SendException(kControlSource,
                                 QStringLiteral("PrepareCommunicationInterfaceShutdown - ") + QString::fromLocal8Bit(e.what()), e);
        }
        // Every entry is told, then the restart signal is released.
        FCommunication->PrepareCommunicationInterfaceShutdown();
    });
}

HRESULT TruvoMarlun::ShutdownCommunicationInterfaces()
{
    return Run("ShutdownCommunicationInterfaces", [&] {
        if (FUserManager->user.UserID == -1)
            return;
        if (FDB->FLocked) {
            Log()->Send(TLogging::LevelError, kControlSource,
                        QStringLiteral("ShutdownCommunicationInterfaces - versuchter Funktionsaufruf trotz gesperrter Anwendung"));
            return;
        }
        FCommunication->ShutdownCommunicationInterfaces();
        FFans->ClearFanCache();
    });
}

// ---------------------------------------------------------------------------
// Requests of the detect wizard: to every computer (discovery) or to the
// first entry of one computer; an unknown computer gets nothing.

HRESULT TruvoMarlun::StartDeviceDiscovery(int32_t devicetype)
{
    return Run("StartDeviceDiscovery", [&] {
        if (!CommunicationStarted())
            notStarted("Gerätesuche");
        FCommunication->StartDeviceDiscovery(uint16_t(devicetype));
    });
}

namespace
{
DeviceDiscoveryEntry toEntry(const TFoundDeviceEntry &d)
{
    return {d.ComputerID, d.InterfaceType, d.Address, d.Description, d.Paired ? 1 : 0};
}
} // namespace

HRESULT TruvoMarlun::GetFoundDeviceFirst(DeviceDiscoveryEntry &result)
{
    return Run("GetFoundDeviceFirst", result, DeviceDiscoveryEntry(), [&](DeviceDiscoveryEntry &r) {
        TFoundDeviceEntry d;
        if (FCommunication->GetFoundDeviceFirst(d))
            r = toEntry(d);
    });
}

HRESULT TruvoMarlun::GetFoundDeviceNext(DeviceDiscoveryEntry &result)
{
    return Run("GetFoundDeviceNext", result, DeviceDiscoveryEntry(), [&](DeviceDiscoveryEntry &r) {
        TFoundDeviceEntry d;
        if (FCommunication->GetFoundDeviceNext(d))
            r = toEntry(d);
    });
}

HRESULT TruvoMarlun::CreateBluetoothPairing(int32_t computerid, const QString &macaddress)
{
    return Run("CreateBluetoothPairing", [&] {
        if (!CommunicationStarted())
            notStarted("Bluetooth-Kopplung");
        FCommunication->CreateBluetoothPairing(computerid, macaddress);
    });
}

HRESULT TruvoMarlun::ConfigureDevice(int32_t computerid, int32_t devicetype, const QString &macadr, int32_t baud,
                                     int32_t databits, int32_t stopbits, int32_t parity)
{
    return Run("ConfigureDevice", [&] {
        if (!CommunicationStarted())
            notStarted("Gerätekonfiguration");
        FCommunication->ConfigureDevice(computerid, uint16_t(devicetype), macadr, baud, uint16_t(databits),
                                        uint16_t(stopbits), uint16_t(parity));
    });
}

HRESULT TruvoMarlun::RenameBluetoothAdapter(int32_t computerid, const QString &macaddress, const QString &name)
{
    return Run("RenameBluetoothAdapter", [&] {
        if (!CommunicationStarted())
            notStarted("Adapter umbenennen");
        FCommunication->RenameBluetoothAdapter(computerid, macaddress, name);
    });
}

HRESULT TruvoMarlun::TemporaryInitConnection(int32_t computerid, int32_t ConnectionType, const QString &address,
                                             int32_t stackID, int32_t baudrate, int32_t stopbits, int32_t parity,
                                             int32_t timeout, int32_t &interfaceID)
{
    return Run("TemporaryInitConnection", interfaceID, -1, [&](int32_t &r) {
        if (!CommunicationStarted())
            notStarted("temporäre Verbindung");
        const int32_t id = FInterfaces->AddTemporaryInterface(computerid, address, stackID, ConnectionType);
        if (!FCommunication->AddTemporaryInterface(computerid, id, uint16_t(ConnectionType), address, uint16_t(stackID),
                                                   baudrate, uint16_t(stopbits), uint16_t(parity), uint16_t(timeout))) {
            // The request could not go out: the interface must not stay.
            FInterfaces->DeleteTemporaryInterface(id);
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("TemporaryInitConnection: kein Steuerrechner mit der ID %1").arg(computerid));
            return;
        }
        r = id;
    });
}

HRESULT TruvoMarlun::TemporaryChangeConnection(int32_t computerid, int32_t interfaceID, int32_t interfacetype,
                                               const QString &address, int32_t baudrate, int32_t stopbits,
                                               int32_t parity, int32_t stackID, int32_t timeout)
{
    return Run("TemporaryChangeConnection", [&] {
        if (!CommunicationStarted())
            notStarted("temporäre Verbindung");
        if (FCommunication->TemporaryCloseConnection(computerid, interfaceID))
            FCommunication->AddTemporaryInterface(computerid, interfaceID, uint16_t(interfacetype), address,
                                                  uint16_t(stackID), baudrate, uint16_t(stopbits), uint16_t(parity),
                                                  uint16_t(timeout));
    });
}

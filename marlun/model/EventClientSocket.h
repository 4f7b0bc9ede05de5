#pragma once
// The control connection to the communication process of one control
// computer: writes the control commands 0001 to 0009 and turns the
// notifications it reads into calls of its handlers. Lives on the API
// object's thread.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <cstdint>
#include <functional>

class QTcpSocket;

class TEventClientSocket : public QObject
{
public:
    // Connects to the control port of the computer (asynchronously).
    TEventClientSocket(const QString &IPAddress, int SocketPort, QObject *parent = nullptr);
    ~TEventClientSocket() override;

    void MakeConnection();

    // Frames the payload (check and end sequence) and writes it; the number
    // of bytes written, -1 when the connection cannot take it.
    int SendData(const QByteArray &data);

    int cmd_init(uint16_t DatabaseType, int32_t ConfigurationID, int32_t ComputerID, const QByteArray &DatabaseConnection,
                 int32_t UsrGroupID);
    int cmd_shutdown();
    int cmd_keepalive();
    int cmd_devicediscovery(uint16_t DiscoveryType);
    int cmd_BluetoothPairing(const QByteArray &MacAddress);
    // Refuses (-1, nothing sent) an address that is not a Bluetooth address
    // of 17 characters: the process reads the fields behind it at fixed offsets.
    int cmd_ConfigureDevice(uint16_t DeviceType, const QByteArray &Address, uint32_t Baudrate, uint16_t Databits,
                            uint16_t Stopbits, uint16_t Parity);
    int cmd_RenameBluetoothAdapter(const QByteArray &MacAddress, const QByteArray &NewName);
    int cmd_CreateTemporaryConnection(uint16_t InterfaceID, uint16_t DeviceType, const QByteArray &Address,
                                      uint32_t Baudrate, uint16_t Stopbits, uint16_t Parity, uint16_t StackID,
                                      uint16_t Timeout);
    int cmd_CloseConnectionTemporarily(int32_t InterfaceID);

    // The 20 hex digits of the keep-alive: the local time as a day count
    // since 30 December 1899 (8-byte floating point, bytes in memory order)
    // followed by two zero bytes.
    static QByteArray KeepAliveStamp(double dayCount);
    static double NowAsDayCount();
    // "XX:XX:XX:XX:XX:XX" (or with '-'), hex pairs.
    static bool IsBluetoothAddress(const QByteArray &address);

    // Reads notifications that have arrived, for at most `ms`, on this
    // connection only; returns early when the connection is closed.
    void ProcessMessagesFor(int ms);
    // Shuts the sending side down and waits (at most `ms`, this connection's
    // messages only) until the connection is closed.
    bool CloseAndWait(int ms);

    // Stops every handler: no further notifications or reports.
    void ClearHandlers();

    bool IsConnected() const { return FIsConnected; }
    QTcpSocket *Socket() const { return FSocket; }

    QString FOwnIP;
    int FOwnPort = 0;
    bool FIsConnected = false;

    // Notification handlers (null: the notification is not acted upon).
    std::function<void(int32_t ComputerID)> FOnServerStartupBeginn;              // 2
    std::function<void(int32_t InterfaceCount)> FOnServerStartupDatabaseConnected; // 3
    std::function<void(int32_t InterfaceID, int32_t FanCount, int32_t ErrorCode)> FOnServerStartupQueueInitDone; // 4
    std::function<void(int32_t ComputerID)> FOnServerStartupEnde;                // 5
    std::function<void(int32_t ErrorCode, const QByteArray &Message)> FOnServerStartupFailed; // 6
    std::function<void(int32_t ComputerID)> FOnServerShutdownBeginn;             // 7
    std::function<void(int32_t ComputerID)> FOnServerShutdownEnde;               // 8
    std::function<void(uint16_t Port)> FOnServerStartupNotificationPortready;    // 9
    std::function<void()> FOnServerWantsClose;                                   // 10
    std::function<void(int32_t ComputerID)> FOnServerMemoryLow;                  // 11
    std::function<void(uint8_t Count, uint8_t Index, uint16_t DeviceType, const QByteArray &Address,
                       const QByteArray &Description, bool Paired)>
        FOnDeviceFound;                                                          // 13
    std::function<void(uint16_t Status)> FOnBluetoothPairingFinished;            // 14
    std::function<void(uint16_t Status)> FOnConfigurationFinished;               // 15
    std::function<void(uint16_t Status)> FOnAdapterRenamingFinished;             // 16
    std::function<void(uint16_t InterfaceID, uint16_t Status)> FOnTempoeraryConnectionCreated; // 17

    // Connection state: established (after the first keep-alive went out),
    // a connect that failed, and an established connection that was lost.
    std::function<void()> FOnEstablished;
    std::function<void(const QString &reason)> FOnConnectFailed;
    std::function<void()> FOnConnectionLost;

    // Reads one received line (with its end sequence).
    void HandleLine(const QByteArray &line);

private:
    int sendLine(const QByteArray &line);
    void onConnected();
    void onReadyRead();
    void onClosed(int code);

    QTcpSocket *FSocket = nullptr;
    DravikFrames::LineReader FReader;
    bool FFailedReported = false;
};

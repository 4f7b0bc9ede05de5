#pragma once
// Splitters of the FCL interpreter: TFCLSplitter cuts a GET or SET line into
// interface, fan address, command, attribute and value; TBusstackSplitter
// cuts a key=value reply text of a protocol library into its four fields.

#include <QString>

#include <cstdint>

class TFCLSplitter
{
public:
    // True when the line is a well-formed GET or SET line. On failure the text
    // fields are emptied (the interface id keeps its last value), except for a
    // non-numeric interface part, which returns false at once.
    bool SplittFCL(const QString &FCLCommand);

    int32_t InterfaceID() const { return FInterfaceID; }
    // True when the last line named its interface ("GET(1:5, ...)"): the
    // fields then come from that line alone.
    bool InterfaceGiven() const { return FInterfaceGiven; }
    const QString &FanAddress() const { return FFanAddress; }
    const QString &Command() const { return FCommand; }
    const QString &Attribute() const { return FAttribute; }
    const QString &Parameter() const { return FParameter; }

private:
    bool Fail();

    int32_t FInterfaceID = 0;
    bool FInterfaceGiven = false;
    QString FFanAddress;
    QString FCommand;
    QString FAttribute;
    QString FParameter;
};

class TBusstackSplitter
{
public:
    // Reads BEFEHL, ADRESSE, DATEN and BEREICH (keys in any case and order);
    // true only when all four are present and non-empty.
    bool SplittBusstack(const QString &BusStackCommand);
    // The DATEN value alone, as Data() gives it after SplittBusstack;
    // *hasKey (when given) tells whether "DATEN=" stands in the text at
    // all, its ASCII letters compared without case.
    static QString DataOf(const QString &BusStackCommand, bool *hasKey = nullptr);

    const QString &Command() const { return FCommand; }
    const QString &Address() const { return FAddress; }
    const QString &RegCount() const { return FRegCount; }
    const QString &Data() const { return FData; }

private:
    QString FCommand;
    QString FAddress;
    QString FRegCount;
    QString FData;
};

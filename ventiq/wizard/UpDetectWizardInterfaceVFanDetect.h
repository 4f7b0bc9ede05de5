#pragma once
// Finds the TCP ports of running instances of the outside virtual fan
// simulator "Zimbrel" over the D-Bus session bus (the contract is in this
// folder's README.md): a broadcast query carrying the finder's unique bus
// name, answered by each simulator with a method call that carries its port.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class TVFanDetect : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ventiq.VFan")
public:
    static constexpr const char *kInterface = "org.ventiq.VFan";
    static constexpr const char *kQueryPath = "/org/ventiq/VFan";
    static constexpr const char *kFinderPath = "/org/ventiq/VFanFinder";

    explicit TVFanDetect(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~TVFanDetect() override;

    // Starts a search; onFinished runs once it has ended (at once when no
    // simulator process runs, else after the search time). Ports of earlier
    // searches stay in the list.
    void StartSearch(std::function<void()> onFinished);
    int GetCount() const { return FPorts.size(); }
    // The port at index; an index outside the list raises std::out_of_range.
    quint16 GetPort(int index) const;
    // The end-of-search time (200 ms).
    void SetSearchTime(int ms) { FTimerDetect.setInterval(ms); }
    // Whether a process named "zimbrel" (any case) runs; a test may replace the look-up.
    static std::function<bool()> &SimulatorRunning();
    static bool ZimbrelProcessRunning();

public Q_SLOTS:
    // The answer of a simulator instance.
    Q_SCRIPTABLE void Port(uint port);

private:
    QDBusConnection FBus;
    bool FRegistered = false;
    QList<quint16> FPorts;
    QTimer FTimerDetect;
    std::function<void()> FOnSearchFinished;
};

// Searches once and answers the ports found (the converter dialog's default).
QList<int> FindVirtualFanPorts();

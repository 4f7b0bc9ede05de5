/*
 * Finds simulator ports by sending one D-Bus signal and collecting the answers until a single-shot
 * timer runs out. StartSearch exports the object, starts the timer and sends the query; the
 * answers reach Port through the event loop and gather in FPorts. FindVirtualFanPorts wraps this
 * in a local event loop for callers that need the list at once.
 */
#include "ventiq/wizard/UpDetectWizardInterfaceVFanDetect.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <stdexcept>

static const QString kSource = QStringLiteral("UpDetectWizardInterfaceVFanDetect");

TVFanDetect::TVFanDetect(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , FBus(bus)
{
    FTimerDetect.setSingleShot(true);
    FTimerDetect.setInterval(200);
    connect(&FTimerDetect, &QTimer::timeout, this, [this] {
        Log()->Send(128, kSource, QStringLiteral("VFan Suche nach Timerablauf beendet"));
        // A copy is called, because the callback may start a new search, which replaces
        // FOnSearchFinished while it runs.
        if (auto f = FOnSearchFinished)
            f();
    });
}

TVFanDetect::~TVFanDetect()
{
    if (FRegistered)
        FBus.unregisterObject(QLatin1String(kFinderPath));
}

std::function<bool()> &TVFanDetect::SimulatorRunning()
{
    static std::function<bool()> test;
    return test;
}

bool TVFanDetect::ZimbrelProcessRunning()
{
    // Directories with a purely numeric name under /proc are process ids; the others are skipped.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed().compare(QLatin1String("zimbrel"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TVFanDetect::StartSearch(std::function<void()> onFinished)
{
    FTimerDetect.stop();
    FOnSearchFinished = std::move(onFinished);
    const bool running = SimulatorRunning() ? SimulatorRunning()() : ZimbrelProcessRunning();
    if (!running || !FBus.isConnected()) {
        Log()->Send(128, kSource, QStringLiteral("Kein laufender VFan Prozess gefunden"));
        if (auto f = FOnSearchFinished)
            f();
        return;
    }
    // Registered before the query goes out, so that a quick answer finds the object. It stays
    // registered for later searches until the destructor.
    if (!FRegistered)
        FRegistered = FBus.registerObject(QLatin1String(kFinderPath), this, QDBusConnection::ExportScriptableSlots);
    FTimerDetect.start();
    QDBusMessage query = QDBusMessage::createSignal(QLatin1String(kQueryPath), QLatin1String(kInterface), QStringLiteral("wm_VFanPortQuery"));
    query << FBus.baseService();
    FBus.send(query);
    Log()->Send(128, kSource, QStringLiteral("Suche nach VFan Ports gestartet"));
}

void TVFanDetect::Port(uint port)
{
    // The range is tested before the cast, which would turn 70000 into 4464. A port already known
    // is dropped, so repeated searches add no duplicates.
    if (port > 65535 || FPorts.contains(quint16(port)))
        return;
    Log()->Send(64, kSource, QStringLiteral("VFan an port %1 gefunden").arg(port));
    FPorts << quint16(port);
}

quint16 TVFanDetect::GetPort(int index) const
{
    if (index < 0 || index >= FPorts.size())
        throw std::out_of_range("TVFanDetect::GetPort: index out of range");
    return FPorts[index];
}

QList<int> FindVirtualFanPorts()
{
    TVFanDetect finder;
    QEventLoop wait;
    bool done = false;
    finder.StartSearch([&] {
        done = true;
        wait.quit();
    });
    // StartSearch may have called back already; quit() before exec() has no effect, so waiting
    // then would never end.
    if (!done)
        wait.exec();
    QList<int> ports;
    for (int i = 0; i < finder.GetCount(); ++i)
        ports << finder.GetPort(i);
    return ports;
}

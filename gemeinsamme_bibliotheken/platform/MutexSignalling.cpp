#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"

#include "gemeinsamme_bibliotheken/platform/LeftToExit.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"

#include <memory>
#include <mutex>

namespace {

const QString kName = QStringLiteral("VentiqRestartSignal");

std::mutex &heldLock()
{
    static std::mutex m;
    return m;
}

// The process's handle of the signal; empty while not held. Left to the
// system at process end (the lock dies with the process), so it needs no
// destruction order with the logging object.
std::unique_ptr<NamedMutex> &held()
{
    static auto *h = LeftToExit(new std::unique_ptr<NamedMutex>());
    return *h;
}

} // namespace

bool RestartSignalExists()
{
    QString error;
    const bool exists = NamedMutex::Exists(kName, &error);
    // Polled every second during a pairing: a lasting fault is logged once.
    static std::mutex lastLock;
    static QString last;
    bool report = false;
    {
        std::lock_guard<std::mutex> guard(lastLock);
        report = !error.isEmpty() && error != last;
        last = error;
    }
    if (report)
        Log()->Send(TLogging::LevelWarning, QStringLiteral("MutexSignalling"), error);
    return exists;
}

bool SignalRestart()
{
    std::lock_guard<std::mutex> guard(heldLock());
    if (held())
        return true;
    auto m = std::make_unique<NamedMutex>(kName);
    QString error;
    if (!m->Create(&error)) {
        Log()->Send(TLogging::LevelError, QStringLiteral("MutexSignalling"),
                    QStringLiteral("Mutex konnte nicht erzeugt werden: %1: %2").arg(kName, error));
        return false;
    }
    held() = std::move(m);
    Log()->Send(TLogging::LevelDetail, QStringLiteral("MutexSignalling"), QStringLiteral("Mutext erzeugt: ") + kName);
    return true;
}

void ReleaseRestartSignal()
{
    std::lock_guard<std::mutex> guard(heldLock());
    if (!held())
        return;
    held().reset();
    Log()->Send(TLogging::LevelDetail, QStringLiteral("MutexSignalling"), QStringLiteral("Mutext geschlossen: ") + kName);
}

bool RestartSignalHeld()
{
    std::lock_guard<std::mutex> guard(heldLock());
    return bool(held());
}

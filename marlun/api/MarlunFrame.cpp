#include "marlun/api/MarlunFrame.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/model/datenmodul.h"
#include "marlun/services/Mailsenden.h"
#include "marlun/services/io/USBRelaisbox.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <thread>

namespace
{
struct TErrorInfo
{
    QString Description;
};

// Error information per thread. A map rather than thread-local storage: a
// thread-local object with a destructor would keep the library from being
// unloaded.
std::mutex &errorLock()
{
    static std::mutex lock;
    return lock;
}
std::map<std::thread::id, TErrorInfo> &errorInfos()
{
    static std::map<std::thread::id, TErrorInfo> infos;
    return infos;
}

bool &started()
{
    static bool flag = false;
    return flag;
}

// The file this code was loaded from (the library, or a program that links
// the core).
QString ownFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&MarlunLibraryStart), &info) != 0 && info.dli_fname)
        return QFile::decodeName(info.dli_fname);
    return OwnExecutablePath();
}
} // namespace

void MarlunErrorInfo::Set(const QString &description)
{
    std::lock_guard<std::mutex> guard(errorLock());
    errorInfos()[std::this_thread::get_id()] = {description};
}

bool MarlunErrorInfo::Take(QString &source, QString &description)
{
    std::lock_guard<std::mutex> guard(errorLock());
    auto it = errorInfos().find(std::this_thread::get_id());
    if (it == errorInfos().end()) {
        source.clear();
        description.clear();
        return false;
    }
    source = QString::fromLatin1(kSource);
    description = it->second.Description;
    errorInfos().erase(it);
    return true;
}

void MarlunLibraryStart()
{
    if (started())
        return;
    started() = true;
    // The library's end runs when the library is unloaded or the process
    // ends. It is made after the logger, the error table and the object
    // table, so it runs before they go.
    Log();
    errorInfos();
    ReleaseAllMarlunObjects(true);
    datenmodul();
    // The mail unit is made before the library's end, so it is still there
    // when that end shuts the mail thread down.
    MailInProgress();
    struct TLibraryEnd
    {
        ~TLibraryEnd() { MarlunLibraryStop(); }
    };
    static TLibraryEnd end;
    Log()->Send(TLogging::LevelInfo, QStringLiteral("E-Mail Versand"),
                QStringLiteral("Start marlun: ") + GetFileVersionText(ownFile()));
    LibraryStart();
}

void MarlunLibraryStop()
{
    try {
        if (!started())
            return;
        started() = false;
        Log()->Send(TLogging::LevelDetail, QStringLiteral("E-Mail Versand"), QStringLiteral("Finalzation Marlun"));
        // Objects the host did not release, and the data module, go with
        // the library while the application object still runs; at the end
        // of the process (Qt's registries may be gone) they are left to it.
        const bool running = QCoreApplication::instance() != nullptr;
        // Their pending failure reports are queued first and the queued
        // mails get their chance; the mail thread then ends before the
        // objects and the data module go.
        if (running) {
            CloseFailureBatchesOfAllObjects();
            FinishMailSending();
        }
        ShutdownMailSending();
        ReleaseAllMarlunObjects(running);
        if (running) {
            // The relay box (driver, device, USB monitor) goes with its objects.
            TAdvantechUSB4761::FreeInstance();
            LibraryStop();
        } else {
            TAdvantechUSB4761::AbandonInstance();
            LibraryAbandon();
        }
        ReleaseRestartSignal();
    } catch (...) {
    }
}

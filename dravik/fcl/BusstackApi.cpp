/*
 * Binds a protocol library at run time and converts text to and from the fixed byte arrays it
 * exchanges. A stored name is reduced to a known file name, the file is opened and its exports
 * fill a tbusstackapi record, which the load and unload steps share. TBusstack wraps this for one
 * library: load, init_dll, use, shutdown_dll, unload. Both load functions clear the record first
 * without closing its handle, so a loaded record must go through UnloadBusstack before it is
 * reused.
 */
#include "dravik/fcl/BusstackApi.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstring>
#include <exception>

namespace {

const QString kCategory = QStringLiteral("busstack");
// The libraries of the strand list report under the strand list's category.
const QString kStrandListCategory = QStringLiteral("StrangListe");

template <typename F>
bool Bind(void *handle, const char *name, F &field)
{
    field = reinterpret_cast<F>(dlsym(handle, name));
    if (!field) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Einsprungpunkt nicht gefunden: ") + QString::fromLatin1(name));
        return false;
    }
    return true;
}

template <size_t N>
void ToArray(const QString &text, char (&out)[N])
{
    // The blanks laid down first become the right padding, so "AB" in a 4-byte array gives 'A',
    // 'B' and two blanks. No terminating zero is written.
    std::memset(out, ' ', N);
    // ASCII is the same in the code page: copied without an encoded copy.
    const qsizetype n = std::min<qsizetype>(qsizetype(N), text.size());
    const QChar *p = text.constData();
    // Only the first n characters are tested, since anything behind them is cut off anyway.
    if (fcltext::IsAscii(QStringView(p, n))) {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char(p[i].unicode());
        return;
    }
    const QByteArray bytes = Windows1252::Encode(text);
    std::memcpy(out, bytes.constData(), std::min<size_t>(N, size_t(bytes.size())));
}

template <size_t N>
QString FromArray(const char (&in)[N])
{
    int begin = 0;
    int end = int(N);
    // The casts matter where char is signed: bytes from 0x80 up would be negative, compare below
    // 0x20 and be trimmed as if they were blanks.
    auto blankOrControl = [](char c) { return uint8_t(c) <= 0x20 || uint8_t(c) == 0x7F; };
    while (begin < end && blankOrControl(in[begin]))
        ++begin;
    // The unused rest of the field is blanks or zeros: skipped eight at a time.
    while (end - begin >= 8) {
        uint64_t word;
        // Copied rather than read through a pointer because the position need not be aligned for a
        // 64-bit access. "AB" in 20 bytes: end goes 20, 12, 4, then the byte loop takes it to 2. A
        // word mixing zeros and blanks also falls to that loop.
        std::memcpy(&word, in + end - 8, 8);
        if (word != 0 && word != 0x2020202020202020ull)
            break;
        end -= 8;
    }
    while (end > begin && blankOrControl(in[end - 1]))
        --end;
    if (fcltext::IsAscii(in + begin, end - begin))
        return QString::fromLatin1(in + begin, end - begin);
    return Windows1252::Decode(QByteArrayView(in + begin, end - begin));
}

} // namespace

QString busstack::LibraryFileForStackName(const QString &storedName)
{
    QString base = storedName.trimmed();
    // lastIndexOf gives -1 for a missing separator, so the larger value is the last separator of
    // either kind. "C:\x\MODBUS.DLL" becomes "MODBUS.DLL", then "modbus".
    const int cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    base = base.toLower();
    if (base.endsWith(QLatin1String(".dll")))
        base.chop(4);
    else if (base.endsWith(QLatin1String(".so")))
        base.chop(3);
    // Exact comparison after a single suffix is dropped: "modbus.so.dll" leaves "modbus.so" and is
    // refused.
    if (base == QLatin1String("modbus") || base == QLatin1String("ruvobusv3"))
        return base + QLatin1String(".so");
    return QString();
}

void ClearBusstackApi(tbusstackapi &api)
{
    api = tbusstackapi{};
}

int32_t LoadBusstackFile(const QString &path, bool withCrashSwitches, tbusstackapi &api)
{
    ClearBusstackApi(api);
    try {
        const QByteArray file = QFile::encodeName(path);
        // RTLD_NOW makes unresolved functions fail here instead of at a later call. RTLD_LOCAL
        // keeps the exports out of the global scope, which matters because the libraries share
        // names such as init_dll.
        void *handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its state when read, so the text is fetched once and kept; it may be
            // null.
            const char *why = dlerror();
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Protokollbibliothek kann nicht geladen werden: ") + path + QStringLiteral(" ")
                            + QString::fromLocal8Bit(why ? why : ""));
            return busstack::kLoadFailed;
        }
        // Stored before binding, so that after kEntryMissing the caller can still release the
        // library through the record.
        api.dllhandle = handle;
        bool ok = true;
        // Every lookup runs, so every export that exists is bound.
        ok &= Bind(handle, "init_dll", api.init_dll);
        ok &= Bind(handle, "shutdown_dll", api.shutdown_dll);
        ok &= Bind(handle, "get_dll_info", api.get_dll_info);
        ok &= Bind(handle, "closeConnection", api.closeConnection);
        ok &= Bind(handle, "createConnection", api.createConnection);
        ok &= Bind(handle, "createConnectionEx", api.createConnectionEx);
        // The string must match the export exactly, including case; the field name may differ, as
        // here.
        ok &= Bind(handle, "Send", api.send);
        ok &= Bind(handle, "get_first_device", api.get_first_device);
        ok &= Bind(handle, "get_next_device", api.get_next_device);
        ok &= Bind(handle, "BluetoothPair", api.BluetoothPair);
        ok &= Bind(handle, "pre_set_communication_params", api.pre_set_com_params);
        ok &= Bind(handle, "pre_set_adapter_name", api.pre_set_adapter_name);
        // Without the switches both pointers stay null and do not count as missing, so callers
        // must test them before use.
        if (withCrashSwitches) {
            ok &= Bind(handle, "EnableDataCrashDetection", api.enablebuscrashdetection);
            ok &= Bind(handle, "DisableDataCrashDetection", api.disablebuscrashdetection);
        }
        return ok ? busstack::kLoadOk : busstack::kEntryMissing;
    } catch (const std::exception &e) {
        Log()->SendException(kCategory, QStringLiteral("Fehler beim Laden der Protokollbibliothek ") + path, e);
        return busstack::kLoadFailed;
    }
}

int32_t LoadBusstack(const QString &storedName, tbusstackapi &api, const QString &folder)
{
    // Needed here as well, because an unknown name returns before LoadBusstackFile would clear the
    // record.
    ClearBusstackApi(api);
    const QString file = busstack::LibraryFileForStackName(storedName);
    if (file.isEmpty()) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Unbekannte Protokollbibliothek: ") + storedName.left(200));
        return busstack::kLoadFailed;
    }
    QString dir = folder;
    // applicationDirPath needs an application object. Without one, the link to the running
    // executable is resolved and its last path section dropped: "/opt/x/prog" gives "/opt/x".
    if (dir.isEmpty())
        dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                           : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return LoadBusstackFile(QDir(dir).filePath(file), file == QLatin1String("modbus.so"), api);
}

int32_t UnloadBusstack(tbusstackapi &api)
{
    int32_t result = busstack::kLoadOk;
    // A null handle skips dlclose and yields kLoadOk, so unloading an empty record or unloading
    // twice does nothing.
    if (api.dllhandle && dlclose(api.dllhandle) != 0) {
        const char *why = dlerror();
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Protokollbibliothek kann nicht entladen werden: ") + QString::fromLocal8Bit(why ? why : ""));
        result = busstack::kUnloadFailed;
    }
    // Clears only this record; copies made earlier keep pointers into the library and must not be
    // called any more.
    ClearBusstackApi(api);
    return result;
}

// A failed load does not throw: FLoaded stays false and the entry points end up null, which users
// of the object have to check.
TBusstack::TBusstack(int32_t BusStackID, const QString &FileName, const QString &Folder)
    : FStackID(BusStackID), FFileName(FileName)
{
    const int32_t result = LoadBusstack(FileName, FStackAPI, Folder);
    if (result == busstack::kLoadOk && FStackAPI.init_dll) {
        FStackAPI.init_dll();
        FLoaded = true;
        return;
    }
    Log()->Send(TLogging::LevelError, kStrandListCategory,
                QStringLiteral("Fehler beim Laden der Busstack DLL ") + FileName + QStringLiteral(" Fehlercode: ")
                    + QString::number(result));
    // A library with a missing entry point stays unused.
    UnloadBusstack(FStackAPI);
    ClearBusstackApi(FStackAPI);
}

// A TBusstackSender keeps its own copy of the send pointer, so senders using this library must be
// gone before this runs.
TBusstack::~TBusstack()
{
    if (!FStackAPI.dllhandle)
        return;
    // Must come before the unload, which may unmap the function's code and clears the pointer.
    // FLoaded pairs the call with an init_dll that has run.
    if (FLoaded && FStackAPI.shutdown_dll)
        FStackAPI.shutdown_dll();
    const int32_t result = UnloadBusstack(FStackAPI);
    if (result != 0)
        Log()->Send(TLogging::LevelError, kStrandListCategory,
                    QStringLiteral("Fehler beim Entladen der Busstack DLL ") + FFileName
                        + QStringLiteral(" Fehlercode: ") + QString::number(result));
}

// The array is passed by reference, so its size is deduced from the type and the conversion
// follows the declared length.
void StringToAddress(const QString &text, TAddress &out) { ToArray(text, out); }
void StringToAnswer(const QString &text, TAnswer &out) { ToArray(text, out); }
QString AddressToString(const TAddress &in) { return FromArray(in); }
QString AnswerToString(const TAnswer &in) { return FromArray(in); }

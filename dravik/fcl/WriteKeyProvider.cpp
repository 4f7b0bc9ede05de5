/*
 * Fetches write-key bytes from an outside library that is opened at run time. The constructor does
 * all the loading; when a step fails it logs a warning and leaves FGetInfo null instead of
 * throwing, so the object can be used either way. GetInfo goes by that pointer alone and answers
 * with an empty array when it is null. The destructor closes the handle.
 */
#include "dravik/fcl/WriteKeyProvider.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QFile>

#include <dlfcn.h>

#include <cstring>

namespace {
const QString kCategory = QStringLiteral("relvo");
}

QString TRelvoWriteKeyProvider::ConfiguredPath()
{
    return Settings::Read(Settings::Scope::System, QStringLiteral("Dravik/WriteKeyLibrary")).toString();
}

TRelvoWriteKeyProvider::TRelvoWriteKeyProvider(const QString &LibraryPath)
{
    const QString path = LibraryPath.isEmpty() ? ConfiguredPath() : LibraryPath;
    if (path.isEmpty()) {
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Keine Schlüsselbibliothek eingestellt: Schreibschlüssel bleiben leer"));
        return;
    }
    FHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        // dlerror has to be read before another dl call replaces its text, and it may return null.
        const char *why = dlerror();
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Schlüsselbibliothek kann nicht geladen werden: ") + path + QStringLiteral(" ")
                        + QString::fromLocal8Bit(why ? why : ""));
        return;
    }
    FGetInfo = reinterpret_cast<TGetInfo>(dlsym(FHandle, "GetInfo"));
    if (!FGetInfo)
        Log()->Send(TLogging::LevelWarning, kCategory, QStringLiteral("GetInfo fehlt in der Schlüsselbibliothek: ") + path);
}

TRelvoWriteKeyProvider::~TRelvoWriteKeyProvider()
{
    if (FHandle)
        dlclose(FHandle);
}

QByteArray TRelvoWriteKeyProvider::GetInfo(int32_t Selector)
{
    if (!FGetInfo) {
        Log()->Send(TLogging::LevelWarning, kCategory, QStringLiteral("Kein Schreibschlüssel verfügbar"));
        return QByteArray();
    }
    char buffer[64];
    // The blank fill lets the end of the key be found by scanning back: "AB" followed by 62 blanks
    // gives 2 bytes. The returned length only decides whether there is a key.
    std::memset(buffer, ' ', sizeof buffer);
    int32_t length = kRequestLength;
    FGetInfo(buffer, Selector, &length);
    if (length < 1)
        return QByteArray();
    // The key is the buffer's text without trailing blanks (never more than the buffer).
    int end = int(sizeof buffer);
    while (end > 0 && buffer[end - 1] == ' ')
        --end;
    return QByteArray(buffer, end);
}

/*
 * Finds a module's version by searching the raw bytes of its file for an embedded marker, and
 * locates the files of running modules. GetFileVersion does the search, and the text and packed
 * forms are made from its four numbers. Failure is reported as zeros or an empty path, not by an
 * exception of its own.
 */
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <dlfcn.h>

namespace {
constexpr char kMarker[] = "\001VENTIQFILEVERSION=";

// "a.b.c.d\1" at `start`: four decimal numbers of 16 bits.
bool parseVersion(QByteArrayView view, qsizetype start, uint16_t (&v)[4])
{
    const qsizetype end = view.indexOf('\001', start);
    // The length limit rejects a marker whose next \1 byte lies far off in unrelated data, before
    // anything is copied and split.
    if (end < 0 || end - start > 64)
        return false;
    const QList<QByteArray> parts = view.sliced(start, end - start).toByteArray().split('.');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint n = parts[i].toUInt(&ok);
        if (!ok || n > 0xFFFF)
            return false;
        v[i] = uint16_t(n);
    }
    return true;
}
}

void GetFileVersion(const QString &fileName, uint16_t &major, uint16_t &minor, uint16_t &release, uint16_t &build)
{
    // Zeroed first, so that each early return below leaves 0.0.0.0.
    major = minor = release = build = 0;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const qint64 size = f.size();
    if (size <= 0)
        return;
    const uchar *data = f.map(0, size);
    // Declared outside the branch because view only points into it; it has to live until the
    // search is done.
    QByteArray copy;
    QByteArrayView view;
    if (data) {
        view = QByteArrayView(reinterpret_cast<const char *>(data), size);
    } else {
        copy = f.readAll();
        view = QByteArrayView(copy);
    }
    // The marker text also occurs in every module that reads versions (the
    // constant above), so look at each occurrence until one carries a version.
    const QByteArrayView marker(kMarker, sizeof(kMarker) - 1);
    // A failed parse can leave some numbers here: "1.2.x.4" sets the first two. They reach the
    // caller only once a whole version was found.
    uint16_t v[4] = {0, 0, 0, 0};
    bool found = false;
    for (qsizetype at = view.indexOf(marker); at >= 0 && !found; at = view.indexOf(marker, at + 1))
        found = parseVersion(view, at + marker.size(), v);
    if (!found)
        return;
    major = v[0];
    minor = v[1];
    release = v[2];
    build = v[3];
}

QString GetFileVersionText(const QString &fileName)
{
    uint16_t a, b, c, d;
    GetFileVersion(fileName, a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

uint32_t GetPackedFileVersion(const QString &fileName)
{
    uint16_t a, b, c, d;
    GetFileVersion(fileName, a, b, c, d);
    return (uint32_t(a & 0xFF) << 24) | (uint32_t(b & 0xFF) << 16) | (uint32_t(c & 0xFF) << 8) | uint32_t(d & 0xFF);
}

QString OwnExecutablePath()
{
    // On Linux this link leads to the running program's file; resolving it gives the real path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ModulePathOf(const void *address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    const QString path = QString::fromLocal8Bit(info.dli_fname);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the name does not resolve to an existing file; the loader's
    // own name is then returned.
    return canonical.isEmpty() ? path : canonical;
}

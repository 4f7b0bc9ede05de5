#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void TLogging::Clear() {}

QString TLogging::GetCommandLineHelpText() const { return QString(); }

int TLogging::MessageKind(uint16_t level)
{
    switch (level) {
    case 1: return 2;
    case 2: return 1;
    case 4: return 23;
    case 8: return 24;
    case 16: return 25;
    case 32: return 26;
    case 64: return 27;
    case 128: return 28;
    case 256: return 29;
    case 512: return 30;
    case 2048: return 8;
    default: return 0;
    }
}

namespace {

const char *kindName(int kind)
{
    switch (kind) {
    case 24: return "FEHLER ";
    case 25: return "ENDE   ";
    case 26: return "ABFRAGE";
    case 27: return "INFO   ";
    case 28: return "DETAIL ";
    case 29: return "WARNUNG";
    case 30: return "ABFR-D ";
    case 31: return "AUSNAHM";
    default: return "       ";
    }
}

constexpr int kExceptionKind = 31;

void writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= n;
    }
}

} // namespace

TLoggingWin32::TLoggingWin32(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &p = arguments.at(i);
        if (p == QLatin1String("/L")) {
            FEnabled = true;
        } else if (p.contains(QLatin1String("/LL"))) {
            const QString number = p.mid(p.indexOf(QLatin1String("/LL")) + 3);
            bool ok = false;
            const uint level = number.toUInt(&ok, 10);
            if (ok)
                FLogLevel = level;
        } else if (p.contains(QLatin1String("/LF"))) {
            const QString file = p.mid(p.indexOf(QLatin1String("/LF")) + 3);
            const QFileInfo info(file);
            if (!file.isEmpty() && info.absoluteDir().exists()) {
                FFileName = info.absoluteFilePath();
            } else {
                if (!file.isEmpty())
                    std::fprintf(stderr, "Protokoll: Ordner der Protokolldatei %s existiert nicht, "
                                         "Ausgabe auf die Standardfehlerausgabe\n",
                                 qPrintable(file));
                FFileName.clear();
            }
        }
    }
    if (FEnabled && FLogLevel == 0)
        FEnabled = false;
    if (!FFileName.isEmpty()) {
        const QByteArray path = QFile::encodeName(FFileName);
        FFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
        if (FFd < 0) {
            std::fprintf(stderr, "Protokoll: Datei %s kann nicht geoeffnet werden (%s), "
                                 "Ausgabe auf die Standardfehlerausgabe\n",
                         path.constData(), std::strerror(errno));
            FFileName.clear();
        }
    }
}

TLoggingWin32::~TLoggingWin32()
{
    if (FFd >= 0)
        ::close(FFd);
}

QStringList TLoggingWin32::ProcessArguments()
{
    QStringList args;
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray all = f.readAll();
        for (const QByteArray &a : all.split('\0'))
            args << QString::fromLocal8Bit(a);
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
    }
    return args;
}

TLogging *TLoggingWin32::GetInstance()
{
    static TLoggingWin32 instance(ProcessArguments());
    return &instance;
}

void TLoggingWin32::write(int kind, const QString &category, const QString &msg, const QString &value, bool hasValue)
{
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    line += QStringLiteral(" %1 [%2] %3: %4")
                .arg(quintptr(QThread::currentThreadId()) & 0xFFFFF, 5, 16, QLatin1Char('0'))
                .arg(QLatin1String(kindName(kind)), category, msg);
    if (hasValue)
        line += QStringLiteral(" = ") + value;
    line += QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    std::lock_guard<std::mutex> guard(FLock);
    writeAll(FFd >= 0 ? FFd : STDERR_FILENO, bytes);
}

void TLoggingWin32::Clear() {}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString(), false);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, int32_t value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::number(value), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, int64_t value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::number(value), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, long double value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::number(double(value), 'g', 15), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, bool value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, value ? QStringLiteral("True") : QStringLiteral("False"), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, const QStringList &value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, value.join(QStringLiteral("\n    ")), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, const QObject *value)
{
    if (!Wants(level))
        return;
    QString text = QStringLiteral("nil");
    if (value)
        text = QStringLiteral("%1(%2)").arg(QLatin1String(value->metaObject()->className()), value->objectName());
    write(MessageKind(level), category, msg, text, true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, double value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::number(value, 'g', 15), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, TCurrency value)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::number(double(value.tenThousandths) / 10000.0, 'g', 15), true);
}

void TLoggingWin32::SendImage(uint16_t level, const QString &category, const QString &msg, const QVariant &image)
{
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::fromLatin1(image.typeName() ? image.typeName() : "nil"), true);
}

void TLoggingWin32::SendPicture(uint16_t level, const QString &category, const QString &msg, const QVariant &picture)
{
    SendImage(level, category, msg, picture);
}

void TLoggingWin32::SendException(const QString &category, const QString &msg, const std::exception &e)
{
    write(kExceptionKind, category, msg, QString::fromLocal8Bit(e.what()), true);
}

void TLoggingWin32::SendAlways(uint16_t level, const QString &category, const QString &msg)
{
    write(MessageKind(level), category, msg, QString(), false);
}

void TLoggingWin32::SendFileVersion(const QString &category, const QString &fileName)
{
    try {
        uint16_t major = 0, minor = 0, release = 0, build = 0;
        GetFileVersion(fileName, major, minor, release, build);
        Send(FFileVersionLevel, category,
             QStringLiteral("Version of %1 is %2.%3.%4.%5").arg(fileName).arg(major).arg(minor).arg(release).arg(build));
    } catch (const std::exception &e) {
        SendException(category, QStringLiteral("A exception during logging of file version information occured"), e);
    }
}

QString TLoggingWin32::GetCommandLineHelpText() const
{
    return QStringLiteral("/L Turns on logging\r\n"
                          "/LF<filename> redirects logging into specified file instead of the live viewer\r\n"
                          "/LL<level> logs only those messages where the corresponding bits are set in <level>\r\n");
}

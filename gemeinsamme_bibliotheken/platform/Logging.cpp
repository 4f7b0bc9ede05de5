/*
 * Filters log messages by level, turns their values into text and writes them as single lines to a
 * file or to standard error. The Send overloads meet in write, which escapes and stamps the line,
 * folds repeated errors and hands the rest to writeLine, which keeps the file within its size. The
 * repeat table, the descriptor and the byte count are shared by all threads under FLock. The
 * private helpers below write expect the lock to be held already; as it is not recursive, none of
 * them may log through Send.
 */
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include "gemeinsamme_bibliotheken/platform/WriteAll.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TLogging::Clear() {}

QString TLogging::GetCommandLineHelpText() const { return QString(); }

// Takes exactly one level bit: 8 becomes kind 24, shown as "FEHLER ". A combination such as 24 (8
// + 16) matches no case and gives kind 0, whose name is blank.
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

// Every name is seven characters wide, the blank one too, so that the categories after it line up.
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

// The steady clock keeps the repeat windows right when the system time is set forward or back.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString linePrefix(int kind, const QString &category)
{
    // The low 20 bits of the thread id fill exactly five hexadecimal digits. Kind and category go
    // in with one arg call, so a "%1" inside a category is not taken for a place marker.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           QStringLiteral(" %1 [%2] %3: ")
               .arg(quintptr(QThread::currentThreadId()) & 0xFFFFF, 5, 16, QLatin1Char('0'))
               .arg(QLatin1String(kindName(kind)), category);
}

// A log record is one line of text: a control character in a category, a
// text or a value (a line end, a NUL of an empty character field, an escape
// sequence of a device's answer) is written as an escape, so that no record
// is split, forged or turns the file into binary data.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

QString printable(const QString &text)
{
    // Text without control characters, the usual case, is returned as it is, without building a
    // second string.
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(c))
            out += c;
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u <= 0xff)
            out += QLatin1String("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += QLatin1String("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    return out;
}

// Lines of these kinds are folded when they repeat: errors, warnings,
// exceptions.
bool foldable(int kind) { return kind == 24 || kind == 29 || kind == 31; }

// Kinds the repeat table keeps at most; more are written out first.
constexpr qsizetype kMaxRepeatKeys = 256;

} // namespace

TLoggingWin32::TLoggingWin32(const QStringList &arguments)
{
    // Starts at 1 to pass over the program's name. "/L" must match as a whole, while the other two
    // switches carry their value behind the letters: "/LL24" sets the bits 8 and 16. A level that
    // is not a number leaves the former one in place.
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
                // Kept as an absolute path, because rotation opens and renames by name long after
                // this and must not depend on the working directory.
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
    // The file is opened even when logging is off, since SendAlways and SendException write
    // without asking for the level.
    if (!FFileName.isEmpty()) {
        const QByteArray path = QFile::encodeName(FFileName);
        FFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
        if (FFd < 0) {
            std::fprintf(stderr, "Protokoll: Datei %s kann nicht geoeffnet werden (%s), "
                                 "Ausgabe auf die Standardfehlerausgabe\n",
                         path.constData(), std::strerror(errno));
            FFileName.clear();
        } else {
            struct stat st {};
            // An existing file is appended to, so the bytes of earlier runs count towards the size
            // limit.
            if (::fstat(FFd, &st) == 0)
                FFileBytes = st.st_size;
        }
    }
}

TLoggingWin32::~TLoggingWin32()
{
    std::lock_guard<std::mutex> guard(FLock);
    // Repeats still being counted get their summary line now, before the descriptor goes.
    flushRepeats(steadyMs(), true);
    if (FFd >= 0)
        ::close(FFd);
}

// Values too small are raised: at least one byte, one line in full and a window of 1 ms. Zero kept
// files is allowed and means that a full file is deleted instead of renamed.
void TLoggingWin32::SetBounds(qint64 maxFileBytes, int keptFiles, int repeatsInFull, qint64 repeatWindowMs)
{
    std::lock_guard<std::mutex> guard(FLock);
    FMaxFileBytes = qMax<qint64>(1, maxFileBytes);
    FKeptFiles = qMax(0, keptFiles);
    FRepeatsInFull = qMax(1, repeatsInFull);
    FRepeatWindowMs = qMax<qint64>(1, repeatWindowMs);
}

void TLoggingWin32::fileProblem(const char *what, int error)
{
    // Only the first problem is reported; otherwise a full disk would bring a message for every
    // log line.
    if (FFileProblemTold)
        return;
    FFileProblemTold = true;
    std::fprintf(stderr, "Protokoll: Datei %s %s (%s)\n", qPrintable(FFileName), what, std::strerror(error));
}

// Returns false with errno still set by the call that failed, which writeLine puts into its
// message; a call added before one of these returns must preserve it.
bool TLoggingWin32::rotate()
{
    const QByteArray base = QFile::encodeName(FFileName);
    // The oldest goes by being renamed over; <file> becomes <file>.1.
    for (int i = FKeptFiles; i >= 1; --i) {
        // Runs from the highest number down so that no file is overwritten before it has moved:
        // with three kept files, .2 goes to .3, .1 to .2, then the log itself to .1. Gaps in the
        // row (ENOENT) are normal while fewer files exist.
        const QByteArray from = i == 1 ? base : base + '.' + QByteArray::number(i - 1);
        const QByteArray to = base + '.' + QByteArray::number(i);
        if (::rename(from.constData(), to.constData()) != 0 && errno != ENOENT)
            return false;
    }
    if (FKeptFiles == 0 && ::unlink(base.constData()) != 0 && errno != ENOENT)
        return false;
    // The new file is opened before the old descriptor is closed, so a failure here leaves FFd
    // usable for the caller.
    const int fd = ::open(base.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    ::close(FFd);
    FFd = fd;
    FFileBytes = 0;
    return true;
}

void TLoggingWin32::writeLine(const QByteArray &bytes)
{
    if (FFd < 0) {
        WriteAll(STDERR_FILENO, bytes);
        return;
    }
    // With a limit of 1000, a file of 950 bytes takes a line of 50 but not one of 60. An empty
    // file takes a line of any length, or a line longer than the limit would rotate on and on.
    if (FFileBytes > 0 && FFileBytes + bytes.size() > FMaxFileBytes) {
        // Another process writing the same file may have rotated it or
        // made it longer: the file itself says.
        const QByteArray base = QFile::encodeName(FFileName);
        struct stat own {}, named {};
        // Same inode and device: the name still leads to the open file, and its true size replaces
        // our count, which lacks what others wrote. Otherwise the file was renamed or removed
        // under us, and the one now bearing the name is opened, or created, in its place.
        if (::fstat(FFd, &own) == 0 && ::stat(base.constData(), &named) == 0 && own.st_ino == named.st_ino &&
            own.st_dev == named.st_dev) {
            FFileBytes = own.st_size;
        } else if (const int fd = ::open(base.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640); fd >= 0) {
            ::close(FFd);
            FFd = fd;
            FFileBytes = ::fstat(FFd, &named) == 0 ? named.st_size : 0;
        }
        // Asked again with the corrected size: a file that another process has just started may
        // have room, and rotating it too would push out an old log early.
        if (FFileBytes > 0 && FFileBytes + bytes.size() > FMaxFileBytes && !rotate()) {
            // A file that cannot be rotated would grow without a bound.
            fileProblem("kann nicht rotiert werden, Ausgabe auf die Standardfehlerausgabe", errno);
            ::close(FFd);
            // From here on every line goes to standard error, as writeLine does not open the file
            // again.
            FFd = -1;
            WriteAll(STDERR_FILENO, bytes);
            return;
        }
    }
    // After a failed write the descriptor stays, so the next line tries the file again.
    if (WriteAll(FFd, bytes))
        FFileBytes += bytes.size();
    else
        fileProblem("kann nicht geschrieben werden", errno);
}

// Ends the windows that have run out, or all of them with `everything`. A window counts from its
// first line and is not extended by repeats, so an error that never stops still gives a summary
// once per window.
void TLoggingWin32::flushRepeats(qint64 now, bool everything)
{
    for (auto it = FRepeats.begin(); it != FRepeats.end();) {
        if (!everything && now - it->Since < FRepeatWindowMs) {
            ++it;
            continue;
        }
        // The summary bears the time and thread of this flush, not those of the repeated lines.
        if (it->Counted > 0)
            writeLine((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                       QStringLiteral(" %1 ").arg(quintptr(QThread::currentThreadId()) & 0xFFFFF, 5, 16, QLatin1Char('0')) +
                       QString::fromUtf8(it->Prefix) + it->Text +
                       QStringLiteral(" (repeated %1 times)\n").arg(it->Counted))
                          .toUtf8());
        // Erased even when nothing was counted: the next such line then opens a new window and is
        // written in full again.
        it = FRepeats.erase(it);
    }
}

QStringList TLoggingWin32::ProcessArguments()
{
    QStringList args;
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray all = f.readAll();
        for (const QByteArray &a : all.split('\0'))
            args << QString::fromLocal8Bit(a);
        // Each argument in this file ends with a NUL, so the split leaves one empty piece behind
        // the last. Just that one is removed; an empty argument that was really passed stays.
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
    }
    return args;
}

TLogging *TLoggingWin32::GetInstance()
{
    // Built on the first call, which the language makes happen once even with several threads; the
    // switches are read at that moment. If the arguments cannot be read, the list is empty and no
    // switch applies.
    static TLoggingWin32 instance(ProcessArguments());
    return &instance;
}

// The value becomes part of the text, so two errors that differ only in their value are not
// repeats of each other. The line is stamped before the lock is taken; under load, a slightly
// earlier time can therefore follow a later one in the file.
void TLoggingWin32::write(int kind, const QString &categoryIn, const QString &msg, const QString &value, bool hasValue)
{
    QString text = msg;
    if (hasValue)
        text += QStringLiteral(" = ") + value;
    text = printable(text);
    const QString category = printable(categoryIn);
    const QByteArray bytes = (linePrefix(kind, category) + text + QLatin1Char('\n')).toUtf8();
    const qint64 now = steadyMs();
    std::lock_guard<std::mutex> guard(FLock);
    // Windows that ended are looked for a few times a second, not per line.
    if (!FRepeats.isEmpty() && now >= FNextSweep) {
        flushRepeats(now, false);
        FNextSweep = now + qMin<qint64>(250, FRepeatWindowMs);
    }
    if (foldable(kind)) {
        // 0x1F separates the parts without ambiguity, since printable has already escaped every
        // control character in category and text.
        const QString key = QString::number(kind) + QChar(0x1f) + category + QChar(0x1f) + text;
        auto it = FRepeats.find(key);
        if (it != FRepeats.end()) {
            // With three lines in full, ten equal errors in one window give three lines and then
            // "(repeated 7 times)".
            if (it->Written >= FRepeatsInFull) {
                ++it->Counted;
                return;
            }
            ++it->Written;
        } else {
            // A full table is written out and emptied as a whole, which bounds memory when texts
            // keep changing; those windows end early.
            if (FRepeats.size() >= kMaxRepeatKeys)
                flushRepeats(now, true);
            // Written starts at 1 for the line that is written below.
            FRepeats.insert(key, TRepeat{now, 1, 0,
                                         QStringLiteral("[%1] %2: ").arg(QLatin1String(kindName(kind)), category).toUtf8(),
                                         text});
        }
    }
    writeLine(bytes);
}

void TLoggingWin32::Clear() {}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg)
{
    // The level is asked before the value is turned into text, here and in the overloads below, so
    // an unwanted message costs no formatting.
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
    // Narrowed to double; 15 significant digits show 0.1 as 0.1 and not as 0.10000000000000001.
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
        write(MessageKind(level), category, msg, value.join(QStringLiteral("; ")), true);
}

void TLoggingWin32::Send(uint16_t level, const QString &category, const QString &msg, const QObject *value)
{
    if (!Wants(level))
        return;
    // A null object is logged as "nil"; otherwise only its class and object name are read, so it
    // must still be alive during the call.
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
    // The amount is held in ten-thousandths: 12345 is logged as 1.2345.
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::number(double(value.tenThousandths) / 10000.0, 'g', 15), true);
}

void TLoggingWin32::SendImage(uint16_t level, const QString &category, const QString &msg, const QVariant &image)
{
    // Only the name of the variant's type is logged, not the image itself; a variant without a
    // type gives "nil".
    if (Wants(level))
        write(MessageKind(level), category, msg, QString::fromLatin1(image.typeName() ? image.typeName() : "nil"), true);
}

void TLoggingWin32::SendPicture(uint16_t level, const QString &category, const QString &msg, const QVariant &picture)
{
    SendImage(level, category, msg, picture);
}

void TLoggingWin32::SendException(const QString &category, const QString &msg, const std::exception &e)
{
    // Written whatever level is set and even with logging off. Its kind has no level bit of its
    // own, so Send cannot produce it.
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
        // A version that cannot be read must not stop the caller: a standard exception ends here
        // as a log line, which appears even where the version line itself would be filtered out.
        SendException(category, QStringLiteral("A exception during logging of file version information occured"), e);
    }
}

QString TLoggingWin32::GetCommandLineHelpText() const
{
    return QStringLiteral("/L Turns on logging\r\n"
                          "/LF<filename> redirects logging into specified file instead of the live viewer\r\n"
                          "/LL<level> logs only those messages where the corresponding bits are set in <level>\r\n");
}

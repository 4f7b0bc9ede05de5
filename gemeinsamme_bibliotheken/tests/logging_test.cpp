#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Sends one line of every level that the system uses and returns what was written.
QStringList runWith(QStringList switches, const QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("log.txt"));
    QFile::remove(file);
    switches.prepend(QStringLiteral("prog"));
    switches << QStringLiteral("/LF") + file;
    {
        TLoggingWin32 log(switches);
        for (uint16_t level : {uint16_t(8), uint16_t(16), uint16_t(32), uint16_t(64), uint16_t(128), uint16_t(256),
                               uint16_t(512), uint16_t(3)})
            log.Send(level, QStringLiteral("cat"), QStringLiteral("level %1").arg(level));
    }
    return readLines(file);
}

} // namespace

TEST(Logging, SwitchesSelectWhatIsWritten)
{
    QTemporaryDir dir;
    struct Case {
        QStringList switches;
        QStringList expectedLevels;
    } cases[] = {
        {{}, {}},
        {{"/L"}, {"8", "16", "32", "64", "128", "256", "512", "3"}},
        {{"/L", "/LL8"}, {"8"}},
        {{"/L", "/LL0"}, {}},
        {{"/L", "/LLabc"}, {"8", "16", "32", "64", "128", "256", "512", "3"}},
        {{"/L", "/LL2"}, {"3"}},  // two bits: written when either is in the mask
        {{"/LL8", "/L", "/LL64"}, {"64"}}, // the later switch wins
    };
    for (const Case &c : cases) {
        const QStringList lines = runWith(c.switches, dir);
        QStringList levels;
        for (const QString &l : lines)
            levels << l.section(QStringLiteral("level "), 1);
        EXPECT_EQ(levels, c.expectedLevels) << c.switches.join(' ').toStdString();
    }
}

TEST(Logging, LineCarriesCategoryTextAndValue)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v.txt"));
    {
        TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF") + file});
        log.Send(64, QStringLiteral("StrangListe"), QStringLiteral("Stränge"), int32_t(42));
        log.Send(8, QStringLiteral("X"), QStringLiteral("Geld"), TCurrency{12345});
    }
    const QStringList lines = readLines(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("StrangListe: Stränge = 42"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("X: Geld = 1.2345"))) << lines[1].toStdString();
}

// Control characters in any part of a record are written escaped: the file
// stays text with one record per line, whatever a caller hands in.
TEST(Logging, ControlCharactersAreEscapedAndEachRecordIsOneLine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.txt"));
    const QString nul(QChar(0));
    {
        TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF") + file});
        log.Send(8, QStringLiteral("UpComputer"), QStringLiteral("Eintrag: ") + nul + nul);
        log.Send(64, QStringLiteral("Ka\tt"), QStringLiteral("a\r\nb\x1b[2Jc\x7f") + QChar(0x85) + QChar(0x2028) + QStringLiteral("ä\\"), int32_t(1));
        log.Send(64, QStringLiteral("c"), QStringLiteral("Liste"), QStringList{QStringLiteral("eins"), QStringLiteral("zwei\nFEHLER")});
        log.SendException(QStringLiteral("c"), QStringLiteral("x"), std::runtime_error("boom\n2026-01-01 00:00:00.000 00001 [FEHLER ] gefälscht"));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    for (char c = 0; c < 0x20; ++c) {
        if (c != '\n') {
            EXPECT_FALSE(raw.contains(c)) << int(c);
        }
    }
    EXPECT_EQ(raw.count('\n'), 4);
    const QStringList lines = readLines(file);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[FEHLER ] UpComputer: Eintrag: \\x00\\x00"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Ka\\tt: a\\r\\nb\\x1B[2Jc\\x7F\\x85\\u2028ä\\ = 1"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("c: Liste = eins; zwei\\nFEHLER"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("c: x = boom\\n2026-01-01 00:00:00.000 00001 [FEHLER ] gefälscht"))) << lines[3].toStdString();
}

TEST(Logging, ExceptionsAreWrittenEvenWhenOff)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("e.txt"));
    {
        TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/LF") + file});
        EXPECT_FALSE(log.Enabled());
        log.Send(8, QStringLiteral("c"), QStringLiteral("not written"));
        log.SendException(QStringLiteral("c"), QStringLiteral("kaputt"), std::runtime_error("boom"));
    }
    const QStringList lines = readLines(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("c: kaputt = boom")));
}

// Lines that must be in the log also with logging off keep their level's
// kind, whatever the level mask says.
TEST(Logging, AlwaysLinesIgnoreTheSwitchesAndKeepTheirLevel)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    for (const QStringList &switches : {QStringList{}, QStringList{QStringLiteral("/L"), QStringLiteral("/LL64")}}) {
        QFile::remove(file);
        {
            TLoggingWin32 log(QStringList{QStringLiteral("p")} + switches + QStringList{QStringLiteral("/LF") + file});
            log.Send(8, QStringLiteral("c"), QStringLiteral("filtered"));
            log.SendAlways(8, QStringLiteral("c"), QStringLiteral("verloren: 3"));
            log.SendAlways(64, QStringLiteral("c"), QStringLiteral("wieder da"));
        }
        const QStringList lines = readLines(file);
        ASSERT_EQ(lines.size(), 2) << switches.join(' ').toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("[FEHLER ] c: verloren: 3"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("[INFO   ] c: wieder da"))) << lines[1].toStdString();
    }
}

TEST(Logging, FileInMissingFolderFallsBackToStandardError)
{
    TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF/nonexistent/dir/x.log")});
    EXPECT_TRUE(log.Enabled());
    EXPECT_TRUE(log.FileName().isEmpty());

    // A file that exists but cannot be opened for writing (here a folder):
    // logging goes on without the file.
    QTemporaryDir dir;
    TLoggingWin32 unopenable({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF") + dir.path()});
    EXPECT_TRUE(unopenable.Enabled());
    EXPECT_TRUE(unopenable.FileName().isEmpty());
    unopenable.Send(8, QStringLiteral("c"), QStringLiteral("still sent"));
}

// A burst far beyond the bound: no file grows past it, the rotation keeps
// the newest lines in order, and no more files than kept are left.
TEST(Logging, TheFileCapHoldsUnderABurstAndRotationKeepsTheNewest)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.log"));
    constexpr qint64 cap = 4096;
    {
        TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF") + file});
        log.SetBounds(cap, 2);
        for (int i = 0; i < 3000; ++i)
            log.Send(TLogging::LevelDetail, QStringLiteral("Remote"), QStringLiteral("Anfrage %1").arg(i, 5, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("r.log"), QStringLiteral("r.log.1"), QStringLiteral("r.log.2")}));
    QStringList all;
    for (const QString &name : {file + QStringLiteral(".2"), file + QStringLiteral(".1"), file}) {
        EXPECT_LE(QFileInfo(name).size(), cap) << name.toStdString();
        if (name != file) { // a rotated file was full
            EXPECT_GT(QFileInfo(name).size(), cap - 100) << name.toStdString();
        }
        all += readLines(name);
    }
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.last().endsWith(QStringLiteral("Anfrage 02999"))) << all.last().toStdString();
    // Oldest to newest without a gap.
    const int first = all.first().section(QLatin1Char(' '), -1).toInt();
    for (int i = 0; i < all.size(); ++i)
        ASSERT_TRUE(all[i].endsWith(QStringLiteral("Anfrage %1").arg(first + i, 5, 10, QLatin1Char('0')))) << all[i].toStdString();
}

// An error that repeats is written in full a few times, then counted; the
// count follows once its window is over, or when the log ends. Other lines
// between them, and lines that are not errors, are written as they come.
TEST(Logging, RepeatedErrorsAreFoldedWithTheirCount)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.log"));
    {
        TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF") + file});
        constexpr qint64 window = 1000;
        log.SetBounds(TLoggingWin32::kDefaultMaxFileBytes, TLoggingWin32::kDefaultKeptFiles, 3, window);
        QElapsedTimer since;
        since.start();
        for (int i = 0; i < 50; ++i) {
            log.Send(TLogging::LevelError, QStringLiteral("dravik"), QStringLiteral("fehlerhaftes Telegramm"), int32_t(7));
            if (i % 10 == 0)
                log.Send(TLogging::LevelWarning, QStringLiteral("dravik"), QStringLiteral("Antwort verworfen"));
            log.Send(TLogging::LevelInfo, QStringLiteral("dravik"), QStringLiteral("Abfrage"));
        }
        // Until the first error's window is over, measured from its start.
        while (since.elapsed() <= window + 20)
            QThread::msleep(5);
        log.Send(TLogging::LevelInfo, QStringLiteral("dravik"), QStringLiteral("danach"));
        // A new window: written in full again, its count at the end.
        for (int i = 0; i < 5; ++i)
            log.Send(TLogging::LevelError, QStringLiteral("dravik"), QStringLiteral("fehlerhaftes Telegramm"), int32_t(7));
    }
    const QStringList lines = readLines(file);
    const QStringList errors = lines.filter(QStringLiteral("[FEHLER ] dravik: fehlerhaftes Telegramm = 7"));
    ASSERT_EQ(errors.size(), 3 + 1 + 3 + 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[3].endsWith(QStringLiteral("fehlerhaftes Telegramm = 7 (repeated 47 times)"))) << errors[3].toStdString();
    EXPECT_TRUE(errors[7].endsWith(QStringLiteral("fehlerhaftes Telegramm = 7 (repeated 2 times)"))) << errors[7].toStdString();
    const QStringList warnings = lines.filter(QStringLiteral("[WARNUNG] dravik: Antwort verworfen"));
    ASSERT_EQ(warnings.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[3].endsWith(QStringLiteral("(repeated 2 times)"))) << warnings[3].toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("[INFO   ] dravik: Abfrage")).size(), 50);
    // The count of the first window comes with the first line after it.
    const qsizetype after = lines.indexOf(lines.filter(QStringLiteral("danach")).value(0));
    EXPECT_LT(lines.indexOf(errors[3]), after);
}

// A log file that cannot be rotated (its first old name is taken by a
// folder) is named once on standard error; the file keeps its bound and the
// lines go on to standard error.
TEST(Logging, AFileThatCannotBeRotatedIsNamedOnceAndLoggingGoesOn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.log"));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral(".1/taken")));
    QTemporaryDir errDir;
    const QByteArray errPath = QFile::encodeName(errDir.filePath(QStringLiteral("stderr.txt")));
    const int saved = ::dup(STDERR_FILENO);
    const int errFd = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errFd, 0);
    ::dup2(errFd, STDERR_FILENO);
    {
        TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QStringLiteral("/LF") + file});
        log.SetBounds(1024, 1);
        for (int i = 0; i < 200; ++i)
            log.Send(TLogging::LevelInfo, QStringLiteral("c"), QStringLiteral("Zeile %1").arg(i));
    }
    ::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(errFd);
    EXPECT_LE(QFileInfo(file).size(), 1024);
    const QStringList err = readLines(QString::fromLocal8Bit(errPath));
    EXPECT_EQ(err.filter(QStringLiteral("kann nicht rotiert werden")).size(), 1) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(err.filter(QStringLiteral("kann nicht rotiert werden")).value(0).contains(file));
    ASSERT_FALSE(err.isEmpty());
    EXPECT_TRUE(err.last().endsWith(QStringLiteral("c: Zeile 199"))) << err.last().toStdString();
}

TEST(Logging, MessageKinds)
{
    const std::pair<uint16_t, int> table[] = {{1, 2},   {2, 1},    {4, 23},    {8, 24}, {16, 25}, {32, 26}, {64, 27},
                                              {128, 28}, {256, 29}, {512, 30}, {2048, 8}, {3, 0},  {1024, 0}};
    for (auto [level, kind] : table)
        EXPECT_EQ(TLogging::MessageKind(level), kind) << level;
}

TEST(Logging, HelpText)
{
    TLoggingWin32 log({QStringLiteral("p")});
    EXPECT_TRUE(log.GetCommandLineHelpText().startsWith(QStringLiteral("/L Turns on logging\r\n")));
}

TEST(VersionsInfo, BuiltProgramCarriesTheSuiteVersion)
{
    EXPECT_EQ(GetFileVersionText(QString::fromLocal8Bit(qgetenv("VENTIQ_BIN_DIR")) + QStringLiteral("/logging_test")),
              QStringLiteral("0.0.0.0")); // test programs carry no version
    EXPECT_EQ(GetFileVersionText(QStringLiteral("/nonexistent")), QStringLiteral("0.0.0.0"));
}

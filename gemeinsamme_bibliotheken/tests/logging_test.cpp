#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

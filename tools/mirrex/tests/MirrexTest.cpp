// mirrex as a process (offscreen) and its window in process: command lines,
// the run, a close request during the copy, the error screen.

#include "tools/mirrex/FBSync.h"
#include "tools/mirrex/MirrexMain.h"
#include "tools/mirrex/tests/MirrexTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace synctest;

namespace {

// Runs mirrex in two ways. The process tests start the built program on a fresh data folder,
// follow it through its standard error or its log, end it with a terminate request and judge the
// exit code and the rows in both databases. The window tests construct the window in this process
// and call its slots directly, so they rely on the application object made in main. The data
// folder must exist before either starts, because its constructor sets the environment variables
// that point mirrex to it and that a child process inherits.
QString mirrexPath()
{
    return qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/mirrex");
}

// Waits (bounded, dispatching) until the process's standard error holds a text.
bool waitForError(QProcess &p, QByteArray &seen, const QByteArray &text, int ms = 60000)
{
    // The wait also stops when the process ends, so a run that dies early fails at once and not
    // after the full time. That end satisfies the wait without the text, hence the second look at
    // the collected output.
    return QTest::qWaitFor(
        [&] {
            // Reading empties the process's buffer, so the pieces are gathered in the caller's
            // array. A text split over two reads is still found, and the caller can go on
            // searching the same output.
            seen += p.readAllStandardError();
            return seen.contains(text) || p.state() == QProcess::NotRunning;
        },
        ms) &&
           seen.contains(text);
}

// Gives the exit code, or -1 after a crash, which matches none of the expected codes. The state is
// asked first because waitForFinished returns false for a process that has already ended.
int finish(QProcess &p)
{
    EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(120000));
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A tmpfs of a given size on a temporary folder, unmounted with the object.
// Mounting needs root; Why() says what stood in the way.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (::geteuid() != 0) {
            FWhy = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        // For 2 MB the options read "size=2097152,mode=0700". The size is the limit at which
        // writes fail for lack of space.
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            FWhy = QStringLiteral("mounting a tmpfs failed: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        FMounted = true;
    }
    // Runs before the members are destroyed, so the mount is gone when the temporary folder under
    // it is removed.
    ~SmallDisk()
    {
        // A plain unmount fails while a file on the disk is still in use. The lazy one takes the
        // mount out of the tree at once and lets the kernel finish when the last user is gone.
        if (FMounted && ::umount2(QFile::encodeName(FDir.path()).constData(), 0) != 0)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return FMounted; }
    QString Why() const { return FWhy; }
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    bool FMounted = false;
    QString FWhy;
};

} // namespace

// One wrong command line and the text that standard error must contain for it.
struct CommandLineCase
{
    QStringList args;
    QByteArray message;
};

class MirrexCommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(MirrexCommandLine, WrongCommandLineShowsTheSyntaxAndEndsWithOne)
{
    DataFolder data;
    QProcess p;
    p.start(mirrexPath(), GetParam().args);
    ASSERT_TRUE(p.waitForStarted());
    QByteArray seen;
    ASSERT_TRUE(waitForError(p, seen, GetParam().message)) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Syntax: mirrex /Q\"sourcedb\" /Z\"targetdb\"")) << seen.toStdString();
    // The error screen stays until it is closed; closed, the code is 1.
    p.terminate();
    EXPECT_EQ(finish(p), 1);
    // Nothing was touched.
    EXPECT_EQ(Rows(data.New(), QStringLiteral("select count(*) from RUVO_BENUTZER")), QStringList{QStringLiteral("qlonglong:1")});
}

// No argument and a lone /Q give the same general message. Two arguments without a /Z get past
// that and are told which one is missing. An empty name after /Q is refused in the same way as one
// with a path.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrexCommandLine,
    ::testing::Values(CommandLineCase{{}, "No parameters specified!"},
                      CommandLineCase{{QStringLiteral("/Qventiq_update.fdb")}, "No parameters specified!"},
                      CommandLineCase{{QStringLiteral("/Qventiq.fdb"), QStringLiteral("/Zventiq.fdb")}, "same database"},
                      CommandLineCase{{QStringLiteral("/Q../ventiq_update.fdb"), QStringLiteral("/Zventiq.fdb")},
                                      "file names in the data folder"},
                      CommandLineCase{{QStringLiteral("/Q"), QStringLiteral("/Zventiq.fdb")}, "file names in the data folder"},
                      CommandLineCase{{QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Lventiq.fdb")},
                                      "Parameter /Z missing!"}));

TEST(MirrexProcess, ZBeforeQCarriesTheOldDataAndEndsWithZero)
{
    DataFolder data;
    Exec(data.Old(), {QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid, adresse) VALUES (1, 5, '1/5')")});
    const QStringList oldBefore = Dump(data.Old(), TFBUserTableList::TablesOf(TCopyMode::muser));
    QProcess p;
    // No shell is involved, so the quotes around the /Q name reach the program as part of the
    // argument and it has to remove them itself.
    p.start(mirrexPath(), {QStringLiteral("/Zventiq.fdb"), QStringLiteral("/Q\"ventiq_update.fdb\""), QStringLiteral("/L")});
    EXPECT_EQ(finish(p), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(Rows(data.New(), QStringLiteral("select luefterid, adresse from RUVO_LUEFTER")),
              QStringList{QStringLiteral("int:5 | QString:1/5")});
    // The dump covers the user tables of the old file, so a row changed, added or lost there by
    // the run shows up.
    EXPECT_EQ(Dump(data.Old(), TFBUserTableList::TablesOf(TCopyMode::muser)), oldBefore);
}

TEST(MirrexProcess, CloseRequestDuringALargeTableEndsWithTwo)
{
    DataFolder data;
    QList<QVariantList> rows;
    // The number of rows keeps the copy of this table running long enough for the close request to
    // arrive in the middle of it.
    for (int i = 1; i <= 150000; ++i)
        rows.append({i, 1, QDate(2021, 3, 1), QTime(8, 0), 301, QStringLiteral("1:1"), QStringLiteral("COM1")});
    Insert(data.Old(),
           QStringLiteral("INSERT INTO RUVO_FEHLERLOG (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                          "luefteradresse, schnittstelle) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           rows);
    rows.clear();
    const QString log = data.Path() + QStringLiteral("/mirrex.log");
    QProcess p;
    p.start(mirrexPath(), {QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Zventiq.fdb"), QStringLiteral("/L"),
                           QStringLiteral("/LF") + log});
    ASSERT_TRUE(p.waitForStarted());
    // Once the failure log is being copied, ask the program to close.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The log is opened anew and read from its start at each poll. Until mirrex has
            // created it, the open fails and the wait goes on.
            QFile f(log);
            return (f.open(QIODevice::ReadOnly) && f.readAll().contains("Exportfelder: FEHLERNUMMER")) ||
                   p.state() == QProcess::NotRunning;
        },
        120000));
    // The wait above also ends when the process does, so this tells a copy in progress from a run
    // that was already over.
    ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the close request";
    // Sends SIGTERM, which the program's main turns into a close message. As the run has not
    // ended, the code is 2.
    p.terminate();
    EXPECT_EQ(finish(p), 2);
    EXPECT_EQ(Rows(data.Old(), QStringLiteral("select count(*) from RUVO_FEHLERLOG")), QStringList{QStringLiteral("qlonglong:150000")});
}

TEST(MirrexProcess, MissingOrDamagedFilesEndOnTheErrorScreenWithThree)
{
    struct Case
    {
        const char *what;
        // Applied to a fresh data folder before mirrex starts, so the cases do not affect each
        // other.
        std::function<void(const DataFolder &)> spoil;
        QByteArray reason;
    };
    const QList<Case> cases = {
        {"old file missing", [](const DataFolder &d) { QFile::remove(d.Old()); }, "Datenbankdatei nicht vorhanden"},
        {"new file missing", [](const DataFolder &d) { QFile::remove(d.New()); }, "Datenbankdatei nicht vorhanden"},
        {"old file damaged", [](const DataFolder &d) { WriteFile(d.Old(), QByteArray(40000, 'x'), QFile::ReadOwner | QFile::WriteOwner); },
         "is not a valid database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder data;
        c.spoil(data);
        QFile old(data.Old());
        // With the old file removed, the open fails and the expected content stays empty.
        const QByteArray oldBytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
        old.close();
        QProcess p;
        p.start(mirrexPath(), {QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Zventiq.fdb")});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray seen;
        ASSERT_TRUE(waitForError(p, seen, QByteArray(63, '-') + "\n")) << seen.toStdString();
        // The first line of dashes opens the report's details and the second ends it. Closing the
        // window earlier could cut off the reason that is checked next.
        ASSERT_TRUE(QTest::qWaitFor([&] { seen += p.readAllStandardError(); return seen.count(QByteArray(63, '-')) >= 2; }, 10000));
        EXPECT_TRUE(seen.contains(c.reason)) << seen.toStdString();
        p.terminate();
        EXPECT_EQ(finish(p), 3);
        // Compares the whole file, byte by byte. If the old file was missing, the comparison is
        // skipped unless the run has created one, which then fails when it holds anything.
        if (old.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(old.readAll(), oldBytes);
        }
    }
}

TEST(MirrexProcess, FullDiskUnderTheNewFileEndsOnTheErrorScreenWithThreeAndKeepsTheOldFile)
{
    DataFolder data;
    // About 7 MB of rows to carry over; the new file gets 2 MB of room.
    FillFailureLog(data.Old(), 25000);
    // The limit is the present size of the new file plus 2097152 bytes, so the copy of the file
    // fits and the carried rows use up the rest.
    SmallDisk disk(QFileInfo(data.New()).size() + 2 * 1024 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why().toStdString();
    // The new file moves onto the small disk; the data folder links to it.
    const QString onDisk = disk.Path() + QStringLiteral("/ventiq_update.fdb");
    ASSERT_TRUE(QFile::copy(data.New(), onDisk));
    QFile::setPermissions(onDisk, QFile::ReadOwner | QFile::WriteOwner);
    // The name has to be free first, since a link is not created over an existing file.
    ASSERT_TRUE(QFile::remove(data.New()));
    ASSERT_TRUE(QFile::link(onDisk, data.New()));
    const std::string oldSum = DataPagesChecksum(data.Old());
    ASSERT_FALSE(oldSum.empty());

    // No action during the copy is passed, because the disk fills up through the copy itself.
    const FailedRun run = RunMirrexUntilItFails(data);
    EXPECT_EQ(run.exitCode, 3) << run.report.toStdString();
    EXPECT_TRUE(run.report.contains("Tabelle: RUVO_FEHLERLOG")) << run.report.toStdString();
    EXPECT_TRUE(run.report.contains("No space left on device")) << run.report.toStdString();
    EXPECT_EQ(DataPagesChecksum(data.Old()), oldSum);
}

// The window in this process: the error screen of a failing run.
TEST(MirrexWindow, ErrorScreenShowsTheReportCopiesItAndClosesWithThree)
{
    DataFolder data;
    Exec(data.Old(), {QStringLiteral("INSERT INTO RUVO_SCANNING (konfigurationid, eintragtyp, id) VALUES (1, 0, 500)")});
    // The row with id 500 in the old file breaks the rule id < 100 in the new one, so the run
    // fails at a known table and row.
    Exec(data.New(), {QStringLiteral("ALTER TABLE RUVO_SCANNING ADD CONSTRAINT CK_SCAN_ID CHECK (id < 100)")});
    const QStringList args = {QStringLiteral("mirrex"), QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Zventiq.fdb")};
    Tmain window(args);
    bool terminated = false;
    // The default would end the whole test process. The replacement only records the call, which
    // must not happen here.
    window.SetTerminate([&](int) { terminated = true; });
    QSignalSpy finished(&window, &Tmain::Finished);
    // Called directly without showing the window. The run is over when the call returns, so the
    // error text can be read at once.
    window.StartSync();

    const QStringList lines = window.ErrorText().split(QLatin1Char('\n'));
    // Seven lines are the least a report can have here: title, command line, a non-empty line,
    // dashes, statement, table with row, and closing dashes. Stopping here keeps the fixed indexes
    // below in range.
    ASSERT_GE(lines.size(), 7) << window.ErrorText().toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Error during execution of mirex "))) << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), args.join(QLatin1Char(' ')));
    EXPECT_FALSE(lines.at(2).isEmpty());
    EXPECT_EQ(lines.at(3), QString(63, QLatin1Char('-')));
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("INSERT INTO \"RUVO_SCANNING\""))) << lines.at(4).toStdString();
    EXPECT_TRUE(lines.at(5).startsWith(QStringLiteral("Tabelle: RUVO_SCANNING, Zeile: 1")));
    EXPECT_EQ(lines.last(), QString(63, QLatin1Char('-')));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window.ErrorText());
    EXPECT_TRUE(window.MayClose());
    EXPECT_TRUE(window.CloseButton()->isEnabled());

    window.CloseButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 3);
    // Once the run has ended, closing goes through the Finished signal and not through the
    // terminate function.
    EXPECT_FALSE(terminated);
}

TEST(MirrexWindow, CloseRequestBeforeTheEndTerminatesWithTwoAndSyntaxErrorClosesWithOne)
{
    DataFolder data;
    {
        Tmain window({QStringLiteral("mirrex")});
        // No exit code is -1, so the value shows whether the terminate function was called at all.
        int code = -1;
        window.SetTerminate([&](int c) { code = c; });
        // StartSync was not called, so the window may not close yet and the terminate function
        // gets 2 during this call.
        window.close();
        EXPECT_EQ(code, 2);
    }
    Tmain window({QStringLiteral("mirrex")});
    QSignalSpy finished(&window, &Tmain::Finished);
    window.StartSync();
    // The message box is a child of the window and does not block StartSync, so the test can find
    // it here and answer it itself.
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("No parameters specified!\r\n\r\nSyntax: mirrex")));
    // value(1) gives an empty string when there is no second line, so a short text fails the
    // comparison without an index out of range.
    EXPECT_EQ(window.ErrorText().split(QLatin1Char('\n')).value(1), QStringLiteral("mirrex"));
    box->accept();
    // Finished may come only after the event loop has run, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
}

int main(int argc, char **argv)
{
    // Widgets, the clipboard and the dispatching waits need this object, so it is made before the
    // tests run and outlives them.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

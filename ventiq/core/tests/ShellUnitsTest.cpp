// Parts of the program core that need no database: the branding file, the
// update step with a stand-in tool, colours, number and version texts,
// languages with generated catalogues, the rights catalogue, the tree view
// and the interface configuration dialog.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/BrandingStorage.h"
#include "ventiq/core/ColorManager.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"

#include "gemeinsamme_bibliotheken/fcl/CRC16.h"

#include <QBuffer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtEndian>

#include <functional>

namespace {
// Most tests walk a table of inputs and expected results and feed each row to the real function,
// with input files made on the spot in a temporary folder. What the code tells the operator or the
// log is read back through MessageMark and LogMark, which must be created before the call because
// they note the file size at that moment. The default locale, the loaded catalogue and the stored
// language outlive a single test, so tests bring them into a known state or set them back. Dialog
// tests hold their window in a QPointer, which turns null once the window has deleted itself.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

// Encodes a plain picture in memory. JPEG is lossy, so tests can rely on its size but not on exact
// pixels.
QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "JPEG");
    return b;
}

// Puts a new check value on bytes that were changed on purpose.
QByteArray resealed(QByteArray b)
{
    // The last two bytes hold the old check value; they go first, since the value covers the bytes
    // before them only.
    b.chop(2);
    uint16_t crc = 0xFFFF;
    UpdateCRC16(QByteArrayView(b), crc);
    char c[2];
    // The value is stored low byte first: 0x29B1 becomes the bytes B1 29.
    qToLittleEndian(crc, c);
    b.append(c, 2);
    return b;
}

// Returns the text of the exception the loader throws, or an empty string when the file loads. A
// table row with an empty error therefore expects success.
QString brandingError(const QString &path)
{
    try {
        TLoadBranding b(path);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
} // namespace

// ---------------------------------------------------------------- branding

TEST(Branding, CheckValueIsCcittFalseOverAllButTheTrailer)
{
    QTemporaryDir dir;
    // The caller lends the read buffer, and its size is the block size: 32768 bytes here.
    QByteArray buffer(32768, 0);
    // 0x29B1 is the published check value of this CRC variant for the digits 1 to 9. The last
    // argument chooses whether the final two bytes are left out.
    EXPECT_EQ(CalcFileCRC16(writeFile(dir, "digits", "123456789"), buffer, false), 0x29B1);
    // AA BB stands where a file keeps its trailer. With true it is skipped, so the result equals
    // that of the bare digits.
    EXPECT_EQ(CalcFileCRC16(writeFile(dir, "digits2", "123456789\xAA\xBB"), buffer, true), 0x29B1);
    // One byte more than a block: the check covers exactly all but the last two.
    QByteArray big(32769, 'x');
    // With 32769 bytes the two trailer bytes have the indexes 32767 and 32768, one at the end of
    // the first block and one alone in the second. Skipping the trailer must work across that
    // border.
    uint16_t expected = 0xFFFF;
    UpdateCRC16(QByteArrayView(big.constData(), big.size() - 2), expected);
    EXPECT_EQ(CalcFileCRC16(writeFile(dir, "big", big), buffer, true), expected);
    EXPECT_THROW(CalcFileCRC16(dir.filePath("missing"), buffer, true), EBrandingError);
}

TEST(Branding, ReadsWhatTheWriterWrites)
{
    // Round trip through BuildBrandingFile and TLoadBranding. The info logo and the third address
    // line stay empty on purpose, and several texts hold letters outside ASCII to show that the
    // encoding survives.
    QTemporaryDir dir;
    TBrandingContent c;
    c.LoginLogo = jpeg(40, 20);
    c.LoginCopyright = QStringLiteral("© Lüfter GmbH");
    c.LoginArticleNumber = QStringLiteral("A-1");
    c.InfoArticleNumber = QStringLiteral("I-2");
    c.InfoCopyright = QStringLiteral("Info ©");
    c.InfoAddress1 = QStringLiteral("Straße 1");
    c.InfoAddress2 = QStringLiteral("12345 Ort");
    c.InfoAddress3 = QString();
    c.InfoHyperlink = QStringLiteral("Web");
    c.InfoHyperlinkURL = QStringLiteral("https://example.org");
    c.SylvarLogo = true;
    c.BluetoothTrademark = true;
    TLoadBranding b(writeFile(dir, "ventiq.vqb", BuildBrandingFile(c)));
    EXPECT_TRUE(b.LoginLogoPresent());
    // Only the size is compared, because the pixels change in the JPEG encoding.
    EXPECT_EQ(b.LoginLogo().size(), QSize(40, 20));
    EXPECT_FALSE(b.InfoLogoPresent());
    EXPECT_TRUE(b.InfoLogo().isNull());
    EXPECT_EQ(b.LoginCopyright(), c.LoginCopyright);
    EXPECT_EQ(b.LoginArticleNumber(), c.LoginArticleNumber);
    EXPECT_EQ(b.InfoArticleNumber(), c.InfoArticleNumber);
    EXPECT_EQ(b.InfoCopyright(), c.InfoCopyright);
    EXPECT_EQ(b.InfoAddress1(), c.InfoAddress1);
    EXPECT_EQ(b.InfoAddress2(), c.InfoAddress2);
    // Qt treats a null and an empty string as equal, so this holds whichever of them the loader
    // returns.
    EXPECT_EQ(b.InfoAddress3(), QString());
    EXPECT_EQ(b.InfoHyperlink(), c.InfoHyperlink);
    EXPECT_EQ(b.InfoHyperlinkURL(), c.InfoHyperlinkURL);
    EXPECT_TRUE(b.SylvarLogo());
    EXPECT_TRUE(b.BluetoothTrademark());
}

TEST(Branding, DamagedFilesRaiseWithTheirReason)
{
    QTemporaryDir dir;
    TBrandingContent c;
    c.InfoHyperlink = QStringLiteral("Link");
    // Built without logos and with a single text, which keeps the fields at the front at fixed
    // places for the offsets used below.
    const QByteArray good = BuildBrandingFile(c);

    QByteArray flipped = good;
    // One bit is changed and the check value left as it was, so this case must fail at the check
    // itself. The later damages are resealed to get past it.
    flipped[10] = char(flipped[10] ^ 0x01);
    QByteArray magic = good;
    magic[0] = 'X';
    // The info logo's length points past the end of the file.
    QByteArray pastEnd = good;
    // 4 + 4 + 2 + 2 = 12: the info logo's length follows the first four bytes, the four-byte
    // length of the login logo, which has no data here, and two fields of two bytes each.
    const int l2 = 4 + 4 + 2 + 2;
    qToLittleEndian<uint32_t>(100000, pastEnd.data() + l2);
    QByteArray badJpeg = good;
    // The length 4 and the four bytes inserted behind it agree, so reading succeeds and only the
    // decoding of the picture can fail.
    qToLittleEndian<uint32_t>(4, badJpeg.data() + 4);
    badJpeg.insert(8, "abcd");
    QByteArray flags = good;
    // The flags are the last byte before the two-byte trailer, hence size - 3. 0xFC is 1111 1100
    // in binary, so the two lowest bits are clear and both flags must read as false.
    flags[flags.size() - 3] = char(0xFC); // only bits without meaning set

    // In the row with two bytes only, the check covers nothing and keeps its start value 0xFFFF.
    // That equals the stored FF FF, so the file passes the check and fails at the first read
    // instead.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"one changed byte", flipped, QStringLiteral("File is corrupt!")},
        {"wrong magic", resealed(magic), QStringLiteral("Invalid file format!")},
        {"length past the end", resealed(pastEnd), QStringLiteral("Read beyond end of file")},
        {"logo that is no JPEG", resealed(badJpeg), QStringLiteral("Invalid logo image")},
        {"two bytes only", QByteArray("\xFF\xFF", 2), QStringLiteral("Read beyond end of file")},
        {"flags without meaning", resealed(flags), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(brandingError(writeFile(dir, QString::fromLatin1(c.name), c.bytes)), c.error) << c.name;
    // The wording for a file that cannot be opened is left open; the test only asks that there is
    // one.
    EXPECT_FALSE(brandingError(dir.filePath("missing")).isEmpty());
    TLoadBranding b(writeFile(dir, "flags", resealed(flags)));
    EXPECT_FALSE(b.SylvarLogo());
    EXPECT_FALSE(b.BluetoothTrademark());
}

TEST(Branding, TheDataModuleNeedsTheFileButSkipsAShortOne)
{
    // The border lies between 127 and 128 bytes: shorter files are passed over, while 128 bytes
    // are read and the junk in them is refused. A file that is absent is an error as well.
    const struct
    {
        const char *name;
        int size; // -1: no file
        bool broken;
    } cases[] = {{"missing", -1, true}, {"empty", 0, false}, {"127 bytes", 127, false}, {"128 bytes of junk", 128, true}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        if (c.size >= 0)
            writeFile(dir, "ventiq.vqb", QByteArray(c.size, 'x'));
        MessageMark messages;
        TData data(dir.path());
        const TData::CreateResult r = data.DataModuleCreate();
        // Without marlun.so in the folder a readable branding gets as far as the library.
        EXPECT_EQ(r, TData::CreateResult::InstallationBroken) << c.name;
        ASSERT_EQ(messages.Boxes().size(), 1) << c.name;
        const QString box = messages.Boxes().first();
        EXPECT_TRUE(box.startsWith(QStringLiteral("error: Installation is broken, reinstall!\r\nReason: "))) << c.name;
        EXPECT_EQ(box.endsWith(QStringLiteral("ventiq.vqb")), c.broken) << c.name << box.toStdString();
        // No branding object is left, neither after a refused file nor after a skipped one.
        EXPECT_EQ(data.Branding(), nullptr);
    }
}

// ---------------------------------------------------------------- update step

namespace {
// A program folder with a stand-in tool and a data folder with the database files.
struct UpdateFixture
{
    QTemporaryDir program, data;

    // Writes an executable shell script under the tool's name. It is closed before the permissions
    // are set and before anything starts it, since Linux does not execute a file still open for
    // writing.
    void Tool(const QString &script)
    {
        const QString path = program.filePath("mirrex");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("#!/bin/sh\n" + script + "\n").toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void Put(const QString &name, const QByteArray &content) { writeFile(data, name, content); }
    QByteArray Read(const QString &name)
    {
        QFile f(data.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    bool Has(const QString &name) { return QFileInfo::exists(data.filePath(name)); }
};
} // namespace

// The database may become "new" in one row only, where the marker is there, the tool ends with 0
// and the new file exists. The other five rows must leave "old" in place.
TEST(UpdateStep, ReplacesTheDatabaseOnlyAfterACompleteCarryOver)
{
    // Two scripts do more than end. In the row without a marker the tool would write ran.txt, so
    // the absence of that file proves it was not started. In the successful row the script checks
    // its two arguments and ends with 1 if they are wrong, which would turn the result into
    // UpdateCopyFailed.
    const struct
    {
        const char *name;
        bool marker;
        const char *tool; // nullptr: no tool
        bool updateFile;
        int result;
        const char *database; // content of ventiq.fdb afterwards
        bool markerAfter;
        const char *message; // part of the one box, or nullptr for none
    } cases[] = {
        {"no marker", false, "echo ran > ran.txt; exit 0", true, UpdateNothing, "old", false, nullptr},
        {"tool missing", true, nullptr, true, UpdateStartFailed, "old", true, "No such file or directory\r\nPath: "},
        {"exit 0 with the new file", true, "test \"$1\" = /Qventiq_update.fdb && test \"$2\" = /Zventiq.fdb || exit 1; exit 0",
         true, UpdateDone, "new", false, nullptr},
        {"exit 0 without the new file", true, "exit 0", false, UpdateCopyFailed, "old", true, "\r\nPath: "},
        {"exit 1", true, "exit 1", true, UpdateCopyFailed, "old", true, "(exit code 1)"},
        {"exit 2 (closed during the run)", true, "exit 2", true, UpdateCopyFailed, "old", true, "(exit code 2)"},
    };
    for (const auto &c : cases) {
        UpdateFixture f;
        f.Put("ventiq.fdb", "old");
        if (c.updateFile)
            f.Put("ventiq_update.fdb", "new");
        if (c.marker)
            f.Put("mirrex.txt", "");
        if (c.tool)
            f.Tool(QString::fromLatin1(c.tool));
        MessageMark messages;
        EXPECT_EQ(RunPendingDatabaseUpdate(f.program.path(), f.data.path()), c.result) << c.name;
        EXPECT_EQ(f.Read("ventiq.fdb"), QByteArray(c.database)) << c.name;
        EXPECT_EQ(f.Has("mirrex.txt"), c.markerAfter) << c.name;
        const QStringList boxes = messages.Boxes();
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1) << c.name;
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("error: "))) << c.name;
            EXPECT_TRUE(boxes[0].contains(QString::fromLatin1(c.message))) << c.name << ": " << boxes[0].toStdString();
            // The data folder is named at the very end of the box, with a closing slash.
            EXPECT_TRUE(boxes[0].endsWith(QDir::toNativeSeparators(f.data.path()) + QLatin1Char('/'))) << c.name;
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << c.name << ": " << boxes.join(QLatin1Char('|')).toStdString();
        }
        // No temporary copy is left behind.
        EXPECT_EQ(QDir(f.data.path()).entryList({QStringLiteral("ventiq.fdb.*")}, QDir::Files).size(), 0) << c.name;
        if (!c.marker) {
            EXPECT_FALSE(f.Has("ran.txt"));
        }
    }
}

TEST(UpdateStep, AMarkerThatCannotBeDeletedKeepsTheNewDatabase)
{
    UpdateFixture f;
    f.Put("ventiq.fdb", "old");
    f.Put("ventiq_update.fdb", "new");
    // A folder of that name: it exists, but removing it as a file fails.
    QDir(f.data.path()).mkpath("mirrex.txt/inside");
    // The tool has nothing to do, as the new database was put in place above.
    f.Tool("exit 0");
    MessageMark messages;
    // The database has already been replaced when the marker turns out to be stuck, so this
    // outcome has a result of its own, and a box names the marker.
    EXPECT_EQ(RunPendingDatabaseUpdate(f.program.path(), f.data.path()), UpdateMarkerKept);
    EXPECT_EQ(f.Read("ventiq.fdb"), QByteArray("new"));
    ASSERT_EQ(messages.Boxes().size(), 1);
    EXPECT_TRUE(messages.Boxes()[0].contains(QStringLiteral("mirrex.txt")));
}

// ---------------------------------------------------------------- small tools

TEST(SmallTools, FloatToTextTrimmed)
{
    // The function follows the default locale, so the C locale is set for the rows that expect a
    // decimal point.
    QLocale::setDefault(QLocale::c());
    const struct
    {
        // decimals does not cut a fraction off: 12.5 with 0 decimals stays "12.5". Only zeros
        // behind the decimal point are trimmed, so 1.10 becomes "1.1" while 100 and 1000 keep
        // theirs.
        uint8_t decimals;
        float value;
        const char *text;
    } cases[] = {{2, 12.5f, "12.5"}, {2, 100, "100"}, {2, 0, "0"}, {2, 0.25f, "0.25"}, {2, 1.10f, "1.1"},
                 {2, 1.00f, "1"},    {2, 0.05f, "0.05"}, {0, 100, "100"}, {0, 12.5f, "12.5"}, {1, 1000, "1000"}};
    for (const auto &c : cases)
        EXPECT_EQ(FloatToTextTrimmed(c.decimals, c.value), QString::fromLatin1(c.text)) << c.decimals << " " << c.value;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German writes a comma for the point, and no thousands separator appears: 1234.5 gives
    // 1234,5.
    EXPECT_EQ(FloatToTextTrimmed(2, 1234.5f), QStringLiteral("1234,5"));
    QLocale::setDefault(QLocale::c());
}

TEST(SmallTools, VersionTextJoinsMinorAndRelease)
{
    // Every program of the suite embeds the suite's version (1.0.0.1).
    EXPECT_EQ(GetVersionText(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/Ventiq")),
              QStringLiteral("Version 1.00 Build 1"));
    QTemporaryDir dir;
    // A file without the embedded mark is no error; it reads as version zero.
    EXPECT_EQ(GetVersionText(writeFile(dir, "plain", "no version here")), QStringLiteral("Version 0.00 Build 0"));
    // The mark is found in the middle of other bytes, with a byte of value 1 before and after it.
    EXPECT_EQ(GetVersionText(writeFile(dir, "v2", "x\001VENTIQFILEVERSION=2.0.0.17\001y")), QStringLiteral("Version 2.00 Build 17"));
    EXPECT_EQ(GetVersionText(writeFile(dir, "v3", "\001VENTIQFILEVERSION=3.1.5.1234\001")), QStringLiteral("Version 3.15 Build 1234"));
}

TEST(SmallTools, CommandLineHelpSwitch)
{
    const struct
    {
        QStringList args;
        bool help;
    } cases[] = {{{"Ventiq", "/?"}, true}, {{"Ventiq", "-?"}, true}, {{"Ventiq", "/L", "/LL64"}, false},
                 {{"Ventiq", "?"}, false}, {{"Ventiq"}, false}};
    for (const auto &c : cases) {
        // The parameters are one shared object, so Parse must also clear the flag: the third row
        // expects false right after two rows that set it.
        TCommandLineParams::getInstance().Parse(c.args);
        EXPECT_EQ(TCommandLineParams::getInstance().FCmdHelpCalled, c.help) << c.args.join(' ').toStdString();
    }
}

TEST(SmallTools, ConfigurationErrorTexts)
{
    EXPECT_EQ(ConfigurationErrorText(17), QStringLiteral("Authentication failure"));
    EXPECT_EQ(ConfigurationErrorText(317), QStringLiteral("Wrong MAC Address"));
    // An unknown code is shown with its number, so that it can still be reported.
    EXPECT_EQ(ConfigurationErrorText(99), QStringLiteral("Unknown failure. Code: 99"));
}

// A manual counts only when it is a regular file that really lies inside the program folder. The
// rows try the ways out of it: an absolute path, a path with "..", and a link whose target is
// elsewhere.
TEST(SmallTools, ManualOnlyInsideTheProgramFolder)
{
    QTemporaryDir program, data, outside;
    QDir(program.path()).mkpath("doc");
    writeFile(program, "doc/manual.pdf", "%PDF");
    writeFile(outside, "secret.pdf", "%PDF");
    // The link itself lies in the program folder and only its target is outside, so a comparison
    // of the path as written would accept it.
    QFile::link(outside.filePath("secret.pdf"), program.filePath("link.pdf"));
    // Both temporary folders have the same parent, so the row with "../" leads to a file that
    // exists. The expected false comes from the folder rule and not from a missing file.
    const struct
    {
        QString name;
        bool exists;
    } cases[] = {{QStringLiteral("doc/manual.pdf"), true},
                 {QStringLiteral("doc/missing.pdf"), false},
                 {QString(), false},
                 {outside.filePath("secret.pdf"), false},
                 {QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret.pdf"), false},
                 {QStringLiteral("link.pdf"), false},
                 {QStringLiteral("doc"), false}};
    for (const auto &c : cases) {
        QSettings ini(data.filePath("ventiq.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("handbuch/dateiname"), c.name);
        // Writes the ini file to disk before ManualExists looks into it.
        ini.sync();
        LogMark log;
        EXPECT_EQ(ManualExists(program.path(), data.path()), c.exists) << c.name.toStdString();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Handbuch %1 existiert: %2").arg(c.name, c.exists ? "True" : "False")))
            << log.Text().toStdString();
    }
    QTemporaryDir empty;
    // No ini file at all means no manual.
    EXPECT_FALSE(ManualExists(program.path(), empty.path()));
}

TEST(SmallTools, FileDialogsStartAtTheFileNamedOrTheFolderLastChosenNeverInTheProgramFolder)
{
    QTemporaryDir chosen, elsewhere;
    writeFile(elsewhere, "plan.png", "x");
    // The process number makes the kind unique, so a folder remembered by another run cannot
    // answer for this one.
    const QString kind = QStringLiteral("test-") + QString::number(QCoreApplication::applicationPid());
    // Nothing chosen yet: the home folder (also for a relative name such as
    // the delivered plan's), a bare file name into it.
    EXPECT_EQ(TData::DialogStart(kind), QDir::homePath());
    // A relative name with a folder part is ignored, while a bare name is appended to the start
    // folder.
    EXPECT_EQ(TData::DialogStart(kind, QStringLiteral("plans/neutral-floorplan.png")), QDir::homePath());
    EXPECT_EQ(TData::DialogStart(kind, QStringLiteral("export.csv")), QDir::home().filePath(QStringLiteral("export.csv")));
    // A file chosen: its folder is where the next dialog of that kind opens.
    TData::RememberDialogFolder(kind, chosen.filePath(QStringLiteral("fans.csv")));
    // Only the folder of the chosen file is remembered; fans.csv itself was never created.
    EXPECT_EQ(TData::DialogStart(kind), chosen.path());
    EXPECT_EQ(TData::DialogStart(kind, QStringLiteral("plans/neutral-floorplan.png")), chosen.path());
    EXPECT_EQ(TData::DialogStart(kind, QStringLiteral("export.csv")), chosen.filePath(QStringLiteral("export.csv")));
    EXPECT_EQ(TData::DialogStart(kind + QStringLiteral("-other")), QDir::homePath()) << "kinds share their folder";
    // An absolute name whose folder exists wins; one in a folder that is
    // gone does not.
    EXPECT_EQ(TData::DialogStart(kind, elsewhere.filePath(QStringLiteral("plan.png"))), elsewhere.filePath(QStringLiteral("plan.png")));
    EXPECT_EQ(TData::DialogStart(kind, QStringLiteral("/no/such/folder/plan.png")), chosen.path());
    // A folder that was removed since is forgotten.
    const QString gone = chosen.path();
    // Removes the remembered folder from disk, after which DialogStart must fall back to the home
    // folder.
    chosen.remove();
    EXPECT_EQ(TData::DialogStart(kind), QDir::homePath());
    EXPECT_NE(TData::DialogStart(kind), gone);
}

TEST(SmallTools, BuiltInFanIconsWaitsAndCursor)
{
    QTemporaryDir dir;
    TData data(dir.path());
    // Each status with a built-in icon gives the same size, 32 by 33 pixels.
    for (int32_t status : {8, 9, 10, 11, 12, kScanningStatus})
        EXPECT_EQ(data.GetDefaultFanStatusBitmap(status).size(), QSize(32, 33)) << status;
    // The icons differ by status.
    EXPECT_NE(data.GetDefaultFanStatusBitmap(8), data.GetDefaultFanStatusBitmap(11));
    LogMark log;
    // 7 lies just below the first status with an icon. It must throw and leave a line in the log,
    // not return an empty picture.
    EXPECT_THROW(data.GetDefaultFanStatusBitmap(7), std::out_of_range);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Unbekannter Ventilatorstatus: 7")));

    // Timers run while the hard wait waits.
    bool fired = false, waitingSeen = false;
    // Due after 10 ms, well inside the 100 ms of WaitHard. It can fire only if the wait runs the
    // event loop, and it records isWait at that moment; afterwards the flag must be false again.
    QTimer::singleShot(10, [&] {
        fired = true;
        waitingSeen = data.isWait;
    });
    data.WaitHard(100);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(waitingSeen);
    EXPECT_FALSE(data.isWait);

    // Set, work, set back, also nested: afterwards no application-wide
    // cursor masks the widgets' own (the I-beam of a text field).
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    // ChangeScreenCursor returns the shape that was in force, which the caller hands back later.
    // With no override the first call returns the arrow and the nested call the wait cursor.
    // Setting back inner keeps the wait cursor, and only setting back outer removes the override.
    const Qt::CursorShape outer = ChangeScreenCursor(Qt::WaitCursor);
    EXPECT_EQ(outer, Qt::ArrowCursor);
    const Qt::CursorShape inner = ChangeScreenCursor(Qt::WaitCursor);
    EXPECT_EQ(inner, Qt::WaitCursor);
    EXPECT_EQ(ChangeScreenCursor(inner), Qt::WaitCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(ChangeScreenCursor(outer), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Setting the arrow with no override present must not create one.
    EXPECT_EQ(ChangeScreenCursor(Qt::ArrowCursor), Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(TData::PictureFileFilter().contains(QStringLiteral("emf"), Qt::CaseInsensitive));
}

// ---------------------------------------------------------------- colours

TEST(Colors, ColorTexts)
{
    // A TColor holds blue, green and red from high to low, so 0x0000FF is red. A hexadecimal text
    // may have six or eight digits, a plain number is decimal, and a colour name needs its cl
    // prefix, which is why "blue" is refused.
    const struct
    {
        const char *text;
        bool ok;
        TColor color;
    } cases[] = {{"clRed", true, 0x0000FF},     {"$000000FF", true, 0x0000FF}, {"$0000FF", true, 0x0000FF},
                 {"255", true, 255},            {"clBtnFace", true, TColor(0xFF00000F)},
                 {"blue", false, 0},            {"$", false, 0},              {"$GG", false, 0},
                 {"", false, 0}};
    for (const auto &c : cases) {
        // Preset to a value no row expects, so a successful call that forgets to set the colour is
        // noticed.
        TColor color = -1;
        EXPECT_EQ(ColorText::StringToColor(QString::fromLatin1(c.text), color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
    EXPECT_EQ(ColorText::ColorToString(0x0000FF), QStringLiteral("clRed"));
    EXPECT_EQ(ColorText::ColorToString(0x123456), QStringLiteral("$00123456"));
    // The 32-bit form has alpha on top and red before blue, so 0x0000FF turns into 0xFFFF0000.
    EXPECT_EQ(ColorText::ColorToColor32(0x0000FF), 0xFFFF0000u);
    // System colours take the standard scheme's RGB.
    EXPECT_EQ(ColorText::ColorToColor32(TColor(0xFF00000F)), 0xFFF0F0F0u);
}

// Text on a state colour reaches the contrast ratio 4.5:1 of the
// accessibility guidelines: every delivered and default state colour, the
// colours a site picks from the colour dialog's basic set, and a sweep of the
// whole colour cube.
TEST(Colors, TextOnEveryStateColorHasEnoughContrast)
{
    // Reference values of the guidelines' formula.
    EXPECT_NEAR(ColorText::ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(ColorText::ContrastRatio(Qt::blue, Qt::white), 8.59, 0.01);
    // A grey just under the limit of 4.5, which shows that the formula is exact enough near the
    // border.
    EXPECT_NEAR(ColorText::ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ColorText::RelativeLuminance(Qt::red), 0.2126, 1e-4);

    // expected is the text colour that must be chosen on the given background.
    struct Case
    {
        const char *what, *text; // a colour text as the settings store it
        QColor expected;
    };
    // The texts are read as blue, green, red: "$FF0000" is blue and gets white text, while
    // "$0000FF" is red and gets black. Red has the luminance 0.2126, so black reaches 0.2626 /
    // 0.05 = 5.25 and white only 1.05 / 0.2626 = 4.0.
    const Case cases[] = {
        // The API library's delivered defaults (00BBGGRR).
        {"delivered OK", "$FF0000", Qt::white},           {"delivered failure", "$0000FF", Qt::black},
        {"delivered warning", "$0080FF", Qt::black},      {"delivered unknown", "$C0C0C0", Qt::black},
        {"delivered no communication", "$00FFFF", Qt::black},
        // The display settings' own defaults.
        {"default OK", "$0000FF00", Qt::black},           {"default failure", "$000000FF", Qt::black},
        {"default warning", "$000080FF", Qt::black},      {"default no communication", "$0000FFFF", Qt::black},
        {"default unknown", "$00C0C0C0", Qt::black},      {"default scanning", "$00800080", Qt::white},
        {"default zone", "$00999900", Qt::black},
        // Named colours a site may choose.
        {"navy", "clNavy", Qt::white},                    {"maroon", "clMaroon", Qt::white},
        {"green", "clGreen", Qt::white},                  {"lime", "clLime", Qt::black},
        {"fuchsia", "clFuchsia", Qt::black},              {"grey", "clGray", Qt::black},
    };
    for (const Case &c : cases) {
        TColor color = 0;
        ASSERT_TRUE(ColorText::StringToColor(QString::fromLatin1(c.text), color)) << c.what;
        const QColor background = QColor::fromRgb(ColorText::ColorToColor32(color));
        const QColor text = ColorText::ContrastTextColor(background);
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_GE(ColorText::ContrastRatio(background, text), 4.5) << c.what;
    }
    // Any colour at all: the better of black and white is at least 4.58.
    double worst = 21;
    // Steps of 5 reach 255 exactly and give 52 values per channel, 140608 colours in all. Contrast
    // with black grows with the luminance and contrast with white falls. They meet where (L +
    // 0.05) squared is 1.05 * 0.05, and there both are 4.58.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                const QColor bg(r, g, b);
                worst = std::min(worst, ColorText::ContrastRatio(bg, ColorText::ContrastTextColor(bg)));
            }
    EXPECT_GE(worst, 4.5);
}

TEST(Colors, StatusIconsFallBackToTheBuiltInOnes)
{
    // Four things are tried in one load: a good file, a damaged one, one that is missing and empty
    // names. A file of its own is used as it is, and whatever cannot be loaded takes the built-in
    // icon.
    QTemporaryDir dir;
    QImage red(5, 7, QImage::Format_ARGB32);
    red.fill(Qt::red);
    red.save(dir.filePath("ok.bmp"));
    writeFile(dir, "broken.bmp", "BM this is no bitmap");
    TGraphicsDataFanStatusBitmaps b;
    // Before anything is loaded the rectangle is 1 by 1 and not empty.
    EXPECT_EQ(b.FanOKBitmapRect, QRect(0, 0, 1, 1));
    QList<int32_t> asked;
    // Notes which icons are requested and lets two of them fail in different ways: status 12
    // throws, and the scanning status returns an empty picture.
    auto builtIn = [&](int32_t status) {
        asked << status;
        if (status == 12)
            throw std::out_of_range("no icon");
        if (status == kScanningStatus)
            return QImage();
        return QImage(32, 33, QImage::Format_ARGB32);
    };
    LogMark log;
    try {
        b.LoadBitmaps(dir.filePath("ok.bmp"), dir.filePath("broken.bmp"), QString(), dir.filePath("missing.bmp"),
                      QString(), QString(), builtIn);
        ADD_FAILURE() << "no exception";
    } catch (const EStatusBitmapLoadException &e) {
        // Lists the two named files that failed, each after a line break. Empty names are not
        // failures and do not appear. The exception comes only after all icons are set, since the
        // rectangles checked below are already in place.
        EXPECT_EQ(e.FileList, QStringLiteral("\r\n") + dir.filePath("broken.bmp") + QStringLiteral("\r\n") + dir.filePath("missing.bmp"));
    }
    // Status 8 is absent because its own file loaded, so the built-in icon was not needed.
    EXPECT_EQ(asked, (QList<int32_t>{9, 11, 10, 12, kScanningStatus}));
    EXPECT_EQ(b.FanOKBitmapRect, QRect(0, 0, 5, 7));
    EXPECT_EQ(b.FanWarningBitmapRect, QRect(0, 0, 32, 33));
    // A picture of 2 by 2 takes the place of an icon that cannot be had at all, so a failing
    // built-in icon does not end the load.
    EXPECT_EQ(b.FanUnknownBitmapRect, QRect(0, 0, 2, 2)); // the built-in one failed
    EXPECT_EQ(b.FanScanningBitmapRect, QRect(0, 0, 2, 2)); // none given
    // The second argument says that a scan is running and wins over the status: 8 gives the
    // scanning icon with true and the OK icon with false.
    EXPECT_EQ(b.GetFanStatusBitmapRect(8, true), b.FanScanningBitmapRect);
    EXPECT_EQ(b.GetFanStatusBitmapRect(3, false), b.FanUnknownBitmapRect);
    EXPECT_EQ(b.GetFanStatusBitmapRect(8, false), b.FanOKBitmapRect);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Bitmap Ladefehler: ") + dir.filePath("broken.bmp") + QStringLiteral(" Status: 9")));
}

TEST(Colors, ModulationColorTextsAndTextColors)
{
    // The byte order is turned round and alpha set to FF, so "$00C2B3A4" gives 0xFFA4B3C2. The
    // second and third row differ only in blue, E1 and C8, and pin the two sides of the change
    // from white to black text.
    const struct
    {
        const char *text;
        TColor32 color32;
        TColor32 textColor;
    } cases[] = {{"$00C2B3A4", 0xFFA4B3C2, 0xFF000000}, {"$00E12A2B", 0xFF2B2AE1, 0xFFFFFFFF},
                 {"$00C82A2B", 0xFF2B2AC8, 0xFF000000}, {"$001D1D1D", 0xFF1D1D1D, 0xFFFFFFFF},
                 {"", 0xFF000000, 0xFF000000}};
    for (const auto &c : cases) {
        TPWMColor color(50, QString::fromLatin1(c.text));
        EXPECT_EQ(color.Color32(), c.color32) << c.text;
        EXPECT_EQ(color.TextColor32(), c.textColor) << c.text;
    }
    // A refused text must leave the earlier colour as it was.
    TPWMColor kept(10, QStringLiteral("$00FF0000"));
    // The four ways to be wrong: no dollar sign, seven digits, nine digits, and letters that are
    // not hexadecimal.
    for (const char *bad : {"00FF0000", "$00FF000", "$00FF00000", "$00GG0000"}) {
        try {
            kept.SetColorABGR(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const EInvalidColorSyntax &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Ungültiger Farbwert: ") + QString::fromLatin1(bad));
        }
        EXPECT_EQ(kept.ColorABGR(), QStringLiteral("$00FF0000")) << bad;
    }
}

TEST(Colors, ModulationLookUpAndDefaults)
{
    TPWMColorList list;
    // Starts as an invalid pointer that is never followed. The null seen after the failed look-up
    // therefore proves that the function sets its output itself.
    TPWMColor *c = reinterpret_cast<TPWMColor *>(1);
    EXPECT_FALSE(list.GetColorForPWM(50, c));
    EXPECT_EQ(c, nullptr);
    list.RestoreDefaultColors();
    // One entry for each step of ten from 0 to 100 percent.
    ASSERT_EQ(list.Count(), 11u);
    EXPECT_EQ(list.GetPWMColor(1)->Color32(), 0xFF00DFDFu);
    EXPECT_EQ(list.GetPWMColor(0)->TextColor32(), 0xFFFFFFFFu);
    EXPECT_EQ(list.GetPWMColor(9)->TextColor32(), 0xFFFFFFFFu);
    EXPECT_EQ(list.GetPWMColor(5)->TextColor32(), 0xFF000000u);
    // A value between two entries takes the lower one: 5 gives 0, 39 gives 30 and 10 is met
    // exactly. A value above 100, such as 255, gets the last entry.
    for (auto [pwm, percent] : {std::pair{5, 0}, {10, 10}, {39, 30}, {255, 100}}) {
        ASSERT_TRUE(list.GetColorForPWM(uint8_t(pwm), c));
        EXPECT_EQ(c->PercentNum(), percent) << pwm;
    }
    TPWMColorList copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.Count(), 11u);
    EXPECT_EQ(copy.GetPWMColor(10)->ColorABGR(), QStringLiteral("$00FF0000"));
    // The null source must be refused before the list is emptied, so the eleven entries are still
    // there afterwards.
    EXPECT_THROW(copy.Assign(nullptr), std::invalid_argument);
    EXPECT_EQ(copy.Count(), 11u);
}

// ---------------------------------------------------------------- languages

namespace {
// A folder with catalogues "Ventiq.<ext>" made from a small source.
struct Catalogues
{
    QTemporaryDir dir;
    // The common start of the catalogue names; the language is the extension added to it.
    QString Base() const { return dir.filePath("Ventiq"); }

    // Writes a source with one message and compiles it with Qt's lrelease. The translation goes
    // into the XML as it is, so it must not contain characters with a meaning there. The ASSERT
    // leaves only this function on failure, not the test that called it.
    void Make(const QString &ext, const QString &translation)
    {
        const QString ts = dir.filePath("source.ts");
        QFile f(ts);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\">"
                               "<context><name>LanguageTest</name><message><source>Hello</source>"
                               "<translation>%1</translation></message></context></TS>")
                    .arg(translation)
                    .toUtf8());
        f.close();
        ASSERT_EQ(QProcess::execute(QStringLiteral(VENTIQ_LRELEASE), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"),
                                                                       Base() + QLatin1Char('.') + ext}),
                  0);
    }
};

// Gives the translation of the active catalogue, or the source text "Hello" when none has it, and
// so shows which catalogue is in force.
QString hello() { return QCoreApplication::translate("LanguageTest", "Hello"); }

// Deletes the whole user settings file and the ini file, not just the language in them, and then
// writes the ini text if there is one. The paths are the private ones made by RunShellTests.
void resetLanguageSettings(const QString &ini)
{
    QFile::remove(Settings::FilePath(Settings::Scope::User));
    QFile::remove(QDir(qEnvironmentVariable("VENTIQ_DATA_DIR")).filePath("ventiq.ini"));
    if (!ini.isEmpty()) {
        QFile f(QDir(qEnvironmentVariable("VENTIQ_DATA_DIR")).filePath("ventiq.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(ini.toUtf8());
    }
}

// Reads the setting directly, past TLanguage, so a test sees what was really stored.
QVariant storedLanguage()
{
    return Settings::Read(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"));
}
} // namespace

// Each test starts and ends with the built-in texts and the C locale.
class Languages : public ::testing::Test
{
protected:
    void SetUp() override { UnloadLanguageLibrary(); }
    // Also runs after an ASSERT has ended the test early, so a loaded catalogue does not reach the
    // next one.
    void TearDown() override
    {
        UnloadLanguageLibrary();
        QLocale::setDefault(QLocale::c());
    }
};

TEST_F(Languages, IniChoiceIsStoredAndItsLibraryApplied)
{
    Catalogues c;
    c.Make("DEU", "Hallo");
    c.Make("FRA", "Bonjour");
    // 1031 is the Windows language number for German in Germany. No user setting exists yet, so
    // the ini file decides, and the choice is then written to the settings.
    resetLanguageSettings(QStringLiteral("[sprache]\ninitialid=1031\n"));
    // The first argument asks for language names in their own language, such as "Deutsch
    // (Deutschland)"; with false they come in English.
    TLanguage lang(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
    EXPECT_EQ(storedLanguage().toInt(), 1031);
    EXPECT_EQ(lang.langID(), 1031);
    EXPECT_EQ(hello(), QStringLiteral("Hallo"));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    ASSERT_EQ(lang.Languages().size(), 2);
    // langidx is a position in Languages, while langID is the language number itself.
    EXPECT_EQ(lang.Languages()[lang.langidx()].second, 1031);
    EXPECT_EQ(lang.Languages()[0].first, QStringLiteral("Deutsch (Deutschland)"));
    EXPECT_EQ(lang.Languages()[1].first, QStringLiteral("Français (France)"));

    // A choice saved in the login survives the next start.
    lang.ChangeLanguage(1036, true, true);
    EXPECT_EQ(hello(), QStringLiteral("Bonjour"));
    // A second object stands for the next start: it knows the choice only through the stored
    // setting.
    TLanguage next(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
    EXPECT_EQ(next.langID(), 1036);
    EXPECT_EQ(hello(), QStringLiteral("Bonjour"));

    // A chosen language without a library: texts stay, the id is taken.
    lang.ChangeLanguage(1040, true, true);
    EXPECT_EQ(hello(), QStringLiteral("Bonjour"));
    EXPECT_EQ(lang.langID(), 1040);
    // 1040 is taken and stored, but no catalogue on the list belongs to it, hence -1 as the
    // position. An index must be checked for that before use.
    EXPECT_EQ(lang.langidx(), -1);
    EXPECT_EQ(storedLanguage().toInt(), 1040);
    QLocale::setDefault(QLocale::c());
}

TEST_F(Languages, NeutralLibraryAndBadInput)
{
    Catalogues c;
    c.Make("DE", "Hallo neutral");
    // The extension DE without a country is the neutral language 7, not 1031.
    EXPECT_EQ(ListLanguageLibraries(c.Base()), QList<int>{7});
    resetLanguageSettings(QString());
    Settings::Write(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"), 1031);
    TLanguage lang(false, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
    // 1031 is not listed: the first language found is chosen.
    EXPECT_EQ(lang.langID(), 7);
    EXPECT_EQ(lang.Languages().value(0).first, QStringLiteral("German"));
    EXPECT_EQ(hello(), QStringLiteral("Hallo neutral"));

    // The user setting comes first and the ini file second, and 9, neutral English, remains when
    // neither gives a number. A setting that is not a number also ends in 9.
    const struct
    {
        const char *name;
        QString ini;
        QVariant stored;
        int expected;
    } cases[] = {
        {"no setting, no ini", QString(), QVariant(), 9},
        {"ini id not a number", QStringLiteral("[sprache]\ninitialid=deutsch\n"), QVariant(), 9},
        {"setting not a number", QString(), QStringLiteral("abc"), 9},
        {"setting wins over ini", QStringLiteral("[sprache]\ninitialid=1036\n"), 1033, 1033},
    };
    for (const auto &k : cases) {
        resetLanguageSettings(k.ini);
        if (k.stored.isValid())
            Settings::Write(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"), k.stored);
        // Points to a base name with no catalogue beside it, so the list stays empty and only the
        // reading of the stored number is tested.
        TLanguage probe(false, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), QTemporaryDir().path() + "/none");
        EXPECT_EQ(probe.ReadStoredLanguageID(), k.expected) << k.name;
        EXPECT_TRUE(probe.Languages().isEmpty());
    }

    // A file that is no catalogue is not loaded and changes nothing.
    writeFile(c.dir, "Ventiq.FRA", "this is not a catalogue");
    // The file is listed under a valid extension but has no valid content. The call reports false
    // and the catalogue loaded before must stay active.
    EXPECT_FALSE(ApplyLanguage(1036, true, c.Base()));
    EXPECT_EQ(hello(), QStringLiteral("Hallo neutral"));
    QLocale::setDefault(QLocale::c());
}

// A catalogue that is there but cannot be loaded is not offered; the stored
// language whose catalogue is damaged or gone is named to the operator at
// start, the program goes on in a language it could load, and the stored
// choice stays for the day the catalogue is mended.
TEST_F(Languages, ACatalogueThatCannotBeLoadedIsNotOfferedAndNamed)
{
    QFile shipped(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/Ventiq.DEU"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray german = shipped.readAll();
    // The half file still begins like a genuine catalogue, so looking at its first bytes alone
    // would not find the damage.
    const struct
    {
        const char *name;
        QByteArray bytes; // empty: a folder in the file's place
        const char *reason;
    } damages[] = {
        {"not a catalogue", QByteArray("this is not a catalogue"), "the file is damaged or no catalogue"},
        {"cut short", german.left(german.size() / 2), "the file is damaged or no catalogue"},
        {"a folder in its place", QByteArray(), ""},
    };
    for (const auto &k : damages) {
        SCOPED_TRACE(k.name);
        // SetUp runs once for the test and not for each row, so the catalogue of the row before is
        // unloaded here.
        UnloadLanguageLibrary();
        Catalogues c;
        c.Make("EN", "Hello (en)");
        const QString deu = c.Base() + QStringLiteral(".DEU");
        if (k.bytes.isEmpty())
            ASSERT_TRUE(QDir().mkpath(deu));
        else
            writeFile(c.dir, "Ventiq.DEU", k.bytes);
        EXPECT_EQ(ListLanguageLibraries(c.Base()), QList<int>{9});
        resetLanguageSettings(QString());
        Settings::Write(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"), 1031);
        TLanguage lang(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
        ASSERT_EQ(lang.Languages().size(), 1);
        EXPECT_EQ(lang.Languages()[0].second, 9);
        EXPECT_EQ(lang.langID(), 9);
        EXPECT_EQ(hello(), QStringLiteral("Hello (en)"));
        const QString problem = lang.CatalogueProblem();
        EXPECT_TRUE(problem.startsWith(QStringLiteral("The language catalogue %1 cannot be read: ").arg(deu))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QLatin1String(k.reason))) << problem.toStdString();
        // Without an argument the stored language is examined, with one the language given. German
        // has the problem and the working English has none.
        EXPECT_EQ(lang.CatalogueProblem(1031), problem);
        EXPECT_EQ(lang.CatalogueProblem(9), QString());
        // The program shows language 9, but the stored choice must not be overwritten by that
        // fallback.
        EXPECT_EQ(storedLanguage().toInt(), 1031);
    }

    Catalogues c;
    c.Make("DEU", "Hallo");
    resetLanguageSettings(QString());
    Settings::Write(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"), 1036);
    {
        // A stored language without any catalogue: named as missing.
        TLanguage lang(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
        // Only German can be loaded, so it is shown in place of the stored French.
        EXPECT_EQ(lang.langID(), 1031);
        EXPECT_EQ(lang.CatalogueProblem(),
                  QStringLiteral("The language catalogue %1 is missing.\nVentiq keeps the language it shows now.").arg(c.Base() + ".FRA"));
    }
    {
        // English is built in: without its catalogue nothing is missing.
        Settings::Write(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"), 9);
        TLanguage lang(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
        EXPECT_EQ(lang.CatalogueProblem(), QString());
    }
    QLocale::setDefault(QLocale::c());
}

// At start the data module tells the operator before anything else.
TEST_F(Languages, TheStartNamesADamagedCatalogueOfTheStoredLanguage)
{
    Catalogues c;
    c.Make("EN", "Hello (en)");
    // An empty branding file is shorter than 128 bytes and is passed over without a message, so
    // the start goes on to the library.
    writeFile(c.dir, "ventiq.vqb", QByteArray());
    writeFile(c.dir, "Ventiq.DEU", "damaged");
    resetLanguageSettings(QString());
    Settings::Write(Settings::Scope::User, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), "Sprache"), 1031);
    MessageMark messages;
    TData data(c.dir.path());
    // Without marlun.so in the folder the start ends at the library.
    EXPECT_EQ(data.DataModuleCreate(), TData::CreateResult::InstallationBroken);
    const QStringList boxes = messages.Boxes();
    // The catalogue warning comes first, and the second box is the broken installation caused by
    // the missing library.
    ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("warning: The language catalogue %1 cannot be read").arg(c.Base() + ".DEU")))
        << boxes[0].toStdString();
    EXPECT_EQ(hello(), QStringLiteral("Hello (en)"));
    QLocale::setDefault(QLocale::c());
}

TEST_F(Languages, DisplayNames)
{
    EXPECT_EQ(LocaleDisplayName(1031, false), QStringLiteral("German (Germany)"));
    EXPECT_EQ(LocaleDisplayName(7, true), QStringLiteral("Deutsch"));
    Catalogues c;
    c.Make("CHT", "hello");
    resetLanguageSettings(QString());
    TLanguage lang(false, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), c.Base());
    ASSERT_EQ(lang.Languages().size(), 1);
    const QString name = lang.Languages()[0].first;
    // Only the beginning and the end are compared; the part between them is left open.
    EXPECT_TRUE(name.startsWith(QStringLiteral("Chinese ("))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("(Taiwan)"))) << name.toStdString();
    QLocale::setDefault(QLocale::c());
}

TEST_F(Languages, TheShippedCatalogueTranslatesTheCore)
{
    const QString base = qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/Ventiq");
    // Both delivered catalogues load, so both are offered.
    ASSERT_EQ(ListLanguageLibraries(base), (QList<int>{1031, 9}));
    // Loads the delivered German catalogue; the texts, the open form and Qt's own buttons below
    // all depend on it.
    ASSERT_TRUE(ApplyLanguage(1031, true, base));
    EXPECT_EQ(QCoreApplication::translate("TolvaData", "Login failed."), QStringLiteral("Anmeldung fehlgeschlagen."));
    EXPECT_EQ(StringTable::LoadStr(1009), QStringLiteral("Zeitüberschreitung"));
    // A form retranslates on the switch.
    Tf_InterfaceConfigurationAction dlg(nullptr, nullptr, 0, QString());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Schnittstelle wird konfiguriert, bitte warten..."));
    // Qt's own buttons speak the chosen language too.
    auto buttonTexts = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList texts;
        for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            texts << box.button(b)->text().remove(QLatin1Char('&'));
        return texts;
    };
    EXPECT_EQ(buttonTexts(), (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")}));
    Catalogues en;
    // This catalogue translates nothing but "Hello". The form and the buttons must therefore
    // return to their built-in English, which shows that the German texts were really unloaded.
    en.Make("ENU", "Hello");
    ASSERT_TRUE(ApplyLanguage(1033, true, en.Base()));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Configuring interface, please wait..."));
    EXPECT_EQ(buttonTexts(), (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
    QLocale::setDefault(QLocale::c());
}

// ---------------------------------------------------------------- rights

TEST(Rights, CatalogueAndExceptionLog)
{
    // The catalogue has the positions 0 to 55; one position further gives null and does not throw.
    TAuthorization a;
    EXPECT_EQ(a.Count(), 56);
    EXPECT_EQ(a.GetAuthorizationEntry(0)->ID, 1);
    EXPECT_EQ(a.GetAuthorizationEntry(55)->ID, 5235);
    EXPECT_EQ(a.GetAuthorizationEntry(56), nullptr);
    EXPECT_EQ(TAuthorization::GetInfo(a.GetAuthorizationEntry(4)), QStringLiteral("Konfigurationen hinzufügen, umbenennen oder löschen"));
    EXPECT_EQ(TAuthorization::GetInfo(nullptr), QString());
    // A new object with no rights loaded grants nothing, neither for writing nor for a single
    // right.
    EXPECT_FALSE(a.HasWritePermission(5));
    EXPECT_FALSE(a.HasPermission(4010));

    const struct
    {
        int type;
        const char *text;
    } cases[] = {{eUnknown, "undefiniert/unbekannt"}, {eNotLoggedIn, "Aufruf trotz nicht angemeldet"},
                 {eLocked, "Aufruf während Anwendung gesperrt"}, {eNoPermission, "Aufruf ohne Berechtigung"},
                 {7, "nicht definierter Typ"}};
    for (const auto &c : cases) {
        LogMark log;
        // The exception is only constructed, never thrown: writing the log line is the work of its
        // constructor. Type 7 lies outside the named values and must still get a text.
        EAuthorityException e(QStringLiteral("m"), TAuthorityExceptionType(c.type), 4010);
        EXPECT_EQ(e.AuthorityObject(), 4010);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("EAuthorityException, Typ: ") + QString::fromUtf8(c.text)))
            << log.Text().toStdString();
    }
}

TEST(Rights, TreeHidesOrphansAndMarksByColor)
{
    TAuthorization a;
    TTolvaTreeview tree;
    // Tall enough to show all rows at once, since the colours are read from a picture of the
    // visible part.
    tree.resize(400, 1400);
    tree.Init(a.GetPermissionList());
    // Groups 1 to 4 with their entries; group 5 has no entry of its own.
    EXPECT_EQ(tree.topLevelItemCount(), 4);
    // Node is set for an entry exactly when it appears in the tree, so it must be null for the
    // children of group 5 and for no others.
    for (TNodeItem *i : a.GetPermissionList())
        EXPECT_EQ(i->Node == nullptr, i->Parent == 5) << i->ID;
    TNodeItem group5;
    group5.ID = 5;
    group5.Title = QStringLiteral("FCL");
    QList<TNodeItem *> withGroup = a.GetPermissionList();
    // The group is appended at the end, behind the entries that name it as parent. It appears as a
    // fifth group all the same.
    withGroup << &group5;
    tree.Init(withGroup);
    // Items before their parent in list order are still not shown.
    EXPECT_EQ(tree.topLevelItemCount(), 5);

    // Builds the tree anew without group5, so what follows works on the normal list.
    tree.Init(a.GetPermissionList());
    tree.expandAll();
    tree.MarkNodeID(1003, QColor(255, 0, 0), QColor(255, 255, 255), QFont::StyleNormal);
    // The first title names the group and the second the entry in it; with an empty second title
    // the group itself is selected.
    tree.SelectNode(QStringLiteral("Anzeige"), QStringLiteral("Farbpalette pflegen"));
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.ItemOf(tree.currentItem())->ID, 2003);
    tree.show();
    // The picture is taken only after the window has really been shown, because the rows have no
    // final place before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QImage shot = tree.viewport()->grab().toImage();
    // Reads the background of a row 12 pixels in from its right edge at half height, where the
    // title does not reach. An unknown number gives an invalid colour, which matches none of the
    // expected ones.
    auto pixelRight = [&](int id) {
        for (TNodeItem *i : a.GetPermissionList())
            if (i->ID == id) {
                const QRect r = tree.visualItemRect(i->Node);
                return shot.pixelColor(r.right() - 12, r.center().y());
            }
        return QColor();
    };
    EXPECT_EQ(pixelRight(1003), QColor(255, 0, 0));
    EXPECT_EQ(pixelRight(2003), QColor(255, 255, 0));
    // The neighbour of the marked entry must not take its colour.
    EXPECT_NE(pixelRight(1004), QColor(255, 0, 0));
    // A selected group is drawn in the parent colour.
    tree.SelectNode(QStringLiteral("Anzeige"), QString());
    const QImage shot2 = tree.viewport()->grab().toImage();
    const QRect r = tree.visualItemRect(tree.currentItem());
    EXPECT_EQ(shot2.pixelColor(r.right() - 12, r.center().y()), QColor(255, 255, 255));
}

// ---------------------------------------------------------------- interface configuration dialog

namespace {
// Waits for the dialog to be deleted, not merely hidden. The pointer is passed by reference
// because it is this very QPointer that turns null.
bool waitClosed(QPointer<Tf_InterfaceConfigurationAction> &dlg, int ms)
{
    return QTest::qWaitFor([&] { return dlg.isNull(); }, ms);
}
} // namespace

TEST(InterfaceConfigurationDialog, ClosesAloneOnlyWhenEveryStepSucceeded)
{
    int finished = 0;
    // The dialog deletes itself after closing, so the test holds it in a QPointer and never
    // deletes it.
    QPointer<Tf_InterfaceConfigurationAction> dlg = new Tf_InterfaceConfigurationAction(nullptr, [&] { ++finished; }, 60000, QString());
    dlg->AddAction(1, QStringLiteral("Pairing"));
    dlg->AddAction(2, QStringLiteral("UART"));
    dlg->show();
    EXPECT_EQ(f_InterfaceConfigurationAction, dlg.data());
    EXPECT_EQ(dlg->LineStatusText(0), QStringLiteral("Waiting..."));
    // A result for a type without a line only re-runs the test.
    dlg->UpdateConfigAction(4, sOK, QStringLiteral("Success"));
    // Both steps still wait; the result for type 4, which has no line, must not count for either
    // of them.
    EXPECT_FALSE(dlg->CloseAllowed());
    dlg->UpdateConfigAction(1, sOK, QStringLiteral("Success"));
    dlg->UpdateConfigAction(2, sOK, QStringLiteral("Success"));
    // After full success the button stays disabled, as the window closes without a click.
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    EXPECT_TRUE(waitClosed(dlg, 20000));
    // The callback has run once and the global pointer is cleared, so no other code can reach the
    // deleted dialog.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(f_InterfaceConfigurationAction, nullptr);

    dlg = new Tf_InterfaceConfigurationAction(nullptr, [&] { ++finished; }, 60000, QStringLiteral("Own caption"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Own caption"));
    dlg->AddAction(1, QStringLiteral("Pairing"));
    dlg->AddAction(2, QStringLiteral("UART"));
    dlg->show();
    dlg->UpdateConfigAction(1, sOK, QStringLiteral("Success"));
    dlg->UpdateConfigAction(2, sFailure, QStringLiteral("Authentication failure"));
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    // One failed step is enough to keep the window open until the operator has read it. It must
    // still be there after 3.5 seconds and go only with the click on OK.
    EXPECT_FALSE(waitClosed(dlg, 3500));
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(waitClosed(dlg, 5000));
    EXPECT_EQ(finished, 2);
}

TEST(InterfaceConfigurationDialog, TimeOutFailsWaitingSteps)
{
    // The third argument is the time-out in milliseconds, short here so that the step fails
    // quickly.
    QPointer<Tf_InterfaceConfigurationAction> dlg = new Tf_InterfaceConfigurationAction(nullptr, nullptr, 200, QString());
    dlg->AddAction(3, QStringLiteral("Rename"));
    dlg->show();
    // Closing is refused while a step waits.
    dlg->close();
    EXPECT_FALSE(dlg.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->OkButton()->isEnabled(); }, 10000));
    // When the time runs out, the waiting step is turned into a failure. That also enables OK and
    // makes the closing below possible.
    EXPECT_EQ(dlg->LineStatus(0), sFailure);
    EXPECT_EQ(dlg->LineStatusText(0), QStringLiteral("Timeout"));
    dlg->close();
    EXPECT_TRUE(waitClosed(dlg, 5000));

    // A time-out of 0 waits for ever.
    dlg = new Tf_InterfaceConfigurationAction(nullptr, nullptr, 200, QString());
    // Replaces the 200 ms from the constructor and is called before the window is shown.
    dlg->SetCancelInterval(0);
    dlg->AddAction(4, QStringLiteral("Connect"));
    dlg->show();
    // Three times the 200 ms given at construction, so a time-out still in force would have struck
    // by now.
    QTest::qWait(600);
    EXPECT_EQ(dlg->LineStatus(0), sWaiting);
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    // The step needs a result first, because the dialog refuses to close while one waits.
    dlg->UpdateConfigAction(4, sFailure, QStringLiteral("x"));
    dlg->close();
    EXPECT_TRUE(waitClosed(dlg, 5000));
}

// A failed step, then the window ended in each way an operator can: the
// finished callback runs once every time (the interface dialog waits for it
// to give its buttons back), and a window whose steps still wait stays.
TEST(InterfaceConfigurationDialog, EveryWayOfClosingCallsTheFinishedCallbackOnce)
{
    // Each way is tried twice on the same dialog: first while steps wait, where it must do
    // nothing, and then after they have failed, where it must close the window.
    struct Way
    {
        const char *name;
        std::function<void(Tf_InterfaceConfigurationAction *)> close;
    };
    // Closing through the window handle takes the path of a request from the window system, not
    // that of a direct call on the widget.
    const Way ways[] = {
        {"Escape", [](Tf_InterfaceConfigurationAction *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"window manager", [](Tf_InterfaceConfigurationAction *d) { d->windowHandle()->close(); }},
        {"OK", [](Tf_InterfaceConfigurationAction *d) { QTest::mouseClick(d->OkButton(), Qt::LeftButton); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        int finished = 0;
        QPointer<Tf_InterfaceConfigurationAction> dlg = new Tf_InterfaceConfigurationAction(nullptr, [&] { ++finished; }, 60000, QString());
        dlg->AddAction(4, QStringLiteral("Connecting to interface"));
        dlg->AddAction(1, QStringLiteral("UART"));
        dlg->show();
        // The native window must exist and be on screen, since the window manager case uses its
        // handle and the other two send input to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        dlg->activateWindow();
        // Refused while a step waits.
        way.close(dlg);
        // Lets a close that was wrongly accepted take effect before the checks look for it.
        QCoreApplication::processEvents();
        ASSERT_FALSE(dlg.isNull());
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(finished, 0);
        dlg->UpdateConfigAction(4, sFailure, QStringLiteral("Connection refused"));
        dlg->UpdateConfigAction(1, sFailure, QStringLiteral("not done"));
        // With both steps finished, although failed, nothing waits any more and closing is
        // allowed.
        ASSERT_TRUE(dlg->OkButton()->isEnabled());
        way.close(dlg);
        EXPECT_TRUE(waitClosed(dlg, 5000));
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(f_InterfaceConfigurationAction, nullptr);
    }
    // Escape while the window shows its last look at a full success.
    int finished = 0;
    // After full success the window would also close by itself. Escape gets in before that, and
    // the two ways together must still give a single callback.
    QPointer<Tf_InterfaceConfigurationAction> dlg = new Tf_InterfaceConfigurationAction(nullptr, [&] { ++finished; }, 60000, QString());
    dlg->AddAction(1, QStringLiteral("UART"));
    dlg->show();
    dlg->UpdateConfigAction(1, sOK, QStringLiteral("Success"));
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_TRUE(waitClosed(dlg, 5000));
    // Runs the event loop once more, so that a late second callback would be counted.
    QTest::qWait(0);
    EXPECT_EQ(finished, 1);
}

// LogMark and MessageMark take their paths from variables this call sets, so the tests depend on
// being started through it.
int main(int argc, char **argv) { return RunShellTests(argc, argv); }

// The structure editor's logic without a database: name masks and running
// numbers, leading integers, the pending list, position moves, and the
// structure file's lines, syntax check, separator switch and character set.

#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "ventiq/editors/UpEditFan.h"
#include "ventiq/editors/UpSaveLoadCSV.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

// Checks the structure editor's text and list handling through plain function calls, with tables
// of inputs and expected results in which the failing row is named by the text streamed after the
// check. The CSV tests follow one path: a structure becomes lines through BuildLines, bytes
// through EncodeFile, lines again through ReadLines, and a structure once more when CheckSyntax
// accepts them. The refusal tests compare whole messages, so the wording, the field number and the
// line number all belong to the expected behaviour. Each test builds its own data, except that the
// separator test changes the default locale of the whole process.
TEST(StructEditNames, MasksAndRunningNumbers)
{
    struct Case
    {
        const char *mask;
        int32_t running;
        int count;
        const char *expected;
    };
    const Case cases[] = {
        {"Hall**", 3, 2, "Hall03|Hall04"},
        {"Fan10", 0, 2, "Fan10|Fan11"},
        {"Fan", 7, 2, "Fan7|Fan8"},
        {"123", 0, 2, "123|124"},
        {"Fan**", 6, 3, "Fan06|Fan07|Fan08"},
        // One node of a mask without number places is named as typed.
        {"Kühlhaus", 0, 1, "Kühlhaus"},
        {"KH Verdampfer", 4, 1, "KH Verdampfer"},
        {"Fan*", 0, 1, "Fan0"},
        {"Fan7", 0, 1, "Fan7"},
        {"Fan", 7, 3, "Fan7|Fan8|Fan9"},
    };
    for (const Case &c : cases) {
        // The running number goes in before Split, because digits at the end of a mask take
        // precedence over it: Fan10 with running number 0 starts at 10, while Fan with 7 starts at
        // 7.
        TNameMask m;
        m.Next = c.running;
        // The masks are decoded as UTF-8 because Kühlhaus is not plain ASCII. Stars set the width
        // of the number, so Hall** with 3 gives Hall03, and a mask without stars gets its number
        // unpadded.
        m.Split(QString::fromUtf8(c.mask));
        EXPECT_EQ(m.Names(c.count).join(QLatin1Char('|')).toStdString(), std::string(c.expected)) << c.mask;
    }
    // A 62-character prefix with a three-digit number is cut to 61.
    TNameMask m;
    // 62 + 3 would be 65 characters, one over the limit of 64. The prefix gives way and the digits
    // stay whole, since a shortened number would name a different node.
    m.Split(QString(62, QLatin1Char('P')) + QStringLiteral("100"));
    const QString name = m.Take();
    EXPECT_EQ(name.size(), 64);
    EXPECT_EQ(name, QString(61, QLatin1Char('P')) + QStringLiteral("100"));
}

TEST(StructEditNames, HighestNumberAndCollisions)
{
    const QStringList fans{"Fan01", "Fan02", "Fan03", "Fan04", "Fan05"};
    // The comparison is by value, so Fan05 counts as 5 and the next number offered is 6.
    EXPECT_EQ(HighestTrailingNumber(fans) + 1, 6);
    // Without trailing digits the result is -1, so adding 1 starts the numbering at 0. The empty
    // list below follows the same rule.
    EXPECT_EQ(HighestTrailingNumber({"Nord", "Sued"}) + 1, 0);
    EXPECT_EQ(HighestTrailingNumber({}), -1);
    struct Case
    {
        QStringList titles;
        const char *prefix;
        int32_t first;
        int count;
        bool free;
    };
    // The numbers asked for run from first to first + count - 1. For Fan with 6 and 3 that is 6 to
    // 8, above the highest title Fan05, so the names are free.
    const Case cases[] = {
        {fans, "Fan", 3, 3, false}, // Fan3 with count 3 collides (3..5)
        {fans, "Fan", 6, 3, true},
        {{"Zone01"}, "Zone", 1, 1, false}, // 01 collides with 1 by value
        {{"Zone1"}, "zone", 1, 1, true},   // the prefix compares case-sensitively
        {{"Zone"}, "Zone", 0, 5, true},    // titles without digits are skipped
    };
    for (const Case &c : cases)
        EXPECT_EQ(NamesAreFree(c.titles, QString::fromLatin1(c.prefix), c.first, c.count), c.free) << c.prefix << c.first;
}

TEST(StructEditStrings, LeadingIntegers)
{
    // Text before the sign is skipped, -12 is read, and the blanks after the number go with it,
    // which leaves "cd" ready for the next call.
    QString t = QStringLiteral(" ab-12  cd");
    EXPECT_EQ(TakeLeadingInteger(t), -12);
    EXPECT_EQ(t, QStringLiteral("cd"));
    t = QStringLiteral("abc");
    EXPECT_EQ(TakeLeadingInteger(t), 0);
    // Without a number the whole text is used up and not left in place, so taking numbers until
    // the text is empty comes to an end.
    EXPECT_TRUE(t.isEmpty());
    t = QString();
    EXPECT_EQ(TakeLeadingInteger(t), 0);
    // A sign without digits is 0, not an error. LeadingInteger accepts a temporary here, while
    // TakeLeadingInteger needs a variable that it can shorten.
    EXPECT_EQ(LeadingInteger(QStringLiteral("+")), 0);
    EXPECT_EQ(LeadingInteger(QStringLiteral("3 fans")), 3);
    EXPECT_EQ(LeadingInteger(QStringLiteral(" 17")), 17);
    // The value is beyond the 32-bit range and stops at the maximum, 2147483647, where a plain
    // conversion could wrap to an unrelated number.
    EXPECT_EQ(LeadingInteger(QStringLiteral("99999999999")), std::numeric_limits<int32_t>::max());
}

TEST(StructEditPending, InsertDeleteAndUpdateDelete)
{
    TStructureTreeNodeData a(0), b(0), c(0);
    a.ID = 1, b.ID = 2, c.ID = 3;
    a.NodeType = b.NodeType = c.NodeType = stFanNode;
    int changes = 0;
    TPendingEdits p;
    // Counts the notifications, which the last check of this test compares with the number of Add
    // calls.
    p.OnChanged = [&] { ++changes; };
    p.Add(QLatin1Char('I'), &a);
    p.Add(QLatin1Char('U'), &a); // the insert carries the update
    p.Add(QLatin1Char('D'), &a); // inserted and deleted: never written
    EXPECT_EQ(p.Count(), 0);
    // The node carries the letter of its own pending edit, so dropping the entry must also set
    // this mark back to R.
    EXPECT_EQ(a.EditModeChangeType, QLatin1Char('R'));
    p.Add(QLatin1Char('U'), &b);
    p.Add(QLatin1Char('D'), &b);
    // The delete replaces the update of the same node, so one entry remains and not two.
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(b.EditModeChangeType, QLatin1Char('D'));
    p.Add(QLatin1Char('U'), &b); // a delete stays a delete
    EXPECT_EQ(b.EditModeChangeType, QLatin1Char('D'));
    // A zone and a fan with the same id are two entries.
    TStructureTreeNodeData zone(0);
    // The same id as b on purpose: the list tells entries apart by node type as well as by id.
    zone.ID = 2;
    zone.NodeType = stGroupNode;
    p.Add(QLatin1Char('U'), &zone);
    EXPECT_EQ(p.Count(), 2);
    // Seven calls of Add give five notifications. The two calls that leave the list as it was are
    // the update of the inserted a and the update of the deleted b.
    EXPECT_EQ(changes, 5);
}

TEST(StructEditMoves, PositionTexts)
{
    struct Case
    {
        const char *text;
        int32_t from, to;
    };
    // A signed text moves relative to the old position and an unsigned one sets it. Moving 20 by
    // -30 would give -10 and stops at 0. With two signs the last one counts: +-5 gives 15 and -+5
    // gives 25.
    const Case cases[] = {{"-30", 20, 0}, {"+15", 20, 35}, {"40", 20, 40}, {"+-5", 20, 15}, {"-+5", 20, 25}};
    for (const Case &c : cases)
        EXPECT_EQ(MovedCoordinate(c.from, ParsePositionText(QString::fromLatin1(c.text))), c.to) << c.text;
}

namespace {
TCsvStructure sample()
{
    TCsvStructure s;
    // The computers are out of address order and the interfaces below out of id order, so that the
    // sorting in BuildLines shows in the result.
    s.Computers << TCsvComputer{1, "127.0.0.1"} << TCsvComputer{2, "10.0.0.2"};
    s.Interfaces << TCsvInterface{3, 1, 4, "127.0.0.1:4001", 1} << TCsvInterface{1, 2, 1, "/dev/ttyS0", 2};
    // The names hold a double quote, a semicolon and a comma, each of which would break a field
    // apart if it were written without quoting.
    TCsvNode root{QLatin1Char('Z'), 10, 0, "Werk \"Nord\"", "plan.jpg", 0, 0, "", 0, 0};
    TCsvNode hall{QLatin1Char('Z'), 5, 10, "Halle; 1", "", 0, 0, "", 0, 0};
    TCsvNode fan{QLatin1Char('F'), 7, 5, "Fan, 01", "", 12, 34, "1/1", 1, 3};
    // A parent stands before its children, because CheckSyntax accepts only parent zones defined
    // on an earlier line. The ids need not rise: zone 5 lies in zone 10.
    s.Nodes << root << hall << fan;
    return s;
}
} // namespace

TEST(StructEditCsv, LinesRoundTripWithQuotesAndBothSeparators)
{
    for (QChar sep : {QLatin1Char(';'), QLatin1Char(',')}) {
        const QStringList lines = TSaveLoadCSV::BuildLines(sample(), sep);
        EXPECT_EQ(lines.first(), QStringLiteral("S") + sep + QStringLiteral("S"));
        // Computers sorted by address, interfaces by id.
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("C") + sep + QStringLiteral(" 2")));
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("I") + sep + QStringLiteral(" 1")));
        // The reader starts with the other separator and switches at "S".
        const QChar other = sep == QLatin1Char(';') ? QLatin1Char(',') : QLatin1Char(';');
        TCsvStructure back;
        QString message;
        // The set {1, 2} holds the computer ids that interface lines may refer to. A failed check
        // ends the test here, before the nodes are read by index.
        ASSERT_TRUE(TSaveLoadCSV().CheckSyntax(lines, other, {1, 2}, message, &back)) << message.toStdString();
        ASSERT_EQ(back.Nodes.size(), 3);
        EXPECT_EQ(back.Nodes[0].Name, QStringLiteral("Werk \"Nord\""));
        EXPECT_EQ(back.Nodes[1].Name, QStringLiteral("Halle; 1"));
        EXPECT_EQ(back.Nodes[2].Name, QStringLiteral("Fan, 01"));
        EXPECT_EQ(back.Nodes[2].X, 12);
        EXPECT_EQ(back.Nodes[2].InterfaceID, 3);
        EXPECT_EQ(back.Interfaces.size(), 2);
    }
}

TEST(StructEditCsv, SyntaxTable)
{
    const QString head = QStringLiteral("S;S\r\nC; 1; 127.0.0.1\r\nI; 1; 1; 4;\"a\"; 1\r\n");
    struct Case
    {
        const char *name;
        QString body;
        QString message;
    };
    const Case cases[] = {
        {"good", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1/1\"; 1; 1;\"F\"", ""},
        // Every refusal names its line and the field, counted from 1 as in the file.
        {"two roots", "Z; 1; 0;\"R\";\"\"\nZ; 2; 0;\"S\";\"\"",
         "More than one root group found in file! Field 3 of line 5 gives parent zone 0, as line 4 does"},
        {"fan before zone", "F; 2; 1; 0; 0;\"1/1\"; 1; 1;\"F\"\nZ; 1; 0;\"R\";\"\"", "Parent node missing for line 4: field 3 names zone 1, which no zone line before it defines"},
        {"zone without name", "Z; 1; 0;\"R\";\"\"\nZ; 2; 1;\"\";\"\"", "Group in line 5 has no name! Field 4 is empty"},
        {"no address", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"\"; 1; 1;\"F\"", "No physical or logical fan address found in line 5: field 6 is empty"},
        {"no name", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1\"; 1; 1;\"\"", "No physical or logical fan address found in line 5: field 9 is empty"},
        {"wrong interface", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1\"; 1; 9;\"F\"",
         "No fan interface or wrong interface given in line 5: field 8 names interface 9, which no interface line before it defines"},
        {"no interface", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1\"; 1; ;\"F\"", "No fan interface or wrong interface given in line 5: field 8 is empty"},
        {"profile", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1\"; 3; 1;\"F\"",
         "Unsupported fan profile found in line 5: field 7 gives device type 3 (1, 2 or 4 are supported)"},
        {"zone id twice", "Z; 1; 0;\"R\";\"\"\nZ; 2; 1;\"A\";\"\"\nZ; 2; 1;\"B\";\"\"",
         "Zone id 2 in field 2 of line 6 is used more than once, first in line 5"},
        {"zone id 0", "Z; 1; 0;\"R\";\"\"\nZ; 0; 1;\"A\";\"\"", "Zone id 0 in field 2 of line 5 is not allowed"},
        {"interface id twice", "I; 1; 1; 4;\"b\"; 1\nZ; 1; 0;\"R\";\"\"", "Interface id 1 in field 2 of line 4 is used more than once, first in line 3"},
        {"no root", "", "No root group found in file! No zone line has 0 in field 3"},
        {"bad line after good ones", "Z; 1; 0;\"R\";\"\"\nZ; 2; 1;\"A\";\"\"\nZ; x; 1;\"B\";\"\"", "Field 2 of line 6 is not a number"},
        {"missing field", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1\"; 1; 1", "Line 5 has 8 fields instead of 9: field 9 is missing"},
        {"fields missing", "Z; 1; 0", "Line 4 has 3 fields instead of 5: fields 4 to 5 are missing"},
        {"zone is its own parent", "Z; 1; 0;\"R\";\"\"\nZ; 2; 2;\"A\";\"\"", "Parent node missing for line 5: field 3 names zone 2, which no zone line before it defines"},
        // A bus address is unique on its interface, compared as the bus sees it.
        {"address twice on one interface", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"7\"; 2; 1;\"A\"\nF; 3; 1; 0; 0;\" 07\"; 2; 1;\"B\"",
         "Field 6 of line 6: bus address \"07\" on interface 1 is already used by the fan in line 5"},
        {"one address on two interfaces", "I; 2; 1; 4;\"b\"; 1\nZ; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"7\"; 2; 1;\"A\"\nF; 3; 1; 0; 0;\"7\"; 2; 2;\"B\"", ""},
        {"addresses that only look alike", "Z; 1; 0;\"R\";\"\"\nF; 2; 1; 0; 0;\"1/1\"; 1; 1;\"A\"\nF; 3; 1; 0; 0;\"1/10\"; 1; 1;\"B\"", ""},
    };
    for (const Case &c : cases) {
        QString message;
        // The comma passed here is the wrong separator for these files; the S;S line switches it
        // to the semicolon before any other field is read.
        const bool ok = TSaveLoadCSV().CheckSyntax(CsvText::SplitLines(head + c.body), QLatin1Char(','), {1}, message);
        EXPECT_EQ(ok, c.message.isEmpty()) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // Interface lines.
    const struct
    {
        const char *line;
        const char *message;
    } itf[] = {
        {"I; 2; 1; -4;\"a\"; 1", "Not supported interface converter type in line 4: field 4 gives type -4"},
        {"I; 2; 1; 4;\"\"; 1", "Interface has no address given in line 4: field 5 is empty"},
        {"I; 2; 1; 4;\"b\"; -3", "Unsupported or missing protocol in line 4: field 6 gives protocol stack -3"},
        {"I; 2; 1; 4;\"b\"; ", "Unsupported or missing protocol in line 4: field 6 is empty"},
        {"I; 2; 7; 4;\"b\"; 1", "Unknown computer id 7 in field 3 of line 4"},
    };
    for (const auto &c : itf) {
        QString message;
        EXPECT_FALSE(TSaveLoadCSV().CheckSyntax(CsvText::SplitLines(head + QString::fromLatin1(c.line) + "\nZ; 1; 0;\"R\";\"\""),
                                                QLatin1Char(';'), {1}, message));
        EXPECT_EQ(message.toStdString(), c.message);
    }
}

TEST(StructEditCsv, TextsLongerThanTheirColumnsAreRefusedWithTheirLine)
{
    const QString head = QStringLiteral("S;S\r\nC; 1; 127.0.0.1\r\n");
    // Makes a quoted field of n letters. The quotes are not part of the length, so text(64) just
    // fits a limit of 64.
    auto text = [](int n) { return QStringLiteral("\"") + QString(n, QLatin1Char('x')) + QStringLiteral("\""); };
    // 64 characters outside the basic plane: 128 UTF-16 units, 64 characters for the database.
    QString wide;
    // Each of these characters takes a surrogate pair, so a limit that counted QString::size()
    // would refuse the text at 128.
    for (int i = 0; i < 64; ++i)
        wide += QString::fromUcs4(U"\U0001F300", 1);
    struct Case
    {
        const char *name;
        QString body;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"interface address 65", "I; 1; 1; 4;" + text(65) + "; 1\nZ; 1; 0;\"R\";\"\"", "Field 5 of line 3 is longer than 64 characters"},
        // Names keep to the editors' limit of 64, the other texts to their columns.
        {"zone name 65", "I; 1; 1; 4;\"a\"; 1\nZ; 1; 0;" + text(65) + ";\"\"", "Field 4 of line 4 is longer than 64 characters"},
        {"floor plan 256", "I; 1; 1; 4;\"a\"; 1\nZ; 1; 0;\"R\";" + text(256), "Field 5 of line 4 is longer than 255 characters"},
        {"fan address 65", "I; 1; 1; 4;\"a\"; 1\nZ; 1; 0;\"R\";\"\"\nZ; 2; 1;\"A\";\"\"\nF; 3; 2; 0; 0;" + text(65) + "; 2; 1;\"F\"",
         "Field 6 of line 6 is longer than 64 characters"},
        {"fan name 65", "I; 1; 1; 4;\"a\"; 1\nZ; 1; 0;\"R\";\"\"\nF; 3; 1; 0; 0;\"1\"; 2; 1;" + text(65), "Field 9 of line 5 is longer than 64 characters"},
        {"fan name 300", "I; 1; 1; 4;\"a\"; 1\nZ; 1; 0;\"R\";\"\"\nF; 3; 1; 0; 0;\"1\"; 2; 1;" + text(300), "Field 9 of line 5 is longer than 64 characters"},
        {"every text at its limit", "I; 1; 1; 4;" + text(64) + "; 1\nZ; 1; 0;" + text(64) + ";" + text(255) + "\nF; 3; 1; 0; 0;" + text(64) + "; 2; 1;" + text(64), ""},
        {"64 characters outside the basic plane", "I; 1; 1; 4;\"" + wide + "\"; 1\nZ; 1; 0;\"R\";\"\"\nF; 3; 1; 0; 0;\"" + wide + "\"; 2; 1;\"F\"", ""},
        {"65 of them", "I; 1; 1; 4;\"" + wide + "\U0001F300\"; 1\nZ; 1; 0;\"R\";\"\"", "Field 5 of line 3 is longer than 64 characters"},
    };
    for (const Case &c : cases) {
        QString message;
        TCsvStructure out;
        const bool ok = TSaveLoadCSV().CheckSyntax(CsvText::SplitLines(head + c.body), QLatin1Char(';'), {1}, message, &out);
        EXPECT_EQ(ok, c.message.isEmpty()) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        if (ok) {
            EXPECT_EQ(out.Nodes.last().Line, out.Nodes.size() + 3) << c.name;
        }
    }
}

TEST(StructEditCsv, SeparatorAndCharacterSet)
{
    // This sets the default for the whole process, not just for this test. Code that runs later
    // sees the US English locale set below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CsvText::ListSeparator(), QLatin1Char(';'));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CsvText::ListSeparator(), QLatin1Char(','));
    // Windows-1252 without mark when it fits, UTF-8 with mark otherwise;
    // both read back unchanged.
    const QString western = QStringLiteral("Halle Süd €");
    // Neither the Greek nor the Chinese letter exists in Windows-1252, which forces the UTF-8
    // form.
    const QString other = QStringLiteral("Zone Ω 北");
    // The euro sign is byte 80 in Windows-1252 and has no place in Latin-1. The literal is split
    // after FC because the following d would otherwise be read as another hex digit.
    EXPECT_EQ(CsvText::EncodeFile(western), QByteArray("Halle S\xFC" "d \x80"));
    EXPECT_TRUE(CsvText::EncodeFile(other).startsWith("\xEF\xBB\xBF"));
    for (const QString &t : {western, other})
        EXPECT_EQ(CsvText::DecodeFile(CsvText::EncodeFile(t)), t);
    QByteArray utf16("\xFF\xFE");
    // The length of three units, 6 bytes, is given explicitly because every second byte is zero
    // and would end a C string.
    utf16.append(reinterpret_cast<const char *>(u"S;S"), 6);
    EXPECT_EQ(CsvText::DecodeFile(utf16), QStringLiteral("S;S"));
    // Both kinds of line end separate lines, and the one at the end of the text does not add an
    // empty line.
    EXPECT_EQ(CsvText::SplitLines(QStringLiteral("a\r\nb\nc\r\n")), (QStringList{"a", "b", "c"}));
}

// A UTF-16 file holds code units, not always characters: what is none (a
// surrogate without its partner, a last odd byte) reads as U+FFFD, so that a
// structure read from such a file is written back as it was read.
TEST(StructEditCsv, Utf16UnitsThatAreNoCharactersReadAsReplacement)
{
    const QChar bad = QChar::ReplacementCharacter;
    // Builds the file byte by byte, so that both byte orders and broken surrogates can be made on
    // any machine.
    auto file = [](bool bigEndian, const QList<char16_t> &units, const QByteArray &tail) {
        QByteArray b = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const char16_t u : units) {
            // The byte order decides which half goes first: D83D is written as D8 3D in big endian
            // and as 3D D8 in little endian.
            b += char(bigEndian ? u >> 8 : u & 0xFF);
            b += char(bigEndian ? u & 0xFF : u >> 8);
        }
        // The tail is added as it is; a single byte makes the length odd and leaves half a unit at
        // the end.
        return b + tail;
    };
    // A surrogate is replaced only when it has no partner. In D800 D800 DC00 the first unit
    // becomes U+FFFD, while the second pairs with the low one to U+10000. A letter after a lone
    // high surrogate is kept.
    const struct
    {
        const char *name;
        QList<char16_t> units;
        QByteArray tail;
        QString text;
    } cases[] = {
        {"pair", {u'a', 0xD83D, 0xDE00, u'b'}, {}, QStringLiteral("a\U0001F600b")},
        {"low alone", {u'a', 0xDFFF, u'b'}, {}, QStringLiteral("a") + bad + QStringLiteral("b")},
        {"high before a letter", {0xD800, u'x'}, {}, bad + QStringLiteral("x")},
        {"high at the end", {u'a', 0xDBFF}, {}, QStringLiteral("a") + bad},
        {"two highs, then a low", {0xD800, 0xD800, 0xDC00}, {}, bad + QString::fromUcs4(U"\U00010000")},
        {"odd last byte", {u'a', u'b'}, "x", QStringLiteral("ab") + bad},
    };
    for (const auto &c : cases)
        for (const bool bigEndian : {false, true}) {
            const QString text = CsvText::DecodeFile(file(bigEndian, c.units, c.tail));
            EXPECT_EQ(text, c.text) << c.name << (bigEndian ? " BE" : " LE");
            // These texts hold characters that Windows-1252 lacks, so they go through UTF-8 with
            // its mark. The replacement character is an ordinary character there and comes back
            // unchanged.
            EXPECT_EQ(CsvText::DecodeFile(CsvText::EncodeFile(text)), text) << c.name;
        }

    // The floor plan of a zone: checked, written out and read back unchanged.
    const QList<char16_t> zone = {u'Z', u';', u'1', u';', u'0', u';', u'"', u'R', u'"', u';', u'"', u'p', 0xDFFF, u'"'};
    TCsvStructure read, again;
    QString message;
    ASSERT_TRUE(TSaveLoadCSV().CheckSyntax(TSaveLoadCSV::ReadLines(file(false, zone, {})), QLatin1Char(';'), {1}, message, &read)) << message.toStdString();
    EXPECT_EQ(read.Nodes.value(0).FloorPlan, QStringLiteral("p") + bad);
    // BuildLines puts the S line first, which is why the next check can start with a comma and
    // still read the semicolons.
    const QByteArray written = CsvText::EncodeFile(TSaveLoadCSV::BuildLines(read, QLatin1Char(';')).join(QStringLiteral("\r\n")));
    ASSERT_TRUE(TSaveLoadCSV().CheckSyntax(TSaveLoadCSV::ReadLines(written), QLatin1Char(','), {1}, message, &again));
    EXPECT_EQ(again.Nodes.value(0).FloorPlan, read.Nodes.value(0).FloorPlan);
}

int main(int argc, char **argv)
{
    // Qt reads this variable when the application object is created, so it must be set before
    // that. The offscreen platform lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object lives until main returns, so it is there for every test.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is nonzero when a test fails, which passes the failure on to whatever started the
    // program.
    return RUN_ALL_TESTS();
}

// The logic of the fan parameter editor without the communication: layout
// figures, group letters, hide and field rules, the display of read values,
// the answer handling of the query list, the order of the set list, the key
// filter, the sensor-unit split, address tracking, layout keys, FCL error
// texts and the RFID hash and states; both lists take their answers from the
// FCL answer handler's signals while they listen.

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/tests/ShellTestSupport.h"
#include "ventiq/editors/EditFanParams.h"
#include "ventiq/editors/EditFehlerliste.h"
#include "ventiq/editors/FanParamGroups.h"
#include "ventiq/editors/FanParamModel.h"
#include "ventiq/editors/FanQueryList.h"
#include "ventiq/editors/FanSetList.h"
#include "ventiq/editors/RFIDPassword.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// Builds an attribute whose hide list is the given entries. Both flags are set along with the
// list, so the attribute is marked as one that affects others. The entries are taken by value and
// moved in, so a caller can pass a braced list.
std::unique_ptr<TFCLAttributEntry> hider(std::vector<TFCLMaskoutEntry> entries)
{
    auto a = std::make_unique<TFCLAttributEntry>();
    a->DisablesOthers = true;
    a->FHasDisableList = true;
    a->FDisableList = std::move(entries);
    return a;
}

// Builds the parsed form of an answer. The command is fixed to GET, so a test that feeds a SET
// answer through the handler's signal has to overwrite befehl itself. Without a status argument
// the status is a null string.
TAnswerRecord answer(int intf, const QString &addr, const QString &param, const QString &value, const QString &status = QString())
{
    TAnswerRecord r;
    r.interfaceID = intf;
    r.ventilatoradresse = addr;
    r.befehl = QStringLiteral("GET");
    r.parameter = param;
    r.wert = value;
    r.status = status;
    return r;
}
// Builds the text form that belongs to answer(): raw(1, "5", "CURRENT_SPEED", "1200") gives
// RETURN(GET(1:5, CURRENT_SPEED), 1200);. The three strings go in with one arg() call, so a
// percent sign inside one of them is not taken for a later placeholder.
QString raw(int intf, const QString &addr, const QString &param, const QString &value)
{
    return QStringLiteral("RETURN(GET(%1:%2, %3), %4);").arg(intf).arg(addr, param, value);
}
} // namespace

TEST(ParameterLayout, LinePitchValueColumnAndGroupLetters)
{
    // 0.9 × 100 / 11 is about 8.18, which is no tie and simply rounds down to 8.
    EXPECT_EQ(TGroupDefinition::LinePitch(100), 8);
    EXPECT_EQ(TGroupDefinition::ValueColumn(421), 220);
    // 0.9 × h / 11 exactly halfway: ties go to the even neighbour.
    EXPECT_EQ(TGroupDefinition::LinePitch(55), 4);  // 4.5 → 4
    // The two ties are needed together: rounding half up would also give 14 here but 5 for the
    // height 55, while plain truncation would give 4 there but 13 here.
    EXPECT_EQ(TGroupDefinition::LinePitch(165), 14); // 13.5 → 14
    // The last letter has no group type of its own in this table: it falls back to gtSettings, the
    // same type that E gives.
    const QList<QPair<QString, TGroupTypes>> letters = {{QStringLiteral("E"), gtSettings},     {QStringLiteral("S"), gtSettingsSingle},
                                                        {QStringLiteral("I"), gtInformation},  {QStringLiteral("F"), gtFailureList},
                                                        {QStringLiteral("D"), gtBackupRestore}, {QStringLiteral("R"), gtRFIDPassword},
                                                        {QStringLiteral("Q"), gtSettings}};
    for (const auto &l : letters)
        EXPECT_EQ(GroupTypeOfLetter(l.first), l.second) << l.first.toStdString();
}

TEST(ParameterLayout, SortKeysSortAsTextAndAnEqualKeyGoesAbove)
{
    // The key is filled with zeros to three digits, so that text order equals number order up to
    // 999: "005" sorts before "010", whereas "5" would sort behind "10".
    EXPECT_EQ(Tf_EditFanParams::SortKey(5), QStringLiteral("005"));
    QStringList keys;
    keys.insert(Tf_EditFanParams::InsertPosition(keys, Tf_EditFanParams::SortKey(200)), Tf_EditFanParams::SortKey(200));
    // A four-digit key breaks the number order: compared as text, "1000" is less than "200"
    // because 1 comes before 2, so it is inserted at position 0 in front of the key that is
    // already there.
    keys.insert(Tf_EditFanParams::InsertPosition(keys, Tf_EditFanParams::SortKey(1000)), Tf_EditFanParams::SortKey(1000));
    EXPECT_EQ(keys, QStringList({QStringLiteral("1000"), QStringLiteral("200")}));
    // A later line with an equal key is placed before the earlier one.
    EXPECT_EQ(Tf_EditFanParams::InsertPosition(keys, QStringLiteral("200")), 1);
    // The equal key here is the first one, so the position is 0; a search for the place behind
    // equal keys would give 1 here and 2 for "200".
    EXPECT_EQ(Tf_EditFanParams::InsertPosition(keys, QStringLiteral("1000")), 0);
}

// Each case builds one attribute with one hide entry and asks it with one value. The value read
// stands on the left of the comparison and the entry's maskout on the right.
TEST(ParameterRules, HideEntriesByTestAndSubfamily)
{
    struct Case
    {
        const char *criteria, *maskout, *value;
        int entrySubfamily, fanSubfamily;
        bool hit;
    };
    // With "<" and maskout 10 the value 9.5 hits and 10 itself does not, so the limit is
    // exclusive. A threshold written with a blank, "1 000", still counts as a number. "=" compares
    // text with case, and "N" is its opposite. The subfamilies are bit masks: 2 and 3 share the
    // bit 2 and take part, 2 and 4 share none.
    const Case cases[] = {
        {"<", "10", "9.5", 0, 0, true},     {"<", "10", "10", 0, 0, false},   {">", "1 000", "1001", 0, 0, true},
        {"=", "SPEED", "SPEED", 0, 0, true}, {"=", "SPEED", "speed", 0, 0, false}, {"N", "SPEED", "SENSOR", 0, 0, true},
        {"N", "SPEED", "SPEED", 0, 0, false},
        // Two characters are never evaluated.
        {"<=", "10", "1", 0, 0, false},
        // Subfamily: 0 on either side takes part; no shared bit does not.
        {"=", "A", "A", 2, 0, true},         {"=", "A", "A", 2, 3, true},        {"=", "A", "A", 2, 4, false},
        // A value that is no number is skipped.
        {"<", "10", "abc", 0, 0, false},
    };
    for (const Case &c : cases) {
        auto a = hider({{3, QString::fromUtf8(c.maskout), QString::fromUtf8(c.criteria), 1, 110, 1, c.entrySubfamily}});
        // Starts empty for each case, so its size alone tells a hit from a miss.
        TParameterMaskoutArray out;
        a->CheckDisableEntries(QString::fromUtf8(c.value), out, c.fanSubfamily);
        EXPECT_EQ(out.size(), c.hit ? 1 : 0) << c.criteria << " " << c.maskout << " " << c.value;
        if (c.hit) {
            // The result names its target first: the entry's 110 comes out in front and its
            // leading 3 at the end. DisableAttributes takes the same record as attribute id,
            // action and group.
            EXPECT_EQ(out.first(), (TParameterMaskout{110, 1, 3}));
        }
    }
}

// Applies one action to one of two equal group entries, then checks the changed entry, the
// untouched one and the state after clearing.
TEST(ParameterRules, DisableActionsChangeTheShowModes)
{
    struct Case
    {
        TAttributShowMode before;
        int art;
        TAttributShowMode after;
    };
    // Action 0 shows, 1 hides, 2 makes read-only by rule and 3 hides as read-only; the unknown
    // action 7 changes nothing. The mode before matters: hiding a read-only field gives
    // areadonlyhide rather than ahide, so that the read-only property is kept, and a field that is
    // read-only already does not turn into areadonlyrule.
    const Case cases[] = {
        {ahide, 0, ashow},           {ashow, 1, ahide},          {areadonly, 1, areadonlyhide}, {areadonlyhide, 1, areadonlyhide},
        {ashow, 2, areadonlyrule},   {areadonly, 2, areadonly},  {ashow, 3, areadonlyhide},     {ashow, 7, ashow},
    };
    for (const Case &c : cases) {
        TDeviceEntry d(2, 0, false);
        auto a = std::make_unique<TFCLAttributEntry>();
        a->AttributID = 110;
        a->GroupEntries.push_back({3, 1, -1, QStringLiteral("x"), nullptr, c.before});
        // Same attribute and same mode as the entry above, but group 4. It shows that an action is
        // applied by attribute and group, not to the whole attribute.
        a->GroupEntries.push_back({4, 1, -1, QStringLiteral("x"), nullptr, c.before});
        d.FFCLAttribute.push_back(std::move(a));
        // The second action names an attribute that the device does not have and must be passed
        // over. It carries group 4, so matching by group alone would be noticed: in the first case
        // it would turn the second entry from ahide to ashow.
        d.DisableAttributes({{110, c.art, 3}, {999, 0, 4}});
        EXPECT_EQ(d.FFCLAttribute[0]->GroupEntries[0].FShow, c.after) << c.art;
        EXPECT_EQ(d.FFCLAttribute[0]->GroupEntries[1].FShow, c.before) << "other group untouched";
        // Clearing the display data undoes it.
        d.ClearDisplayData(nullptr, {});
        const TAttributShowMode cleared = d.FFCLAttribute[0]->GroupEntries[0].FShow;
        // Clearing does not bring back the mode from before the action. The first case started
        // with ahide, which is not accepted here: a field has to come out visible, either editable
        // or read-only.
        EXPECT_TRUE(cleared == ashow || cleared == areadonly);
    }
}

// Each case takes the two steps a field rule takes: the operator text becomes a code, and the code
// is then applied to the field's own value and the other field's value.
TEST(ParameterRules, FieldRuleOperators)
{
    const QLocale de(QLocale::German);
    struct Case
    {
        const char *op;
        const char *own, *other;
        bool holds;
    };
    // Under the German locale both "5,5" and "5.4" have to be read as decimals: 5.5 > 5.4 holds,
    // while a dot taken as a thousands separator would make the second value 54. "-" means not
    // equal. An unknown operator and a value that is no number both give false, so such a rule
    // counts as not met.
    const Case cases[] = {
        {">", "5,5", "5.4", true},  {">", "5", "5", false},   {">=", "5", "5", true}, {"<", "4", "5", true},
        {"<=", "6", "5", false},    {"-", "5", "5", false},    {"-", "5", "6", true},  {"?", "1", "2", false},
        {">", "abc", "1", false},
    };
    for (const Case &c : cases) {
        const int code = RuleOperatorCode(QStringLiteral("X"), QString::fromUtf8(c.op));
        EXPECT_EQ(RuleHolds(code, QString::fromUtf8(c.own), QString::fromUtf8(c.other), de), c.holds) << c.op << " " << c.own << " " << c.other;
    }
    EXPECT_EQ(RuleOperatorCode(QStringLiteral("X"), QStringLiteral("-")), 5);
    // The text comes back with its two placeholders still in it; putting in the field names is
    // left to the caller.
    EXPECT_EQ(RuleToText(5), QStringLiteral("Value of %0:s must not be equal to %1:s!"));
    EXPECT_TRUE(RuleToText(-1).isEmpty());
}

TEST(ParameterDisplay, ValuesByFormatCode)
{
    // The locale decides on the decimal separator of the shown text; the values themselves are
    // written with a dot in all cases.
    const QLocale de(QLocale::German), c(QLocale::c());
    struct Case
    {
        const char *param, *value, *format;
        const QLocale *locale;
        const char *shown;
    };
    const Case cases[] = {
        {"X", "12.345", "F", &de, "12,34"}, // ties to even on the decimal digits
        {"X", "12.355", "F", &de, "12,36"}, {"X", "0.125", "E", &c, "0.12"},  {"X", "2.675", "Z", &c, "2.68"},
        {"X", "99.999", "F", &c, "100"},     {"X", "-1.005", "F", &c, "-1"},   {"X", "3.10", "F", &c, "3.1"},
        {"X", "12.345", "I", &c, "12.345"},  {"X", "abc.4567", "F", &c, "abc.45"},
        {"IDENTIFICATION", "7", "I", &c, "0007"}, {"IDENTIFICATION", "255", "I", &c, "00FF"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(TFanQueryList::DisplayValue(QString::fromUtf8(k.param), QString::fromUtf8(k.value), QString::fromUtf8(k.format), *k.locale),
                  QString::fromUtf8(k.shown))
            << k.value << " " << k.format;
}

TEST(ParameterQueryList, AnswersFillControlsAndDriveTheReading)
{
    QStringList sent;
    int attributesRead = 0, disableRead = 0;
    // The callbacks are told apart by what ends: the first counts the end of the hide queries, the
    // second the end of the attribute queries. The third takes a string and is called for a sensor
    // unit.
    TFanQueryList list(nullptr, [&] { ++disableRead; }, [&] { ++attributesRead; }, [](const QString &) {}, {});
    list.DialogActive = [] { return true; };
    list.Sender = [&](int, const QString &l) { sent << l; };
    QWidget parking;
    list.ParkingPanel = [&] { return &parking; };
    QLineEdit speed, setValue;
    speed.setReadOnly(true);
    // The %s is filled with interface and address when the line is sent, giving 1:5 here. The last
    // two numbers are the parameter set the line belongs to (0 for none) and the kind of reading:
    // 1 is used here for attributes, 2 in the next test for hide queries and 1001 for the failure
    // memory.
    list.AddQuery(QStringLiteral("GET(%s, CURRENT_SPEED);"), QStringLiteral("5"), &speed, 1, QStringLiteral("I"), false, 0, 1);
    list.AddQuery(QStringLiteral("GET(%s, SET_VALUE_PWM);"), QStringLiteral("5"), &setValue, 1, QStringLiteral("F"), false, 0, 1);
    // The line of the read-only display is marked for continuous reading, the line of the editable
    // field is not. A field read again and again would have its text replaced by each answer.
    EXPECT_TRUE(list.Queries()[0]->ContinousRead);
    EXPECT_FALSE(list.Queries()[1]->ContinousRead);

    // Another fan's answer changes nothing; interface 0 and -1 are ours.
    list.ProcessAnswer(raw(1, QStringLiteral("6"), QStringLiteral("CURRENT_SPEED"), QStringLiteral("100")),
                       answer(1, QStringLiteral("6"), QStringLiteral("CURRENT_SPEED"), QStringLiteral("100")), QString());
    EXPECT_EQ(list.Count(), 2);
    // The text names interface 1 while the record carries 0, so the record's interface is the one
    // thing that differs from a regular answer of this fan.
    list.ProcessAnswer(raw(0, QStringLiteral("5"), QStringLiteral("CURRENT_SPEED"), QStringLiteral("1200")).replace(QStringLiteral("0:5"), QStringLiteral("1:5")),
                       answer(0, QStringLiteral("5"), QStringLiteral("CURRENT_SPEED"), QStringLiteral("1200")), QString());
    EXPECT_EQ(speed.text(), QStringLiteral("1200"));
    // An answered line is taken off the list; what is left in the count are the lines still
    // waiting for an answer.
    EXPECT_EQ(list.Count(), 1);
    // ERR_TIMEOUT: the not-available text, an empty cache entry.
    list.ProcessAnswer(raw(1, QStringLiteral("5"), QStringLiteral("SET_VALUE_PWM"), QStringLiteral("ERR_TIMEOUT")),
                       answer(-1, QStringLiteral("5"), QStringLiteral("SET_VALUE_PWM"), QStringLiteral("ERR_TIMEOUT")), QString());
    EXPECT_EQ(setValue.text(), TFanQueryList::NotAvailableText());
    EXPECT_EQ(setValue.text(), QStringLiteral("n/a"));
    EXPECT_TRUE(list.GetCacheValue(QStringLiteral("1:5"), QStringLiteral("SET_VALUE_PWM")).isEmpty());
    EXPECT_EQ(list.Count(), 0);
    // A time-out counts as an answer: it removes its line, the list becomes empty and the end of
    // the reading is reported, exactly once. If such a line stayed, one dead parameter would keep
    // the reading from ending.
    EXPECT_EQ(attributesRead, 1);
    // The cache belongs to the fan: fan 6's value is not fan 5's.
    EXPECT_EQ(list.GetCacheValue(QStringLiteral("1:5"), QStringLiteral("CURRENT_SPEED")), QStringLiteral("1200"));
    EXPECT_TRUE(list.GetCacheValue(QStringLiteral("1:6"), QStringLiteral("CURRENT_SPEED")).isEmpty());

    // A value read before the fan was out of communication is none once it
    // is back (it may have restarted with its defaults); what it gives then
    // is kept again.
    TStructureTreeNodeData fan5(0);
    fan5.NodeType = stFanNode;
    fan5.SetFailureStatus(8);
    // The cache asks for the fan's loss count by the same "interface:address" key under which
    // values are stored. Any other key gets 0, which means no loss.
    list.FanLossCount = [&fan5](const QString &key) { return key == QLatin1String("1:5") ? fan5.CommunicationLosses() : 0u; };
    list.SetCacheValue(QStringLiteral("1:5"), QStringLiteral("MAX_SPEED"), QStringLiteral("3000"));
    EXPECT_EQ(list.GetCacheValue(QStringLiteral("1:5"), QStringLiteral("MAX_SPEED")), QStringLiteral("3000"));
    // The value was stored at loss count 0. Status 10 raises the count to 1, and going back to 8
    // does not lower it, so the stored value no longer matches and is given out as empty. The
    // value 2800 is stored at count 1 and is valid again.
    fan5.SetFailureStatus(10);
    fan5.SetFailureStatus(10); // a second time-out is the same loss
    fan5.SetFailureStatus(8);
    EXPECT_EQ(fan5.CommunicationLosses(), 1u);
    EXPECT_TRUE(list.GetCacheValue(QStringLiteral("1:5"), QStringLiteral("MAX_SPEED")).isEmpty());
    list.SetCacheValue(QStringLiteral("1:5"), QStringLiteral("MAX_SPEED"), QStringLiteral("2800"));
    EXPECT_EQ(list.GetCacheValue(QStringLiteral("1:5"), QStringLiteral("MAX_SPEED")), QStringLiteral("2800"));
}

TEST(ParameterQueryList, ParameterSetFilterAndStatusLineGoOutTwice)
{
    QStringList sent;
    int disableRead = 0;
    TFanQueryList list(nullptr, [&] { ++disableRead; }, [] {}, [](const QString &) {}, {});
    list.DialogActive = [] { return true; };
    list.Sender = [&](int, const QString &l) { sent << l; };
    // This line has to be answered before the others can go out, because its value decides which
    // of them are still wanted.
    list.AddQuery(QStringLiteral("GET(%s, CURRENT_PARAMETER_SET);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 0, 2);
    // One line for each set from 0 to 3. Set 0 means that the line is wanted with any set, so it
    // stays whatever the fan answers. arg() replaces %1 and leaves %s for the list to fill in.
    for (int set : {0, 1, 2, 3})
        list.AddQuery(QStringLiteral("GET(%s, A%1);").arg(set), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, set, 2);
    list.AddQuery(QStringLiteral("GET(%s, STATUS);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 0, 2);
    // Sends the parameter-set query alone; the other five lines wait for its answer.
    list.SendDisableQueries();
    EXPECT_EQ(sent, QStringList{QStringLiteral("GET(1:1, CURRENT_PARAMETER_SET);")});
    sent.clear();
    list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("CURRENT_PARAMETER_SET"), QStringLiteral("2")),
                       answer(1, QStringLiteral("1"), QStringLiteral("CURRENT_PARAMETER_SET"), QStringLiteral("2")), QString());
    // Sets 1 and 3 are gone; the status line goes out first and again at
    // its place. The answered line is not sent again: a second answer to it
    // would be taken for the next read of the same line.
    EXPECT_EQ(sent, QStringList({QStringLiteral("GET(1:1, STATUS);"), QStringLiteral("GET(1:1, A0);"), QStringLiteral("GET(1:1, A2);"),
                                 QStringLiteral("GET(1:1, STATUS);")}));
    // A0, A2 and STATUS. The status line was sent twice but is one entry, so a single answer to it
    // in the loop below is enough to finish the reading.
    EXPECT_EQ(list.Count(), 3);
    for (const char *p : {"A0", "A2", "STATUS"})
        list.ProcessAnswer(raw(1, QStringLiteral("1"), QLatin1String(p), QStringLiteral("1")),
                           answer(1, QStringLiteral("1"), QLatin1String(p), QStringLiteral("1")), QString());
    EXPECT_EQ(disableRead, 1);
    EXPECT_FALSE(list.HasDisableQueries());
}

TEST(ParameterQueryList, FailureMemoryRowsAndMalformedValues)
{
    TFanQueryList list(nullptr, [] {}, [] {}, [](const QString &) {}, {});
    list.DialogActive = [] { return true; };
    list.Sender = [](int, const QString &) {};
    QTreeWidget lv;
    lv.setColumnCount(2);
    // The entries are added out of order and one has no number, so that the row has to come from
    // the digits in the parameter name and not from the position in the list.
    for (const char *p : {"ERROR3", "ERROR1", "ERRORX"})
        list.AddQuery(QStringLiteral("GET(%s, %1);").arg(QLatin1String(p)), QStringLiteral("1"), &lv, 1, QStringLiteral("T"), false, 0, 1001);
    // The value "x" is not shown anywhere. The text for the second column is the last argument of
    // ProcessAnswer, and the first column gets the entry number.
    list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("ERROR3"), QStringLiteral("x")),
                       answer(1, QStringLiteral("1"), QStringLiteral("ERROR3"), QStringLiteral("x")), QStringLiteral("Overtemperature"));
    ASSERT_EQ(lv.topLevelItemCount(), 3); // rows 1 and 2 made on the way
    EXPECT_EQ(lv.topLevelItem(2)->text(0), QStringLiteral("3"));
    EXPECT_EQ(lv.topLevelItem(2)->text(1), QStringLiteral("Overtemperature"));
    list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("ERRORX"), QStringLiteral("x")),
                       answer(1, QStringLiteral("1"), QStringLiteral("ERRORX"), QStringLiteral("x")), QStringLiteral("Motor blocked"));
    // A name without a number has no row of its own and is written to the first one.
    EXPECT_EQ(lv.topLevelItem(0)->text(1), QStringLiteral("Motor blocked"));

    // Failures with their times (format I): each answer goes to the row of
    // its entry whatever order the answers come in, and a second read of the
    // page fills the same rows again.
    lv.clear();
    struct Answer
    {
        const char *parameter, *value, *status, *format;
    };
    // ERROR_TIMEn fills the first column and ERRORn the second column of row n - 1. ERROR_TIME2
    // comes first, so row 2 exists before row 1 has anything to show. The third entry has no
    // failure text, and its time-out leads to "n/a" in the first column.
    const Answer answers[] = {{"ERROR_TIME2", "1200", "", "I"},
                              {"ERROR1", "ERR_OVERTEMPERATURE", "Overtemperature", "F"},
                              {"ERROR2", "ERR_MOTOR_BLOCKED", "Motor blocked", "F"},
                              {"ERROR_TIME1", "1234", "", "I"},
                              {"ERROR_TIME3", "ERR_TIMEOUT", "", "I"}};
    for (int pass = 0; pass < 2; ++pass) {
        // The lines have to be added again in each pass because answered lines leave the list. The
        // rows in the tree stay, so the second pass would end with more than three of them if
        // answers appended rows.
        for (const Answer &a : answers)
            list.AddQuery(QStringLiteral("GET(%s, %1);").arg(QLatin1String(a.parameter)), QStringLiteral("1"), &lv, 1, QLatin1String(a.format), false, 0,
                          1001);
        for (const Answer &a : answers)
            list.ProcessAnswer(raw(1, QStringLiteral("1"), QLatin1String(a.parameter), QLatin1String(a.value)),
                               answer(1, QStringLiteral("1"), QLatin1String(a.parameter), QLatin1String(a.value)), QLatin1String(a.status));
        ASSERT_EQ(lv.topLevelItemCount(), 3) << "pass " << pass;
        const char *rows[][2] = {{"1234", "Overtemperature"}, {"1200", "Motor blocked"}, {"n/a", ""}};
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(lv.topLevelItem(r)->text(0), QLatin1String(rows[r][0])) << "row " << r;
            EXPECT_EQ(lv.topLevelItem(r)->text(1), QLatin1String(rows[r][1])) << "row " << r;
        }
    }
}

TEST(ParameterQueryList, MalformedValuesAreKeptOutOfTheModel)
{
    TFanQueryList list(nullptr, [] {}, [] {}, [](const QString &) {}, {});
    list.DialogActive = [] { return true; };
    list.Sender = [](int, const QString &) {};
    TDeviceEntry device(2, 0, false);
    // The answer to IDENTIFICATION is written into this device entry. It lives on the stack of the
    // test, so the list just refers to it.
    list.CurrentDeviceType = &device;
    // An identification that is no number: an unknown version becomes 0,
    // a known one stays.
    list.AddQuery(QStringLiteral("GET(%s, IDENTIFICATION);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 0, 1);
    list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("IDENTIFICATION"), QStringLiteral("x7")),
                       answer(1, QStringLiteral("1"), QStringLiteral("IDENTIFICATION"), QStringLiteral("x7")), QString());
    EXPECT_EQ(device.ProtocolVerision(), 0);
    device.FProtocolVersion = 5;
    list.AddQuery(QStringLiteral("GET(%s, IDENTIFICATION);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 0, 1);
    // An empty answer is no number either. As a version is already known, the 5 is kept and not
    // reset to 0.
    list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("IDENTIFICATION"), QStringLiteral("")),
                       answer(1, QStringLiteral("1"), QStringLiteral("IDENTIFICATION"), QString()), QString());
    EXPECT_EQ(device.ProtocolVerision(), 5);
    // A parameter set that is no number removes nothing.
    list.AddQuery(QStringLiteral("GET(%s, CURRENT_PARAMETER_SET);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 0, 2);
    list.AddQuery(QStringLiteral("GET(%s, A1);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 1, 2);
    list.AddQuery(QStringLiteral("GET(%s, A2);"), QStringLiteral("1"), nullptr, 1, QStringLiteral("I"), false, 2, 2);
    list.SendDisableQueries();
    list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("CURRENT_PARAMETER_SET"), QStringLiteral("two")),
                       answer(1, QStringLiteral("1"), QStringLiteral("CURRENT_PARAMETER_SET"), QStringLiteral("two")), QString());
    // Both A1 and A2 are still open, although at most one set can be active. The parameter-set
    // line itself is gone, since it was answered, even if with an unusable value.
    EXPECT_EQ(list.Count(), 2);
}

TEST(ParameterQueryList, BackupRestoreStatusPollsUntilFinishedOrFailed)
{
    TFanQueryList list(nullptr, [] {}, [] {}, [](const QString &) {}, {});
    list.DialogActive = [] { return true; };
    list.Sender = [](int, const QString &) {};
    QComboBox action;
    action.setObjectName(QStringLiteral("cb_datasetaction"));
    QList<int> results; // 1 finished, 0 failed, -1 next read
    // Results and requests for a further read go into one list, so the check below covers their
    // order as well as their number.
    list.OnDatasetFinished = [&](bool ok) { results << (ok ? 1 : 0); };
    list.OnDatasetNextRead = [&] { results << -1; };
    for (const char *value : {"BUSY", "FINISHED", "ERR_DATASETERROR"}) {
        // Each value starts with exactly one open query, whatever the previous answer has left in
        // the list.
        list.ClearQueries();
        list.AddQuery(QStringLiteral("GET(%s, DATASET_CUSTOMER_SAVE);"), QStringLiteral("1"), &action, 1, QString(), false, 0, 21);
        list.ProcessAnswer(raw(1, QStringLiteral("1"), QStringLiteral("DATASET_CUSTOMER_SAVE"), QLatin1String(value)),
                           answer(1, QStringLiteral("1"), QStringLiteral("DATASET_CUSTOMER_SAVE"), QLatin1String(value)), QString());
    }
    // BUSY asks for another read and reports no result, FINISHED reports success, and an ERR_
    // value reports failure without a further read.
    EXPECT_EQ(results, QList<int>({-1, 1, 0}));
}

TEST(ParameterSetList, ReorderWithAndWithoutNewAddress)
{
    // The same five lines go through both ways: without a new address the set value is moved
    // behind the reset, with one it is taken out and kept for later.
    for (bool newAddress : {false, true}) {
        TFanSetList list(nullptr);
        QStringList sent;
        list.Sender = [&](int, const QString &l) { sent << l; };
        list.AddQuery(QStringLiteral("SET(1:5, START_PWM, 10);"), QStringLiteral("5"), QStringLiteral("Start"), 1);
        list.AddQuery(QStringLiteral("SET(1:5, SET_VALUE_RPM, 900);"), QStringLiteral("5"), QStringLiteral("Rpm"), 1);
        list.AddQuery(QStringLiteral("SET(1:5, DEVICE_ADDRESS, 7);"), QStringLiteral("5"), QStringLiteral("Addr"), 1);
        list.AddQuery(QStringLiteral("SET(1:5, RESET);"), QStringLiteral("5"), QStringLiteral("Reset"), 1);
        // This set value is behind the reset already. The walk ends at the reset, so the line
        // keeps its place, and the moved SET_VALUE_RPM is put behind it at the end of the list.
        list.AddQuery(QStringLiteral("SET(1:5, SET_VALUE_PWM, 3);"), QStringLiteral("5"), QStringLiteral("after reset"), 1);
        list.ReorderSetvalueCommands(newAddress ? QStringLiteral("7") : QString(), 1);
        // Reordering has to be done before sending: a set value sent in front of the reset would
        // come before the restart instead of after it.
        list.SendQueries();
        if (!newAddress) {
            EXPECT_EQ(sent, QStringList({QStringLiteral("SET(1:5, START_PWM, 10);"), QStringLiteral("SET(1:5, DEVICE_ADDRESS, 7);"),
                                         QStringLiteral("SET(1:5, RESET);"), QStringLiteral("SET(1:5, SET_VALUE_PWM, 3);"),
                                         QStringLiteral("SET(1:5, SET_VALUE_RPM, 900);")}));
            EXPECT_EQ(list.HeldBack(), nullptr);
        } else {
            EXPECT_EQ(sent.size(), 4);
            ASSERT_NE(list.HeldBack(), nullptr);
            // The held line is rewritten from address 5 to 7, as the fan has its new address by
            // then. The rewriting leaves two blanks behind the comma, and the check is on the
            // exact text.
            EXPECT_EQ(list.HeldBack()->query, QStringLiteral("SET(1:7,  SET_VALUE_RPM, 900);"));
            sent.clear();
            // Clearing the list does not drop the held line; it is kept apart from the queries and
            // can still be sent when the others are done.
            list.ClearQueries();
            list.SendPendingSetValueCommand();
            EXPECT_EQ(sent, QStringList{QStringLiteral("SET(1:7,  SET_VALUE_RPM, 900);")});
        }
    }
    // Several fans (set all): each fan's walk starts at its own first line,
    // so the second fan's set value also goes behind its reset. The IO
    // engine's name for the set point (SET_VALUE_IO, the register of the PWM
    // set value) beside the fan's own set value is not sent: one write of
    // the register per Set, with the value of the set value's field.
    {
        TFanSetList list(nullptr);
        QStringList sent;
        list.Sender = [&](int, const QString &l) { sent << l; };
        for (const char *fan : {"5", "6"}) {
            // Taken before this fan's lines are added, so it is the index of its first line. With
            // a walk from 0, the second fan's call would stop at the first fan's reset and leave
            // SET_VALUE_PWM for fan 6 in front of its own reset.
            const size_t first = size_t(list.Count());
            for (const char *line : {"SET(1:%1, SET_VALUE_PWM, 20);", "SET(1:%1, SET_VALUE_IO, 0);", "SET(1:%1, RESET);"})
                list.AddQuery(QString::fromLatin1(line).arg(QLatin1String(fan)), QLatin1String(fan), QString(), 1);
            list.ReorderSetvalueCommands(QString(), 1, first);
        }
        list.SendQueries();
        EXPECT_EQ(sent, QStringList({QStringLiteral("SET(1:5, RESET);"), QStringLiteral("SET(1:5, SET_VALUE_PWM, 20);"),
                                     QStringLiteral("SET(1:6, RESET);"), QStringLiteral("SET(1:6, SET_VALUE_PWM, 20);")}));
    }
    // Which lines go behind the reset: every set value (also under another
    // name or format, and SET_VALUE_IO when it is the only one) and the
    // reduction factor; ordinary settings whose names only resemble a set
    // value stay in front, in their order.
    {
        // The parts are divided by "|", and the reset is added behind them below. It is the
        // parameter name that decides, and it must begin with SET_VALUE: SAVE_SET_VALUE stays in
        // front, and so does FAN_NAME, whose value merely looks like a set value. In the last case
        // both SET_VALUE_IO lines go, the one before SET_VALUE_RPM and the one behind it.
        const struct {
            const char *lines;
            const char *sent;
        } cases[] = {
            {"SET_VALUE_FLOAT, 0|SAVE_SET_VALUE, OFF|SET_VALUE_PWM, 70", "SAVE_SET_VALUE, OFF|RESET|SET_VALUE_FLOAT, 0|SET_VALUE_PWM, 70"},
            {"SET_VALUE_IO, 40|START_PWM, 10", "START_PWM, 10|RESET|SET_VALUE_IO, 40"},
            {"REDUCTION_FACTOR, 50|FAN_NAME, SET_VALUE_X|SET_VALUE_RPM, 900", "FAN_NAME, SET_VALUE_X|RESET|REDUCTION_FACTOR, 50|SET_VALUE_RPM, 900"},
            {"SET_VALUE_IO, 0|SET_VALUE_RPM, 900|SET_VALUE_IO, 1", "RESET|SET_VALUE_RPM, 900"},
        };
        for (const auto &c : cases) {
            TFanSetList list(nullptr);
            QStringList sent;
            // Cuts each line down to its inner part: "SET(1:5, " is nine characters long and ");"
            // two, so the plain reset line becomes RESET.
            list.Sender = [&](int, const QString &l) { sent << l.mid(9).chopped(2); };
            for (const QString &l : QString::fromLatin1(c.lines).split(QLatin1Char('|')))
                list.AddQuery(QStringLiteral("SET(1:5, %1);").arg(l), QStringLiteral("5"), QString(), 1);
            list.AddQuery(QStringLiteral("SET(1:5, RESET);"), QStringLiteral("5"), QString(), 1);
            list.ReorderSetvalueCommands(QString(), 1);
            list.SendQueries();
            EXPECT_EQ(sent.join(QLatin1Char('|')), QLatin1String(c.sent)) << c.lines;
        }
    }
    // RESET_FULL ends the walk too.
    TFanSetList list(nullptr);
    list.AddQuery(QStringLiteral("SET(1:5, RESET_FULL);"), QStringLiteral("5"), QString(), 1);
    list.AddQuery(QStringLiteral("SET(1:5, SET_VALUE_RPM, 1);"), QStringLiteral("5"), QString(), 1);
    list.ReorderSetvalueCommands(QString(), 1);
    EXPECT_EQ(list.Queries()[0]->query, QStringLiteral("SET(1:5, RESET_FULL);"));
}

TEST(ParameterSetList, ProgressAndFailures)
{
    TFanSetList list(nullptr);
    list.Sender = [](int, const QString &) {};
    QList<int> progress;
    // The figure follows the place of the answered entry, not the number of answers: A is the
    // first of three and gives 33, C is the third and gives 100 although B is still open. Counting
    // answers would give 66.
    list.FOnUpdateProgress = [&](int p) { progress << p; };
    for (const char *p : {"A", "B", "C"})
        list.AddQuery(QStringLiteral("SET(1:5, %1, 1);").arg(QLatin1String(p)), QStringLiteral("5"), QLatin1String(p), 1);
    list.SendQueries();
    TAnswerRecord a = answer(1, QStringLiteral("5"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("ERR_OK"));
    list.ProcessAnswer(QStringLiteral("RETURN(SET(1:5, A, 1), ERR_OK);"), a);
    // The last entry answered first: 100, the open one is a failure without cause.
    a.parameter = QStringLiteral("C");
    a.status = QStringLiteral("ERR_VALUE_OUT_OF_RANGE");
    list.ProcessAnswer(QStringLiteral("RETURN(SET(1:5, C, 1), ERR_VALUE_OUT_OF_RANGE);"), a);
    EXPECT_EQ(progress, QList<int>({33, 100}));
    TSetErrorRec rec;
    // Failures come in list order, not in the order of the answers: first B, which was not
    // answered at all, then C with its status. A was answered with ERR_OK and is left out.
    // GetNextError goes on from where GetFirstError stopped, so the latter has to be called first.
    ASSERT_TRUE(list.GetFirstError(rec));
    EXPECT_EQ(rec.Attribute, QStringLiteral("B"));
    EXPECT_TRUE(rec.Error.isEmpty());
    ASSERT_TRUE(list.GetNextError(rec));
    EXPECT_EQ(rec.Error, QStringLiteral("ERR_VALUE_OUT_OF_RANGE"));
    EXPECT_FALSE(list.GetNextError(rec));
    // A, B and C are ordinary settings, so the list is not one of set values alone.
    EXPECT_FALSE(list.IsSetValueOnly(false));
    TFanSetList only(nullptr);
    // An empty list asked with true gives true; below, a list with just a set value gives true
    // even when asked with false.
    EXPECT_TRUE(only.IsSetValueOnly(true));
    only.AddQuery(QStringLiteral("SET(1:5, SET_VALUE_RPM, 1);"), QStringLiteral("5"), QString(), 1);
    EXPECT_TRUE(only.IsSetValueOnly(false));
}

TEST(ParameterLists, TakeTheHandlersAnswersWhileTheyListen)
{
    TFCLAnswerHandler handler;
    const QString setLine = QStringLiteral("RETURN(SET(1:5, A, 1), ERR_OK);");
    TAnswerRecord set = answer(1, QStringLiteral("5"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("ERR_OK"));
    // The helper writes GET, but this record stands for the answer to a SET command.
    set.befehl = QStringLiteral("SET");
    QList<int> progress;
    // Held by pointer so that the list can be destroyed in the middle of the test while the
    // handler lives on.
    auto setList = std::make_unique<TFanSetList>(nullptr);
    setList->Sender = [](int, const QString &) {};
    setList->FOnUpdateProgress = [&](int p) { progress << p; };
    setList->AddQuery(QStringLiteral("SET(1:5, A, 1);"), QStringLiteral("5"), QStringLiteral("A"), 1);
    setList->SendQueries();
    setList->ListenTo(&handler);
    Q_EMIT handler.SetAnswerReceived(setLine, set);
    // A null handler ends the listening, so the next signal must not add to the progress.
    setList->ListenTo(nullptr);
    Q_EMIT handler.SetAnswerReceived(setLine, set);
    setList->ListenTo(&handler);
    setList->ListenTo(&handler); // listens once
    Q_EMIT handler.SetAnswerReceived(setLine, set);
    // Three signals, two entries: the one sent while the list was not listening is missing, and
    // the double ListenTo did not cause a double call, which would have made it three.
    EXPECT_EQ(progress, QList<int>({100, 100}));
    // The list is still connected at this point. Its end has to end the connection too, or the
    // next signal would call into freed memory.
    setList.reset(); // a list that is gone is not called
    Q_EMIT handler.SetAnswerReceived(setLine, set);
    EXPECT_EQ(progress.size(), 2);

    // What the query list throws stays on its side of the signal, logged.
    int units = 0;
    // Takes the place of the callback for the sensor unit. It counts first and throws then, so the
    // test can tell that it was really reached.
    auto refuseUnit = [&](const QString &) {
        ++units;
        throw std::runtime_error("unit refused");
    };
    TFanQueryList queries(nullptr, [] {}, [] {}, refuseUnit, {});
    queries.DialogActive = [] { return true; };
    queries.Sender = [](int, const QString &) {};
    queries.AddQuery(QStringLiteral("GET(%s, SENSOR_UNIT);"), QStringLiteral("5"), nullptr, 1, QString(), false, 0, 1);
    queries.ListenTo(&handler);
    // Set before the signal is sent, so that the message it causes falls into the counted part of
    // the log.
    LogMark log;
    Q_EMIT handler.GetAnswerReceived(raw(1, QStringLiteral("5"), QStringLiteral("SENSOR_UNIT"), QStringLiteral("Pa")),
                                     answer(1, QStringLiteral("5"), QStringLiteral("SENSOR_UNIT"), QStringLiteral("Pa")), QString());
    // Qt does not support exceptions that leave a slot and pass through the signal, so the list
    // has to catch this one itself. Reaching this line shows that it did.
    EXPECT_EQ(units, 1);
    EXPECT_EQ(log.Count(QStringLiteral("Ventilatorantwortverarbeitung -> Status: unit refused")), 1);
}

TEST(ParameterInput, KeyFilter)
{
    struct Case
    {
        char format;
        float min;
        const char *text;
        char key;
        bool allowed;
    };
    // The text is what the field holds before the key. A minus is allowed when the minimum is
    // below 0. The decimal separator passes in F but not in I, and just once: "1,5" takes no
    // second comma. The dot is refused in E because the separator handed in is the comma.
    // Backspace and tab pass, as without them the field could not be corrected or left. T takes
    // letters as well.
    const Case cases[] = {
        {'I', 0, "", '5', true},    {'I', 0, "", 'a', false},   {'I', 0, "", '-', false},  {'I', -10, "", '-', true},
        {'I', 0, "1", ',', false},  {'F', 0, "1", ',', true},   {'F', 0, "1,5", ',', false}, {'E', 0, "", '.', false},
        {'M', 0, "", '\b', true},   {'L', 0, "", '\t', true},   {'T', 0, "", 'a', true},   {'F', -1, "", '-', true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tf_EditFanParams::KeyAllowed(QChar(c.format), c.min, QString::fromLatin1(c.text), QChar(c.key), QLatin1Char(',')), c.allowed)
            << c.format << " '" << c.key << "'";
}

TEST(ParameterInput, SensorUnitAddressesAndValuesThatFitTheLine)
{
    bool known = false;
    // With kind 2 the unit is split into six pairs of characters: "Pa/s" gives "Pa" and "/s", and
    // the other four lines are filled with blanks, so that the rest of a longer old unit is
    // overwritten.
    const QStringList modbus = Tf_EditFanParams::SensorUnitLines(1, QStringLiteral("5"), QStringLiteral("Pa/s"), 2, &known);
    ASSERT_EQ(modbus.size(), 6);
    EXPECT_EQ(modbus.first(), QStringLiteral("SET(1:5, SENSOR_UNIT_WRITE1, \"Pa\");"));
    EXPECT_EQ(modbus.at(1), QStringLiteral("SET(1:5, SENSOR_UNIT_WRITE2, \"/s\");"));
    EXPECT_EQ(modbus.last(), QStringLiteral("SET(1:5, SENSOR_UNIT_WRITE6, \"  \");"));
    // With kind 1 each of ten lines carries one character, in reverse order. The twelve letters
    // are cut to ten, A to J, so the first line gets J and the tenth gets A; K and L are lost.
    const QStringList ruvo = Tf_EditFanParams::SensorUnitLines(1, QStringLiteral("1/1"), QStringLiteral("ABCDEFGHIJKL"), 1, &known);
    ASSERT_EQ(ruvo.size(), 10);
    EXPECT_EQ(ruvo.first(), QStringLiteral("SET(1:1/1, SENSOR_UNIT_WRITE1, \"J\");"));
    EXPECT_EQ(ruvo.last(), QStringLiteral("SET(1:1/1, SENSOR_UNIT_WRITE10, \"A\");"));
    // For a kind it does not know, the function gives no lines and reports that through the flag,
    // so a caller can tell this from a unit that was written.
    EXPECT_TRUE(Tf_EditFanParams::SensorUnitLines(1, QStringLiteral("5"), QStringLiteral("x"), 9, &known).isEmpty());
    EXPECT_FALSE(known);

    QString addr;
    // Each step hands in the address found so far. Group and fan address can come in either order
    // and give the same "3/7", since each replaces its own half.
    for (const auto &step : {QPair<const char *, const char *>{"FAN_GROUP", "3"}, {"FAN_ADDRESS", "7"}})
        addr = Tf_EditFanParams::TrackAddress(QLatin1String(step.first), QLatin1String(step.second), addr);
    EXPECT_EQ(addr, QStringLiteral("3/7"));
    addr.clear();
    for (const auto &step : {QPair<const char *, const char *>{"FAN_ADDRESS", "7"}, {"FAN_GROUP", "3"}})
        addr = Tf_EditFanParams::TrackAddress(QLatin1String(step.first), QLatin1String(step.second), addr);
    EXPECT_EQ(addr, QStringLiteral("3/7"));
    // A device address is a whole address by itself and needs no group.
    EXPECT_EQ(Tf_EditFanParams::TrackAddress(QStringLiteral("DEVICE_ADDRESS"), QStringLiteral("12"), QString()), QStringLiteral("12"));

    // These characters have a meaning in a command line: the comma divides arguments, brackets,
    // quotes and the semicolon delimit them, and a line break ends the line. A value such as "x)"
    // would close the command too early. Blanks and dots do no harm.
    for (const char *bad : {"a\"b", "x)", "y;", "1,5", "f(", "line\nbreak"})
        EXPECT_FALSE(Tf_EditFanParams::ValueFitsLine(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(Tf_EditFanParams::ValueFitsLine(QStringLiteral("LUEFTER 1.5")));
}

TEST(ParameterTexts, FCLErrorText)
{
    // A code without a text of its own is shown behind "Unknown error: ", so it is not lost. This
    // also holds for ERR_DATASETERROR, although the query list knows it as a failure, and for an
    // empty code, where nothing follows the colon.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("ERR_TIMEOUT"), QStringLiteral("Timeout")},
        {QStringLiteral("ERR_NO_PERMISSION"), QStringLiteral("No write permission")},
        {QStringLiteral("ERR_VALUE_OUT_OF_RANGE"), QStringLiteral("Value out of range")},
        {QStringLiteral("ERR_WRONG_INTERFACE"), QStringLiteral("Wrong interface")},
        {QStringLiteral("ERR_DATASETERROR"), QStringLiteral("Unknown error: ERR_DATASETERROR")},
        {QString(), QStringLiteral("Unknown error: ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FCLErrorText(c.first), c.second);
    TEditFehlerliste w(nullptr);
    w.FehlerAusgeben(QStringLiteral("Fan 1"), QStringLiteral("5"), QStringLiteral("127.0.0.1:502"), QStringLiteral("Start PWM"), QStringLiteral("ERR_TIMEOUT"));
    // The heading is followed by an empty line, then one line per failure with the five parts
    // joined by " - ". The last part is the error text, not the code. Each line ends with CR and
    // LF, the last one too.
    EXPECT_EQ(w.ListText(), QStringLiteral("Failures at writing of the following settings:\r\n\r\nFan 1 - 5 - 127.0.0.1:502 - Start PWM - Timeout\r\n"));
    // Closing with OK empties the list, so that failures already seen do not turn up again with
    // the next ones.
    w.b_ok->click();
    EXPECT_EQ(w.lv_fehler->topLevelItemCount(), 0);
}

TEST(ParameterRFID, HashVectorsAndStates)
{
    // Published RIPEMD-160 test vectors.
    EXPECT_EQ(TRFIDPasswordHandler::Ripemd160Hex(QByteArray()), QStringLiteral("9C219357BFE16FD6EF4FDE0A2EE8D8CAE6F39912"));
    EXPECT_EQ(TRFIDPasswordHandler::Ripemd160Hex("abc"), QStringLiteral("8E11C82CA15AA14915EF8C344DFF62239F01B527"));
    EXPECT_EQ(TRFIDPasswordHandler::Ripemd160Hex("message digest"), QStringLiteral("5DE7CC5BD4371EB20BA6F0C365DC70CE3FCB9124"));

    TRFIDConfiguration cfg;
    cfg.DefaultPassword = QStringLiteral("12345");
    // The sentence has 47 characters and is cut to the 45 that the check below asks for.
    cfg.Salt = QStringLiteral("A test salt sentence of ours. ABCDEFGH123456789").left(45);
    ASSERT_EQ(cfg.Salt.size(), 45);
    cfg.DigestA = QString(40, QLatin1Char('A'));
    // Set twice on purpose: the hash takes its salt from the configuration in force, so the salt
    // has to be there before DigestB can be worked out. The second call then puts the complete
    // configuration in place.
    TRFIDPasswordHandler::SetConfiguration(cfg);
    cfg.DigestB = TRFIDPasswordHandler::GetPasswordHash(cfg.DefaultPassword).remove(QLatin1Char(' '));
    ASSERT_TRUE(cfg.IsValid());
    TRFIDPasswordHandler::SetConfiguration(cfg);
    QString hash = TRFIDPasswordHandler::GetPasswordHash(QStringLiteral("geheim"));
    // 20 bytes as two hex digits each with a blank behind every byte make 60 characters, the last
    // one a blank as well.
    EXPECT_EQ(hash.size(), 60);
    EXPECT_TRUE(hash.endsWith(QLatin1Char(' ')));
    // The salt goes behind the password and is hashed as Latin-1 bytes. remove() changes hash
    // itself, so from here on it holds the 40 digits without blanks.
    EXPECT_EQ(hash.remove(QLatin1Char(' ')), TRFIDPasswordHandler::Ripemd160Hex(QByteArray("geheim") + cfg.Salt.toLatin1()));
    EXPECT_EQ(TRFIDPasswordHandler::GetPasswordState(QString(40, QLatin1Char('0'))), pwInvalid);
    EXPECT_EQ(TRFIDPasswordHandler::GetPasswordState(QString(40, QLatin1Char('F'))), pwInvalid);
    EXPECT_EQ(TRFIDPasswordHandler::GetPasswordState(cfg.DigestA), pwInvalid);
    EXPECT_EQ(TRFIDPasswordHandler::GetPasswordState(cfg.DigestB), pwInitial);
    // The comparison is case-sensitive: the same digest in lower case is not recognised as the
    // initial password and counts as one that somebody has set.
    EXPECT_EQ(TRFIDPasswordHandler::GetPasswordState(cfg.DigestB.toLower()), pwSet);
    EXPECT_EQ(TRFIDPasswordHandler::GetPasswordState(hash), pwSet);

    // Form checks of the configuration.
    TRFIDConfiguration bad = cfg;
    // One character shorter than the valid one. The name of the field that fails is handed back
    // through the pointer.
    bad.DefaultPassword = QStringLiteral("1234");
    QString why;
    EXPECT_FALSE(bad.IsValid(&why));
    EXPECT_EQ(why, QStringLiteral("DefaultPassword"));
    bad = cfg;
    // A digest in lower case is refused because the hashes are made in upper case and could not
    // match it.
    bad.DigestB = cfg.DigestB.toLower();
    EXPECT_FALSE(bad.IsValid(&why));
    // The configuration is shared by the whole process. Taking it away here keeps the test values
    // from reaching later tests and is needed for the check below.
    TRFIDPasswordHandler::SetConfiguration(std::nullopt);
    // Without settings there is no configuration.
    EXPECT_FALSE(TRFIDPasswordHandler::Configuration(&why).has_value());
}

// Several tests create widgets, and Qt needs a QApplication before the first of them, so a plain
// gtest main would not be enough here.
int main(int argc, char **argv) { return RunShellTests(argc, argv); }

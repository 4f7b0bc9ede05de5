// The MODBUS automatic addressing: the search mask, the check and the
// addressing search over a line of fans whose answers are written exactly
// as the communication process writes them (lower-case result words, a
// data crash kept in a GET's value).

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "ventiq/wizard/UpDetectWizardAutoAddress.h"

#include <map>

// A mask holds six serial-number bytes as hex pairs, and the position counts them from 1. Position
// 6 shows the order of the character bytes: 00 starts at 30, 39 is followed by 41, and 5A is the
// last. Byte 2 ends at 35, and byte 1 runs from 0B to 63. Position 0 names no byte, so there is
// nothing to step. Bytes in front of the stepped one are cleared: position 3 turns 0B0541314232
// into 000042314232.
TEST(AutoAddressMask, Stepping)
{
    struct Case
    {
        const char *mask;
        int position;
        const char *after; // null: no further value, mask unchanged
    };
    const Case cases[] = {
        {"000000000030", 6, "000000000031"}, {"000000000039", 6, "000000000041"}, {"00000000005A", 6, nullptr},
        {"000000000000", 6, "000000000030"}, {"00000000005A", 5, "00000000305A"}, {"000041423132", 0, nullptr},
        {"00000000305A", 4, "00000030305A"}, {"000000000000", 2, "000100000000"}, {"003500000000", 2, nullptr},
        {"00340000005A", 2, "00350000005A"}, {"000000000000", 1, "0B0000000000"}, {"630000000000", 1, nullptr},
        {"0B0541314232", 1, "0C0541314232"}, {"0B0541314232", 3, "000042314232"},
    };
    for (const Case &k : cases) {
        QString mask = QString::fromLatin1(k.mask);
        const QString before = mask;
        EXPECT_EQ(TMODBUSAutoAddress::StepMask(mask, k.position), k.after != nullptr) << k.mask << " @" << k.position;
        EXPECT_EQ(mask, k.after ? QString::fromLatin1(k.after) : before) << k.mask << " @" << k.position;
    }
    // The first two bytes are shown as decimal numbers, the other four as characters: 11 and 17
    // hex give 17/23, and 41 31 42 32 gives A1B2.
    EXPECT_EQ(TMODBUSAutoAddress::DisplaySerial(QStringLiteral("111741314232")), QStringLiteral("17/23 A1B2"));
}

namespace {
// A line of MODBUS fans as the communication process presents it. Address
// and reset lines by serial number reach the fan with that serial (the
// all-zero serial every fan); a written address takes effect at the reset.
// The serial read at 247 is answered by every fan at 247 whose serial
// matches the mask ("00" matches any byte); two answers collide.
struct Fan
{
    QString Serial;
    int Address = 1;
    // -1 means that no address is waiting. The reset puts -1 back, so a second reset changes
    // nothing.
    int Pending = -1;
    // When false, the fan ignores lines that address it by serial number but still reacts to its
    // plain address and to address 0.
    bool SerialSupport = true;
};
class Line
{
public:
    std::vector<Fan> Fans;
    QStringList Sent;
    // Answers delivered with the next line, before its own (late answers).
    QStringList Late;
    // The returned function keeps a pointer to this Line, so the Line must outlive the engine and
    // must not be moved. Answers are delivered before the send call returns.
    TFCLSend Sender()
    {
        return [this](int32_t id, const QString &line, const TFCLAdhocAnswer &cb) {
            Sent << line;
            // The exchange empties Late first, so each late answer is delivered once, with a
            // single sent line.
            for (const QString &late : std::exchange(Late, {}))
                deliver(late, cb);
            TAnswerRecord cmd;
            ParseFCLCommand(line, cmd);
            // Drops the closing semicolon, since an answer repeats the whole line: SET(3:247,
            // _DEVICE_ADDRESS, 1); comes back as RETURN(SET(3:247, _DEVICE_ADDRESS, 1), err_ok);
            const QString head = line.left(line.size() - 1);
            auto answer = [&](const QString &result) { deliver(QStringLiteral("RETURN(") + head + QStringLiteral(", ") + result + QStringLiteral(");"), cb); };
            Q_UNUSED(id);
            // These lines are confirmed without looking at the fans, so they succeed on an empty
            // line too.
            if (cmd.parameter == QLatin1String("_STARTAUTOADDRESSING") || cmd.parameter == QLatin1String("_ENDAUTOADDRESSING") ||
                cmd.parameter == QLatin1String("_DATACRASHDETECT")) {
                deliver(QStringLiteral("RETURN(") + cmd.befehl + QLatin1Char('(') + QString::number(id) + QLatin1Char(':') + cmd.ventilatoradresse +
                            QStringLiteral(", ") + cmd.parameter + QStringLiteral(", ") + cmd.wert + QStringLiteral("), ERR_OK);"),
                        cb);
                return;
            }
            const QString target = cmd.ventilatoradresse;
            std::vector<Fan *> hit;
            // F7 is 247 in hex, followed by the twelve digits of the mask. If no fan matches,
            // nothing is delivered and the caller runs into its timeout.
            if (target.startsWith(QLatin1String("F7")) && target.size() == 14) {
                const QString mask = target.mid(2);
                for (Fan &f : Fans) {
                    bool match = f.Address == 247 && f.SerialSupport;
                    // Compares byte by byte: the mask 000000000032 matches 110541314232, because
                    // the first five bytes are open and the last is equal.
                    for (int p = 0; match && p < 6; ++p)
                        match = mask.mid(p * 2, 2) == QLatin1String("00") || mask.mid(p * 2, 2) == f.Serial.mid(p * 2, 2);
                    if (match)
                        hit.push_back(&f);
                }
                if (hit.size() > 1)
                    answer(QStringLiteral("err_datacrash"));
                else if (hit.size() == 1)
                    answer(QStringLiteral("F7") + hit[0]->Serial);
                return;
            }
            // Fourteen characters starting with 00 are a serial number; anything else is read as a
            // decimal address, where 0 reaches every fan.
            const bool bySerial = target.size() == 14 && target.startsWith(QLatin1String("00"));
            for (Fan &f : Fans) {
                if (bySerial ? (f.SerialSupport && (target.mid(2) == QLatin1String("000000000000") || target.mid(2) == f.Serial))
                             : (target == QLatin1String("0") || target.toInt() == f.Address))
                    hit.push_back(&f);
            }
            // The change is made before the answer is chosen, so broadcasts and colliding lines
            // still take effect on every fan they reach.
            for (Fan *f : hit) {
                if (cmd.parameter == QLatin1String("_DEVICE_ADDRESS") && cmd.befehl == QLatin1String("SET"))
                    f->Pending = cmd.wert.toInt();
                else if (cmd.parameter == QLatin1String("_RESET") && f->Pending > 0)
                    f->Address = std::exchange(f->Pending, -1);
            }
            if (target == QLatin1String("0") || target.mid(2) == QLatin1String("000000000000"))
                return; // broadcasts are not answered
            if (hit.size() > 1)
                answer(QStringLiteral("err_datacrash"));
            else if (hit.size() == 1)
                answer(cmd.befehl == QLatin1String("GET") ? QString::number(hit[0]->Address) : QStringLiteral("err_ok"));
        };
    }
    // Gives -1 when no fan has this serial number, which no expected address equals.
    int AddressOf(const QString &serial) const
    {
        for (const Fan &f : Fans)
            if (f.Serial == serial)
                return f.Address;
        return -1;
    }

private:
    // Hands over the raw text together with its parsed form. The parser's outcome is not checked
    // here, so malformed answers reach the callback as well.
    static void deliver(const QString &raw, const TFCLAdhocAnswer &cb)
    {
        TAnswerRecord a;
        ParseFCLAnswer(raw, a);
        int own = 0;
        cb.Call(raw, a, own);
    }
};
TMODBUSAutoAddress::TIntervals fast() { return {20, 5, 20}; }
} // namespace

TEST(AutoAddress, FansAtTheDeliveryAddressGetAddressesInSerialOrder)
{
    Line line;
    // Serial numbers: 17/05 A1B2, 18/05 A1B2 (same trailing bytes), 17/06 C3B2.
    line.Fans = {{QStringLiteral("120541314232")}, {QStringLiteral("110643334232")}, {QStringLiteral("110541314232")}};
    // The list and the line are declared before the addressing object that uses them, so they are
    // destroyed after it.
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    list.AddFan(QStringLiteral("9"), 4, 3, QStringLiteral("COM3"), QStringLiteral("MODBUS"), 2, 20, feThisTime); // removed by the search
    QStringList shown, finals;
    int finished = 0;
    TolvaDetectWizardFans view;
    view.AddFanAutoaddress = [&](const QString &, const QString &serial) { shown << serial; };
    view.ChangeFanAutoaddress = [&](const QString &temp, const QString &final, const QString &serial) {
        // Calls without a final address are left out, so finals holds one entry for each fan that
        // got its address.
        if (!final.isEmpty())
            finals << QStringLiteral("%1>%2 %3").arg(temp, final, serial);
    };
    view.FinishedAutoaddressing = [&] { ++finished; };
    TUpDetectWizardAutoAddressing p(&list, view);
    p.SetFCLSend(line.Sender());
    p.SetAutoAddressIntervals(fast());
    ASSERT_TRUE(p.StartMODBUSAutoaddressing(3, 4));
    // The check does more than test: it moves the fans from address 1 to 247, where the search by
    // mask can find them. It therefore has to come before DoAutoaddressing.
    ASSERT_TRUE(p.CheckAutoaddressingPossible());
    for (const Fan &f : line.Fans)
        EXPECT_EQ(f.Address, 247) << f.Serial.toStdString();
    p.DoAutoaddressing();
    // All three serials end in 4232, so a mask needs byte 4 to separate the 33 of 110643334232
    // from the 31 of the others. Those two differ in byte 1 alone, 11 against 12. Addresses are
    // given from 2 upwards.
    EXPECT_EQ(line.AddressOf(QStringLiteral("110541314232")), 2);
    EXPECT_EQ(line.AddressOf(QStringLiteral("110643334232")), 3);
    EXPECT_EQ(line.AddressOf(QStringLiteral("120541314232")), 4);
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(finals.size(), 3);
    EXPECT_TRUE(finals[0].endsWith(QStringLiteral(">2 17/05 A1B2"))) << finals.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(finished, 1);
    // Three entries, not four: the fan entered above with address 9 is gone.
    ASSERT_EQ(list.Count(), 3);
    QStringList addresses;
    for (int i = 0; i < list.Count(); ++i) {
        addresses << list.GetFan(i)->FSerialNumber + QLatin1Char('=') + list.GetFan(i)->FFanAddress;
        EXPECT_EQ(list.GetFan(i)->FStatus, feFound);
        EXPECT_EQ(list.GetFan(i)->FGroupID, 4);
    }
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{"110541314232=2", "110643334232=3", "120541314232=4"}));
    // The line must be left in its normal state: the last two lines sent turn the crash detection
    // off and end the addressing.
    EXPECT_EQ(line.Sent.mid(line.Sent.size() - 2),
              (QStringList{"SET(3:0, _DATACRASHDETECT, OFF);", "SET(3:1, _ENDAUTOADDRESSING, 0);"}));
}

TEST(AutoAddress, CheckRefusesWhenAFanStaysAtOne)
{
    Line line;
    // The second fan has no serial support, so it cannot be moved by a serial-number line and
    // stays at 1.
    line.Fans = {{QStringLiteral("110541314232")}, {QString(), 1, -1, false}};
    TMODBUSAutoAddress engine(3, 4, line.Sender());
    engine.SetIntervals(fast());
    EXPECT_FALSE(engine.IsAutoAddressingPossible());
    // The partner at 247 is set back to 1.
    EXPECT_EQ(line.AddressOf(QStringLiteral("110541314232")), 1);
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(3:247, _DEVICE_ADDRESS, 1);")));
    EXPECT_EQ(line.Sent.mid(line.Sent.size() - 2),
              (QStringList{"SET(3:1, _ENDAUTOADDRESSING, 0);", "SET(3:0, _DATACRASHDETECT, OFF);"}));

    // A line without fans is refused as well, as nobody answers.
    Line empty;
    TMODBUSAutoAddress none(3, 4, empty.Sender());
    none.SetIntervals(fast());
    EXPECT_FALSE(none.IsAutoAddressingPossible());
}

TEST(AutoAddress, OnlyTheAwaitedLinesAnswerCounts)
{
    Line line;
    line.Fans = {{QStringLiteral("110541314232"), 247}};
    TMODBUSAutoAddress engine(3, 4, line.Sender());
    engine.SetIntervals(fast());
    // A late serial number for another mask does not pass for this one.
    line.Late << QStringLiteral("RETURN(GET(3:F7000000000031, _DEVICE_ADDRESS), F7220541314231);");
    QString serial;
    // The only fan ends in 32, so nobody answers the mask ending in 33. The late answer belongs to
    // the mask ending in 31 and must neither end the wait as a success nor fill the serial.
    EXPECT_EQ(engine.DetectSerialNextNumber(serial, QStringLiteral("000000000033")), TMODBUSAutoAddress::TReadResult::rTimeout);
    EXPECT_TRUE(serial.isEmpty());
    EXPECT_EQ(engine.DetectSerialNextNumber(serial, QStringLiteral("000000000032")), TMODBUSAutoAddress::TReadResult::rOK);
    EXPECT_EQ(serial, QStringLiteral("110541314232"));
    // A late confirmation of an earlier line does not end the reset's wait
    // early, and a malformed answer is ignored.
    line.Fans[0].SerialSupport = false;
    // With serial support off the fan does not answer the reset, so these three are all that
    // arrives: a confirmation of another line, a cut-off answer and an empty one. None of them may
    // count as success.
    line.Late << QStringLiteral("RETURN(SET(3:1, _STARTAUTOADDRESSING, 0), ERR_OK);") << QStringLiteral("RETURN(garbage") << QString();
    EXPECT_FALSE(engine.Reset(QStringLiteral("110541314232")));
    // Two fans on one mask: the data crash comes in the value.
    line.Fans = {{QStringLiteral("110541314232"), 247}, {QStringLiteral("120541314232"), 247}};
    // Both serials end in 32 and differ in byte 1, so both fans answer this mask.
    EXPECT_EQ(engine.DetectSerialNextNumber(serial, QStringLiteral("000000000032")), TMODBUSAutoAddress::TReadResult::rDataCrash);
}

// 246 new fans on one line: the 245th found gets address 246, the warning
// stops the search, and the one left over stays at 247.
TEST(AutoAddress, TheTwoHundredFortyFifthFanEndsTheSearchWithAWarning)
{
    Line line;
    const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (int i = 0; i < 246; ++i) {
        // The last two bytes count in base 36, which keeps all serials different and inside the
        // characters that a mask steps through. For i = 245 the characters are 6 and T, giving
        // 110541313654.
        const QString x = QString::number(alphabet.at(i / 36).unicode(), 16).toUpper();
        const QString y = QString::number(alphabet.at(i % 36).unicode(), 16).toUpper();
        line.Fans.push_back({QStringLiteral("11054131") + x + y});
    }
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    int shown = 0;
    TolvaDetectWizardFans view;
    view.AddFanAutoaddress = [&](const QString &, const QString &) { ++shown; };
    TUpDetectWizardAutoAddressing p(&list, view);
    p.SetFCLSend(line.Sender());
    // The shortest waits of these tests, as the search sends far more lines for 246 fans than for
    // three.
    p.SetAutoAddressIntervals({1, 1, 1});
    ASSERT_TRUE(p.StartMODBUSAutoaddressing(3, 4));
    ASSERT_TRUE(p.CheckAutoaddressingPossible());
    MessageMark boxes;
    p.DoAutoaddressing();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("Maximum number of MODBUS fans reached!"))) << boxes.Boxes()[0].toStdString();
    EXPECT_EQ(shown, 245);
    EXPECT_EQ(list.Count(), 245);
    std::map<int, int> byAddress;
    // As many addresses as fans means that no address is shared: 245 fans hold 2 to 246, one each,
    // and the last is alone at 247.
    for (const Fan &f : line.Fans)
        ++byAddress[f.Address];
    EXPECT_EQ(byAddress.size(), 246u);
    EXPECT_EQ(byAddress[247], 1);
    EXPECT_EQ(byAddress.begin()->first, 2);
    EXPECT_EQ(byAddress.rbegin()->first, 247);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

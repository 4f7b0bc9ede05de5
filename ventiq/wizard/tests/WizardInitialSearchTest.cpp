// The search for brand-new fans on one interface: fans connected one at a
// time to a line whose answers are written as the communication process
// writes them (a silent address answers ERR_TIMEOUT), delivered through the
// event loop.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "ventiq/wizard/UpDetectWizardInitialState.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {
// A simulated device on the line. Address leaves out the interface number, so a fan asked as 1:1/1
// is stored as 1/1 on ruvoBUS, and a Modbus fan is a plain number such as 1.
struct Fan
{
    QString Address;
    QString Device = QStringLiteral("5");
    int LoseResetAnswers = 0; // the reset takes effect, its answer is lost
    // Written addresses wait here until RESET, so between the SET lines and the reset the fan
    // still answers at its old address.
    QString PendingGroup, PendingFan, PendingAddress;
    std::map<QString, QString> Values{{"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "30.5"}};
};
Fan Connected(const QString &address, const QString &device = QStringLiteral("5"))
{
    Fan f;
    f.Address = address;
    f.Device = device;
    return f;
}
class Line
{
public:
    std::vector<Fan> Fans;
    QStringList Sent;
    bool Modbus = false;
    // Gives the first fan at the address, or nullptr, which the sender treats as a silent address.
    // The pointer goes into the vector, so it must not be kept across a push_back to Fans.
    Fan *At(const QString &address)
    {
        for (Fan &f : Fans)
            if (f.Address == address)
                return &f;
        return nullptr;
    }
    // The returned function holds this, so the Line must outlive the machine that sends through
    // it; the tests declare it first for that reason.
    TFCLSend Sender()
    {
        return [this](int32_t, const QString &line, const TFCLAdhocAnswer &cb) {
            Sent << line;
            TAnswerRecord cmd;
            ParseFCLCommand(line, cmd);
            // Cuts the closing semicolon so that the command can be wrapped: GET(1:1/1, DETECT);
            // from a fan with device 5 becomes RETURN(GET(1:1/1, DETECT), 5);
            const QString head = line.left(line.size() - 1);
            QString result;
            Fan *f = At(cmd.ventilatoradresse);
            // Tested before the missing fan, because the cancel line goes to 1:0, where no fan
            // sits, and would otherwise be answered with a time-out.
            if (cmd.befehl == QLatin1String("CANCEL")) {
                result = QStringLiteral("ERR_OK");
            } else if (!f) {
                result = QStringLiteral("ERR_TIMEOUT");
            } else if (cmd.befehl == QLatin1String("GET")) {
                // Reading a parameter that is not in Values inserts it with an empty value, which
                // would then show up when a test compares the whole map.
                result = cmd.parameter == QLatin1String("DETECT") ? f->Device : f->Values[cmd.parameter];
            } else {
                result = QStringLiteral("ERR_OK");
                if (cmd.parameter == QLatin1String("FAN_GROUP"))
                    f->PendingGroup = cmd.wert;
                else if (cmd.parameter == QLatin1String("FAN_ADDRESS"))
                    f->PendingFan = cmd.wert;
                else if (cmd.parameter == QLatin1String("DEVICE_ADDRESS"))
                    f->PendingAddress = cmd.wert;
                else if (cmd.parameter == QLatin1String("RESET")) {
                    // A device moves to its written address at the reset.
                    if (!f->PendingGroup.isEmpty() && !f->PendingFan.isEmpty())
                        f->Address = f->PendingGroup + QLatin1Char('/') + f->PendingFan;
                    // Modbus has a single number as its address, ruvoBUS needs both parts: group 1
                    // and fan 3 give 1/3.
                    if (!f->PendingAddress.isEmpty())
                        f->Address = f->PendingAddress;
                    // Cleared so that a later RESET without newly written addresses leaves the fan
                    // where it is.
                    f->PendingGroup.clear();
                    f->PendingFan.clear();
                    f->PendingAddress.clear();
                    // The address has already changed at this point. Repeats sent to the old
                    // address therefore find nobody and time out without using up this counter.
                    if (f->LoseResetAnswers > 0) {
                        --f->LoseResetAnswers;
                        result = QStringLiteral("ERR_TIMEOUT");
                    }
                } else
                    f->Values[cmd.parameter] = cmd.wert;
            }
            const QString answer = QStringLiteral("RETURN(") + head + QStringLiteral(", ") + result + QStringLiteral(");");
            // The fan's state changes while the line is being sent, but the answer arrives from
            // the event loop, so the caller is not re-entered from its own send. If the guarded
            // receiver is gone by then, the answer is dropped.
            QPointer<QObject> guard = cb.Guard;
            QTimer::singleShot(0, [guard, cb, answer] {
                if (!guard)
                    return;
                TAnswerRecord a;
                ParseFCLAnswer(answer, a);
                int own = 0;
                cb.Call(answer, a, own);
            });
        };
    }
};

struct Recorder
{
    QStringList Added;
    int MayConnect = 0, LastAddress = 0;
    QStringList NoFree;
    // The callbacks write into this Recorder, so it too has to outlive the machine that receives
    // the view.
    TolvaDetectWizardFans View()
    {
        TolvaDetectWizardFans v;
        v.AddFan = [this](const QString &a, const QString &, const QString &, const QString &type, int32_t, int32_t, TFanEntryType) {
            Added << a + QLatin1Char(' ') + type;
        };
        v.MayConnectNext = [this] { ++MayConnect; };
        v.DisplayLastFanAddress = [this] { ++LastAddress; };
        v.NoFreeAddressAvailableError = [this](const QString &a, const QString &i) { NoFree << a + QLatin1Char('@') + i; };
        return v;
    }
};
} // namespace

TEST(InitialSearch, RuvoBusFansConnectedOneAtATimeGetFreeAddressesAndRunBack)
{
    Line line;
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    // Occupies 1/2. As 1/1 is where new fans appear, the first free addresses are 1/3 and then
    // 1/4.
    list.AddFan(QStringLiteral("1/2"), 3, 1, QStringLiteral("COM1"), QStringLiteral("ruvoBUS V3"), 1, 1, feExisting);
    Recorder r;
    TInitialFanDetectStateMachine m(1, 1, r.View(), &list, QStringLiteral("COM1"), QStringLiteral("ruvoBUS V3"), line.Sender());
    int64_t now = 0;
    // The run time is measured on this variable, so the test ends a run by moving now past 10000
    // instead of waiting.
    m.Indicators()->SetClock([&] { return now; }, 10000);
    m.StartDetectMultipleInitial(0, 7);
    // Nobody there: the poll goes on.
    QTRY_VERIFY(line.Sent.count(QStringLiteral("GET(1:1/1, DETECT);")) > 5);
    // Both fans arrive at 1/1, so the second may be connected only after the first has moved away,
    // which the next MayConnect call signals.
    for (const char *device : {"5", "x"}) {
        line.Fans.push_back(Connected(QStringLiteral("1/1"), QString::fromLatin1(device)));
        const int before = r.MayConnect;
        QTRY_COMPARE(r.MayConnect, before + 1);
    }
    EXPECT_EQ(r.Added, (QStringList{"1/3 Unknown device type", "1/4 Unknown device type"}));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetFan(1)->FFanAddress, QStringLiteral("1/3"));
    EXPECT_EQ(list.GetFan(1)->FGroupID, 7);
    EXPECT_EQ(list.GetFan(1)->FStatus, feThisTime);
    EXPECT_EQ(list.GetFan(2)->FFanAddress, QStringLiteral("1/4"));
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(1:1/1, FAN_GROUP, 1);")));
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(1:1/1, FAN_ADDRESS, 3);")));
    // Both run; after the run every value is back.
    QTRY_COMPARE(line.At(QStringLiteral("1/4"))->Values["MIN_PWM_P1"], QStringLiteral("80"));
    // 20000 lies beyond the 10000 run time for both fans; the tick is then called directly, and
    // the values return through further answers from the event loop.
    now = 20000;
    m.Indicators()->OnRunTimer();
    QTRY_COMPARE(m.FansFoundToBeSignalled(), 0);
    for (const Fan &f : line.Fans)
        EXPECT_EQ(f.Values, (std::map<QString, QString>{{"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "30.5"}}));
    // Cancelling sends the interface's cancel line; its answer leaves the machine cancelled.
    m.CancelDetection();
    EXPECT_EQ(line.Sent.last(), QStringLiteral("CANCEL(1:0);"));
    QTest::qWait(20);
    EXPECT_EQ(m.State(), isCancel);
    // An unchanged count after another pass of the event loop shows that polling has stopped.
    const int sent = line.Sent.size();
    QTest::qWait(20);
    EXPECT_EQ(line.Sent.size(), sent);
}

// The first RESET moves the fan to 1/2 but reports a time-out; three repeats to 1/1 meet silence.
// After these four the machine tries 1/2, where the fan answers.
TEST(InitialSearch, FourResetTimeOutsMoveTheResetToTheNewAddress)
{
    Line line;
    Fan flaky = Connected(QStringLiteral("1/1"));
    flaky.LoseResetAnswers = 1;
    line.Fans.push_back(flaky);
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    Recorder r;
    TInitialFanDetectStateMachine m(1, 1, r.View(), &list, QStringLiteral("COM1"), QStringLiteral("ruvoBUS V3"), line.Sender());
    m.StartDetectMultipleInitial(0, 7);
    QTRY_VERIFY(line.Sent.contains(QStringLiteral("SET(1:1/2, RESET);")));
    EXPECT_EQ(line.Sent.count(QStringLiteral("SET(1:1/1, RESET);")), 4);
    // Its answer returns the machine to polling without recording the fan.
    QTRY_VERIFY(line.Sent.count(QStringLiteral("GET(1:1/1, DETECT);")) > 3);
    EXPECT_TRUE(r.Added.isEmpty());
    EXPECT_EQ(list.Count(), 0);
    m.SetCancelState();
    QTRY_COMPARE(m.State(), isCancel);
}

TEST(InitialSearch, ModbusLastAddressAndNoFreeAddress)
{
    for (bool full : {false, true}) {
        Line line;
        line.Modbus = true;
        line.Fans.push_back(Connected(QStringLiteral("1"), QStringLiteral("20")));
        TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
        // Addresses 2 to 246 leave 247 as the last free one; 2 to 247 leave none, since 1 is the
        // delivery address.
        for (int a = 2; a <= (full ? 247 : 246); ++a)
            list.AddFan(QString::number(a), 3, 2, QStringLiteral("COM2"), QStringLiteral("MODBUS"), 2, 20, feExisting);
        Recorder r;
        TInitialFanDetectStateMachine m(2, 2, r.View(), &list, QStringLiteral("COM2"), QStringLiteral("MODBUS"), line.Sender());
        LogMark mark;
        m.StartDetectMultipleInitial(0, 3);
        // Both cases end in the cancelled state by themselves: with the last address given out, or
        // with none to give.
        QTRY_COMPARE(m.State(), isCancel);
        if (full) {
            // Only the delivery address is left: the search of this
            // interface stops and no address line is sent.
            EXPECT_EQ(r.NoFree, QStringList{QStringLiteral("1@COM2")});
            for (const QString &l : line.Sent)
                EXPECT_FALSE(l.contains(QLatin1String("DEVICE_ADDRESS"))) << l.toStdString();
        } else {
            // Finding the fan under 247 proves that it took the address at its reset.
            EXPECT_EQ(line.At(QStringLiteral("247"))->Device, QStringLiteral("20"));
            EXPECT_EQ(r.Added, QStringList{QStringLiteral("247 Unknown device type")});
            EXPECT_EQ(r.LastAddress, 1);
            EXPECT_EQ(mark.Count(QStringLiteral("Letzte Adresse des Ventilatoradressraumes wird vergeben!")), 1);
            EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(2:1, DEVICE_ADDRESS, 247);")));
        }
        // No test clock is set here, so a run still in progress is cancelled and the tick called
        // by hand.
        m.CancelRunIndications();
        m.Indicators()->OnRunTimer();
    }
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

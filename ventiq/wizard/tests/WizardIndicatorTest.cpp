// The run indication of found fans against fans whose answers are written
// as the communication process writes them, delivered through the event
// loop; and the wait window.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "ventiq/wizard/UpDetectWizardFanFoundIndicator.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <map>

namespace {
// Fans by FCL address with their attribute values. GET answers carry the
// value, SET answers ERR_OK; a SET to RESET is confirmed without a value.
// Scripted answers (per attribute, consumed in order) replace the value.
class Fans
{
public:
    std::map<QString, std::map<QString, QString>> Values;
    std::map<QString, QStringList> Script;
    QStringList Sent;
    TFCLSend Sender()
    {
        return [this](int32_t, const QString &line, const TFCLAdhocAnswer &cb) {
            Sent << line;
            TAnswerRecord cmd;
            ParseFCLCommand(line, cmd);
            QString answer;
            const QString head = line.left(line.size() - 1);
            auto &fan = Values[cmd.FCLFanAddress];
            if (cmd.befehl == QLatin1String("GET")) {
                QString v = fan[cmd.parameter];
                QStringList &s = Script[cmd.parameter];
                if (!s.isEmpty())
                    v = s.takeFirst();
                answer = QStringLiteral("RETURN(") + head + QStringLiteral(", ") + v + QStringLiteral(");");
            } else {
                if (cmd.parameter != QLatin1String("RESET"))
                    fan[cmd.parameter] = cmd.wert;
                answer = QStringLiteral("RETURN(") + head + QStringLiteral(", ERR_OK);");
            }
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
} // namespace

TEST(RunIndication, RuvoBusAndModbusFansRunAndGetTheirValuesBack)
{
    Fans fans;
    fans.Values["1:1/5"] = {{"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "30.5"}};
    fans.Values["2:7"] = {{"CURRENT_PARAMETER_SET", "2"}, {"MOTOR_STOP_ENABLE_P2", "ON"}, {"MIN_PWM_P2", "15"}, {"MAX_PWM_P2", "95"},
                          {"RAMP_UP_TIME", "4"}, {"MIN_PWM_P1", "1"}};
    const auto before = fans.Values;
    int64_t now = 0;
    QStringList finished;
    TFanDetectedIndicatorList list(fans.Sender(), [&](TIndividualFanIndicator *i) { finished << i->FanFCLAddress(); });
    list.SetClock([&] { return now; }, 10000);
    list.AddFan(QStringLiteral("1:1/5"), 1, 1);
    list.AddFan(QStringLiteral("2:7"), 2, 2);
    list.AddFan(QStringLiteral("3:1"), 5, 3); // a stack the indication does not know
    EXPECT_EQ(list.FansFoundToBeSignalled(), 2);
    EXPECT_TRUE(list.RunTimer()->isActive());
    // Both run at full speed with the short ramp.
    QTRY_COMPARE(fans.Values["1:1/5"]["MIN_PWM_P1"], QStringLiteral("80"));
    QTRY_COMPARE(fans.Values["2:7"]["MIN_PWM_P2"], QStringLiteral("95"));
    EXPECT_EQ(fans.Values["1:1/5"]["RAMP_UP_TIME"], QStringLiteral("12.5"));
    EXPECT_EQ(fans.Values["2:7"]["MOTOR_STOP_ENABLE_P2"], QStringLiteral("OFF"));
    EXPECT_EQ(fans.Values["2:7"]["MIN_PWM_P1"], QStringLiteral("1")); // the other parameter set is left alone
    list.OnRunTimer();
    QTest::qWait(20);
    EXPECT_TRUE(finished.isEmpty()); // still within the run
    now = 10001;
    list.OnRunTimer();
    QTRY_COMPARE(finished.size(), 2);
    EXPECT_EQ(fans.Values, before);
    EXPECT_EQ(list.FansFoundToBeSignalled(), 0);
    EXPECT_FALSE(list.RunTimer()->isActive());
    EXPECT_TRUE(fans.Sent.contains(QStringLiteral("SET(1:1/5, RESET);")));
}

TEST(RunIndication, RetriesWrongValuesAndCancelsWithoutWritingUnreadValues)
{
    Fans fans;
    fans.Values["1:1/5"] = {{"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "30.5"}};
    // A time-out (value with an empty status) repeats the line; 101 is out
    // of range: asked again three times, then the sequence stops.
    fans.Script["MIN_PWM_P1"] = {"ERR_TIMEOUT"};
    fans.Script["MAX_PWM_P1"] = {"101", "101", "101", "101"};
    int64_t now = 0;
    QStringList finished;
    TFanDetectedIndicatorList list(fans.Sender(), [&](TIndividualFanIndicator *i) { finished << i->FanFCLAddress(); });
    list.SetClock([&] { return now; }, 10000);
    list.AddFan(QStringLiteral("1:1/5"), 1, 1);
    QTRY_COMPARE(fans.Sent.count(QStringLiteral("GET(1:1/5, MAX_PWM_P1);")), 4);
    QTest::qWait(30);
    EXPECT_EQ(fans.Sent.count(QStringLiteral("GET(1:1/5, MIN_PWM_P1);")), 2);
    EXPECT_EQ(fans.Sent.count(QStringLiteral("GET(1:1/5, MAX_PWM_P1);")), 4);
    EXPECT_EQ(fans.Sent.size(), 6);
    // Cancelled before anything was written: it ends without writing.
    list.InitCancelAll();
    list.OnRunTimer();
    QTRY_COMPARE(finished.size(), 1);
    for (const QString &l : fans.Sent)
        EXPECT_TRUE(l.startsWith(QLatin1String("GET"))) << l.toStdString();

    // Cancelled while running: the saved values go back at once.
    Fans running;
    running.Values["1:2/1"] = {{"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "30.5"}};
    const auto before = running.Values;
    TFanDetectedIndicatorList second(running.Sender(), [&](TIndividualFanIndicator *i) { finished << i->FanFCLAddress(); });
    second.SetClock([&] { return now; }, 10000);
    second.AddFan(QStringLiteral("1:2/1"), 1, 1);
    QTRY_COMPARE(running.Values["1:2/1"]["MIN_PWM_P1"], QStringLiteral("80"));
    QTest::qWait(20);
    second.InitCancelAll();
    second.OnRunTimer();
    QTRY_COMPARE(finished.size(), 2);
    EXPECT_EQ(running.Values, before);
}

TEST(RunIndication, WaitWindowGrowsItsMaximum)
{
    QWidget owner;
    Tf_DetectWaitDlg dlg(&owner, 3);
    EXPECT_EQ(dlg.size(), QSize(605, 67));
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Please wait while found fans indication is in progress..."));
    dlg.SetProgressBarPosition(5);
    EXPECT_EQ(dlg.JvProgress->maximum(), 5);
    EXPECT_EQ(dlg.JvProgress->value(), 0);
    dlg.SetProgressBarPosition(2);
    EXPECT_EQ(dlg.JvProgress->value(), 3);
    Tf_DetectWaitDlg other(nullptr, 2, QStringLiteral("Stopping"));
    EXPECT_EQ(other.Label1->text(), QStringLiteral("Stopping"));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

// The test clock's dialog under a window manager (openbox on xvfb-run) with
// keys typed through the X server (xdotool), in English and German: digits
// typed into the time field are taken, Up carries 11:59 into 12:00, Down
// wraps 00:00 to 23:59, and "25:99" with Enter (OK) is refused with a
// message while the dialog stays and the clock is left as it was.

#include "ventiq/core/tests/ShellTestSupport.h"
#include "ventiq/program/tests/XInput.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/timeswitch/TimeManipulationForm.h"
#include "ventiq/timeswitch/TimePicker.h"

#include <QCheckBox>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QTest>

using namespace xinput;

namespace {

class TestClockWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(StartWindowManager(wm));
    }
    static void TearDownTestSuite()
    {
        StopWindowManager(wm);
    }
    static QProcess *wm;
};
QProcess *TestClockWindow::wm = nullptr;

// Keys to the focused window, as a hand types them.
bool keys(const QStringList &names) { return xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + names); }
bool typed(const QString &text) { return xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }

} // namespace

TEST_F(TestClockWindow, TypedDigitsAreTakenAndTheArrowsWrapInBothLanguages)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    struct Language
    {
        int lcid;
        QLocale locale;
        const char *title, *refusal;
    };
    const Language languages[] = {{9, QLocale(QLocale::English, QLocale::UnitedStates), "Manipulation of time and day of week", "is no time of day"},
                                  {1031, QLocale(QLocale::German, QLocale::Germany), "Manipulation von Uhrzeit und Wochentag", "ist keine Uhrzeit"}};
    for (const Language &l : languages) {
        SCOPED_TRACE(l.lcid);
        ASSERT_TRUE(LoadLanguageLibrary(l.lcid, base));
        QLocale::setDefault(l.locale);
        QPointer<Tf_TimeManipulation> d = new Tf_TimeManipulation(nullptr, nullptr);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        EXPECT_EQ(d->windowTitle(), QLatin1String(l.title));
        TTimePicker *t = d->dtp_Time;
        t->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([t] { return t->hasFocus(); }, 5000));

        t->setTime(QTime(11, 0));
        ASSERT_TRUE(keys({QStringLiteral("Home")}));
        ASSERT_TRUE(typed(QStringLiteral("0745")));
        EXPECT_TRUE(QTest::qWaitFor([t] { return t->text() == QLatin1String("07:45:00"); }, 5000)) << t->text().toStdString();

        // 11:59, the cursor on the minutes: Up gives 12:00; 00:00 and Down 23:59.
        t->setTime(QTime(11, 59));
        ASSERT_TRUE(keys({QStringLiteral("Home"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                          QStringLiteral("Right"), QStringLiteral("Up")}));
        EXPECT_TRUE(QTest::qWaitFor([t] { return t->time() == QTime(12, 0); }, 5000)) << t->text().toStdString();
        t->setTime(QTime(0, 0));
        ASSERT_TRUE(keys({QStringLiteral("Down")}));
        EXPECT_TRUE(QTest::qWaitFor([t] { return t->time() == QTime(23, 59); }, 5000)) << t->text().toStdString();

        // "25:99" and Enter: the OK is refused with its reason.
        d->cb_Active->setChecked(true);
        TManipulateDateTime *clock = TManipulateDateTime::Create();
        const bool before = clock->FIsManipulating;
        MessageMark boxes;
        ASSERT_TRUE(keys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(typed(QStringLiteral("25:99")));
        ASSERT_TRUE(QTest::qWaitFor([t] { return t->text() == QLatin1String("25:99"); }, 5000)) << t->text().toStdString();
        ASSERT_TRUE(keys({QStringLiteral("Return")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes().isEmpty(); }, 5000));
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(boxes.Boxes().first().contains(QLatin1String(l.refusal))) << boxes.Boxes().first().toStdString();
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(clock->FIsManipulating, before);
        clock->Free();
        d->cb_Active->setChecked(false);
        d->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 5000));
    }
    UnloadLanguageLibrary();
    QLocale::setDefault(QLocale::c());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

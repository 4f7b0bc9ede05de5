// The windows of the display area (label display): display settings, colour
// palette, statistics, about box and rights view, offscreen against the real
// marlun.so on a test database. Each case logs in a user whose group holds
// exactly the rights the case needs; the statistics run end to end with the
// main window, dravik and the fan simulator.

#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/BrandingStorage.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/settings/ColorChoice.h"
#include "ventiq/settings/DisplayWindows.h"
#include "ventiq/settings/Farbpalette.h"
#include "ventiq/settings/Optionen.h"
#include "ventiq/settings/Statistics.h"
#include "ventiq/settings/TolvaInfo.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace {
// One password serves the users built from kUsers as well as the "temporaer" user of the last
// test. login() passes it for every name except "admin", so a user added to the suite with another
// password could not be logged in there.
const QString kPassword = QStringLiteral("Anzeige-Test-1");

// Records the private messages posted to it, as the main window would get them.
class MessageOwner : public QWidget
{
public:
    QList<int> Types;

protected:
    // A message is consumed by returning true and recorded in the order of delivery. The tests
    // compare the whole list, so a missing, doubled or swapped message fails them. Other events
    // still go to QWidget, which the widget needs for its normal life.
    bool event(QEvent *e) override
    {
        if (VentiqMessage::IsVentiqMessage(int(e->type()))) {
            Types << int(e->type());
            return true;
        }
        return QWidget::event(e);
    }
};

// A user per group, each group holding exactly these rights.
// (A user who may close the program holds the write right 4010 as well.)
struct GroupRights
{
    int group;
    const char *user;
    // Pairs of a right's number and its permission text. "LS" lets the user change things, "L"
    // does not: the user "leser" holds {2003, "L"} and gets a palette that is read-only.
    QList<QPair<int, const char *>> rights;
    bool mayClose;
};
// The table is read twice by SetUpTestSuite, first for the groups and their rights, then for the
// users, and the user's name doubles as the group's name. Changing a right here shifts the
// expectations of several cases: "statistik" has 4024 as "L" and that is enough to open the
// communication page, while its 4023 as "LS" enables the resets.
const GroupRights kUsers[] = {
    {5, "anzeige", {{2000, "LS"}, {2002, "LS"}}, true},
    {6, "temporaer", {{2000, "LS"}}, true},
    {7, "leser", {{2000, "L"}, {2003, "L"}}, false},
    {8, "palette", {{2003, "LS"}}, true},
    {9, "statistik", {{4023, "LS"}, {4024, "L"}}, true},
};

// Runs one query on a connection of its own, so the tests see what is in the database and not what
// the program holds in memory. The rows are copied into the list before the connection closes,
// since a result cannot be read afterwards.
QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}

// A palette row carries no percentage; its level follows from its place in this order, ten per
// cent a row. Seven empty texts followed by "$00563412" thus mean one colour at 70 %. The coalesce
// makes a NULL colour compare like an empty one.
QStringList storedPalette(TestDatabase &db)
{
    return sqlRows(db, QStringLiteral("select coalesce(farbe, '') from ruvo_farbpalette where konfigurationid = 1 order by farbid"));
}

// Puts level and colour into one text, such as "70=$00563412", so that a single list comparison
// notices a wrong colour, a wrong level and a wrong order alike.
QStringList levelsAndColors(const TPWMColorList &list)
{
    QStringList out;
    for (uint32_t i = 0; i < list.Count(); ++i)
        out << list.GetPWMColor(i)->Percent() + QLatin1Char('=') + list.GetPWMColor(i)->ColorABGR();
    return out;
}

// Answers the next colour picker with a colour (invalid: cancel) and
// remembers the colour it opened with.
void pickWhenShown(QColor answer, QColor *openedWith = nullptr)
{
    // This must be set up before the click that opens the picker, because the picker runs modally
    // and the click does not return until it closes. The pointer openedWith is written during that
    // time, so its target has to live until then.
    TVentiqHarness::WhenShown<QColorDialog>([answer, openedWith](QColorDialog *d) {
        // The opening colour has to be read before the answer is set, which would overwrite it.
        if (openedWith)
            *openedWith = d->currentColor();
        if (answer.isValid()) {
            d->setCurrentColor(answer);
            d->accept();
        } else {
            d->reject();
        }
    });
}

// VENTIQ_SCREENSHOT_DIR=FOLDER saves pictures of the windows there.
void screenshot(QWidget *w, const char *name)
{
    // Without the variable the function returns at once, so a normal run neither waits nor writes
    // files.
    const QString dir = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // A short run of the event loop lets pending layout and paint events through, so that the
    // picture shows the finished window.
    QTest::qWait(30);
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Reads through the API and not from TGraphicsData, which is how the cases tell "applied for this
// run" from "stored".
DisplaySettingsEntry storedSettings(TData *d)
{
    DisplaySettingsEntry s;
    // This is an EXPECT because googletest's ASSERT macros need a function that returns void. If
    // the read fails the test is marked as failed, and the caller goes on with an entry that may
    // not be filled.
    EXPECT_EQ(d->Com()->ReadDisplaySettings(s), S_OK);
    return s;
}

// Icon files of the six fan states (OK, failure, warning, no communication,
// not initialised, scanned).
const char *const kIcons[6] = {"ok.bmp", "failure.bmp", "warning.bmp", "nocom.bmp", "unknown.bmp", "scanned.bmp"};

// The icon file fields of the fan states, in the order of kIcons.
QString *iconField(TGraphicsData *g, int i)
{
    // The order here must match kIcons and the e_StateIcon boxes of the dialog, because the tests
    // walk all three with the same index. The index has to be 0 to 5; it is not checked.
    QString *fields[6] = {&g->FanIconOK, &g->FanIconFailure, &g->FanIconWarning, &g->FanIconNoCom, &g->FanIconNotInit, &g->FanIconScanning};
    return fields[i];
}

// A value of its own in every field the display settings dialog shows.
void setKnownDisplayValues(TGraphicsData *g)
{
    // Width, height and margin differ from one another, as do the colours, icons and zoom levels
    // further down, so a control wired to the wrong field shows up. The same values are repeated
    // as literals in expectTheKnownValuesShown, and the two functions have to be changed together.
    g->SetFanBoxWidth(14);
    g->SetFanBoxHeight(16);
    g->SetFanBoxMargin(5);
    TGraphicsDataColors &c = g->Colors();
    c.SetFanColorOK(QStringLiteral("$00112233"));
    // One colour is given by name to show that the dialog keeps the stored form: the box is
    // expected to read "clRed" and not a "$" number.
    c.SetFanColorFailure(QStringLiteral("clRed"));
    c.SetFanColorWarning(QStringLiteral("$00000080"));
    c.SetFanColorNoCom(QStringLiteral("$0000FFFF"));
    c.SetFanColorNotInit(QStringLiteral("$00C0C0C0"));
    c.SetFanColorScanning(QStringLiteral("$00800080"));
    for (int i = 0; i < 6; ++i)
        g->SetIcon(*iconField(g, i), QString::fromLatin1(kIcons[i]));
    g->SetSeparateIconsCom(0);
    g->SetShowScanned(true);
    // The text colour is a number here while the other colours are texts. The dialog shows it in
    // the texts' form, so 0x00A0B0C0 becomes "$00A0B0C0".
    c.SetFontColor(0x00A0B0C0);
    c.SetTextPosition(tpOverIcon);
    c.SetZoneColor(QStringLiteral("$00445566"));
    // Alpha counts opacity and the slider counts transparency. 51 of 255 is 20 % opaque, so the
    // slider is expected at 80.
    c.SetZoneColorAlpha(51);
    g->SetZoneView(false);
    g->SetMaximizeGroup(true);
    g->SetZoomLevel1(300);
    g->SetZoomLevel2(600);
    g->SetZoomLevel3(900);
    g->SetZoomLevel4(1200);
    g->SetBitmapZoom(true);
    g->SetStandardZoomFact(1500);
    g->SetTooltipTimeSec(12);
    // The picture does not exist, so the dialog must keep the name in its box but show no preview.
    g->SetIcon(g->BackgroundImage, QStringLiteral("no-such-picture.jpg"));
    g->SetLockScreenTime(7);
}

// The dialog opened on the values of setKnownDisplayValues.
void expectTheKnownValuesShown(Tf_Optionen *dlg)
{
    EXPECT_EQ(dlg->pc_Options->currentIndex(), 0);
    // OK is enabled because the user "anzeige" holds the write right 2002; for a user without it
    // the same check would fail.
    EXPECT_TRUE(dlg->b_OK->isEnabled());
    EXPECT_EQ(dlg->e_FanWidth->text(), QStringLiteral("14"));
    EXPECT_EQ(dlg->e_FanHeight->text(), QStringLiteral("16"));
    EXPECT_EQ(dlg->e_FanMargin->text(), QStringLiteral("5"));
    const char *colors[6] = {"$00112233", "clRed", "$00000080", "$0000FFFF", "$00C0C0C0", "$00800080"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dlg->e_StateColor[i]->text(), QString::fromLatin1(colors[i]));
        EXPECT_EQ(dlg->e_StateIcon[i]->text(), QString::fromLatin1(kIcons[i]));
    }
    EXPECT_FALSE(dlg->cb_SeparateIcons->isChecked());
    EXPECT_TRUE(dlg->cb_ShowScanned->isChecked());
    EXPECT_EQ(dlg->e_FontColor->text(), QStringLiteral("$00A0B0C0"));
    EXPECT_FALSE(dlg->cb_TextBelow->isChecked());
    EXPECT_EQ(dlg->e_ZoneColor->text(), QStringLiteral("$00445566"));
    // From alpha 51: 100 - 51 * 100 / 255 = 80.
    EXPECT_EQ(dlg->tb_Transparency->value(), 80);
    EXPECT_EQ(dlg->l_Transparency->text(), QStringLiteral("80%"));
    EXPECT_FALSE(dlg->cb_ZoneView->isChecked());
    EXPECT_TRUE(dlg->cb_MaximizeGroup->isChecked());
    const char *zooms[4] = {"300", "600", "900", "1200"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dlg->e_Zoom[i]->text(), QString::fromLatin1(zooms[i]));
    EXPECT_TRUE(dlg->cb_BitmapZoom->isChecked());
    EXPECT_EQ(dlg->e_StandardZoom->text(), QStringLiteral("1500"));
    EXPECT_EQ(dlg->e_TooltipTime->text(), QStringLiteral("12"));
    EXPECT_EQ(dlg->e_Background->text(), QStringLiteral("no-such-picture.jpg"));
    // isHidden asks whether the preview itself was hidden. isVisible would prove nothing here,
    // since the preview is on the last page while the first one is in front, and is therefore
    // invisible either way.
    EXPECT_TRUE(dlg->i_Background->isHidden());
    EXPECT_EQ(dlg->e_LockTime->text(), QStringLiteral("7"));
}

// The values differ from those of setKnownDisplayValues and the check boxes are flipped, so a
// control that is not written back keeps its old value and is found by expectTheChangesTaken.
void changeEveryControl(Tf_Optionen *dlg)
{
    dlg->e_FanWidth->setText(QStringLiteral("20"));
    dlg->e_FanHeight->setText(QStringLiteral("18"));
    dlg->e_FanMargin->setText(QStringLiteral("3"));
    for (int i = 0; i < 6; ++i) {
        // The pattern has seven zeros and one digit from the index, which gives the eight digits
        // of a colour: "$00000001" for the first state up to "$00000006" for the last. With a
        // two-digit index the text would grow too long.
        dlg->e_StateColor[i]->setText(QStringLiteral("$0000000%1").arg(i + 1));
        dlg->e_StateIcon[i]->setText(QStringLiteral("n%1.bmp").arg(i + 1));
    }
    dlg->cb_SeparateIcons->setChecked(true);
    dlg->cb_ShowScanned->setChecked(false);
    dlg->e_FontColor->setText(QStringLiteral("$00010203"));
    dlg->cb_TextBelow->setChecked(true);
    dlg->e_ZoneColor->setText(QStringLiteral("$00ABCDEF"));
    // 40 % transparent is 60 % opaque, so the alpha expected afterwards is 255 * 60 / 100 = 153.
    dlg->tb_Transparency->setValue(40);
    dlg->cb_ZoneView->setChecked(true);
    dlg->cb_MaximizeGroup->setChecked(false);
    const char *newZooms[4] = {"200", "400", "700", "2000"};
    for (int i = 0; i < 4; ++i)
        dlg->e_Zoom[i]->setText(QString::fromLatin1(newZooms[i]));
    dlg->cb_BitmapZoom->setChecked(false);
    dlg->e_StandardZoom->setText(QStringLiteral("800"));
    dlg->e_TooltipTime->setText(QStringLiteral("5"));
    // An empty picture name is a valid entry and means no background, and so is a lock time of 0
    // below. An empty lock time box, in contrast, makes the dialog refuse OK.
    dlg->e_Background->setText(QString());
    dlg->e_LockTime->setText(QStringLiteral("0"));
}

// The display properties after changeEveryControl and OK.
void expectTheChangesTaken(TGraphicsData *g)
{
    // These are literals and not values read from the dialog, which no longer exists at this
    // point. They pin the in-memory settings, on which expectTheStoredSettingsRead then builds.
    const TGraphicsDataColors &c = g->Colors();
    EXPECT_EQ(g->FanBoxWidth, 20);
    EXPECT_EQ(g->FanBoxHeight, 18);
    EXPECT_EQ(g->FanBoxMargin, 3);
    EXPECT_EQ(c.FanColorOK, QStringLiteral("$00000001"));
    EXPECT_EQ(c.FanColorFailure, QStringLiteral("$00000002"));
    EXPECT_EQ(c.FanColorWarning, QStringLiteral("$00000003"));
    EXPECT_EQ(c.FanColorNoCom, QStringLiteral("$00000004"));
    EXPECT_EQ(c.FanColorNotInit, QStringLiteral("$00000005"));
    EXPECT_EQ(c.FanColorScanning, QStringLiteral("$00000006"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*iconField(g, i), QStringLiteral("n%1.bmp").arg(i + 1));
    EXPECT_EQ(g->SeparateIconsCom, 1);
    EXPECT_FALSE(g->ShowScanned);
    // The typed text "$00010203" has to come back as a number, the reverse of the conversion
    // checked when the dialog opened.
    EXPECT_EQ(c.FontColor, 0x00010203);
    EXPECT_EQ(c.TextPosition, tpBelowIcon);
    EXPECT_EQ(c.ZoneColor, QStringLiteral("$00ABCDEF"));
    EXPECT_EQ(c.ZoneColorAlpha, 153);
    EXPECT_TRUE(g->ZoneView);
    EXPECT_FALSE(g->MaximizeGroup);
    EXPECT_EQ(g->ZoomLevel1, 200);
    EXPECT_EQ(g->ZoomLevel2, 400);
    EXPECT_EQ(g->ZoomLevel3, 700);
    EXPECT_EQ(g->ZoomLevel4, 2000);
    EXPECT_FALSE(g->BitmapZoom);
    EXPECT_EQ(g->StandardZoomFact, 800);
    EXPECT_EQ(g->TooltipTimeSec(), 5);
    EXPECT_EQ(g->BackgroundImage, QString());
    EXPECT_EQ(g->LockScreenTime, 0);
}

// The API reads back what was stored.
void expectTheStoredSettingsRead(TData *d, TGraphicsData *g)
{
    // w is what the program holds, r what the database returns. Comparing the two would pass if
    // both were wrong in the same way, so this helper belongs after expectTheChangesTaken, which
    // has already checked the program's side against fixed values.
    const DisplaySettingsEntry w = g->ToEntry(), r = storedSettings(d);
    EXPECT_EQ(r.fanwidth, w.fanwidth);
    EXPECT_EQ(r.fanheight, w.fanheight);
    EXPECT_EQ(r.fanspacing, w.fanspacing);
    // The colours are compared as one list in a fixed order, so that two columns exchanged on the
    // way to the database are noticed. The icon files below are treated the same way.
    EXPECT_EQ(QStringList({r.fancolor, r.fancolorerror, r.fancolorwarning, r.fancolorcommunication, r.fancolorunknown, r.FanColorScanning}),
              QStringList({w.fancolor, w.fancolorerror, w.fancolorwarning, w.fancolorcommunication, w.fancolorunknown, w.FanColorScanning}));
    EXPECT_EQ(QStringList({r.FanOkMap, r.FanStoerungMap, r.FanWarningBitmap, r.FanAusfallMap, r.FanUnknownMap, r.FanScanningBitmap}),
              QStringList({w.FanOkMap, w.FanStoerungMap, w.FanWarningBitmap, w.FanAusfallMap, w.FanUnknownMap, w.FanScanningBitmap}));
    EXPECT_EQ(r.Fontcolor, w.Fontcolor);
    // 1 is the stored form of tpBelowIcon, which the ticked "text below" box produced.
    EXPECT_EQ(r.Textpos, 1);
    EXPECT_EQ(r.zonecolor, QStringLiteral("$00ABCDEF"));
    EXPECT_EQ(r.zonecolorintensity, 153);
    EXPECT_EQ(QList<int>({r.Zoom1, r.Zoom2, r.Zoom3, r.Zoom4, r.StandardZoom}), QList<int>({200, 400, 700, 2000, 800}));
    // The switches are stored as numbers. In this order they are separate icons on, scanned
    // marking off, zone view on, maximised group off and bitmap zoom off, as changeEveryControl
    // set them.
    EXPECT_EQ(QList<int>({r.Sonderbitmap, r.ShowScanning, r.ZoneView, r.MaximizeGroup, r.Bitmapzoom}), QList<int>({1, 0, 1, 0, 0}));
    EXPECT_EQ(r.BalloonTime, 5);
    EXPECT_EQ(r.locktime, 0);
    EXPECT_EQ(r.backgroundimagefile, QString());
}
} // namespace

// The dialogs on the data module of one harness, logged in per case.
class DisplayDialogs : public ::testing::Test
{
protected:
    // One harness is started for all cases of the suite, so they share its database and its data
    // module. What one case stores is still there for the next, which is why cases read the values
    // before a change instead of assuming defaults.
    static void SetUpTestSuite()
    {
        h = new TVentiqHarness;
        if (!h->Start()) {
            // Setup cannot skip the cases by itself, so the reason is kept in FError and SetUp
            // fails each case with it. The harness stays allocated and TearDownTestSuite deletes
            // it.
            FError = h->Error();
            return;
        }
        // The groups and rights are written before the users are added, since AddUser is given the
        // number of a group that should exist by then.
        QSqlDatabase c = h->Database().Open(QStringLiteral("rights"));
        for (const GroupRights &g : kUsers) {
            RunSql(c, QStringLiteral("insert into ruvo_benutzergruppe (gruppenid, gruppenbezeichnung) values (?, ?)"),
                   {g.group, QString::fromLatin1(g.user)});
            for (const auto &r : g.rights)
                RunSql(c, QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (?, ?, ?)"),
                       {g.group, r.first, QString::fromLatin1(r.second)});
        }
        c.close();
        for (const GroupRights &g : kUsers)
            if (!h->AddUser(QString::fromLatin1(g.user), kPassword, g.group, g.mayClose))
                FError = QStringLiteral("user %1 not added").arg(QString::fromLatin1(g.user));
    }
    static void TearDownTestSuite()
    {
        delete h;
        h = nullptr;
    }
    // Runs before each case, so after a failed start no case body touches the harness.
    void SetUp() override { ASSERT_TRUE(FError.isEmpty()) << FError.toStdString(); }

    // What the login dialog does for a user of configuration 1.
    static void login(const QString &user)
    {
        // The steps follow each other for a reason: the name and configuration are set, the user
        // is opened, and then the rights are loaded for the user now active. Reloading the palette
        // discards what an earlier case left in memory, so that the program starts from the stored
        // rows.
        TData *d = h->Data();
        d->FActiveUserName = user;
        d->FActiveConfigurationID = 1;
        d->FActiveConfigName = QStringLiteral("Konfiguration 1");
        // A failed ASSERT leaves this helper and not the calling test. Callers therefore wrap
        // login() in ASSERT_NO_FATAL_FAILURE; without that a case would go on with the rights of
        // the previous user.
        ASSERT_TRUE(d->OpenUser(user, user == QLatin1String("admin") ? QString::fromLatin1(TestDatabase::kAdminPassword) : kPassword, 1));
        d->Authorization.LoadPermissions(1);
        d->LoadFanPWMColors();
    }

    static TVentiqHarness *h;
    static QString FError;
};
TVentiqHarness *DisplayDialogs::h = nullptr;
QString DisplayDialogs::FError;

TEST_F(DisplayDialogs, DisplaySettingsShowEveryValueAndWriteItBackAndStoreIt)
{
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("anzeige")));
    TData *d = h->Data();
    TGraphicsData *g = d->DisplayProperties();
    setKnownDisplayValues(g);

    MessageOwner owner;
    // The dialog deletes itself after it closes, and the QPointer turns null at that moment.
    // Waiting for null is how the tests know that closing, with its messages and its storing, is
    // complete. A plain pointer would dangle.
    QPointer<Tf_Optionen> dlg = new Tf_Optionen(&owner, g, d);
    dlg->show();
    expectTheKnownValuesShown(dlg);
    screenshot(dlg, "display-settings-fan");
    dlg->pc_Options->setCurrentIndex(1);
    screenshot(dlg, "display-settings-text");

    // Every control changed, then OK.
    changeEveryControl(dlg);
    // The click starts the closing but the deletion comes later from the event loop, hence the
    // wait with a generous limit before anything is checked.
    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));

    expectTheChangesTaken(g);
    // The order matters to the receiver: the change is announced first and the closing last.
    EXPECT_EQ(owner.Types, (QList<int>{VentiqMessage::wm_optionschanged, VentiqMessage::wm_dialogclosed}));

    expectTheStoredSettingsRead(d, g);
}


// Who may apply and store, by the way the dialog is closed.
TEST_F(DisplayDialogs, DisplaySettingsApplyWithRight2000AndStoreWithRight2002)
{
    enum How { OK, CloseBox, Cancel };
    struct Case
    {
        const char *user;
        How how;
        // okEnabled follows right 2002 and editable follows right 2000. applied means that the
        // program's settings changed, stored that the database did too.
        bool okEnabled, editable, applied, stored;
    };
    // The close box behaves like OK as far as the rights allow: "anzeige" applies and stores,
    // "temporaer" applies for this run, "leser" does neither. Cancel discards the input even for a
    // user with both rights.
    const Case cases[] = {
        {"anzeige", OK, true, true, true, true},
        {"anzeige", CloseBox, true, true, true, true},
        {"anzeige", Cancel, true, true, false, false},
        {"temporaer", CloseBox, false, true, true, false},
        {"leser", CloseBox, false, false, false, false},
    };
    // The width rises by one per case, from 31 to 35, so a value found later can be traced to the
    // case that wrote it. A constant width would let a case that stored nothing pass on the value
    // of an earlier one.
    int width = 30;
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.user) + " " + std::to_string(int(k.how)));
        ASSERT_NO_FATAL_FAILURE(login(QString::fromLatin1(k.user)));
        TData *d = h->Data();
        TGraphicsData *g = d->DisplayProperties();
        // Both starting values are read after the login and before the dialog opens. They can
        // differ: when "leser" has its turn the database still holds 32, from the second case.
        const int32_t before = g->FanBoxWidth;
        const int32_t storedBefore = storedSettings(d).fanwidth;
        MessageOwner owner;
        QPointer<Tf_Optionen> dlg = new Tf_Optionen(&owner, g, d);
        dlg->show();
        EXPECT_EQ(dlg->b_OK->isEnabled(), k.okEnabled);
        if (!k.okEnabled) {
            EXPECT_EQ(dlg->b_OK->toolTip(), QStringLiteral("You have no authorization to save these settings"));
        }
        // A sample of boxes, buttons, a check box and the slider from different pages. isEnabled
        // also answers for controls on pages that are not in front, so no page has to be turned.
        for (QWidget *w : std::initializer_list<QWidget *>{dlg->e_FanWidth, dlg->e_StateColor[3], dlg->b_StateIcon[0], dlg->cb_ShowScanned,
                                                           dlg->tb_Transparency, dlg->e_Zoom[3], dlg->e_LockTime, dlg->b_Background})
            EXPECT_EQ(w->isEnabled(), k.editable) << w->objectName().toStdString();
        EXPECT_TRUE(dlg->b_Cancel->isEnabled());
        ++width;
        // setText also works on a disabled box. For "leser" this puts a changed value into the
        // dialog in spite of the lock, and closing must still not apply it.
        dlg->e_FanWidth->setText(QString::number(width));
        if (k.how == OK)
            dlg->b_OK->click();
        else if (k.how == Cancel)
            dlg->b_Cancel->click();
        else
            dlg->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
        // For "temporaer" the typed 34 reaches the program while the database keeps 32. This is
        // the case that separates the two checks.
        EXPECT_EQ(g->FanBoxWidth, k.applied ? width : before);
        EXPECT_EQ(storedSettings(d).fanwidth, k.stored ? width : storedBefore);
        // Both messages come however the dialog was closed, even when nothing was applied, so the
        // owner can rely on them to restore its state.
        EXPECT_EQ(owner.Types, (QList<int>{VentiqMessage::wm_optionschanged, VentiqMessage::wm_dialogclosed}));
    }
}

TEST_F(DisplayDialogs, DisplaySettingsColorBoxesPickersAndKeyFilters)
{
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("anzeige")));
    MessageOwner owner;
    QPointer<Tf_Optionen> dlg = new Tf_Optionen(&owner, h->Data()->DisplayProperties(), h->Data());
    dlg->show();
    QLineEdit *box = dlg->e_StateColor[0];

    // White text on dark colours and on blue with little green.
    struct Shade
    {
        const char *text;
        bool white;
    };
    // The pairs sit on either side of the limits. Grey 50 still gets white text and grey 51 gets
    // black; full blue gets white with green 4F and black with green 50. The texts order blue,
    // green, red, so "$00FF0000" is blue and "$000000FF" is red.
    const Shade shades[] = {{"$00000000", true},  {"$00505050", true},  {"$00515151", false}, {"$00FF0000", true},
                            {"$00FF4F00", true},  {"$00FF5000", false}, {"$0000FF00", false}, {"$000000FF", false},
                            {"clNavy", true},     {"$00FFFFFF", false}};
    for (const Shade &s : shades) {
        box->setText(QString::fromLatin1(s.text));
        // Called directly so that the palette is up to date for the checks below without waiting
        // for the dialog to do it by itself.
        dlg->PaintColorBoxes();
        QColor own;
        ColorChoice::ColorOfText(box->text(), own);
        EXPECT_EQ(box->palette().color(QPalette::Base), own) << s.text;
        EXPECT_EQ(box->palette().color(QPalette::Text), s.white ? QColor(Qt::white) : QColor(Qt::black)) << s.text;
        // One notation: the hint reads the text as typed, it names no other form.
        EXPECT_TRUE(box->toolTip().contains(QStringLiteral("$00BBGGRR"))) << s.text << " " << box->toolTip().toStdString();
        EXPECT_FALSE(box->toolTip().contains(QLatin1Char('#'))) << s.text << " " << box->toolTip().toStdString();
    }
    // Beside every colour box a swatch of the colour typed, without a second
    // notation of it; the box keeps the stored form.
    auto shown = [](const QLabel *l) { return QTextDocumentFragment::fromHtml(l->text()).toPlainText().trimmed(); };
    // One box of the first and one of the last fan state, plus the two colours that are not fan
    // states, stand for all colour boxes.
    for (QLineEdit *b : {dlg->e_StateColor[0], dlg->e_StateColor[5], dlg->e_FontColor, dlg->e_ZoneColor}) {
        SCOPED_TRACE(b->objectName().toStdString());
        QLabel *name = dlg->ColorName(b);
        ASSERT_NE(name, nullptr);
        const QString stored = b->text();
        b->setText(QStringLiteral("$00FF0000"));
        // HTML orders red, green, blue, so the swatch for the stored "$00FF0000" has to read
        // #0000FF. Passing the digits through unchanged would show red instead of blue.
        EXPECT_TRUE(name->text().contains(QStringLiteral("background-color:#0000FF"))) << name->text().toStdString();
        // The tags are stripped before comparing, so this proves that the label holds a coloured
        // patch and no words.
        EXPECT_EQ(shown(name), QString()) << name->text().toStdString();
        EXPECT_EQ(b->text(), QStringLiteral("$00FF0000"));
        // Fewer than eight digits still make a colour, here black. "nix" below does not, and then
        // the label says so in words.
        b->setText(QStringLiteral("$0000"));
        EXPECT_TRUE(name->text().contains(QStringLiteral("background-color:#000000"))) << name->text().toStdString();
        b->setText(QStringLiteral("nix"));
        EXPECT_EQ(shown(name), QStringLiteral("no colour")) << name->text().toStdString();
        // The old text is put back because the picker test further down opens on the zone colour
        // and compares it with the program's settings.
        b->setText(stored);
    }
    box->setText(QStringLiteral("$00FF0000"));

    // Typing: lower-case hexadecimal becomes capitals, other letters are
    // dropped; number boxes take digits only.
    box->clear();
    box->setFocus();
    // The filter looks at single characters and not at the form of the whole text. "a" becomes
    // "A", "g", "z" and "+" are dropped, and the "$" is accepted even in the middle, which leaves
    // "A1$F".
    QTest::keyClicks(box, QStringLiteral("a1g$zF+"));
    EXPECT_EQ(box->text(), QStringLiteral("A1$F"));
    dlg->e_FanWidth->clear();
    QTest::keyClicks(dlg->e_FanWidth, QStringLiteral("1x2"));
    EXPECT_EQ(dlg->e_FanWidth->text(), QStringLiteral("12"));
    // The minus sign must not arrive. The check relies on the box holding a zoom level that ends
    // in 0.
    QTest::keyClicks(dlg->e_Zoom[0], QStringLiteral("-"));
    EXPECT_EQ(dlg->e_Zoom[0]->text().right(1), QStringLiteral("0"));

    // An emptied box opens the picker at black; the choice is written as
    // "$" and eight capitals; cancelling keeps the text.
    dlg->e_StateColor[2]->clear();
    QColor opened;
    // Red 10, green 20, blue 250 are 0A, 14 and FA in hexadecimal. Written blue first they give
    // "$00FA140A".
    pickWhenShown(QColor(10, 20, 250), &opened);
    dlg->b_StateColor[2]->click();
    EXPECT_EQ(opened, QColor(0, 0, 0));
    EXPECT_EQ(dlg->e_StateColor[2]->text(), QStringLiteral("$00FA140A"));
    EXPECT_EQ(dlg->e_StateColor[2]->palette().color(QPalette::Text), QColor(Qt::white));
    QColor zone;
    ASSERT_TRUE(ColorChoice::ColorOfText(dlg->e_ZoneColor->text(), zone));
    // An invalid colour makes the helper cancel. The picker must have opened on the zone colour,
    // and the text in the box has to stay.
    pickWhenShown(QColor(), &opened);
    dlg->b_ZoneColor->click();
    EXPECT_EQ(opened, zone);
    EXPECT_EQ(dlg->e_ZoneColor->text(), h->Data()->DisplayProperties()->Colors().ZoneColor);
    pickWhenShown(QColor(1, 2, 3));
    dlg->b_FontColor->click();
    EXPECT_EQ(dlg->e_FontColor->text(), QStringLiteral("$00030201"));

    // The mark is set just before the call, so that log lines written earlier do not count.
    LogMark log;
    // The states are numbered 0 to 5, so 7 belongs to none of them. The call must end with a log
    // line and without opening a picker, which would block the test. The expected text has to
    // match the program's own spelling letter for letter.
    dlg->ChooseStateColor(7);
    EXPECT_EQ(log.Count(QStringLiteral("Unbekannte FArbkategorie: 7")), 1);
    dlg->b_Cancel->click();
}

TEST_F(DisplayDialogs, DisplaySettingsTransparencySliderAndStoredAlpha)
{
    // Slider 100 is alpha 0, slider 0 is 255, and every position survives
    // the round trip through the stored alpha.
    EXPECT_EQ(Tf_Optionen::AlphaOfSlider(100), 0);
    EXPECT_EQ(Tf_Optionen::AlphaOfSlider(0), 255);
    EXPECT_EQ(Tf_Optionen::SliderOfAlpha(0), 100);
    EXPECT_EQ(Tf_Optionen::SliderOfAlpha(255), 0);
    // There are 101 slider positions and 256 alpha values, so no two positions need to share an
    // alpha. The loop makes sure that rounding does not move one, since otherwise opening and
    // confirming the dialog would shift the transparency a little each time.
    for (int s = 0; s <= 100; ++s)
        EXPECT_EQ(Tf_Optionen::SliderOfAlpha(Tf_Optionen::AlphaOfSlider(s)), s) << s;

    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("anzeige")));
    TData *d = h->Data();
    // The two ends of the slider are stored through the real dialog, as 0 and 255, because a limit
    // error would show there first. The dialog is not shown; OK works all the same.
    for (int s : {100, 0}) {
        MessageOwner owner;
        QPointer<Tf_Optionen> dlg = new Tf_Optionen(&owner, d->DisplayProperties(), d);
        dlg->tb_Transparency->setValue(s);
        EXPECT_EQ(dlg->l_Transparency->text(), QString::number(s) + QLatin1Char('%'));
        dlg->b_OK->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
        EXPECT_EQ(storedSettings(d).zonecolorintensity, s == 100 ? 0 : 255);
    }
}

// An empty number box or a text colour that is no colour: nothing is
// applied, the field is named and focused, the dialog stays open.
TEST_F(DisplayDialogs, DisplaySettingsBadFieldAppliesNothing)
{
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("anzeige")));
    TData *d = h->Data();
    TGraphicsData *g = d->DisplayProperties();
    const int32_t width = g->FanBoxWidth;
    const int32_t stored = storedSettings(d).fanwidth;
    MessageOwner owner;
    QPointer<Tf_Optionen> dlg = new Tf_Optionen(&owner, g, d);
    dlg->show();
    // A good change is made along with each bad field. It must not slip through while another
    // field is refused, and it must still be there once the fields are right.
    dlg->e_FanWidth->setText(QString::number(width + 7));
    struct Bad
    {
        // The box to spoil, the text that spoils it, the label that the message must quote, and
        // the page on which the box lies.
        QLineEdit *field;
        QString text, named;
        int page;
    };
    // The pages run 2, 3, 1 and the dialog starts on 0, so the dialog has to turn the page itself
    // in each round. A case on the page already in front would not prove that.
    const Bad bads[] = {{dlg->e_Zoom[2], QString(), QStringLiteral("\"Level 3\""), 2},
                        {dlg->e_LockTime, QString(), QStringLiteral("\"Lock screen after\""), 3},
                        {dlg->e_FontColor, QStringLiteral("$"), QStringLiteral("\"Text colour\""), 1}};
    for (const Bad &b : bads) {
        SCOPED_TRACE(b.named.toStdString());
        const QString good = b.field->text();
        b.field->setText(b.text);
        // Created anew in each round, so exactly one message box is counted per click.
        MessageMark boxes;
        dlg->b_OK->click();
        // Gives a wrongly started closing the time to finish, so the next check would notice it.
        // That check is an ASSERT because the lines after it use the dialog.
        QTest::qWait(20);
        ASSERT_FALSE(dlg.isNull());
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(boxes.Boxes()[0].contains(b.named)) << boxes.Boxes()[0].toStdString();
        EXPECT_EQ(dlg->pc_Options->currentIndex(), b.page);
        EXPECT_EQ(dlg->focusWidget(), b.field);
        EXPECT_EQ(g->FanBoxWidth, width);
        EXPECT_EQ(storedSettings(d).fanwidth, stored);
        EXPECT_TRUE(owner.Types.isEmpty());
        // Restores the field so the next round has one bad field again; with two, the message
        // could name the earlier one.
        b.field->setText(good);
    }
    // With the fields right again the same dialog accepts OK and applies the width typed at the
    // start, which shows that the refusals kept the input.
    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(g->FanBoxWidth, width + 7);
}

TEST_F(DisplayDialogs, DisplaySettingsBackgroundPreview)
{
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("anzeige")));
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("plan.jpg")), broken = dir.filePath(QStringLiteral("broken.jpg"));
    // An uneven size, so that a preview of 40 by 20 proves that the right picture arrived with its
    // sides in the right order.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(good, "JPG"));
    // The name ends in .jpg but the content is no picture, so loading fails at decoding and not
    // because the file is absent.
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no picture");
    junk.close();

    MessageOwner owner;
    QPointer<Tf_Optionen> dlg = new Tf_Optionen(&owner, h->Data()->DisplayProperties(), h->Data());
    dlg->show();
    // The preview lies on this page, so it has to be in front for the isVisible check below to
    // mean anything.
    dlg->pc_Options->setCurrentIndex(3);
    // Chosen through the picture file dialog.
    QStringList filters;
    // The answer is set up before the click, which blocks until the file dialog closes. That is
    // also why the local variables may be captured by reference.
    TVentiqHarness::WhenShown<QFileDialog>([&](QFileDialog *f) {
        filters = f->nameFilters();
        TVentiqHarness::ChooseFile(f, good);
    });
    dlg->b_Background->click();
    EXPECT_EQ(dlg->e_Background->text(), good);
    EXPECT_EQ(filters, QStringList({QStringLiteral("Bitmap file (*.bmp)"), QStringLiteral("JPEG file (*.jpg)"), QStringLiteral("Any file (*.*)")}));
    EXPECT_TRUE(dlg->i_Background->isVisible());
    EXPECT_EQ(dlg->i_Background->pixmap().size(), QSize(40, 20));

    LogMark log;
    dlg->e_Background->setText(broken);
    // The preview is refreshed by an explicit call after the text is set from code. An unreadable
    // file hides the old preview and leaves one log line with the file's name; an empty name just
    // hides it.
    dlg->ShowBackgroundPreview();
    EXPECT_TRUE(dlg->i_Background->isHidden());
    EXPECT_EQ(log.Count(QStringLiteral("Fehler bei Bildanzeige von ") + broken), 1);
    dlg->e_Background->setText(QString());
    dlg->ShowBackgroundPreview();
    EXPECT_TRUE(dlg->i_Background->isHidden());
    dlg->b_Cancel->click();
}

// ---------------------------------------------------------------- palette

TEST_F(DisplayDialogs, PaletteDoubleClickFillsTheLevelsUpToTheRow)
{
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("palette")));
    TData *d = h->Data();
    // Empties the program's palette in memory, so the number of entries below does not depend on
    // what the database holds.
    d->PWMColors.Clear();
    MessageOwner owner;
    QPointer<Tf_Farbpalette> dlg = new Tf_Farbpalette(&owner, d->Com(), &d->Authorization, &d->PWMColors);
    dlg->show();
    // Eleven rows for 0 to 100 % in steps of ten, shown even when the palette is empty. The row
    // number times ten is the level.
    ASSERT_EQ(dlg->vst_Colours->rowCount(), 11);
    EXPECT_EQ(dlg->vst_Colours->item(10, 0)->text(), QStringLiteral("100"));

    QColor opened;
    pickWhenShown(QColor(0x12, 0x34, 0x56), &opened);
    QTableWidget *grid = dlg->vst_Colours;
    // The cell's rectangle is taken from the laid-out grid and the mouse events are aimed at it,
    // so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const QRect cell = grid->visualRect(grid->model()->index(7, 1));
    // Qt's item views take a double click as one only on the item that was pressed before. The
    // plain click makes row 7 that item.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The list has no gaps, so colouring row 7 creates the entries 0 to 7. The seven before it are
    // kept without a colour, and the loop checks that they show the cross pattern and no text.
    ASSERT_EQ(dlg->WorkingCopy().Count(), 8u);
    EXPECT_EQ(opened, QColor(0, 0, 0));
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(grid->item(r, 0)->text(), QString::number(r * 10));
        EXPECT_EQ(grid->item(r, 1)->text(), QString());
        EXPECT_EQ(grid->item(r, 1)->background().style(), Qt::DiagCrossPattern) << r;
        EXPECT_EQ(grid->item(r, 1)->background().color(), QColor(160, 160, 164));
    }
    EXPECT_EQ(grid->item(7, 1)->text(), QStringLiteral("$00563412"));
    EXPECT_EQ(grid->item(7, 1)->background().color(), QColor(0x12, 0x34, 0x56));
    // The stored text orders blue, green, red; the hint reads it so, in no other notation.
    EXPECT_TRUE(grid->item(7, 1)->toolTip().contains(QStringLiteral("$00BBGGRR"))) << grid->item(7, 1)->toolTip().toStdString();
    EXPECT_FALSE(grid->item(7, 1)->toolTip().contains(QLatin1Char('#'))) << grid->item(7, 1)->toolTip().toStdString();
    // Row 8 lies beyond the end of the list and looks the same as a row with an empty entry.
    EXPECT_EQ(grid->item(8, 1)->background().style(), Qt::DiagCrossPattern);
    screenshot(dlg, "palette");

    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(owner.Types, (QList<int>{VentiqMessage::wm_bringtofront, VentiqMessage::wm_dialogclosed}));
    // The empty levels are stored as rows too. Without them the colour would be the first row and
    // come back as 0 % instead of 70 %.
    QStringList stored(7, QString());
    stored << QStringLiteral("$00563412");
    EXPECT_EQ(storedPalette(h->Database()), stored);
    // The program shows it at once, at the level a new login gives it.
    EXPECT_EQ(levelsAndColors(d->PWMColors), QStringList({QStringLiteral("70=$00563412")}));
    d->LoadFanPWMColors();
    EXPECT_EQ(levelsAndColors(d->PWMColors), QStringList({QStringLiteral("70=$00563412")}));

    // Opened again, the colour stays on its row and OK keeps its level.
    dlg = new Tf_Farbpalette(&owner, d->Com(), &d->Authorization, &d->PWMColors);
    EXPECT_EQ(dlg->vst_Colours->item(0, 1)->text(), QString());
    EXPECT_EQ(dlg->vst_Colours->item(7, 0)->text(), QStringLiteral("70"));
    EXPECT_EQ(dlg->vst_Colours->item(7, 1)->text(), QStringLiteral("$00563412"));
    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(storedPalette(h->Database()), stored);
}

TEST_F(DisplayDialogs, PaletteStoresInListOrderAndCancelAndRightsKeepIt)
{
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("palette")));
    TData *d = h->Data();
    MessageOwner owner;

    // Defaults stored in list order come back as 0 % to 100 %.
    QPointer<Tf_Farbpalette> dlg = new Tf_Farbpalette(&owner, d->Com(), &d->Authorization, &d->PWMColors);
    // Works on the dialog's copy; neither the database nor the program's palette changes before
    // OK.
    dlg->mi_Restore->trigger();
    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    // A separate list filled with the defaults serves as the yardstick, so the colours need not be
    // repeated here.
    TPWMColorList defaults;
    defaults.RestoreDefaultColors();
    QStringList defaultTexts;
    for (uint32_t i = 0; i < defaults.Count(); ++i)
        defaultTexts << defaults.GetPWMColor(i)->ColorABGR();
    EXPECT_EQ(storedPalette(h->Database()), defaultTexts);
    d->LoadFanPWMColors();
    EXPECT_EQ(levelsAndColors(d->PWMColors), levelsAndColors(defaults));

    // "Save" (Ctrl+S) stores without closing; Cancel afterwards leaves
    // the stored palette and the program's palette alone.
    dlg = new Tf_Farbpalette(&owner, d->Com(), &d->Authorization, &d->PWMColors);
    dlg->show();
    dlg->activateWindow();
    dlg->mi_DeleteAll->trigger();
    EXPECT_EQ(dlg->vst_Colours->item(0, 1)->background().style(), Qt::DiagCrossPattern);
    // Stores the emptied copy and leaves the program's palette alone. After Cancel the database is
    // therefore empty while the program still shows the defaults, which the last two checks of
    // this block confirm.
    dlg->mi_Save->trigger();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(storedPalette(h->Database()), QStringList());
    // Fills the copy again so that Cancel has something to discard. If it stored by mistake, the
    // table would hold the defaults.
    dlg->mi_Restore->trigger();
    dlg->b_Cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(storedPalette(h->Database()), QStringList());
    EXPECT_EQ(levelsAndColors(d->PWMColors), levelsAndColors(defaults));

    // "Delete all entries" and OK store an empty palette.
    dlg = new Tf_Farbpalette(&owner, d->Com(), &d->Authorization, &d->PWMColors);
    dlg->mi_Restore->trigger();
    // Puts the defaults back into the database first. Otherwise the table would be empty already
    // and the store made by OK would not be noticeable.
    dlg->mi_Save->trigger();
    EXPECT_EQ(storedPalette(h->Database()), defaultTexts);
    dlg->mi_DeleteAll->trigger();
    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(storedPalette(h->Database()), QStringList());
    EXPECT_EQ(d->PWMColors.Count(), 0u);

    // Without right 2003: read-only, the close box stores nothing but
    // hands the unchanged copy on.
    {
        QSqlDatabase c = h->Database().Open(QStringLiteral("palette"));
        // The rows are written past the dialog, and the growing farbid keeps them in this order.
        // The middle one is empty, so the colours belong to 0 % and 20 % and nothing to 10 %.
        for (const QString &color : {QStringLiteral("$00010101"), QStringLiteral(""), QStringLiteral("$00030303")})
            RunSql(c, QStringLiteral("insert into ruvo_farbpalette (konfigurationid, farbid, farbe) values (1, (select coalesce(max(farbid), 0) + 1 from ruvo_farbpalette), ?)"),
                   {color});
        c.close();
    }
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("leser")));
    const QStringList before = levelsAndColors(d->PWMColors);
    EXPECT_EQ(before, QStringList({QStringLiteral("0=$00010101"), QStringLiteral("20=$00030303")}));
    // The owner has collected the messages of the earlier dialogs, and the last check expects
    // those of this one alone.
    owner.Types.clear();
    dlg = new Tf_Farbpalette(&owner, d->Com(), &d->Authorization, &d->PWMColors);
    dlg->show();
    EXPECT_FALSE(dlg->vst_Colours->isEnabled());
    EXPECT_FALSE(dlg->b_OK->isEnabled());
    EXPECT_FALSE(dlg->mm_Edit->isEnabled());
    for (QAction *a : {dlg->mi_Restore, dlg->mi_DeleteAll, dlg->mi_Save})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(dlg->vst_Colours->item(2, 1)->text(), QStringLiteral("$00030303"));
    // The direct call goes around the disabled grid. Were it to take effect, the copy would grow
    // from three entries to ten or a picker would open.
    dlg->EditRow(9);
    EXPECT_EQ(dlg->WorkingCopy().Count(), 3u);
    // The program's list is emptied while the dialog is open, so it can match again afterwards
    // only if closing hands the dialog's copy over.
    d->PWMColors.Clear();
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(levelsAndColors(d->PWMColors), before);
    EXPECT_EQ(storedPalette(h->Database()), QStringList({QStringLiteral("$00010101"), QString(), QStringLiteral("$00030303")}));
    EXPECT_EQ(owner.Types, (QList<int>{VentiqMessage::wm_bringtofront, VentiqMessage::wm_dialogclosed}));
}

// ---------------------------------------------------------------- statistics

namespace {
// The installation tree's statistics, with the order of the resets.
class RecordingTree : public TStructureTreeController
{
public:
    RecordingTree()
        : TStructureTreeController(nullptr)
    {
    }
    // Returns the numbers that the test wrote into Figures, so the dialog can be checked without
    // fans or answers. The base class gets a null pointer, as no data module is needed for this.
    TStatisticData GetGlobalStatistics() override { return Figures; }
    void ResetTimeoutCounter() override { reset("timeouts", Figures.TimeoutCounter); }
    void ResetZeroSpeedCounter() override { reset("zero speed", Figures.ZeroSpeedCounter); }
    void ResetOtherFailureCounter() override { reset("other", Figures.OtherFailureCounter); }
    void ResetWarningCounter() override { reset("warnings", Figures.WarningCounter); }
    TStatisticData Figures;
    QStringList Calls;

private:
    // Notes the call and then clears the counter, as a reset would. The first makes the order
    // checkable, the second makes the dialog's figures change after the click.
    void reset(const char *what, int32_t &counter)
    {
        Calls << QString::fromLatin1(what);
        counter = 0;
    }
};

// Builds a tree node with a chosen history. Quality is the share of answers without a time-out, so
// 20 answers and 5 time-outs give (20 - 5) / 20 = 75 %.
std::unique_ptr<TStructureTreeNodeData> node(TStructureTreeNodeType type, const char *title, int answers, int timeouts)
{
    auto n = std::make_unique<TStructureTreeNodeData>(0xFF000000u);
    n->NodeType = type;
    n->Title = QString::fromLatin1(title);
    for (int i = 0; i < answers; ++i)
        n->IncrementAnswerCount();
    for (int i = 0; i < timeouts; ++i)
        n->IncrementAllTimeout();
    return n;
}
} // namespace

TEST_F(DisplayDialogs, StatisticsQualityCountersResetsAndRights)
{
    // The arguments are time-outs, then answers. With one of three the result is 66.7 and is
    // rounded up to 67. Without answers there is no percentage at all, which avoids a division by
    // zero.
    EXPECT_EQ(Tf_Statistics::QualityText(5, 20), QStringLiteral("75%"));
    EXPECT_EQ(Tf_Statistics::QualityText(0, 0), QString());
    EXPECT_EQ(Tf_Statistics::QualityText(1, 3), QStringLiteral("67%"));
    // 200 pixels times 75 % are 150. Without answers the bar is full although the text stays
    // empty.
    EXPECT_EQ(Tf_Statistics::BarWidth(200, 5, 20), 150);
    EXPECT_EQ(Tf_Statistics::BarWidth(200, 0, 0), 200);
    EXPECT_EQ(Tf_Statistics::BarWidth(200, 20, 20), 0);

    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("statistik")));
    TData *d = h->Data();
    // The dialog is given bare pointers to these nodes. They are declared before it and live to
    // the end of the test, past the second dialog, which uses the fan again.
    auto zone = node(stGroupNode, "Halle", 0, 0);
    auto fan = node(stFanNode, "Nord", 20, 5);
    auto silent = node(stFanNode, "Sued", 0, 0);
    RecordingTree tree;
    // The order is time-outs, zero speed, other failures, warnings. The failure sum shown is 4 + 5
    // = 9, without the time-outs and the warnings.
    tree.Figures = {3, 4, 5, 6};
    MessageOwner owner;
    QPointer<Tf_Statistics> dlg = Tf_Statistics::ShowDialog(&owner, &d->Authorization, &tree, {zone.get(), fan.get(), silent.get()});
    EXPECT_EQ(Tf_Statistics::Current(), dlg.data());
    EXPECT_EQ(dlg->t_Refresh->interval(), 1000);
    EXPECT_TRUE(dlg->pc_Statistics->tabBar()->isVisible());
    EXPECT_EQ(dlg->pc_Statistics->currentIndex(), 0);
    auto figures = [&] {
        QStringList t;
        for (QLabel *l : {dlg->l_Timeouts, dlg->l_ZeroSpeed, dlg->l_OtherFailures, dlg->l_Warnings, dlg->l_FailureSum})
            t << l->text();
        return t.join(QLatin1Char(' '));
    };
    EXPECT_EQ(figures(), QStringLiteral("3 4 5 6 9"));

    // The list: titles, quality, and the bar of fans.
    dlg->pc_Statistics->setCurrentIndex(1);
    QTableView *view = dlg->vst_Communication;
    QAbstractItemModel *m = view->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("Nord"));
    EXPECT_EQ(m->index(0, 1).data().toString(), QString());
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("75%"));
    EXPECT_EQ(m->index(2, 1).data().toString(), QString());
    // The bars are painted by the view, so it gets a moment to draw before its picture is taken.
    QTest::qWait(20);
    screenshot(dlg, "statistics");
    const QImage shot = view->viewport()->grab().toImage();
    // Returns the colour in the middle of a cell's height at a given share of its width.
    auto at = [&](int row, double part) {
        const QRect r = view->visualRect(m->index(row, 1));
        return shot.pixelColor(r.left() + int(r.width() * part), r.center().y()).toRgb();
    };
    const QColor sky(166, 202, 240);
    // The bar covers 75 % of the cell. The samples at 0.70 and 0.80 lie on either side of its end,
    // so a bar that is too long or too short by more than a few per cent fails.
    EXPECT_EQ(at(1, 0.05), sky);
    EXPECT_EQ(at(1, 0.70), sky);
    EXPECT_NE(at(1, 0.80), sky);
    EXPECT_EQ(at(2, 0.98), sky); // no answers: the bar fills the cell
    EXPECT_NE(at(0, 0.05), sky); // zones have no bar

    // Figures follow the tree on the refresh; resets in their order.
    fan->IncrementAnswerCount();
    fan->IncrementAnswerCount();
    fan->IncrementAnswerCount();
    fan->IncrementAnswerCount();
    tree.Figures.TimeoutCounter = 8;
    // Nothing tells the dialog about the new numbers; it has to find them at its next refresh,
    // which comes once a second. The fan now has 24 answers and 5 time-outs, and 19 / 24 rounds to
    // 79 %.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->l_Timeouts->text() == QLatin1String("8"); }, 5000));
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("79%"));
    // The figures are compared right after the click, without waiting, so a reset has to refresh
    // the dialog itself. The sum falls to 5 because the zero-speed part is gone.
    dlg->b_ResetZeroSpeed->click();
    EXPECT_EQ(tree.Calls, QStringList({QStringLiteral("zero speed")}));
    EXPECT_EQ(figures(), QStringLiteral("8 0 5 6 5"));
    tree.Calls.clear();
    dlg->b_ResetAll->click();
    EXPECT_EQ(tree.Calls, QStringList({QStringLiteral("timeouts"), QStringLiteral("zero speed"), QStringLiteral("other"), QStringLiteral("warnings")}));
    EXPECT_EQ(figures(), QStringLiteral("0 0 0 0 0"));
    dlg->b_OK->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_EQ(Tf_Statistics::Current(), nullptr);
    EXPECT_EQ(owner.Types, QList<int>{VentiqMessage::wm_dialogclosed});

    // Without 4023 the counters show but cannot be reset; without 4024 the
    // communication page cannot be reached.
    ASSERT_NO_FATAL_FAILURE(login(QStringLiteral("leser")));
    tree.Figures = {1, 2, 3, 4};
    tree.Calls.clear();
    dlg = Tf_Statistics::ShowDialog(&owner, &d->Authorization, &tree, {fan.get()});
    EXPECT_EQ(figures(), QStringLiteral("1 2 3 4 5"));
    for (QPushButton *b : {dlg->b_ResetAll, dlg->b_ResetTimeouts, dlg->b_ResetZeroSpeed, dlg->b_ResetOtherFailures, dlg->b_ResetWarnings})
        EXPECT_FALSE(b->isEnabled());
    // isVisibleTo asks whether the tab bar would show within the dialog, so the result does not
    // hinge on the state of the window itself.
    EXPECT_FALSE(dlg->pc_Statistics->tabBar()->isVisibleTo(dlg));
    EXPECT_FALSE(dlg->pc_Statistics->isTabEnabled(1));
    // Turning to the page from code must fail too, since hiding the tab bar alone would not keep
    // the user from it by other ways.
    dlg->pc_Statistics->setCurrentIndex(1);
    EXPECT_EQ(dlg->pc_Statistics->currentIndex(), 0);
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    EXPECT_TRUE(tree.Calls.isEmpty());
}

// ---------------------------------------------------------------- about box and rights view

TEST_F(DisplayDialogs, AboutBoxVersionBrandingAndFade)
{
    QTemporaryDir dir;
    QFile program(dir.filePath(QStringLiteral("Ventiq")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("ELF...\001VENTIQFILEVERSION=2.0.0.17\001...");
    program.close();

    QImage logo(64, 32, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&jpeg, "JPG"));
    struct Case
    {
        const char *name;
        bool bluetooth, sylvar, infoLogo;
    };
    // The marks are switched separately. The third case has one without the others, which would
    // fail if they were tied together.
    const Case cases[] = {{"all marks", true, true, true}, {"no marks", false, false, false}, {"brand word only", false, true, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TBrandingContent content;
        content.InfoArticleNumber = QStringLiteral("Art. 4711");
        content.InfoCopyright = QStringLiteral("© Lüfterbau Nord");
        content.InfoAddress1 = QStringLiteral("Hafenstraße 1");
        content.InfoAddress2 = QStringLiteral("20457 Hamburg");
        content.InfoAddress3 = QStringLiteral("Germany");
        content.InfoHyperlink = QStringLiteral("www.example.org");
        content.InfoHyperlinkURL = QStringLiteral("https://www.example.org/ventiq");
        if (k.infoLogo)
            content.InfoLogo = jpeg.data();
        content.BluetoothTrademark = k.bluetooth;
        content.SylvarLogo = k.sylvar;
        // The same file is written again in each round. It has to be closed before TLoadBranding
        // reads it, or the content could still be in the buffer.
        const QString file = dir.filePath(QStringLiteral("ventiq.vqb"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BuildBrandingFile(content));
        f.close();
        // Declared before the box, which gets a pointer to it, so that it is destroyed after the
        // box.
        TLoadBranding branding(file);
        Tf_TolvaInfo box(nullptr, &branding, program.fileName());
        box.show();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About Ventiq"));
        EXPECT_EQ(box.l_Version->text(), QStringLiteral("Version 2.00 Build 17"));
        EXPECT_TRUE(box.l_Beta->isHidden());
        EXPECT_EQ(box.l_ArticleNumber->text(), QStringLiteral("Art. 4711"));
        EXPECT_EQ(box.l_Copyright->text(), QStringLiteral("© Lüfterbau Nord"));
        EXPECT_EQ(QStringList({box.l_Address1->text(), box.l_Address2->text(), box.l_Address3->text()}),
                  QStringList({QStringLiteral("Hafenstraße 1"), QStringLiteral("20457 Hamburg"), QStringLiteral("Germany")}));
        EXPECT_EQ(box.FLinkURL, QStringLiteral("https://www.example.org/ventiq"));
        // The visible text and the target of the link come from two separate entries of the
        // branding and must not be mixed up.
        EXPECT_TRUE(box.l_Link->text().contains(QStringLiteral("href=\"https://www.example.org/ventiq\"")));
        EXPECT_TRUE(box.l_Link->text().contains(QStringLiteral(">www.example.org<")));
        EXPECT_EQ(box.l_Link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(box.i_Logo->pixmap().isNull(), !k.infoLogo);
        if (k.infoLogo) {
            EXPECT_EQ(box.i_Logo->pixmap().size(), QSize(64, 32));
        }
        EXPECT_EQ(box.i_Bluetooth->isVisible(), k.bluetooth);
        EXPECT_EQ(box.l_BluetoothNotice->isVisible(), k.bluetooth);
        EXPECT_EQ(box.i_sylvar->isVisible(), k.sylvar);
        if (k.bluetooth)
            screenshot(&box, "about");
    }

    // OK fades the box out in 255 ticks with OK disabled, then closes it.
    Tf_TolvaInfo::FadeTickMs = 1;
    Tf_TolvaInfo box(nullptr, nullptr, program.fileName());
    EXPECT_EQ(box.l_Copyright->text(), QStringLiteral("Ruvomarvo"));
    box.show();
    box.b_OK->click();
    EXPECT_FALSE(box.b_OK->isEnabled());
    EXPECT_TRUE(box.t_Fade->isActive());
    // Both start with the opposite of what is expected, so the checks pass only if the values were
    // really sampled during the fade.
    bool visibleMidway = false, okMidway = true;
    // The condition is used as a probe: it records the state on each poll and ends the wait once a
    // few ticks have passed, while most of the fade is still ahead.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        visibleMidway = box.isVisible();
        okMidway = box.b_OK->isEnabled();
        return box.FAlpha < 250;
    }, 10000));
    EXPECT_TRUE(visibleMidway);
    EXPECT_FALSE(okMidway);
    // The box hides itself at the end of the fade. Then the opacity has reached 0, the timer has
    // stopped and the result is Accepted, as for an ordinary OK.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 20000));
    EXPECT_EQ(box.FAlpha, 0);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.t_Fade->isActive());
    Tf_TolvaInfo::FadeTickMs = 20;
}

TEST_F(DisplayDialogs, RightsViewListsTheWriteRightsReadOnly)
{
    struct Case
    {
        const char *user;
        QList<int> written;
    };
    // The expected numbers follow from kUsers. 4010 comes from the right to close the program, and
    // 4024 is absent for "statistik" because it is held as "L". The numbers must rise, since they
    // are compared in the order of the list.
    const Case cases[] = {{"statistik", {4010, 4023}}, {"temporaer", {2000, 4010}}, {"leser", {}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.user);
        ASSERT_NO_FATAL_FAILURE(login(QString::fromLatin1(k.user)));
        TData *d = h->Data();
        Tf_ViewRechte view(nullptr, d);
        view.show();
        // The English interface: title and rights catalogue in English.
        EXPECT_EQ(view.windowTitle(), QStringLiteral("View user rights"));
        EXPECT_EQ(view.e_ConfigID->text(), QStringLiteral("1"));
        EXPECT_EQ(view.e_ConfigName->text(), QStringLiteral("Konfiguration 1"));
        EXPECT_EQ(view.e_UserID->text(), QString::number(d->FActiveUserID));
        EXPECT_EQ(view.e_UserName->text(), QString::fromLatin1(k.user));
        EXPECT_TRUE(view.e_UserName->isReadOnly());
        // The expected rows are built from the program's own catalogue, so a new right does not
        // break the test. Entries with a number below 1000 are not part of the view.
        QStringList expected, checked;
        for (int i = 0; i < d->Authorization.Count(); ++i)
            if (const TAuthorizationEntry *e = d->Authorization.GetAuthorizationEntry(i); e->ID >= 1000)
                expected << QStringLiteral("%1  %2").arg(e->ID).arg(QCoreApplication::translate("TAuthorization", e->Title.toUtf8().constData()));
        QStringList shown;
        // The number is the part of the row's text before the first blank, which is how a ticked
        // row is matched with a right.
        for (int i = 0; i < view.clb_Rights->count(); ++i) {
            shown << view.clb_Rights->item(i)->text();
            if (view.clb_Rights->item(i)->checkState() == Qt::Checked)
                checked << view.clb_Rights->item(i)->text().section(QLatin1Char(' '), 0, 0);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(shown.contains(QStringLiteral("2000  Change display settings temporarily")));
        QStringList written;
        for (int id : k.written)
            written << QString::number(id);
        EXPECT_EQ(checked, written);

        // A click on a check mark changes nothing.
        QListWidgetItem *first = view.clb_Rights->item(0);
        const Qt::CheckState state = first->checkState();
        const QRect r = view.clb_Rights->visualItemRect(first);
        // Eight pixels from the left edge is where the check mark is drawn. A click in the middle
        // of the row would not test it. The space key is the other way in which Qt's list toggles
        // a mark.
        QTest::mouseClick(view.clb_Rights->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
        QTest::keyClick(view.clb_Rights, Qt::Key_Space);
        EXPECT_EQ(first->checkState(), state);
        EXPECT_EQ(d->Authorization.HasWritePermission(1000), false);
    }
}

// ---------------------------------------------------------------- main window

// The display windows registered and the process's FCL answer handler for
// one test on the real stack; the statistics dialog refreshes every
// `refreshMs` (0 keeps its own interval) until the test ends.
struct DisplayRun
{
    // Create this before the harness. Objects are destroyed in reverse order, so the answer
    // handler then exists before the harness starts and is freed after it has gone.
    explicit DisplayRun(int refreshMs = 0)
    {
        RegisterDisplayWindows();
        // The interval is static and is meant for dialogs opened later, so it has to be set before
        // the statistics window is.
        if (refreshMs > 0)
            Tf_Statistics::RefreshMs = refreshMs;
        TFCLAnswerHandler::CreateGlobal();
    }
    ~DisplayRun()
    {
        TFCLAnswerHandler::FreeGlobal();
        Tf_Statistics::RefreshMs = FRefreshMs;
    }
    // A copy would free the global handler a second time.
    DisplayRun(const DisplayRun &) = delete;
    DisplayRun &operator=(const DisplayRun &) = delete;

private:
    // The initialiser runs before the constructor's body, so it saves the interval as it was
    // before the body changes it. Assigning it in the body after the change would lose the old
    // value.
    int FRefreshMs = Tf_Statistics::RefreshMs;
};

// The menu entries open their windows; the statistics follow the live tree
// end to end: a silent fan raises the group time-outs, Reset clears them,
// and a reload of the tree under the open dialog gives it the new nodes.
TEST(DisplayWindows, MenuEntriesAndStatisticsEndToEnd)
{
    const DisplayRun run(200);
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    ASSERT_TRUE(h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword)));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    // The plant view's mode, in which answers are processed.
    d->ViewState = TData::TViewState::View;
    for (const char *entry : {"mi_DisplaySettings", "mi_ColourPalette", "mi_Statistics", "mi_About", "mi_ShowRights"})
        EXPECT_TRUE(w->Action(QLatin1String(entry))->isEnabled()) << entry;

    // Non-modal windows switch the menus off until they close.
    struct Opened
    {
        const char *entry;
        std::function<QWidget *()> find;
    };
    // Finds a window by its object name among those on screen, because the menu entry returns
    // nothing that would lead to it. A closed window that is not deleted yet is passed over.
    auto top = [](const char *name) -> QWidget * {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String(name) && t->isVisible())
                return t;
        return nullptr;
    };
    // Each text holds the menu entry and the object name of the window that it opens.
    for (const char *pair : {"mi_DisplaySettings=f_Optionen", "mi_ColourPalette=f_Farbpalette"}) {
        const QStringList p = QString::fromLatin1(pair).split(QLatin1Char('='));
        SCOPED_TRACE(pair);
        w->Action(p[0])->trigger();
        QWidget *dialog = top(p[1].toLatin1().constData());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(w->Action(QStringLiteral("mi_Quit"))->isEnabled());
        QPointer<QWidget> guard(dialog);
        dialog->close();
        // Waits for both the deletion of the window and the return of the menus. The next round
        // triggers another entry and needs them enabled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull() && w->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 10000));
    }
    bool aboutShown = false, rightsShown = false;
    // These two windows are modal, so the action does not return before they close. The answer has
    // to be set up first, or the test would hang.
    TVentiqHarness::WhenShown<Tf_TolvaInfo>([&](Tf_TolvaInfo *box) {
        aboutShown = box->l_Version->text().startsWith(QStringLiteral("Version "));
        static_cast<QDialog *>(box)->reject();
    });
    w->Action(QStringLiteral("mi_About"))->trigger();
    EXPECT_TRUE(aboutShown);
    // My rights closes with its own button.
    TVentiqHarness::WhenShown<Tf_ViewRechte>([&](Tf_ViewRechte *view) {
        rightsShown = view->e_UserName->text() == QLatin1String("admin") && view->b_Close->isVisible()
                      && view->b_Close->text() == QLatin1String("&Close");
        view->b_Close->click();
    });
    w->Action(QStringLiteral("mi_OwnRights"))->trigger();
    EXPECT_TRUE(rightsShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Statistics of the running installation; the status queries stand for
    // the plant view's cyclic ones.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [d] { d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")); });
    poll.start(150);
    w->Action(QStringLiteral("mi_Statistics"))->trigger();
    QPointer<Tf_Statistics> dlg = Tf_Statistics::Current();
    ASSERT_FALSE(dlg.isNull());
    QAbstractItemModel *m = dlg->vst_Communication->model();
    auto titles = [&] {
        QStringList t;
        for (int r = 0; r < m->rowCount(); ++r)
            t << m->index(r, 0).data().toString();
        return t;
    };
    // The rows are the root, the zone and the fan, which is why the fan's quality is looked up in
    // row 2 below.
    ASSERT_EQ(titles().size(), 3) << titles().join('|').toStdString();
    EXPECT_EQ(titles()[1], QStringLiteral("Halle"));
    // The quality stays empty until the first answer is counted. Waiting for it makes sure that
    // the installation is really talking before the fan is silenced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->index(2, 1).data().toString().isEmpty(); }, 30000));
    EXPECT_EQ(dlg->l_Timeouts->text(), QStringLiteral("0"));
    std::string error;
    // The simulator keeps a selected device, and the commands that follow apply to it.
    ASSERT_TRUE(h.Fan().Command("device 01", &error)) << error;
    ASSERT_TRUE(h.Fan().Command("silent on", &error)) << error;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->l_Timeouts->text() != QLatin1String("0"); }, 60000));
    EXPECT_NE(m->index(2, 1).data().toString(), QStringLiteral("100%"));
    // The fan answers again before the reset, so that its silence is over when the counter is
    // expected to stay at 0.
    ASSERT_TRUE(h.Fan().Command("silent off", &error)) << error;
    dlg->b_ResetTimeouts->click();
    EXPECT_EQ(dlg->l_Timeouts->text(), QStringLiteral("0"));
    EXPECT_EQ(d->Tree()->GetGlobalStatistics().TimeoutCounter, 0);

    // Another user logs in through the lock: the tree is loaded anew under
    // the open dialog, which shows the new nodes.
    TStructureTreeNodeData *before = d->Tree()->GetNodeDataForID(10);
    TVentiqHarness::LoginWhenShown(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"));
    w->NeuAnmeldenClick();
    ASSERT_EQ(d->FActiveUserName, QStringLiteral("beobachter"));
    ASSERT_NE(d->Tree()->GetNodeDataForID(10), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 3; }, 10000));
    const int refreshed = dlg->Refreshes;
    // Three more refreshes have to pass with the new tree. A dialog that still held the old nodes
    // would read freed memory in one of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Refreshes >= refreshed + 3; }, 30000));
    EXPECT_EQ(titles()[2], d->Tree()->GetNodeDataForID(10)->Title);
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    // The observer may not change the palette.
    EXPECT_FALSE(w->Action(QStringLiteral("mi_ColourPalette"))->isEnabled());
    EXPECT_TRUE(w->Action(QStringLiteral("mi_DisplaySettings"))->isEnabled());
    Tf_Statistics::RefreshMs = 1000;
    ASSERT_TRUE(h.Quit());
}

// Two fans that report a failure (one per line, both "ERR_MOTOR_BLOCKED"
// from the simulator's status register) count as two in the installation's
// counters and in "Fan failure sum"; fans that stop answering count as
// time-outs only.
TEST(DisplayWindows, StatisticsCountEveryFailingFan)
{
    const DisplayRun run(200);
    TVentiqHarness::Options o;
    // Two fans on two interfaces, one each. Both have the address 1 on their own line and differ
    // in the tree by the numbers 10 and 11.
    o.Fans = 2;
    o.Interfaces = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    // The fans run (set value 1500 rpm): the program reads the set value at
    // a fan's first answer, and a fan at 0 would count as standing.
    std::string error;
    // 05DC is hexadecimal for 1500. It has to be set before the main window starts, because the
    // program's queries begin after that.
    ASSERT_TRUE(h.Fan().Command("device 01", &error) && h.Fan().Command("holding D002 05DC", &error)) << error;
    ASSERT_TRUE(h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword)));
    TData *d = h.Data();
    d->ViewState = TData::TViewState::View;
    TStructureTreeNodeData *fans[] = {d->Tree()->GetNodeDataForID(10), d->Tree()->GetNodeDataForID(11)};
    ASSERT_TRUE(fans[0] && fans[1]);
    QTimer poll;
    // The lines are queried separately, the interface number being the first part of the address:
    // 1:1 and 2:1.
    QObject::connect(&poll, &QTimer::timeout, [d] {
        d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);"));
        d->Com()->SendFCLCommand(2, QStringLiteral("GET(2:1, STATUS);"));
    });
    poll.start(150);
    // Waits until the program has taken in the same state for both fans. The counters are checked
    // after that, since they follow from it.
    auto bothSay = [&](const char *word) {
        return QTest::qWaitFor([&] { return fans[0]->FanStatusText == QLatin1String(word) && fans[1]->FanStatusText == QLatin1String(word); },
                               30000);
    };
    ASSERT_TRUE(bothSay("FAN_OK")) << fans[0]->FanStatusText.toStdString() << " " << fans[1]->FanStatusText.toStdString();

    h.Window()->Action(QStringLiteral("mi_Statistics"))->trigger();
    QPointer<Tf_Statistics> dlg = Tf_Statistics::Current();
    ASSERT_FALSE(dlg.isNull());
    // Other failures and the sum in one text. They are equal here because no fan stands at set
    // value 0.
    auto figures = [&] { return dlg->l_OtherFailures->text() + QLatin1Char(' ') + dlg->l_FailureSum->text(); };
    ASSERT_TRUE(h.Fan().Command("device 01", &error)) << error;
    ASSERT_TRUE(h.Fan().Command("input D011 0002", &error)) << error; // both lines' fan 1: motor blocked
    ASSERT_TRUE(bothSay("ERR_MOTOR_BLOCKED")) << fans[0]->FanStatusText.toStdString() << " " << fans[1]->FanStatusText.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return figures() == QLatin1String("2 2"); }, 5000)) << figures().toStdString();
    // The zone counts its fans as well, so a counter that notes "the zone has failed" once for
    // both fans would give 1.
    EXPECT_EQ(d->Tree()->GetNodeDataForID(2)->FailureCount(), 2); // the zone "Halle"

    // Fans that stop answering count as group time-outs, which the sum
    // leaves out; answering and OK again, nothing is counted.
    ASSERT_TRUE(h.Fan().Command("silent on", &error)) << error;
    ASSERT_TRUE(bothSay("ERR_TIMEOUT")) << fans[0]->FanStatusText.toStdString() << " " << fans[1]->FanStatusText.toStdString();
    // The motor failure is still set in the simulator, but a silent fan cannot report it. Each fan
    // therefore moves from the other failures to the time-outs: "2 2" becomes "0 0" and the
    // time-outs become 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return figures() == QLatin1String("0 0") && dlg->l_Timeouts->text() == QLatin1String("2"); }, 5000))
        << figures().toStdString() << " " << dlg->l_Timeouts->text().toStdString();
    ASSERT_TRUE(h.Fan().Command("silent off", &error)) << error;
    ASSERT_TRUE(h.Fan().Command("input D011 0000", &error)) << error;
    // The fans may report the blocked motor for a moment after they answer again, until the
    // register is cleared. Waiting for the word OK on both steps over that.
    ASSERT_TRUE(bothSay("FAN_OK"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return figures() == QLatin1String("0 0"); }, 5000)) << figures().toStdString();
    poll.stop();
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    ASSERT_TRUE(h.Quit());
}

// The plant for the walk below: fans 1 and 2 in zone "Halle", fans 3 and 4
// in zone "Lager", both zones below the root; each fan a Modbus device of
// its own on the simulator's one line.
class ZoneWalk
{
public:
    static TVentiqHarness::Options Options()
    {
        TVentiqHarness::Options o;
        o.Fans = 4;
        return o;
    }
    // After h.Start(): the devices 02 to 04 and the second zone.
    static bool Prepare(TVentiqHarness &h, std::string &error)
    {
        // The description of the standard device is replayed for the further ones. If the file
        // cannot be opened the function returns false with an empty error text.
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        if (!model.open(QIODevice::ReadOnly))
            return false;
        const QStringList lines = QString::fromUtf8(model.readAll()).split(QLatin1Char('\n'));
        // Each line is copied because it is rewritten: the device number becomes 02 to 04, and
        // register D100 gets the same number. Lines without these texts go through unchanged.
        for (int slave = 2; slave <= 4; ++slave)
            for (QString line : lines) {
                line.replace(QStringLiteral("modbus 01"), QStringLiteral("modbus 0%1").arg(slave));
                line.replace(QStringLiteral("holding D100 0001"), QStringLiteral("holding D100 000%1").arg(slave));
                if (!h.Fan().Command(line.toStdString(), &error))
                    return false;
            }
        // Every fan runs at 1500 rpm when the walk begins (the program reads
        // the set value at a fan's first answer; 0 counts as standing).
        for (int slave = 1; slave <= 4; ++slave)
            if (!h.Fan().Command("device 0" + std::to_string(slave), &error) || !h.Fan().Command("holding D002 05DC", &error))
                return false;
        QSqlDatabase c = h.Database().Open(QStringLiteral("zonewalk"));
        QSqlQuery q(c);
        // The second zone gets the number 3 below the root 1. The fans 12 and 13, the third and
        // the fourth, then move into it. The second statement does not run if the first one fails,
        // and the error text is that of the one that failed.
        const bool ok = q.exec(QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, "
                                              "lox, loy, rux, ruy) values (1, 3, 1, 'Lager', '', 0, 0, 0, 0)")) &&
                        q.exec(QStringLiteral("update ruvo_zonenluefter set zonenid = 3 where konfigurationid = 1 and luefterid in (12, 13)"));
        if (!ok)
            error = q.lastError().text().toStdString();
        c.close();
        return ok;
    }
};

// A walk of failures and recoveries of several kinds, in varying orders, on
// the real stack: after every step each zone, the root included, shows the
// worst state of the fans below it, its picture in the tree (closed and
// open) takes the colour of that state in the display settings, and every
// figure of the statistics dialog counts what it names: entries into a
// time-out, fans at set value 0, fans with an "ERR_" failure, fans with a
// warning, and as "Fan failure sum" the zero-speed fans plus the other
// failures (time-outs are counted apart).
TEST(DisplayWindows, ZoneColoursAndStatisticsFollowTheFansThroughFailuresAndRecoveries)
{
    const DisplayRun run(200);
    TVentiqHarness h(ZoneWalk::Options());
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    std::string error;
    ASSERT_TRUE(ZoneWalk::Prepare(h, error)) << error;
    ASSERT_TRUE(h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword)));
    TData *d = h.Data();
    d->ViewState = TData::TViewState::View;
    TStructureTreeController *tree = d->Tree();
    Tf_FanStruktur *window = h.Window()->f_FanStruktur;
    // The zone of each fan by its index, as Prepare left it. The loop below compares it with the
    // loaded tree, since the expected zone colours rest on it.
    const int zoneOf[4] = {2, 2, 3, 3};
    TStructureTreeNodeData *fans[4];
    for (int i = 0; i < 4; ++i) {
        fans[i] = tree->GetNodeDataForID(10 + i);
        ASSERT_TRUE(fans[i]);
        ASSERT_EQ(fans[i]->ParentID, zoneOf[i]) << i;
    }
    QTimer poll;
    // One query per fan in each round, at a slower pace than in the tests with fewer fans because
    // all four share one line.
    QObject::connect(&poll, &QTimer::timeout, [d] {
        for (int a = 1; a <= 4; ++a)
            d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:%1, STATUS);").arg(a));
    });
    poll.start(400);
    h.Window()->Action(QStringLiteral("mi_Statistics"))->trigger();
    QPointer<Tf_Statistics> dlg = Tf_Statistics::Current();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_FALSE(dlg->l_NoFans->isVisible());

    // The plant's true state, kept by the walk: each fan's word, whether its
    // set value is 0, and how often a fan went into a time-out.
    QString word[4] = {QStringLiteral("FAN_OK"), QStringLiteral("FAN_OK"), QStringLiteral("FAN_OK"), QStringLiteral("FAN_OK")};
    bool zeroSpeed[4] = {false, false, false, false};
    // Once set it stays set. The missed answers remain in a fan's history after it recovers, so
    // its quality is expected below 100 % from then on.
    bool everSilent[4] = {false, false, false, false};
    int timeouts = 0;
    auto fanState = [](const QString &w) {
        // 8 is OK, 9 a warning, 10 a time-out and 11 another failure, so a higher number is worse.
        // "ERR_TIMEOUT" has to be tested before the prefix "ERR_", which would match it as well.
        return w == QLatin1String("FAN_OK") ? 8 : w == QLatin1String("ERR_TIMEOUT") ? 10 : w.startsWith(QLatin1String("ERR_")) ? 11 : 9;
    };
    const TGraphicsDataColors &colors = d->DisplayProperties()->Colors();
    auto colourOf = [&](int state) { return QColor::fromRgb(colors.GetFanStatusColor(state, false)); };
    auto shownColour = [&](int id) {
        // Takes one pixel from inside the 16 by 16 picture, a point that lies in the coloured
        // area, and compares it with the colour of the settings.
        return window->NodeIconOf(tree->GetNodeDataForID(id)->Node->index()).pixmap(16, 16).toImage().pixelColor(6, 9);
    };
    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        // First waits until the program knows the state that the step set. The zones and figures
        // are derived from it, so checking them earlier would fail at random.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (int i = 0; i < 4; ++i)
                if (fans[i]->FanStatusText != word[i] || (fans[i]->ZeroSpeedCount() == 1) != zeroSpeed[i])
                    return false;
            return true;
        }, 60000)) << fans[0]->FanStatusText.toStdString() << " " << fans[1]->FanStatusText.toStdString() << " "
                   << fans[2]->FanStatusText.toStdString() << " " << fans[3]->FanStatusText.toStdString();
        // Indexed by the zone's number, so place 0 is unused. -1 stands for "no fan seen yet" and
        // is replaced by the first fan, whose state is at least 0.
        int worst[4] = {-1, -1, -1, -1}; // by zone id
        int failures = 0, warnings = 0, zero = 0;
        for (int i = 0; i < 4; ++i) {
            // Taking away 8 gives 0 to 3, the scale of FailureStatus: OK, warning, time-out,
            // failure. The root takes part for each fan, as all fans lie below it.
            const int s = fanState(word[i]) - 8;
            worst[zoneOf[i]] = std::max(worst[zoneOf[i]], s);
            worst[1] = std::max(worst[1], s);
            // A time-out is 2 on this scale and adds to neither count. It is covered by timeouts,
            // which counts entries and not the fans silent at the moment.
            failures += s == 3;
            warnings += s == 1;
            zero += zeroSpeed[i];
            EXPECT_EQ(shownColour(10 + i), colourOf(fanState(word[i]))) << "fan " << i + 1;
        }
        for (int zone : {1, 2, 3}) {
            EXPECT_EQ(int(tree->GetNodeDataForID(zone)->FailureStatus()), worst[zone]) << "zone " << zone;
            EXPECT_EQ(shownColour(zone), colourOf(worst[zone] + 8)) << "zone " << zone;
            // An open zone has a picture of its own, so it is checked a second time. It is closed
            // again so that the next step starts with the closed picture.
            window->VST->expand(tree->GetNodeDataForID(zone)->Node->index());
            EXPECT_EQ(shownColour(zone), colourOf(worst[zone] + 8)) << "open zone " << zone;
            window->VST->collapse(tree->GetNodeDataForID(zone)->Node->index());
        }
        // After "fan 1 at set value 0" there have been two time-outs, fan 1 stands, fan 4 is
        // blocked and fan 2 warns. The figures are then 2, 1, 1, 1 and the sum 1 + 1 = 2.
        const QStringList expected = {QString::number(timeouts), QString::number(zero), QString::number(failures),
                                      QString::number(warnings), QString::number(zero + failures)};
        auto shown = [&] {
            return QStringList{dlg->l_Timeouts->text(), dlg->l_ZeroSpeed->text(), dlg->l_OtherFailures->text(), dlg->l_Warnings->text(),
                               dlg->l_FailureSum->text()};
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, 5000))
            << shown().join(' ').toStdString() << " instead of " << expected.join(' ').toStdString();
        // The communication page: a fan that never missed an answer has
        // 100 %, one that was silent less.
        const QList<TStructureTreeNodeData *> rows = window->GetAllNodesStatistics();
        QAbstractItemModel *m = dlg->vst_Communication->model();
        ASSERT_EQ(m->rowCount(), rows.size());
        for (int i = 0; i < 4; ++i) {
            everSilent[i] |= word[i] == QLatin1String("ERR_TIMEOUT");
            const QModelIndex cell = m->index(int(rows.indexOf(fans[i])), 1);
            // The per cent sign is cut off to compare the number. The wait is needed because the
            // fan's word can change before the missed answers show in the dialog.
            if (everSilent[i]) // a silent fan misses an answer at every query
                EXPECT_TRUE(QTest::qWaitFor([&] { return cell.data().toString().chopped(1).toInt() < 100; }, 10000))
                    << "fan " << i + 1 << " " << cell.data().toString().toStdString();
            else
                EXPECT_EQ(cell.data().toString(), QStringLiteral("100%")) << "fan " << i + 1;
        }
    };
    // Selects the fan's device and sends one command to it. The selection holds for later commands
    // too, so it is made again for each call.
    auto device = [&](int fan, const char *command) {
        ASSERT_TRUE(h.Fan().Command("device 0" + std::to_string(fan), &error)) << error;
        ASSERT_TRUE(h.Fan().Command(command, &error)) << error;
    };
    // The set value goes through the program like a user's order and not directly into the
    // simulator, because the program itself keeps track of it. The fan's word stays OK; it is
    // counted through its zero speed alone.
    auto setValue = [&](int fan, int value) {
        d->Com()->SendFCLCommand(1, QStringLiteral("SET(1:%1, SET_VALUE_RPM, %2);").arg(fan).arg(value));
        zeroSpeed[fan - 1] = value == 0;
    };
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    // Each step changes the plant and the walk's own record of it together. A step that forgets
    // one of them lets check() wait for its full limit and then fail.
    const Step steps[] = {
        {"all OK", [] {}},
        {"fan 1 silent", [&] { device(1, "silent on"); word[0] = QStringLiteral("ERR_TIMEOUT"); ++timeouts; }},
        {"fan 2 silent", [&] { device(2, "silent on"); word[1] = QStringLiteral("ERR_TIMEOUT"); ++timeouts; }},
        {"fan 3 over-temperature", [&] { device(3, "input D011 0004"); word[2] = QStringLiteral("ERR_OVERTEMPERATURE"); }},
        {"fan 4 motor blocked", [&] { device(4, "input D011 0002"); word[3] = QStringLiteral("ERR_MOTOR_BLOCKED"); }},
        {"fan 2 back with a warning", [&] {
             // The warning is set while the fan is still silent, so its first answer already
             // carries it. In the other order the fan could be OK in between.
             device(2, "input D011 0100");
             device(2, "silent off");
             word[1] = QStringLiteral("WAR_TEMPERATURE_HIGH");
         }},
        {"fan 3 recovers", [&] { device(3, "input D011 0000"); word[2] = QStringLiteral("FAN_OK"); }},
        {"fan 1 back", [&] { device(1, "silent off"); word[0] = QStringLiteral("FAN_OK"); }},
        {"fan 1 at set value 0", [&] { setValue(1, 0); }},
        {"fan 4 recovers, fan 3 silent", [&] {
             // Two changes in one step, in opposite directions and in the same zone: the failure
             // of fan 4 ends while fan 3 falls silent. The zone has to go from failure to time-out
             // and not to OK.
             device(4, "input D011 0000");
             device(3, "silent on");
             word[3] = QStringLiteral("FAN_OK");
             word[2] = QStringLiteral("ERR_TIMEOUT");
             ++timeouts;
         }},
        {"fan 2 warning ends, fan 3 back failing", [&] {
             device(2, "input D011 0000");
             // The fault is again set before the silence ends, so the fan passes from a time-out
             // straight to a failure.
             device(3, "input D011 0002");
             device(3, "silent off");
             word[1] = QStringLiteral("FAN_OK");
             word[2] = QStringLiteral("ERR_MOTOR_BLOCKED");
         }},
        {"all recover", [&] {
             device(3, "input D011 0000");
             setValue(1, 1500);
             word[2] = QStringLiteral("FAN_OK");
         }},
    };
    for (const Step &s : steps) {
        s.act();
        ASSERT_NO_FATAL_FAILURE(check(s.name));
        // VENTIQ_DISPLAY_GRABS=DIR: the tree while three fans fail, to look at.
        if (const QString dir = qEnvironmentVariable("VENTIQ_DISPLAY_GRABS"); !dir.isEmpty() && QByteArray(s.name) == "fan 4 motor blocked") {
            // The tree is opened for the picture and closed again, because the next check expects
            // closed zones at first.
            window->VST->expandAll();
            screenPicture(window).save(QDir(dir).filePath(QStringLiteral("tree-zone-colours.png")));
            window->VST->collapseAll();
        }
    }
    // Reset all: the counters start again from what happens next.
    dlg->b_ResetAll->click();
    // The walk's record has to be cleared with the dialog's counters. everSilent is left as it is:
    // the reset does not touch the fans' answer history, so their quality stays below 100 %.
    timeouts = 0;
    ASSERT_NO_FATAL_FAILURE(check("after reset"));
    // Fan 4 has answered throughout the walk, so this is its first time-out. The counter must go
    // from 0 to 1 and not continue from 3.
    device(4, "silent on");
    word[3] = QStringLiteral("ERR_TIMEOUT");
    ++timeouts;
    ASSERT_NO_FATAL_FAILURE(check("fan 4 silent after the reset"));
    device(4, "silent off");
    poll.stop();
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    ASSERT_TRUE(h.Quit());
}

// The dialog on a plant without fans: every figure 0 and the dialog says
// that there are no fans, on both pages.
TEST(DisplayWindows, StatisticsOnAPlantWithoutFansSayWhy)
{
    // No fans means no status answers, so the dialog windows are registered without the answer
    // handler that the other tests create.
    RegisterDisplayWindows();
    TVentiqHarness::Options o;
    o.NewSite = true;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword)));
    h.Window()->Action(QStringLiteral("mi_Statistics"))->trigger();
    QPointer<Tf_Statistics> dlg = Tf_Statistics::Current();
    ASSERT_FALSE(dlg.isNull());
    for (QLabel *l : {dlg->l_Timeouts, dlg->l_ZeroSpeed, dlg->l_OtherFailures, dlg->l_Warnings, dlg->l_FailureSum})
        EXPECT_EQ(l->text(), QStringLiteral("0"));
    // Checked on both pages, since a user who opens the communication page would otherwise see a
    // list without any quality and no reason for it.
    EXPECT_TRUE(dlg->l_NoFans->isVisible());
    dlg->pc_Statistics->setCurrentIndex(1);
    EXPECT_TRUE(dlg->l_NoFans->isVisible());
    QAbstractItemModel *m = dlg->vst_Communication->model();
    for (int r = 0; r < m->rowCount(); ++r)
        EXPECT_TRUE(m->index(r, 1).data().toString().isEmpty()) << r; // zones only, no quality
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    ASSERT_TRUE(h.Quit());
}

// "Highlight scanned fans" ticked by a user who may change the display for
// this run only (2000 without 2002): the next status answer marks the fan.
TEST(DisplayWindows, HighlightScannedTakesEffectWithoutTheRightToStore)
{
    const DisplayRun run;
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    {
        QSqlDatabase c = h.Database().Open(QStringLiteral("rights"));
        // The group gets the right 2000 and not 2002, before the user is added to it. These tests
        // have a harness of their own and do not see the groups of the DisplayDialogs suite.
        RunSql(c, QStringLiteral("insert into ruvo_benutzergruppe (gruppenid, gruppenbezeichnung) values (6, 'temporaer')"), {});
        RunSql(c, QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (6, 2000, 'LS')"), {});
        c.close();
    }
    ASSERT_TRUE(h.AddUser(QStringLiteral("temporaer"), kPassword, 6, true));
    // The main window starts with the administrator, and the user changes afterwards through the
    // login dialog. The answer to that dialog is set up before the click because the dialog
    // blocks.
    ASSERT_TRUE(h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword)));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    TVentiqHarness::LoginWhenShown(QStringLiteral("temporaer"), kPassword);
    w->NeuAnmeldenClick();
    ASSERT_EQ(d->FActiveUserName, QStringLiteral("temporaer"));
    ASSERT_TRUE(d->Authorization.HasWritePermission(2000));
    ASSERT_FALSE(d->Authorization.HasWritePermission(2002));
    d->ViewState = TData::TViewState::View;
    // A precondition: if the option were on already, the mark could appear without the dialog
    // having done anything.
    ASSERT_FALSE(d->DisplayProperties()->ShowScanned);
    // Unmarked while the option is off, whatever answers came meanwhile.
    TStructureTreeNodeData *fan = d->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    ASSERT_EQ(fan->ScanStatus, fsUnscanned);

    w->Action(QStringLiteral("mi_DisplaySettings"))->trigger();
    QPointer<Tf_Optionen> dlg;
    // The settings window is looked up among the windows on screen by its type. The QPointer is
    // needed because the window deletes itself after closing.
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *o = qobject_cast<Tf_Optionen *>(t); o && o->isVisible())
            dlg = o;
    ASSERT_FALSE(dlg.isNull());
    dlg->cb_ShowScanned->setChecked(true);
    // The close box is used because OK is disabled without the right 2002. Closing applies the
    // settings for this run.
    dlg->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull() && w->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 10000));
    EXPECT_TRUE(d->DisplayProperties()->ShowScanned);

    // The next status answer marks it: this one, or one of the polling that
    // came first.
    ASSERT_EQ(d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    // The wait accepts whatever mark the fan gets other than fsUnscanned, since the test is about
    // the option taking effect and not about a particular mark.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fan->ScanStatus != fsUnscanned; }, 30000));
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

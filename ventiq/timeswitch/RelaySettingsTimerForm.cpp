/*
 * Edits the weekly switching pattern of one IO. The pattern text comes in through the constructor,
 * the week grid holds the working copy, and GetSwitchTimes hands it back once the dialog has
 * ended. Clearing and the templates act on that same grid, and nothing here stores the result. The
 * write right is fixed at construction and governs the grid, the three toolbar actions and OK
 * together.
 */
#include "ventiq/timeswitch/RelaySettingsTimerForm.h"

#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/timeswitch/TimeSwitchParts.h"
#include "ventiq/timeswitch/WeekGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QColor kLime(0x00, 0xFF, 0x00);
// c.name() gives the #rrggbb form that a style sheet accepts, so kLime arrives there as #00ff00.
QLabel *legendSquare(const QColor &c, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(14, 14);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid black; }").arg(c.name()));
    return l;
}
} // namespace

TIOSettingsTimerForm::TIOSettingsTimerForm(QWidget *owner, uint16_t setValue1, uint16_t setValue2, const QString &times, bool mayWrite)
    : QDialog(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("IOSettingsTimerForm"));
    setWindowTitle(tr("Time switch settings"));
    auto *top = new QVBoxLayout(this);
    top->addWidget(BoldLabel(tr("Automatic periodic switching of fans for one IO-Group"), this));
    top->addWidget(new QLabel(tr("Define switch times in 15min intervals by selecting grid cells with the mouse."), this));
    auto *i_sylvar = new QLabel(this);
    i_sylvar->setObjectName(QStringLiteral("i_sylvar"));
    // The logo needs both the data object and its branding; with either missing the label is
    // hidden and the dialog still opens.
    TData *d = TData::Data();
    i_sylvar->setVisible(d && d->Branding() && d->Branding()->SylvarLogo());
    top->addWidget(i_sylvar);
    auto *legend = new QHBoxLayout;
    legend->addWidget(legendSquare(Qt::white, this));
    legend->addWidget(new QLabel(tr("Set value 1 %"), this));
    l_SetValue1 = new QLabel(QString::number(setValue1), this);
    l_SetValue1->setObjectName(QStringLiteral("l_SetValue1"));
    legend->addWidget(l_SetValue1);
    legend->addSpacing(20);
    legend->addWidget(legendSquare(kLime, this));
    legend->addWidget(new QLabel(tr("Set value 2 %"), this));
    l_SetValue2 = new QLabel(QString::number(setValue2), this);
    l_SetValue2->setObjectName(QStringLiteral("l_SetValue2"));
    legend->addWidget(l_SetValue2);
    legend->addStretch(1);
    top->addLayout(legend);
    auto *tb = new QToolBar(this);
    a_DeleteAllTimes = tb->addAction(tr("&Delete all times"));
    a_LoadTemplate = tb->addAction(tr("&Load template"));
    a_SaveTemplate = tb->addAction(tr("&Save as template"));
    top->addWidget(tb);
    // Uses the same kLime as the legend square of set value 2, so the cells and the legend cannot
    // drift apart in colour.
    Grid = new TWeekGrid(kLime, 30, this);
    Grid->DayColor = QColor(58, 110, 165);
    // The ruler takes the grid as an argument, so the grid is created first although the ruler
    // stands above it in the layout.
    Ruler = new TWeekRuler(Grid, this);
    top->addWidget(Ruler);
    top->addWidget(Grid);
    l_ReadOnly = MakeReadOnlyNotice(this, tr("Read only: your user group has no write right for the timer."));
    l_ReadOnly->setVisible(!mayWrite);
    top->addWidget(l_ReadOnly);
    auto *buttons = new QHBoxLayout;
    AddOkCancelHelp(buttons, this, {tr("&OK"), tr("&Cancel"), tr("&Help")}, b_Ok, b_Cancel, b_Help);
    top->addLayout(buttons);

    // 672 is 7 days of 24 hours with 4 quarter hours each. A text that fails the check is replaced
    // by that many zeros, so the grid starts from a pattern of full length in both cases.
    Grid->SetPattern(WeekTemplate::IsValidPattern(times) ? times : QString(672, QLatin1Char('0')));
    Grid->SetEditable(mayWrite);
    for (QAction *a : {a_DeleteAllTimes, a_LoadTemplate, a_SaveTemplate})
        a->setEnabled(mayWrite);
    b_Ok->setEnabled(mayWrite);

    connect(a_DeleteAllTimes, &QAction::triggered, this, [this] { Grid->Clear(); });
    WeekTemplate::ConnectActions(this, *Grid, a_LoadTemplate, a_SaveTemplate);
    // OK does no more than end the dialog as accepted; the caller has to fetch the pattern and
    // store it.
    connect(b_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(b_Help, &QPushButton::clicked, this, [] {
        // The help directory comes from the data object, so without one the button does nothing.
        if (TData *d = TData::Data())
            ShowHelpContext(1304, d->AppDir());
    });
    HelpKey::SetTopic(this, 1304);
}

QString TIOSettingsTimerForm::GetSwitchTimes() const { return Grid->Pattern(); }

bool TIOSettingsTimerForm::LoadTemplate(const QString &fileName) { return WeekTemplate::LoadInto(*Grid, fileName); }

bool TIOSettingsTimerForm::SaveTemplate(const QString &fileName, bool firstFilter) { return WeekTemplate::SaveFrom(*Grid, fileName, firstFilter); }

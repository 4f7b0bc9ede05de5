/*
 * Runs the time switches on a simulated date and time. The constructor fills the fields from the
 * program's test clock; Apply() writes them to that clock and, as texts, to the API library, or
 * stops the simulation in both. OK closes the dialog only after Apply() has succeeded. Closing
 * posts one message to the parent window, whether or not anything was changed.
 */
#include "ventiq/timeswitch/TimeManipulationForm.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/timeswitch/TimePicker.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>

Tf_TimeManipulation::Tf_TimeManipulation(TData *data, QWidget *owner)
    : QDialog(owner, Qt::Dialog)
    , FData(data)
{
    setObjectName(QStringLiteral("f_TimeManipulation"));
    // The dialog deletes itself once closed, so it has to be created with new, and a pointer to it
    // must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Manipulation of time and day of week"));
    auto *form = new QFormLayout(this);
    dtp_Date = new QDateEdit(this);
    dtp_Date->setObjectName(QStringLiteral("dtp_Date"));
    dtp_Date->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    dtp_Date->setCalendarPopup(true);
    dtp_Time = new TTimePicker(this);
    dtp_Time->setObjectName(QStringLiteral("dtp_Time"));
    cb_Active = new QCheckBox(tr("Manipulation active"), this);
    cb_Active->setObjectName(QStringLiteral("cb_Active"));
    form->addRow(tr("Date"), dtp_Date);
    form->addRow(tr("Time"), dtp_Time);
    form->addRow(cb_Active);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    b_Ok = new QPushButton(tr("&OK"), this);
    b_Ok->setDefault(true);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    buttons->addWidget(b_Ok);
    buttons->addWidget(b_Cancel);
    form->addRow(buttons);
    // Wide enough for the whole title beside a window manager's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
    connect(b_Ok, &QPushButton::clicked, this, [this] {
        if (Apply())
            close();
    });
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::close);

    // Create() and Free() form a pair. The date and time are copied into now before Free(), since
    // the clock must not be used after it.
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    cb_Active->setChecked(clock->FIsManipulating);
    const QDateTime now = TManipulateDateTime::ToQDateTime(clock->GetDateTime());
    clock->Free();
    dtp_Date->setDate(now.date());
    dtp_Time->setTime(now.time());
}

bool Tf_TimeManipulation::Apply()
{
    // The time matters only when the simulation is to run; stopping it works even with 25:99 in
    // the field. The check stands before Create(), so this early return has no clock to release.
    if (cb_Active->isChecked() && !dtp_Time->time().isValid()) {
        MessageBoxes::Error(tr("\"%1\" is no time of day. Enter hours from 0 to 23, minutes and seconds from 0 to 59, as in 14:30:00.")
                                .arg(dtp_Time->text()));
        dtp_Time->setFocus();
        dtp_Time->selectAll();
        return false;
    }
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    bool ok = true;
    try {
        IruvoMarlun *com = FData->Com();
        if (cb_Active->isChecked()) {
            const QDate date = dtp_Date->date();
            const QTime time = dtp_Time->time();
            clock->SetDate(TManipulateDateTime::FromDate(date));
            clock->SetTime(TManipulateDateTime::FromTime(time));
            OleCheck(com->SetFakeDateForIOTimer(DateTexts::DateToText(date)), "SetFakeDateForIOTimer");
            OleCheck(com->SetFakeTimeForIOTimer(DateTexts::TimeToText(time)), "SetFakeTimeForIOTimer");
        } else {
            clock->StopManipulation();
            OleCheck(com->StopFakeDateTime(), "StopFakeDateTime");
        }
    } catch (const EOleException &ex) {
        // The exception ends here instead of leaving the method, so Free() below also runs after a
        // refused call, and false keeps the dialog open.
        ok = false;
        MessageBoxes::Error(QString::fromUtf8(ex.what()));
    }
    clock->Free();
    return ok;
}

void Tf_TimeManipulation::closeEvent(QCloseEvent *e)
{
    // A further close event passes through without posting the message again.
    if (!FClosed) {
        FClosed = true;
        VentiqMessage::Post(VentiqMessage::wm_timemanipulationchanged, 0, parentWidget());
    }
    QDialog::closeEvent(e);
}

// QDialog would answer Escape with reject(), which sends no close event, so the message in
// closeEvent() would not go out. Escape with a modifier held is left to QDialog.
void Tf_TimeManipulation::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

/*
 * Drives the wizard's progress display, save passes and fan lists through callbacks of the view,
 * all on one shared fan list. StartProgress sets the start time and clears the counters that
 * UpdateProgressDisplay turns into a percentage; TimeLeftText keeps the last estimate shown in
 * FShownLeft and FShownAt and corrects it from report to report. Saving walks the list by index,
 * and automatic placement hands it to TFanPlacementManager with the label measurements of the plan
 * view.
 */
#include "ventiq/wizard/UpDetectWizardFanPresBasis.h"

#include "ventiq/core/Grafik.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TickClock.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/wizard/UpDetectWizardFanPositioning.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <cmath>

// 3725 seconds give 01:02:05; negative values count as 0, and hours beyond 99 simply take more
// digits.
QString FormatTimeLeft(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QString::asprintf("%.2d:%.2d:%.2d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

TUpDetectWizardFanPresenterBasis::TUpDetectWizardFanPresenterBasis(TUpDetectWizardFanList *data, const TolvaDetectWizardFans &view,
                                                                   TUpDetectWizardInterfacePresenter *interfaces, const TFanProfileList *profiles)
    : FData(data)
    , FPreassignedView(view)
    , FIntfPres(interfaces)
    , FProfiles(profiles)
    , FClock([] { return TickClock::Now(); })
{
    if (!FProfiles && TData::Data())
        FProfiles = TData::Data()->FanDeviceTypes.get();
}

void TUpDetectWizardFanPresenterBasis::StartProgress()
{
    CallView(FPreassignedView.UpdateProgress, 0, FormatTimeLeft(0));
    FStartTime = FClock();
    // -1 differs from any percentage, so the first report gets through even at 0 %.
    FOldPercent = -1;
    FShownLeft = -1;
    FDetectCommands = 0;
    FDetectAnswers = 0;
}

void TUpDetectWizardFanPresenterBasis::UpdateProgressDisplay()
{
    const int64_t elapsed = std::llabs(FClock() - FStartTime) / 1000;
    int percent = 0;
    // Without commands the percentage stays 0 rather than dividing by zero; the clamp holds it at
    // 100 if more answers than commands are counted.
    if (FDetectCommands > 0)
        percent = std::clamp(int(int64_t(FDetectAnswers) * 100 / FDetectCommands), 0, 100);
    // The same percentage is reported once, unless the estimate could not
    // be told then: a second later the rate so far gives one.
    if (percent == FOldPercent && !(FShownLeft < 0 && percent > 0 && elapsed > FShownAt))
        return;
    FOldPercent = percent;
    CallView(FPreassignedView.UpdateProgress, percent, TimeLeftText(percent, elapsed));
}

QString TUpDetectWizardFanPresenterBasis::TimeLeftText(int percent, int64_t elapsed)
{
    if (percent >= 100)
        return FormatTimeLeft(0);
    if (percent <= 0) {
        // Nothing answered yet: a guess from the number of lines (none
        // while no line was sent).
        const int64_t guess = std::llround(FDetectCommands * 0.3);
        // 40 lines give 12 seconds. A guess that rounds to 0 is kept as -1, no estimate, so that
        // the first real rate is taken as it is instead of being compared with 0.
        FShownLeft = guess > 0 ? guess : -1;
        FShownAt = elapsed;
        return FormatTimeLeft(guess);
    }
    // The rate so far. Lines without a fan wait for their time-out while
    // present fans answer at once, so the rate changes in the course of a
    // search; the time shown must still only fall.
    if (elapsed <= 0) // no rate within the first second
        return FShownLeft >= 0 ? FormatTimeLeft(FShownLeft) : QCoreApplication::translate("UpDetectWizard", "cannot tell yet");
    // 20 % after 10 seconds means 50 in total, so 40 are left.
    const int64_t raw = std::llround(double(elapsed) / percent * 100.0) - elapsed;
    if (FShownLeft < 0) {
        FShownLeft = raw;
    } else {
        // If 40 was shown at second 10, second 15 predicts 35 with a tolerance of max(3, 7) = 7. A
        // raw value of 31 then shows 0.75 * 35 + 0.25 * 31 = 34, one of 36 to 42 shows 35, and 43
        // drops the estimate.
        const int64_t predicted = std::max<int64_t>(0, FShownLeft - (elapsed - FShownAt));
        const int64_t tolerance = std::max<int64_t>(3, predicted / 5);
        if (raw <= predicted) {
            // Faster than shown: come down smoothly.
            FShownLeft = std::llround(0.75 * double(predicted) + 0.25 * double(raw));
        } else if (predicted > 0 && raw - predicted <= tolerance) {
            FShownLeft = predicted;
        } else {
            // Slower than shown by more than a little: the estimate starts
            // over from the next report instead of rising.
            FShownLeft = -1;
            // UpdateProgressDisplay compares against this time, so a report gets through a second
            // later even at the same percentage.
            FShownAt = elapsed;
            return QCoreApplication::translate("UpDetectWizard", "cannot tell yet");
        }
    }
    FShownAt = elapsed;
    return FormatTimeLeft(FShownLeft);
}

// Ends at the first result other than rOK and hands it to the caller; the fans after it are not
// tried. An empty list goes straight from 0 to 100 %.
TSaveResult TUpDetectWizardFanPresenterBasis::SavePass(bool deleted)
{
    CallView(FPreassignedView.UpdateProgress, 0, QString());
    QCoreApplication::processEvents();
    const int n = FData->Count();
    for (int i = 0; i < n; ++i) {
        const TSaveResult r = deleted ? FData->SaveDeletedFan(i) : FData->SaveNewAndChangedFan(i);
        if (r != rOK)
            return r;
        // Reports after the 1st, 11th, 21st fan and so on: of 25 fans these are 4, 44 and 84 %.
        if (i % 10 == 0) {
            CallView(FPreassignedView.UpdateProgress, int(std::lround(double(i + 1) / n * 100.0)), QString());
            if (!deleted)
                QCoreApplication::processEvents();
        }
    }
    CallView(FPreassignedView.UpdateProgress, 100, QString());
    return rOK;
}

TSaveResult TUpDetectWizardFanPresenterBasis::SaveNewandChangedFans() { return SavePass(false); }

TSaveResult TUpDetectWizardFanPresenterBasis::SaveDeleted() { return SavePass(true); }

void TUpDetectWizardFanPresenterBasis::InitView(int32_t groupID)
{
    CallView(FPreassignedView.ClearPreconfiguredFans);
    // Must come before the loop, because the loop passes each fan's status on to the view.
    FData->UpdateStatusToFoundInThisSession();
    for (TUpDetectWizardFanDataEntry *f : FData->GetFansForGroup(groupID)) {
        const TInterfaceData row = FIntfPres ? FIntfPres->GetInterfaceFromID(f->FInterfaceID) : TInterfaceData();
        const TFanProfile *profile = FProfiles ? FProfiles->GetDeviceTypeData(row.StackID, f->FFanIdentification) : nullptr;
        CallView(FPreassignedView.AddFan, f->FFanAddress, row.StackName, row.InterfaceAdr, profile ? DeviceTypeText(profile->Name) : QString(), f->FInterfaceID,
                 row.StackID, f->FStatus);
    }
}

void TUpDetectWizardFanPresenterBasis::InitAutoaddressView(int32_t groupID)
{
    CallView(FPreassignedView.ClearAutoAddressedFans);
    FData->UpdateStatusToFoundInThisSession();
    for (TUpDetectWizardFanDataEntry *f : FData->GetFansForGroup(groupID))
        CallView(FPreassignedView.AddFanAutoaddress, f->FFanAddress, f->FSerialNumber);
}

bool TUpDetectWizardFanPresenterBasis::ExistsNewSelfdescribingModbusFan() const
{
    for (int i = 0; i < FData->Count(); ++i) {
        const TUpDetectWizardFanDataEntry *f = FData->GetFan(i);
        // Both ends of the range count, the protocol name is compared without regard to case, and
        // stored or changed fans are left out.
        if (f->FStackName.toUpper() == QLatin1String("MODBUS") && f->FFanIdentification >= 6 && f->FFanIdentification <= 100 &&
            (f->FStatus == feFound || f->FStatus == feThisTime))
            return true;
    }
    return false;
}

void TUpDetectWizardFanPresenterBasis::AutogenerateFanPositions(int fanWidth, int fanHeight, int spacing, const IFanLayoutGroupData &groupData,
                                                                const TGrafik *view)
{
    TFanPlacementManager placement;
    // Without a view the box stays empty and placeOf works at scale 1.
    if (view)
        placement.ViewBox = QSize(view->BoxWidth(), view->BoxHeight());
    const QFontMetrics names(TGrafik::FanLabelFont(view ? view->PaintBox() : nullptr));
    placement.NameWidth = [names](const QString &name) { return TGrafik::FanLabelSize(names, name).width(); };
    placement.NameHeight = names.height();
    try {
        placement.LayoutFans(*FData, groupData, fanWidth, fanHeight, spacing, 10, 10);
    } catch (const EFanPlacement &) {
        // Thrown only after the whole list was gone through, so the positions found are already in
        // the entries; the user is told, but the caller gets no sign of it.
        MessageBoxes::Error(QCoreApplication::translate(
            "UpDetectWizard", "Some fans could not be placed on the floor plan,\r\nbecause there is not enough space available."));
    }
}

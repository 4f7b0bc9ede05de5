/*
 * Keeps the name and floor plan of zone 1 for the detect wizard and moves them between the API
 * object and the view. The zone is read on the first getter call and then held in memory; edits
 * from the view change only that copy until a save writes it back. The presenter checks a new
 * picture against the floor plan still held, so the check must run before the new file name is
 * synced in.
 */
#include "ventiq/wizard/UpDetectWizardData.h"

#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"

#include <QCoreApplication>
#include <QImageReader>

static IruvoMarlun *ApiOf(IruvoMarlun *com) { return com ? com : (TData::Data() ? TData::Data()->Com() : nullptr); }

TDetectWizardData::TDetectWizardData(IruvoMarlun *com)
    : FCom(ApiOf(com))
{
}

void TDetectWizardData::LoadRootData()
{
    if (FRootDataLoaded)
        return;
    ZoneEntry z;
    OleCheck(FCom->GetZone(1, z), "GetZone");
    FRootNodeData = z;
    FRootName = z.name;
    FRootFloorPlan = z.filename;
    // Set last: if a check above raises, the next getter reads the zone again.
    FRootDataLoaded = true;
}

QString TDetectWizardData::GetRootName()
{
    LoadRootData();
    return FRootName;
}

QString TDetectWizardData::GetRootFloorPlan()
{
    LoadRootData();
    return FRootFloorPlan;
}

TSaveResult TDetectWizardData::SaveData()
{
    int32_t r = 0;
    // Sends the held copy as it stands and loads nothing, so a getter or SyncRootNodeData must
    // have run before.
    OleCheck(FCom->UpdateZone(1, 0, FRootName, FRootFloorPlan, 0, 0, 0, 0, r), "UpdateZone");
    return SaveResultOf(r);
}

TDetectWizardPresenter::TDetectWizardPresenter(const TolvaDetectWizard_Intfr &view, IruvoMarlun *com)
    : FView(view)
    , FData(std::make_unique<TDetectWizardData>(com))
{
}

void TDetectWizardPresenter::InitRootNodeData()
{
    CallView(FView.ShowRootName, FData->GetRootName());
    CallView(FView.ShowFloorPlanFile, FData->GetRootFloorPlan());
}

void TDetectWizardPresenter::SyncRootNodeData()
{
    FData->GetRootName(); // loads first, so that a later load does not overwrite the view's values
    if (FView.GetRootName)
        FData->SetRootName(FView.GetRootName());
    if (FView.GetFloorPlanFile)
        FData->SetRootFloorPlan(FView.GetFloorPlanFile());
}

TSaveResult TDetectWizardPresenter::SaveData() { return FData->SaveData(); }

bool TDetectWizardPresenter::CheckRootImageSize(const QString &newImageName, bool fansExist)
{
    // The reader gives the size without decoding the picture.
    QSize oldSize;
    const QString oldName = FData->GetRootFloorPlan();
    // With no old picture, or one whose size cannot be read, oldSize stays invalid and the
    // comparison below is skipped.
    if (!oldName.isEmpty()) {
        QImageReader old(oldName);
        oldSize = old.size();
    }
    QImageReader reader(newImageName);
    const QSize newSize = reader.size();
    if (!newSize.isValid()) {
        const QString reason = reader.errorString();
        MessageBoxes::Error(QCoreApplication::translate("UpDetectWizard", "Cannot open file %1. \r\nReason: %2").arg(newImageName, reason));
        return false;
    }
    // Either side being shorter is enough: 700 x 700 after 800 x 600 warns, yet still returns
    // true.
    if (fansExist && oldSize.isValid() && (newSize.height() < oldSize.height() || newSize.width() < oldSize.width()))
        MessageBoxes::Warning(QCoreApplication::translate(
            "UpDetectWizard", "New image is smaller than old one.\r\nThis can lead to fans being no longer visible."));
    if (newSize.height() < 100 || newSize.width() < 100) {
        MessageBoxes::Error(QCoreApplication::translate("UpDetectWizard",
                                                        "Dimensions of new image must be at least %1 x %2 pixel! \r\nUse a different image.")
                                .arg(QStringLiteral("100"), QStringLiteral("100")));
        FData->SetRootFloorPlan(QString());
        return false;
    }
    return true;
}

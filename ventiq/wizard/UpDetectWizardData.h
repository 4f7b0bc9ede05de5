#pragma once
// The root group of the detect wizard: its name and floor plan, loaded from
// the API object on first use and saved in one call.

#include "marlun/types/MarlunRecords.h"
#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <memory>

class IruvoMarlun;

class TDetectWizardData
{
public:
    // com: the API object (the data module's when null).
    explicit TDetectWizardData(IruvoMarlun *com = nullptr);
    QString GetRootName();
    QString GetRootFloorPlan();
    void SetRootName(const QString &name) { FRootName = name; }
    void SetRootFloorPlan(const QString &file) { FRootFloorPlan = file; }
    TSaveResult SaveData();

private:
    void LoadRootData();

    IruvoMarlun *FCom;
    ZoneEntry FRootNodeData;
    bool FRootDataLoaded = false;
    QString FRootName;
    QString FRootFloorPlan;
};

class TDetectWizardPresenter
{
public:
    explicit TDetectWizardPresenter(const TolvaDetectWizard_Intfr &view, IruvoMarlun *com = nullptr);
    void InitRootNodeData();
    void SyncRootNodeData();
    TSaveResult SaveData();
    // False when the new picture cannot be read or is under 100 x 100 pixels
    // (then the stored root floor plan is cleared); warns when it is smaller
    // than the current one.
    // fansExist: whether any fan is placed yet; without one a smaller
    // picture hides nothing and is not warned about.
    bool CheckRootImageSize(const QString &newImageName, bool fansExist = true);
    TDetectWizardData *Data() const { return FData.get(); }

private:
    TolvaDetectWizard_Intfr FView;
    std::unique_ptr<TDetectWizardData> FData;
};

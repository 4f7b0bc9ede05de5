#pragma once
// Gives every newly found fan a place on the floor plan of its group before
// the wizard saves: rows from the plan's top left corner, skipping places
// other fans occupy, wrapping at the plan's right edge. A group without a
// plan of its own uses the plan of its nearest ancestor that has one. Fans
// with no plan above them (or on a plan that cannot be read) are laid out
// the same way on a plan of their own, ten to a row, so that none of them
// lies on another once a plan is given to their zone.

#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardGroupData.h"

#include <QHash>
#include <QSize>

#include <memory>
#include <stdexcept>

class TGroupContainer
{
public:
    explicit TGroupContainer(int32_t id)
        : FID(id)
    {
    }
    TGroupContainer(int32_t id, int planWidth, int planHeight)
        : FID(id)
        , FPlanGroup(this)
        , FWidth(uint16_t(planWidth))
        , FHeight(uint16_t(planHeight))
    {
    }
    void SetPlanGroup(TGroupContainer *planGroup, int width, int height)
    {
        FPlanGroup = planGroup;
        FWidth = uint16_t(width);
        FHeight = uint16_t(height);
    }
    int32_t FID;
    TGroupContainer *FPlanGroup = nullptr;
    int FLastXPos = -1, FLastYPos = -1;
    uint16_t FWidth = 0, FHeight = 0;
};

// Raised by the single-plan layout when some fans found no place.
class EFanPlacement : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TFanPlacementManager
{
public:
    void LayoutFans(TUpDetectWizardFanList &fans, const IFanLayoutGroupData &groups, int fanWidth, int fanHeight, int spacing, int startX,
                    int startY);
    // Width and height of a plan picture (a relative name is in the program
    // folder); 0 x 0 (logged) when it cannot be read.
    static QSize PlanSize(const QString &fileName);

private:
    struct Geometry
    {
        int W, H, S;
    };
    static bool Collides(const Geometry &g, int x, int y, int fx, int fy);
    bool StartFree(const TUpDetectWizardFanList &fans, const Geometry &g, const int32_t *groupID) const;
    // From (x, y); false (and (x, y) unchanged) when the plan has no room.
    bool FindFreePlace(const TUpDetectWizardFanList &fans, const Geometry &g, int planW, int planH, const TGroupContainer *planGroup, int &x,
                       int &y) const;
    void BuildCache(const IFanLayoutGroupData &groups);
    void LayoutSinglePlan(TUpDetectWizardFanList &fans, const IFanLayoutGroupData &groups, const Geometry &g);
    void LayoutByGroups(TUpDetectWizardFanList &fans, const Geometry &g);

    // The plan of fans that have none: rows of this many fans.
    static constexpr int kFansPerRowWithoutPlan = 10;
    // Plan width and height for fans without a (readable) plan.
    QSize noPlanSize(const Geometry &g) const;

    int FStartX = 10, FStartY = 10;
    QHash<int32_t, std::shared_ptr<TGroupContainer>> FGroupCache;
    // Stands for the plan of the groups without one (layout by groups).
    std::shared_ptr<TGroupContainer> FNoPlan;
};

#pragma once
// Gives every newly found fan a place on the floor plan of its group before
// the wizard saves: rows from the top left corner of the zone's area on the
// plan (the whole plan when the zone has its own or no area), skipping
// places where the fan's mark or name would cover another fan's, wrapping at
// the area's right edge; a full area continues on the rest of the plan. A
// group without a plan of its own uses the plan of its nearest ancestor that
// has one. Fans with no plan above them (or on a plan that cannot be read)
// are laid out the same way on a plan of their own, ten to a row, so that
// none of them lies on another once a plan is given to their zone.

#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardGroupData.h"

#include <QHash>
#include <QRect>
#include <QSize>

#include <functional>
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
    uint16_t FWidth = 0, FHeight = 0;
};

// Raised after the layout when some fans found no place on their plan (the
// places given so far stay).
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

    // The plan view's paint box. At 100 % a plan larger than the box is shown
    // smaller, while a fan's mark and name keep their size on the screen: on
    // such a plan they take more of its pixels. Empty: plans shown 1:1.
    QSize ViewBox;
    // Width and height in screen pixels of the name shown right of a fan's
    // mark; without it only the marks are kept apart.
    std::function<int(const QString &name)> NameWidth;
    int NameHeight = 0;

private:
    struct Geometry
    {
        int W, H, S;
    };
    // One plan as the fans placed on it take it: its rectangle, the zone's
    // area on it, and its plan pixels per screen pixel at 100 %.
    struct Place
    {
        const TGroupContainer *Plan = nullptr;
        QRect Bounds, Area;
        double Scale = 1;
    };
    const TGroupContainer *planOf(const TUpDetectWizardFanDataEntry *f) const;
    Place placeOf(const TUpDetectWizardFanDataEntry *f, const TGroupContainer *plan) const;
    // What a fan at (x, y) covers on the screen, in plan pixels: its mark
    // and its name, and the spacing right and below.
    QRect Footprint(const Geometry &g, const Place &p, const TUpDetectWizardFanDataEntry *f, int x, int y) const;
    QPoint FootprintToPosition(const Geometry &g, const Place &p, QPoint footprintTopLeft) const;
    // The first fan on the same plan that the footprint meets; null when none.
    const TUpDetectWizardFanDataEntry *Occupant(const TUpDetectWizardFanList &fans, const Geometry &g, const Place &p,
                                                const TUpDetectWizardFanDataEntry *self, const QRect &footprint) const;
    // Rows from the area's start, left to right, skipping occupied places;
    // false when the area has no room.
    bool FindFreePlace(const TUpDetectWizardFanList &fans, const Geometry &g, const Place &p, const QRect &area,
                       const TUpDetectWizardFanDataEntry *self, QPoint &at) const;
    void BuildCache(const IFanLayoutGroupData &groups);

    // The plan of fans that have none: rows of this many fans.
    static constexpr int kFansPerRowWithoutPlan = 10;
    // Plan width and height for fans without a (readable) plan.
    QSize noPlanSize(const Geometry &g) const;

    int FStartX = 10, FStartY = 10;
    QHash<int32_t, std::shared_ptr<TGroupContainer>> FGroupCache;
    QHash<int32_t, QRect> FAreas;
    QHash<int32_t, QString> FNames;
    // The one plan of a single-plan layout, and the plan of the groups
    // without one.
    std::shared_ptr<TGroupContainer> FSinglePlan, FNoPlan;
};

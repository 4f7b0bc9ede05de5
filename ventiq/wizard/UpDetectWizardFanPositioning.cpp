/*
 * Gives the new fans positions in plan pixels. LayoutFans first caches the groups with the plan
 * each resolves to, then takes the new fans in list order: planOf and placeOf yield the plan, its
 * scale and the zone's area, FindFreePlace looks for a rectangle that meets no other footprint,
 * and the result goes straight into the entry. Later searches read it back through Occupant, so
 * list order decides who gets which place. Plans are compared by pointer, so their containers must
 * stay the same during one layout.
 */
#include "ventiq/wizard/UpDetectWizardFanPositioning.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/UpTools.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

static const QString kSource = QStringLiteral("UpDetectWizardFanPositioning");

static bool IsNew(const TUpDetectWizardFanDataEntry *f) { return f->FStatus == feFound || f->FStatus == feThisTime; }

QSize TFanPlacementManager::PlanSize(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    const bool jpeg = ext == QLatin1String("JPG") || ext == QLatin1String("JPEG");
    // A relative name (the delivered plans) is relative to the program
    // folder, as the plan view reads it, not to the working folder; an
    // absolute one stays as it is.
    QImageReader reader(QDir(ProgramFolder()).filePath(fileName));
    // size() asks the image format for the dimensions without decoding the picture; a format that
    // cannot tell them yields an invalid size, handled like a file that does not open.
    const QSize s = reader.size();
    if (!s.isValid()) {
        Log()->Send(TLogging::LevelError, kSource,
                    (jpeg ? QStringLiteral("Ermitlung Raumplan Dimension (JPG) ") : QStringLiteral("Ermitlung Raumplan Dimension (BMP) ")) +
                        reader.errorString());
        return QSize(0, 0);
    }
    return s;
}

const TGroupContainer *TFanPlacementManager::planOf(const TUpDetectWizardFanDataEntry *f) const
{
    if (FSinglePlan)
        return FSinglePlan.get();
    const auto c = FGroupCache.value(f->FGroupID);
    return c && c->FPlanGroup ? c->FPlanGroup : FNoPlan.get();
}

TFanPlacementManager::Place TFanPlacementManager::placeOf(const TUpDetectWizardFanDataEntry *f, const TGroupContainer *plan) const
{
    Place p;
    p.Plan = plan;
    const bool readable = plan->FWidth > 0 && plan->FHeight > 0;
    p.Bounds = readable ? QRect(0, 0, plan->FWidth, plan->FHeight) : QRect(0, 0, FNoPlan->FWidth, FNoPlan->FHeight);
    // A plan of 1600 x 900 in a box of 801 x 601 gives max(1.0, 2.0, 1.5) = 2: one screen pixel
    // covers two plan pixels. The 1.0 keeps small plans from shrinking the marks.
    if (readable && plan != FNoPlan.get() && ViewBox.width() > 1 && ViewBox.height() > 1)
        p.Scale = std::max({1.0, double(plan->FWidth) / (ViewBox.width() - 1), double(plan->FHeight) / (ViewBox.height() - 1)});
    // A zone shown on an ancestor's plan has its own area there.
    p.Area = p.Bounds;
    if (plan != FNoPlan.get() && plan->FID != f->FGroupID)
        if (const QRect area = FAreas.value(f->FGroupID).intersected(p.Bounds); !area.isEmpty())
            p.Area = area;
    return p;
}

// Sizes are rounded up so that no fraction of a pixel is left uncovered. With W = 20, S = 5, a 47
// pixel name and scale 2, a fan at x = 100 covers 40 + 100 + 10 = 150 pixels from x = 100 + 10 -
// 20 = 90.
QRect TFanPlacementManager::Footprint(const Geometry &g, const Place &p, const TUpDetectWizardFanDataEntry *f, int x, int y) const
{
    const int markW = int(std::ceil(g.W * p.Scale));
    const int height = int(std::ceil(std::max(g.H, NameHeight) * p.Scale));
    const int spacing = int(std::ceil(g.S * p.Scale));
    int nameW = 0;
    if (NameWidth) {
        // A fan that the group list names (a stored one, or a new one its
        // caller named) by that name, else by the name it will be given.
        const bool named = f->FStatus == feExisting || f->FStatus == feChanged || FNames.contains(f->FID);
        const QString name = named ? FNames.value(f->FID, f->Location()) : f->Location();
        // The name stands 3 pixels right of the mark.
        nameW = int(std::ceil((3 + NameWidth(name)) * p.Scale));
    }
    // Mark and name are centred on the fan box as the plan view draws them.
    return QRect(x + g.W / 2 - markW / 2, y + g.H / 2 - height / 2, markW + nameW + spacing, height + spacing);
}

// The exact inverse of the corner offset in Footprint: 90 leads back to 90 - 10 + 20 = 100. Both
// must round the same way, or a fan would land beside the place that was checked.
QPoint TFanPlacementManager::FootprintToPosition(const Geometry &g, const Place &p, QPoint topLeft) const
{
    const int markW = int(std::ceil(g.W * p.Scale));
    const int height = int(std::ceil(std::max(g.H, NameHeight) * p.Scale));
    return QPoint(topLeft.x() - g.W / 2 + markW / 2, topLeft.y() - g.H / 2 + height / 2);
}

const TUpDetectWizardFanDataEntry *TFanPlacementManager::Occupant(const TUpDetectWizardFanList &fans, const Geometry &g, const Place &p,
                                                                  const TUpDetectWizardFanDataEntry *self, const QRect &footprint) const
{
    for (int i = 0; i < fans.Count(); ++i) {
        const TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
        // Fans at 0/0 have no place yet.
        if (f == self || f->FStatus == feDeleted || (f->FXPos == 0 && f->FYPos == 0) || planOf(f) != p.Plan)
            continue;
        // p belongs to the fan being placed but fits here as well: Footprint uses only its scale,
        // which is the same for all fans on one plan.
        if (Footprint(g, p, f, f->FXPos, f->FYPos).intersects(footprint))
            return f;
    }
    return nullptr;
}

bool TFanPlacementManager::FindFreePlace(const TUpDetectWizardFanList &fans, const Geometry &g, const Place &p, const QRect &area,
                                         const TUpDetectWizardFanDataEntry *self, QPoint &at) const
{
    const QRect own = Footprint(g, p, self, 0, 0);
    const int spacing = int(std::ceil(g.S * p.Scale));
    const int rowStart = area.left() + int(std::ceil(FStartX * p.Scale));
    QPoint tl(rowStart, area.top() + int(std::ceil(FStartY * p.Scale)));
    for (;;) {
        // right() is the last column inside, hence the + 1: in an area from 0 to 799 a footprint
        // 150 wide still fits at x = 650 and wraps from 651.
        if (tl.x() + own.width() > area.right() + 1) {
            tl = QPoint(rowStart, tl.y() + own.height());
            if (tl.x() + own.width() > area.right() + 1)
                return false; // not one fan fits into a row
        }
        // The spacing below the last row may hang over the bottom edge, while the spacing on the
        // right must fit.
        if (tl.y() + own.height() - spacing > area.bottom() + 1)
            return false;
        const QRect here(tl, own.size());
        const TUpDetectWizardFanDataEntry *o = Occupant(fans, g, p, self, here);
        if (!o) {
            at = FootprintToPosition(g, p, tl);
            return true;
        }
        tl.setX(Footprint(g, p, o, o->FXPos, o->FYPos).right() + 1);
    }
}

void TFanPlacementManager::LayoutFans(TUpDetectWizardFanList &fans, const IFanLayoutGroupData &groups, int fanWidth, int fanHeight, int spacing,
                                      int startX, int startY)
{
    FStartX = startX;
    FStartY = startY;
    const Geometry g{std::max(1, fanWidth), std::max(1, fanHeight), std::max(0, spacing)};
    const QSize none = noPlanSize(g);
    FNoPlan = std::make_shared<TGroupContainer>(0, none.width(), none.height());
    FSinglePlan.reset();
    BuildCache(groups);
    const bool single = groups.HasOnlyOneFloorplan();
    if (single) {
        const TGroupData root = groups.GetGroup(0);
        QSize plan = root.MapFileName.isEmpty() ? QSize() : PlanSize(root.MapFileName);
        if (plan.width() <= 0 || plan.height() <= 0)
            plan = none;
        FSinglePlan = std::make_shared<TGroupContainer>(root.ID, plan.width(), plan.height());
    }
    bool noSpace = false, first = true;
    QPoint previous;
    for (int i = 0; i < fans.Count(); ++i) {
        TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
        if (!IsNew(f))
            continue;
        const auto c = FGroupCache.value(f->FGroupID);
        // A fan of an unknown group keeps the position it had and does not count as lack of space;
        // a known group without a plan is only logged and goes on with FNoPlan.
        if (!single && !c) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Gruppe des Ventilators nicht gefunden: FanID: %1 GroupID: %2").arg(f->FID).arg(f->FGroupID));
            continue;
        }
        if (!single && !c->FPlanGroup)
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Ventilator hat keine Elterngruppe mit Raumplan: FanID: %1 GroupID: %2").arg(f->FID).arg(f->FGroupID));
        const Place p = placeOf(f, planOf(f));
        QPoint at;
        // The zone's area first, then the rest of the plan.
        if (!FindFreePlace(fans, g, p, p.Area, f, at) && (p.Area == p.Bounds || !FindFreePlace(fans, g, p, p.Bounds, f, at))) {
            // With no room the fan still gets a position, even if it covers another there: the
            // previous fan's on a single plan, else the start of its area. The exception waits for
            // the end of the loop, so one full plan does not stop fans on others.
            noSpace = true;
            const QPoint start(p.Area.left() + int(std::ceil(FStartX * p.Scale)), p.Area.top() + int(std::ceil(FStartY * p.Scale)));
            at = single && !first ? previous : FootprintToPosition(g, p, start);
        }
        f->FXPos = at.x();
        f->FYPos = at.y();
        previous = at;
        first = false;
    }
    if (noSpace)
        throw EFanPlacement(single ? "root" : "groups");
}

// With start 10, W = 20 and S = 5 the width is 10 + 250 + 5 = 265: ten marks end at 260, an
// eleventh would need 285.
QSize TFanPlacementManager::noPlanSize(const Geometry &g) const
{
    // The row test (x + W + S > width) keeps exactly this many in a row; the
    // height never ends the layout.
    return QSize(FStartX + kFansPerRowWithoutPlan * (g.W + g.S) + g.S, std::numeric_limits<uint16_t>::max());
}

void TFanPlacementManager::BuildCache(const IFanLayoutGroupData &groups)
{
    // Plan groups are held as raw pointers into this cache, so containers must stay in it until
    // the whole cache is dropped here.
    FGroupCache.clear();
    FAreas.clear();
    FNames.clear();
    auto findRow = [&groups](int32_t id, TGroupData &out) {
        for (int i = 0; i < groups.GetCount(); ++i) {
            const TGroupData r = groups.GetGroup(i);
            if (r.Art == TGroup && r.ID == id) {
                out = r;
                return true;
            }
        }
        return false;
    };
    auto cachePlanGroup = [this](const TGroupData &r) {
        // An existing container is reused: a second one for the same group would split its fans
        // over two pointers and hide them from each other in Occupant.
        auto c = FGroupCache.value(r.ID);
        if (!c) {
            const QSize s = PlanSize(r.MapFileName);
            c = std::make_shared<TGroupContainer>(r.ID, s.width(), s.height());
            FGroupCache.insert(r.ID, c);
        }
        return c;
    };
    for (int i = 0; i < groups.GetCount(); ++i) {
        const TGroupData r = groups.GetGroup(i);
        if (r.Art == TFan) {
            FNames.insert(r.ID, r.Name);
            continue;
        }
        if (r.Area.width() > 1 && r.Area.height() > 1)
            FAreas.insert(r.ID, r.Area);
        if (!r.MapFileName.isEmpty()) {
            cachePlanGroup(r);
            continue;
        }
        if (FGroupCache.contains(r.ID))
            continue;
        auto c = std::make_shared<TGroupContainer>(r.ID);
        // A cached parent has already finished its own search, so its plan, or the lack of one, is
        // final for this group too.
        if (const auto parent = FGroupCache.value(r.parentID)) {
            if (parent->FPlanGroup)
                c->SetPlanGroup(parent->FPlanGroup, parent->FPlanGroup->FWidth, parent->FPlanGroup->FHeight);
        } else {
            // Walk up to the nearest ancestor with a plan (the list may name
            // a subgroup before its ancestors); a cycle ends the walk.
            int32_t id = r.parentID;
            TGroupData a;
            // Ids of 0 or less end the walk. A chain without repeats cannot be longer than the
            // list, so the guard cuts off no real ancestor.
            for (int guard = 0; id > 0 && guard <= groups.GetCount(); ++guard) {
                if (!findRow(id, a))
                    break;
                if (!a.MapFileName.isEmpty()) {
                    const auto plan = cachePlanGroup(a);
                    c->SetPlanGroup(plan.get(), plan->FWidth, plan->FHeight);
                    break;
                }
                id = a.parentID;
            }
        }
        // Stored even without a plan, so that LayoutFans can tell a group without a plan from one
        // that is not there.
        FGroupCache.insert(r.ID, c);
    }
}

#include "ventiq/wizard/UpDetectWizardFanPositioning.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/UpTools.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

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
    const QSize s = reader.size();
    if (!s.isValid()) {
        Log()->Send(TLogging::LevelError, kSource,
                    (jpeg ? QStringLiteral("Ermitlung Raumplan Dimension (JPG) ") : QStringLiteral("Ermitlung Raumplan Dimension (BMP) ")) +
                        reader.errorString());
        return QSize(0, 0);
    }
    return s;
}

bool TFanPlacementManager::Collides(const Geometry &g, int x, int y, int fx, int fy)
{
    return (fx <= x && x <= fx + g.W && fy - g.H <= y && y <= fy + g.H) || (x <= fx && fx <= x + g.W && fy <= y && y <= fy + g.H);
}

bool TFanPlacementManager::StartFree(const TUpDetectWizardFanList &fans, const Geometry &g, const int32_t *groupID) const
{
    for (int i = 0; i < fans.Count(); ++i) {
        const TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
        if (f->FStatus == feDeleted || (groupID && f->FGroupID != *groupID))
            continue;
        if (Collides(g, FStartX, FStartY, f->FXPos, f->FYPos))
            return false;
    }
    return true;
}

bool TFanPlacementManager::FindFreePlace(const TUpDetectWizardFanList &fans, const Geometry &g, int planW, int planH,
                                         const TGroupContainer *planGroup, int &x, int &y) const
{
    const int rememberedX = x, rememberedY = y;
    const int last = fans.Count() - 1;
    for (int i = 0; i < last; ++i) {
        const TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
        if ((f->FXPos == 0 && f->FYPos == 0) || f->FStatus == feDeleted)
            continue;
        if (planGroup) {
            const auto c = FGroupCache.value(f->FGroupID);
            if (c && c->FPlanGroup && c->FPlanGroup != planGroup)
                continue;
        }
        if (!Collides(g, x, y, f->FXPos, f->FYPos))
            continue;
        x = f->FXPos + g.W + g.S;
        y = f->FYPos;
        if (x + g.S + g.W + g.S > planW) {
            x = FStartX;
            y += g.H + g.S;
            if (y + g.H > planH) {
                x = rememberedX;
                y = rememberedY;
                return false;
            }
        }
        i = -1; // look at the list again from its first fan
    }
    if (planGroup) {
        const_cast<TGroupContainer *>(planGroup)->FLastXPos = x;
        const_cast<TGroupContainer *>(planGroup)->FLastYPos = y;
    }
    return true;
}

void TFanPlacementManager::LayoutFans(TUpDetectWizardFanList &fans, const IFanLayoutGroupData &groups, int fanWidth, int fanHeight, int spacing,
                                      int startX, int startY)
{
    FStartX = startX;
    FStartY = startY;
    const Geometry g{fanWidth, fanHeight, spacing};
    const QSize none = noPlanSize(g);
    FNoPlan = std::make_shared<TGroupContainer>(0, none.width(), none.height());
    if (groups.HasOnlyOneFloorplan())
        LayoutSinglePlan(fans, groups, g);
    else {
        BuildCache(groups);
        LayoutByGroups(fans, g);
    }
}

QSize TFanPlacementManager::noPlanSize(const Geometry &g) const
{
    // The wrap test (x + S + W + S > width) keeps exactly this many in a row;
    // the height never ends the layout.
    return QSize(FStartX + kFansPerRowWithoutPlan * (g.W + g.S) + g.S, std::numeric_limits<uint16_t>::max());
}

void TFanPlacementManager::LayoutSinglePlan(TUpDetectWizardFanList &fans, const IFanLayoutGroupData &groups, const Geometry &g)
{
    const QString file = groups.GetGroup(0).MapFileName;
    QSize plan = file.isEmpty() ? QSize() : PlanSize(file);
    if (plan.width() <= 0 || plan.height() <= 0)
        plan = noPlanSize(g);
    int x = FStartX, y = FStartY;
    bool startFree = StartFree(fans, g, nullptr);
    bool first = true, noSpace = false;
    for (int i = 0; i < fans.Count(); ++i) {
        TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
        if (!IsNew(f))
            continue;
        if (x + g.S + g.W + g.S > plan.width() && y + g.S + g.H >= plan.height())
            break;
        if (startFree) {
            startFree = false;
        } else {
            const int beforeX = x, beforeY = y;
            FindFreePlace(fans, g, plan.width(), plan.height(), nullptr, x, y);
            if (x == beforeX && y == beforeY && !first)
                noSpace = true;
        }
        f->FXPos = x;
        f->FYPos = y;
        first = false;
    }
    if (noSpace)
        throw EFanPlacement("root");
}

void TFanPlacementManager::BuildCache(const IFanLayoutGroupData &groups)
{
    FGroupCache.clear();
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
        if (r.Art == TFan)
            continue;
        if (!r.MapFileName.isEmpty()) {
            cachePlanGroup(r);
            continue;
        }
        if (FGroupCache.contains(r.ID))
            continue;
        auto c = std::make_shared<TGroupContainer>(r.ID);
        if (const auto parent = FGroupCache.value(r.parentID)) {
            if (parent->FPlanGroup)
                c->SetPlanGroup(parent->FPlanGroup, parent->FPlanGroup->FWidth, parent->FPlanGroup->FHeight);
        } else {
            // Walk up to the nearest ancestor with a plan (the list may name
            // a subgroup before its ancestors); a cycle ends the walk.
            int32_t id = r.parentID;
            TGroupData a;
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
        FGroupCache.insert(r.ID, c);
    }
}

void TFanPlacementManager::LayoutByGroups(TUpDetectWizardFanList &fans, const Geometry &g)
{
    for (int i = 0; i < fans.Count(); ++i) {
        TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
        if (!IsNew(f))
            continue;
        const auto c = FGroupCache.value(f->FGroupID);
        if (!c) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Gruppe des Ventilators nicht gefunden: FanID: %1 GroupID: %2").arg(f->FID).arg(f->FGroupID));
            continue;
        }
        int x = FStartX, y = FStartY;
        if (!c->FPlanGroup)
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Ventilator hat keine Elterngruppe mit Raumplan: FanID: %1 GroupID: %2").arg(f->FID).arg(f->FGroupID));
        TGroupContainer *plan = c->FPlanGroup ? c->FPlanGroup : FNoPlan.get();
        const bool readable = plan->FWidth > 0 && plan->FHeight > 0;
        if (StartFree(fans, g, &f->FGroupID)) {
            plan->FLastXPos = x;
            plan->FLastYPos = y;
        } else {
            FindFreePlace(fans, g, readable ? plan->FWidth : FNoPlan->FWidth, readable ? plan->FHeight : FNoPlan->FHeight, plan, x, y);
        }
        f->FXPos = x;
        f->FYPos = y;
    }
}

/*
 * Keeps a flat list of the fans below one tree node and answers questions about positions on the
 * plan. Load or SetFans fills the list and sorts it by X, then Y. FindFan and
 * DetermineSelectedFans get their start from the binary search in FindStartIndex and stop at the
 * first fan too far right, so both depend on that order. A fan whose TopLeftX or TopLeftY changes
 * needs SortByX before the next search. The lists hold plain pointers to node data that is not
 * deleted here.
 */
#include "ventiq/core/FanPositionManager.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ColorManager.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/VirtualTree.h"

#include <QStandardItem>

#include <algorithm>
#include <functional>

namespace {
const QString kSource = QStringLiteral("UpLuefterpos");

bool lessByPosition(const TStructureTreeNodeData *a, const TStructureTreeNodeData *b)
{
    if (a->TopLeftX != b->TopLeftX)
        return a->TopLeftX < b->TopLeftX;
    return a->TopLeftY < b->TopLeftY;
}
} // namespace

// The display settings must not be null, as the searches and Paint use them unchecked; a null
// colour table counts as an empty one. Both pointers are kept and have to outlive the manager.
TFanPositionManager::TFanPositionManager(TGraphicsData *display, const TPWMColorList *colors)
    : FDisplaySettings(display)
    , FColors(colors)
{
}

void TFanPositionManager::Clear()
{
    FFanList.clear();
    SelectedFans.clear();
}

void TFanPositionManager::SortByX()
{
    // Stable, so fans at the same position keep their order and FindFan goes on returning the same
    // one.
    std::stable_sort(FFanList.begin(), FFanList.end(), lessByPosition);
}

void TFanPositionManager::SetFans(const QList<TStructureTreeNodeData *> &fans)
{
    FFanList = fans;
    SortByX();
}

void TFanPositionManager::Load(const TVirtualTree *tree, QStandardItem *node)
{
    FFanList.clear();
    if (!tree || !node || node == tree->Model()->invisibleRootItem())
        return;
    try {
        const TStructureTreeNodeData *d = tree->GetNodeData(node);
        if (!d)
            return;
        if (!node->parent() && d->FloorPlanFileName.trimmed().isEmpty())
            return;
        // Goes depth first through the children, so the start node itself is not added even if it
        // is a fan.
        std::function<void(QStandardItem *)> walk = [&](QStandardItem *item) {
            for (int i = 0; i < item->rowCount(); ++i) {
                QStandardItem *c = item->child(i);
                if (!c)
                    continue;
                if (TStructureTreeNodeData *cd = tree->GetNodeData(c); cd && cd->NodeType == stFanNode)
                    FFanList << cd;
                walk(c);
            }
        };
        walk(node);
        SortByX();
    } catch (const std::exception &ex) {
        Log()->SendException(kSource, QStringLiteral("Fehler bei Ermittlung aller Ventilatoren eines Knotens"), ex);
    }
}

// Example with a box width of 20 and fans at X 10, 50, 50, 90: a = 60 probes the indexes 1, 2 and
// 3, steps back from 90 to index 2, and as 50 >= 40 goes on to index 1, the first fan with that X.
int TFanPositionManager::FindStartIndex(int a) const
{
    const int n = int(FFanList.size());
    if (n == 0)
        return 0;
    const int w = FDisplaySettings->FanBoxWidth;
    // Starting too early only costs time, since the callers test each fan they pass.
    if (a < FFanList.first()->TopLeftX || a > FFanList.last()->TopLeftX + w)
        return 0;
    // The last fan with X <= a.
    int low = 0, high = n - 1, mid = 0;
    while (low <= high) {
        mid = (low + high) / 2;
        const int x = FFanList[mid]->TopLeftX;
        if (x == a)
            break;
        if (a < x)
            high = mid - 1;
        else
            low = mid + 1;
    }
    if (mid >= n)
        mid = n - 1;
    while (mid > 0 && a < FFanList[mid]->TopLeftX)
        --mid;
    // Fans with the same X lie before it in the list as well.
    if (FFanList[mid]->TopLeftX >= a - w) {
        const int x = FFanList[mid]->TopLeftX;
        while (mid > 0 && FFanList[mid - 1]->TopLeftX == x)
            --mid;
    }
    return mid;
}

TStructureTreeNodeData *TFanPositionManager::FindFan(int x, int y) const
{
    const int w = FDisplaySettings->FanBoxWidth, h = FDisplaySettings->FanBoxHeight;
    // A box starting at x - w still reaches x: with w = 20 and x = 100, a fan at X 80 is hit.
    // Where boxes overlap, the first in list order wins.
    for (int i = FindStartIndex(x - w); i < FFanList.size(); ++i) {
        TStructureTreeNodeData *f = FFanList[i];
        if (f->TopLeftX > x + w + 1)
            break;
        if (f->TopLeftX <= x && x <= f->TopLeftX + w && f->TopLeftY <= y && y <= f->TopLeftY + h)
            return f;
    }
    return nullptr;
}

int TFanPositionManager::DetermineSelectedFans(const TPlanRect &r)
{
    SelectedFans.clear();
    const int left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
    if (left + top + right + bottom == 0)
        return 0;
    const int w = FDisplaySettings->FanBoxWidth, h = FDisplaySettings->FanBoxHeight;
    for (int i = FindStartIndex(left); i < FFanList.size(); ++i) {
        TStructureTreeNodeData *f = FFanList[i];
        if (f->TopLeftX + w > right)
            break;
        // The left edge is tested too because the start index may name a fan left of the
        // rectangle.
        if (f->TopLeftX >= left && f->TopLeftY >= top && f->TopLeftY + h < bottom)
            SelectedFans << f;
    }
    return int(SelectedFans.size());
}

bool TFanPositionManager::HasModulationColors() const { return FColors && FColors->Count() > 0; }

TColor32 TFanPositionManager::GetColorFromPWM(const TStructureTreeNodeData *fan) const
{
    if (!fan || fan->CurrentSpeedPWM < 0 || !FColors || FColors->Count() == 0)
        return FDisplaySettings->Colors().FanColorOK32;
    // Entry 0 is kept for standstill: 0 gives 0, 5 gives 1, 55 gives 6, and values past the table
    // take its last colour.
    uint32_t index = fan->CurrentSpeedPWM == 0 ? 0 : uint32_t(fan->CurrentSpeedPWM / 10 + 1);
    if (index >= FColors->Count())
        index = FColors->Count() - 1;
    return FColors->GetPWMColor(index)->Color32();
}

void TFanPositionManager::Paint(TPlanLayer &layer, int zoomFactor)
{
    layer.fill(QColor::fromRgba(0x7FFFFFFF));
    const auto &colors = FDisplaySettings->Colors();
    const bool modulation = FColors && FColors->Count() > 0;
    const bool bars = zoomFactor < FDisplaySettings->ZoomLevel1 && !layer.isNull();
    // PWMColor is set even when no bars are drawn.
    for (TStructureTreeNodeData *f : FFanList) {
        const bool scanned = f->ShowAsScanned();
        if (f->FailureStatus() != 8 || (FDisplaySettings->ShowScanned && scanned))
            f->PWMColor = colors.GetFanStatusColor(int32_t(f->FailureStatus()), scanned);
        else if (modulation)
            f->PWMColor = GetColorFromPWM(f);
        else
            f->PWMColor = colors.FanColorOK32;
        // The corner is exclusive but QRect includes its second point, hence the - 1: a box from
        // 10 to 30 fills pixels 10 to 29.
        if (bars && f->NodeType == stFanNode && f->TopLeftX != 0 && f->TopLeftY != 0 && f->TopLeftX <= layer.width()
            && f->BottomRightX <= layer.width() && f->TopLeftY <= layer.height() && f->BottomRightY <= layer.height())
            layer.fillRect(QRect(QPoint(f->TopLeftX, f->TopLeftY), QPoint(f->BottomRightX - 1, f->BottomRightY - 1)),
                           QColor::fromRgba(f->PWMColor));
    }
}

/*
 * Paints up to three lines of fan information onto an image, at the text position stored in the
 * fan's node. DrawFanInfoTexts first resolves which kinds apply and leaves them in the shared
 * CurrentIDs; GetFanInfoText then turns each slot into text, with a title in front if ShowTitles
 * is set. Because that state is global, LoadDisplayInfoIDs must run for a node before
 * GetFanInfoText is called for it.
 */
#include "ventiq/core/FanInfoTexts.h"

#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace FanInfoTexts {
int TextZoom = 0;
bool ShowTitles = true;
std::array<int32_t, 3> CurrentIDs{0, 0, 0};

namespace {
QString gTitles[10];
QString tr(const char *s) { return QCoreApplication::translate("FanInfoTexts", s); }
QString valueText(int32_t v, const QString &unit)
{
    // A negative value counts as unknown: -1 gives "? rpm", while 0 gives "0 rpm".
    return v < 0 ? QStringLiteral("? ") + unit : QString::number(v) + QLatin1Char(' ') + unit;
}
} // namespace

void LoadInfoTitles()
{
    gTitles[1] = tr("Adr. phys.");
    gTitles[2] = tr("Adr. log.");
    gTitles[3] = tr("Fan type");
    gTitles[4] = tr("Act. value");
    gTitles[5] = tr("Act. value");
    gTitles[6] = tr("Fan status");
    gTitles[7] = tr("Interface");
    gTitles[8] = tr("Set value");
    gTitles[9] = tr("Act. value");
}

QString InfoTitle(int32_t id)
{
    // Titles are translated on first use, with entry 1 as the loaded mark; a later language change
    // needs another LoadInfoTitles call.
    if (gTitles[1].isEmpty())
        LoadInfoTitles();
    return id >= 1 && id <= 9 ? gTitles[id] : QString();
}

void LoadDisplayInfoIDs(const TStructureTreeNodeData *node)
{
    CurrentIDs = {0, 0, 0};
    // The search starts at the node itself and climbs, so the nearest own setting wins; without
    // one the IDs stay 0 and give no text.
    for (const TStructureTreeNodeData *n = node; n; n = n->ParentNodeData)
        if (n->HasOwnIconInfoTexts) {
            CurrentIDs = n->DisplayInfoIDs;
            return;
        }
}

QString InfoLineText(const TStructureTreeNodeData *node, int32_t id)
{
    const QString rpm = tr("rpm"), percent = tr("%");
    switch (id) {
    case 1: return node->FanAdress + QStringLiteral(" @ ") + node->FanInterfaceAddress;
    case 2: return node->Title;
    case 3: return DeviceTypeText(node->FanDeviceType);
    case 4: return valueText(node->CurrentSpeedRPM, rpm);
    case 5: return valueText(node->CurrentSpeedPWM, percent);
    case 6: {
        QString text;
        if (TData *d = TData::Data())
            text = d->GetFCLErrorData(node->FanStatusText).Text;
        return text.isEmpty() ? QStringLiteral("?") : text;
    }
    case 7: return node->FanInterfaceAddress;
    case 8: return valueText(node->SetValueRPM, rpm);
    case 9: return valueText(node->SetValuePWM, percent);
    default: return QString();
    }
}

QString GetFanInfoText(const TStructureTreeNodeData *node, int line)
{
    if (!node || line < 1 || line > 3)
        return QString();
    // Lines count from 1, array slots from 0.
    const int32_t id = CurrentIDs[line - 1];
    QString text = InfoLineText(node, id);
    if (ShowTitles && id >= 1 && id <= 9)
        text = InfoTitle(id) + QStringLiteral(": ") + text;
    return text;
}

void DrawFanInfoTexts(const TStructureTreeNodeData *node, QImage &image, const QFont &font, const QColor &fontColor,
                      int minimumZoom, bool zoomWindow)
{
    if (!node || image.isNull() || TextZoom < minimumZoom)
        return;
    LoadDisplayInfoIDs(node);
    int x = zoomWindow ? node->TextPosZoomViewX : node->TextPosNormalX;
    int y = zoomWindow ? node->TextPosZoomViewY : node->TextPosNormalY;
    // Only 0/0 together means no position; x = 0 with y = 5 is still drawn.
    if (x == 0 && y == 0)
        return;
    QPainter p(&image);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int lineHeight = fm.boundingRect(QStringLiteral("|")).height() + 1;
    const int blanks = fm.horizontalAdvance(QString(13, QLatin1Char(' ')));
    for (int line = 1; line <= 3; ++line) {
        const QString text = GetFanInfoText(node, line);
        // Empty lines take up no space: IDs {4, 0, 8} draw at y and y + lineHeight, without a gap.
        if (text.isEmpty())
            continue;
        // A white background the width of 13 blanks, then the text.
        p.fillRect(QRect(x, y, blanks, lineHeight - 1), Qt::white);
        p.setPen(fontColor);
        // drawText expects the baseline, so the ascent is added to keep the text's top at y.
        p.drawText(x, y + fm.ascent(), text);
        y += lineHeight;
    }
}
} // namespace FanInfoTexts

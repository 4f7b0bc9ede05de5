#pragma once
// The up to three lines of information written next to a fan icon on the
// floor plan: which kinds a fan shows (its own setting, else the nearest
// zone's above it), the line texts and their titles.

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>

class TStructureTreeNodeData;
class QFont;

namespace FanInfoTexts {
// The current text zoom (set by the view before it draws texts).
extern int TextZoom;
// Lines carry their title ("Show fan information texts with title").
extern bool ShowTitles;
// The info ids found by the last LoadDisplayInfoIDs.
extern std::array<int32_t, 3> CurrentIDs;

// Finds the setting that applies to a node: its own, else the first
// ancestor's that has one, else none (all 0).
void LoadDisplayInfoIDs(const TStructureTreeNodeData *node);
// The text of line 1 to 3 for the ids found last (with title when on).
QString GetFanInfoText(const TStructureTreeNodeData *node, int line);
// The line text of one kind.
QString InfoLineText(const TStructureTreeNodeData *node, int32_t id);
// Reads the nine titles in the current language.
void LoadInfoTitles();
QString InfoTitle(int32_t id);
// Draws the node's lines onto the image from the node's stored text
// position of the target (main plan or zoom window); nothing below the
// minimum zoom or at the position 0, 0.
void DrawFanInfoTexts(const TStructureTreeNodeData *node, QImage &image, const QFont &font, const QColor &fontColor,
                      int minimumZoom, bool zoomWindow);
} // namespace FanInfoTexts

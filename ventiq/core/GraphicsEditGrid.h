#pragma once
// The grid drawn over the plan in edit mode: thin lines at every fan step,
// solid primary lines every few steps, ticks along the edges and labels with
// the distance from the grid origin. One shared instance, counted.

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QPen>

#include <cstdint>

class QImage;

class TGraphicsEditGrid
{
public:
    // Creates the shared grid or counts one more reference to it.
    static TGraphicsEditGrid *Acquire();
    // Drops one reference; the last one frees the grid.
    static void Release();
    // The shared grid, or null.
    static TGraphicsEditGrid *Instance();

    void SetXScale(float v);
    void SetYScale(float v);
    void SetThicknesShowsSpacing(bool v);
    bool ThicknesShowsSpacing() const { return FThicknesShowsSpacing; }
    float XScale() const { return FXScale; }
    float YScale() const { return FYScale; }

    // Draws the grid onto an image of the paint box's size.
    void DrawGrid(QImage &canvas) const;

    // The distance labels of the primary lines on a canvas of the given
    // size: where each is written (its box on the canvas) and whether it
    // runs upwards (the labels of vertical lines).
    struct TLabel
    {
        QRect Box;
        QString Text;
        bool Vertical = false;
    };
    QList<TLabel> Labels(int canvasWidth, int canvasHeight) const;

    uint16_t FanWidth = 12, FanHeight = 12, FanMargin = 4;
    uint16_t PlanWidth = 0, PlanHeight = 0;
    uint16_t XOffset = 0, YOffset = 0;
    uint16_t PrimaryHorizontalInterval = 5, PrimaryVerticalInterval = 5;
    QPen SmallPen, MainPen, StartPen;
    QFont FontNormal;

private:
    TGraphicsEditGrid();
    float FXScale = 1.0f, FYScale = 1.0f;
    bool FThicknesShowsSpacing = true;
    int FRefCount = 0;
};

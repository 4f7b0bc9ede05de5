#pragma once
// The zoom window: an enlarged part of the current floor plan in a separate
// tool window that stays on top (meant for a second monitor). Its area is
// framed in red on the main plan; it follows double clicks and rubber bands
// on the main plan; a click on a fan opens that fan's parameters.

#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/Grafik.h"

#include <QImage>
#include <QWidget>

class QScrollBar;
class QTimer;
class TGraphicsData;
class TData;

class Tf_SekundMain : public QWidget, public IZoomWindow
{
    Q_OBJECT
public:
    Tf_SekundMain(QWidget *owner, TGraphicsData *display, TGrafik *view, TData *data);
    ~Tf_SekundMain() override;

    // IZoomWindow
    void InitMouseZoom(int left, int top) override;
    void DrawZoomView() override;

    void InitPosition();
    void FormResize();
    void ShowPoint(int x, int y, int hpos, int vpos);
    void UpdateView(bool keep);
    void InitScrollbars();
    void DisplayZoomFactor();
    void CalcFactors();
    void ScrollChanged(bool horizontal);
    void Wheel(int delta);
    void Click(QPoint pos);
    const QImage &Buffer() const { return FBuffer; }

    QWidget *i_ZoomRaumplan = nullptr;
    QScrollBar *sb_horz = nullptr, *sb_vert = nullptr;
    QTimer *T_TimerZoom = nullptr, *TimerLocal = nullptr, *MouseWheelTimer = nullptr;
    TPlanRect SelView;
    int logx = 0, logy = 0;
    // The shown part of the plan at the paint box's size.
    QImage ShowMap;
    long double ZoomFaktorH1 = 0, ZoomFaktorV1 = 0;
    bool isInit = false;
    qint64 MaxArea = 0;
    QString FInitialCaption;
    int StandardZoom = 100;
    int CurrentZoom = 100;
    bool isStart = true;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void layoutChildren();
    TGraphicsData *FDisplaySettings;
    TGrafik *FView;
    TData *FData;
    QImage FBuffer;
    TPlanSampling FSampling;
    int FPendingStandardZoom = 0;
};

// The zoom window of the program, or null.
Tf_SekundMain *ZoomWindowInstance();
// Opens (with an owner) or closes the zoom window.
void ToggleZoomWindow(QWidget *owner, TGraphicsData *display);
void ZoomWindowShowPoint(int x, int y, int hpos, int vpos);
void ZoomWindowSetStandardZoom(int percent);
bool ZoomWindowInitMouseZoom(int left, int top);
void ZoomWindowDraw();

#pragma once
// The display settings of the plant view as the main program holds them:
// fan colours and text placement, the six fan status icons, sizes, zoom
// levels and switches. Loaded from and saved to the API object's display
// settings record.

#include "marlun/api/IruvoMarlun.h"
#include "ventiq/core/ColorText.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <stdexcept>

enum TTextPosition { tpOverIcon = 0, tpBelowIcon = 1 };

// The status value with which the scanning icon is asked for.
inline constexpr int32_t kScanningStatus = INT32_MIN;

// Gives the built-in icon of a status (8 to 12 or kScanningStatus); a null
// image for none. May raise.
using TGetBitmapCallback = std::function<QImage(int32_t status)>;

class EStatusBitmapLoadException : public std::runtime_error
{
public:
    explicit EStatusBitmapLoadException(const QString &fileList)
        : std::runtime_error(fileList.toStdString())
        , FileList(fileList)
    {
    }
    QString FileList;
};

class TGraphicsDataColors
{
public:
    TGraphicsDataColors();
    explicit TGraphicsDataColors(const DisplaySettingsEntry &settings);

    void ReloadData(const DisplaySettingsEntry &settings);
    TColor32 GetFanStatusColor(int32_t status, bool hasBeenRead) const;

    void SetFanColorOK(const QString &v);
    void SetFanColorFailure(const QString &v);
    void SetFanColorWarning(const QString &v);
    void SetFanColorNoCom(const QString &v);
    void SetFanColorNotInit(const QString &v);
    void SetFanColorScanning(const QString &v);
    void SetZoneColor(const QString &v);
    void SetZoneColorAlpha(int32_t v);
    void SetFontColor(TColor v);
    void SetTextPosition(TTextPosition v);
    void SetShowScanning(bool v) { ShowScanning = v; }

    bool Changed = false;
    QString FanColorOK, FanColorFailure, FanColorWarning, FanColorNoCom, FanColorNotInit, FanColorScanning;
    TColor32 FanColorOK32 = 0, FanColorFailure32 = 0, FanColorWarning32 = 0, FanColorNoCom32 = 0,
             FanColorNotInit32 = 0, FanColorScanning32 = 0;
    QString ZoneColor;
    TColor32 ZoneColor32 = 0;
    int32_t ZoneColorAlpha = 0;
    TColor FontColor = 0;
    TTextPosition TextPosition = tpBelowIcon;
    bool ShowScanning = false;

private:
    void SetDefaultColors();
    void setColor(QString &text, TColor32 &color32, const QString &value, const char *defaultText,
                  const char *errorText);
};

class TGraphicsDataFanStatusBitmaps
{
public:
    TGraphicsDataFanStatusBitmaps();
    // File names in the order OK, warning, failure, no communication,
    // unknown, scanning. Raises EStatusBitmapLoadException (after every icon
    // is in place) when files could not be loaded.
    void LoadBitmaps(const QString &ok, const QString &warning, const QString &failure, const QString &noCom,
                     const QString &unknown, const QString &scanning, const TGetBitmapCallback &callback);
    const QImage &GetFanStatusBitmap(int32_t status, bool hasBeenRead) const;
    QRect GetFanStatusBitmapRect(int32_t status, bool hasBeenRead) const;

    QImage FanOKBitmap, FanWarningBitmap, FanFailureBitmap, FanNoComBitmap, FanUnknownBitmap, FanScanningBitmap;
    QRect FanOKBitmapRect, FanWarningBitmapRect, FanFailureBitmapRect, FanNoComBitmapRect, FanUnknownBitmapRect,
        FanScanningBitmapRect;
    QString BitmapLoadErrorString;

private:
    QImage LoadStatusBitmap(const QString &fileName, int32_t status, const TGetBitmapCallback &callback);
    int index(int32_t status, bool hasBeenRead) const;
};

class TGraphicsData
{
public:
    TGraphicsData();

    // Reads the settings of the API object (a failing call raises
    // EOleException) and the icons (EStatusBitmapLoadException at the end).
    void LoadData(IruvoMarlun *com, const TGetBitmapCallback &callback);
    // Writes the settings when anything changed.
    void SaveData(IruvoMarlun *com);
    // The record SaveData would write.
    DisplaySettingsEntry ToEntry() const;
    int GetFontSizeForZoomLevel(uint16_t zoomFactor) const;
    void SetDefaults();

    TGraphicsDataColors &Colors() { return FColors; }
    const TGraphicsDataColors &Colors() const { return FColors; }
    TGraphicsDataFanStatusBitmaps &Bitmaps() { return FBitmaps; }
    bool Changed() const { return FChanged; }

    // Writers; each marks a change only when the value changes.
    void SetFanBoxWidth(int32_t v) { set(FanBoxWidth, v); }
    void SetFanBoxHeight(int32_t v) { set(FanBoxHeight, v); }
    void SetFanBoxMargin(int32_t v) { set(FanBoxMargin, v); }
    void SetLastXPos(int32_t v) { set(LastXPos, v); }
    void SetLastYPos(int32_t v) { set(LastYPos, v); }
    void SetLastZone(int32_t v) { set(LastZone, v); }
    void SetAutoCollapse(int32_t v) { set(AutoCollapse, v); }
    void SetZoneEditMode(int32_t v) { set(ZoneEditMode, v); }
    void SetTooltipTime(int32_t v) { set(TooltipTime, v); }
    void SetBitmapZoom(bool v) { set(BitmapZoom, v); }
    void SetZoneView(bool v) { set(ZoneView, v); }
    void SetMaximizeGroup(bool v) { set(MaximizeGroup, v); }
    void SetZoomLevel1(int32_t v) { SetZoomValue(ZoomLevel1, v); }
    void SetZoomLevel2(int32_t v) { SetZoomValue(ZoomLevel2, v); }
    void SetZoomLevel3(int32_t v) { SetZoomValue(ZoomLevel3, v); }
    void SetZoomLevel4(int32_t v) { SetZoomValue(ZoomLevel4, v); }
    void SetLastZoomFactor(int32_t v) { SetZoomValue(LastZoomFactor, v); }
    void SetStandardZoomFact(int32_t v) { SetZoomValue(StandardZoomFact, v); }
    void SetLockScreenTime(int32_t v);
    void SetProgressbarTime(int32_t v)
    {
        if (v >= 0)
            set(ProgressbarTime, v);
    }
    void SetZoomWindowScreen(int32_t v)
    {
        if (v >= 0)
            set(ZoomWindowScreen, v);
    }
    void SetSeparateIconsCom(int32_t v)
    {
        if (uint32_t(v) < 2)
            set(SeparateIconsCom, v);
    }
    int32_t TooltipTimeSec() const { return TooltipTime / 1000; }
    void SetTooltipTimeSec(int32_t v) { SetTooltipTime(v * 1000); }
    void SetShowScanned(bool v);
    void SetIcon(QString &field, const QString &v) { set(field, v); }

    int32_t FanBoxWidth = 0, FanBoxWidthOrig = 0, FanBoxWidthHalf = 0, FanBoxHeight = 0, FanBoxMargin = 0;
    int32_t ZoomLevel1 = 0, ZoomLevel2 = 0, ZoomLevel3 = 0, ZoomLevel4 = 0, LastZoomFactor = 0, StandardZoomFact = 0;
    QString FanIconOK, FanIconFailure, FanIconWarning, FanIconNoCom, FanIconNotInit, FanIconScanning, BackgroundImage;
    int32_t LastXPos = 0, LastYPos = 0, LastZone = 0;
    int32_t LockScreenTime = 0, LockScreenTimeSec = 0, TooltipTime = 0, ProgressbarTime = 0, AutoCollapse = 0;
    bool BitmapZoom = false;
    int32_t SeparateIconsCom = 0;
    bool ShowScanned = false;
    int32_t ZoneEditMode = 0;
    bool ZoneView = false;
    int32_t ZoomWindowScreen = 0;
    bool MaximizeGroup = false;

private:
    template <class T>
    void set(T &field, const T &v)
    {
        if (field != v) {
            field = v;
            FChanged = true;
        }
    }
    void SetZoomValue(int32_t &field, int32_t v)
    {
        if (v >= 100 && v <= 3000)
            set(field, v);
    }

    bool FChanged = false;
    TGraphicsDataColors FColors;
    TGraphicsDataFanStatusBitmaps FBitmaps;
};

/*
 * Holds the plant view's display settings in memory and moves them to and from the API object's
 * DisplaySettingsEntry record. TGraphicsData owns one colour object and one icon object. LoadData
 * sets defaults, reads the record, hands the colour fields to FColors, takes over its own values
 * and loads the icons last, because that step may throw. The setters note real changes in two
 * separate flags, one here and one in the colour object, and SaveData writes the whole record from
 * ToEntry if either is set. Drawing code then asks for a colour, icon or font size by fan status
 * or zoom factor.
 */
#include "ventiq/core/GraphicsData.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"

#include <QFileInfo>

namespace {
const QString kColorsSource = QStringLiteral("UpGrafikDataColors");
const QString kBitmapsSource = QStringLiteral("UpGrafikDataBitmaps");
const QString kDataSource = QStringLiteral("UpGrafikData");
} // namespace

// ---------------------------------------------------------------- colours

TGraphicsDataColors::TGraphicsDataColors()
{
    // Filling the empty texts goes through setColor, which sets Changed, so the flag has to be
    // cleared afterwards for a fresh object to count as unchanged.
    SetDefaultColors();
    Changed = false;
}

TGraphicsDataColors::TGraphicsDataColors(const DisplaySettingsEntry &settings)
{
    ReloadData(settings);
}

// Keeps a colour's text and its 32-bit value in step. An empty value selects the default text, and
// one that cannot be parsed is logged and replaced by the default, so the text stored, and later
// written by ToEntry, is one that was accepted.
void TGraphicsDataColors::setColor(QString &text, TColor32 &color32, const QString &value, const char *defaultText,
                                   const char *errorText)
{
    QString t = value.isEmpty() ? QString::fromLatin1(defaultText) : value;
    // The comparison is on the text, not the colour, so another spelling of the same colour counts
    // as a change. A fresh object's text is empty and t is not, so the first call gets past this
    // line and sets color32.
    if (t == text)
        return;
    TColor c = 0;
    if (!ColorText::StringToColor(t, c)) {
        // The message texts contain umlauts and need fromUtf8; the default colour texts are plain
        // ASCII, for which fromLatin1 is enough.
        Log()->Send(TLogging::LevelError, kColorsSource,
                    QString::fromUtf8(errorText) + QStringLiteral("'%1' is not a valid integer value").arg(t));
        t = QString::fromLatin1(defaultText);
        ColorText::StringToColor(t, c);
    }
    color32 = ColorText::ColorToColor32(c);
    text = t;
    Changed = true;
}

void TGraphicsDataColors::SetFanColorOK(const QString &v)
{
    setColor(FanColorOK, FanColorOK32, v, "$0000FF00", "Ungültiger Farbwert für Ventilator OK: ");
}
void TGraphicsDataColors::SetFanColorFailure(const QString &v)
{
    setColor(FanColorFailure, FanColorFailure32, v, "$000000FF", "Ungültiger Farbwert für Ventilatorfehler: ");
}
void TGraphicsDataColors::SetFanColorWarning(const QString &v)
{
    setColor(FanColorWarning, FanColorWarning32, v, "$000080FF", "Ungültiger Farbwert für Warnung: ");
}
void TGraphicsDataColors::SetFanColorNoCom(const QString &v)
{
    setColor(FanColorNoCom, FanColorNoCom32, v, "$0000FFFF", "Ungültiger Farbwert für keine Kommunikation: ");
}
void TGraphicsDataColors::SetFanColorNotInit(const QString &v)
{
    setColor(FanColorNotInit, FanColorNotInit32, v, "$00C0C0C0", "Ungültiger Farbwert für nicht initialisiert: ");
}
void TGraphicsDataColors::SetFanColorScanning(const QString &v)
{
    setColor(FanColorScanning, FanColorScanning32, v, "$00800080", "Ungültiger Farbwert für Ventilatorabfrage: ");
}
void TGraphicsDataColors::SetZoneColor(const QString &v)
{
    setColor(ZoneColor, ZoneColor32, v, "$00999900", "Ungültiger Farbwert für Gruppenselektion: ");
}
// The value is stored without a range check. SetDefaultColors leaves it alone, so it stays 0 until
// a record is loaded or a caller sets it.
void TGraphicsDataColors::SetZoneColorAlpha(int32_t v)
{
    if (ZoneColorAlpha != v) {
        ZoneColorAlpha = v;
        Changed = true;
    }
}
void TGraphicsDataColors::SetFontColor(TColor v)
{
    if (FontColor != v) {
        FontColor = v;
        Changed = true;
    }
}
void TGraphicsDataColors::SetTextPosition(TTextPosition v)
{
    if (TextPosition != v) {
        TextPosition = v;
        Changed = true;
    }
}

// Fills only colour texts that are still empty, so on a reload the earlier colours stay until the
// setters replace them. Font colour and text position have no empty state and are reset each time,
// directly and without marking a change. ZoneColorAlpha and ShowScanning are not touched.
void TGraphicsDataColors::SetDefaultColors()
{
    if (FanColorOK.isEmpty())
        SetFanColorOK(QString());
    if (FanColorFailure.isEmpty())
        SetFanColorFailure(QString());
    if (FanColorWarning.isEmpty())
        SetFanColorWarning(QString());
    if (FanColorNoCom.isEmpty())
        SetFanColorNoCom(QString());
    if (FanColorNotInit.isEmpty())
        SetFanColorNotInit(QString());
    if (FanColorScanning.isEmpty())
        SetFanColorScanning(QString());
    if (ZoneColor.isEmpty())
        SetZoneColor(QString());
    FontColor = 0;
    TextPosition = tpBelowIcon;
}

void TGraphicsDataColors::ReloadData(const DisplaySettingsEntry &s)
{
    // Cleared before the setters run, so afterwards Changed tells whether one of them altered a
    // value during this load.
    Changed = false;
    SetDefaultColors();
    SetFanColorOK(s.fancolor);
    SetFanColorFailure(s.fancolorerror);
    SetFanColorWarning(s.fancolorwarning);
    SetFanColorNoCom(s.fancolorcommunication);
    SetFanColorNotInit(s.fancolorunknown);
    SetFanColorScanning(s.FanColorScanning);
    SetZoneColor(s.zonecolor);
    SetZoneColorAlpha(s.zonecolorintensity);
    TColor font = 0;
    // An empty font colour is accepted silently and gives 0; only a text that fails to parse is
    // logged.
    if (!s.Fontcolor.isEmpty() && !ColorText::StringToColor(s.Fontcolor, font)) {
        Log()->Send(TLogging::LevelError, kColorsSource, QStringLiteral("Ungültiger Farbwert für Schrift: ") + s.Fontcolor);
        // Reset so that nothing the failed conversion may have left in font is used.
        font = 0;
    }
    SetFontColor(font);
    // The number is checked before it becomes an enum value, so TextPosition receives only its two
    // named values here; 2, for example, is logged and becomes tpBelowIcon.
    if (s.Textpos == 0)
        SetTextPosition(tpOverIcon);
    else if (s.Textpos == 1)
        SetTextPosition(tpBelowIcon);
    else {
        Log()->Send(TLogging::LevelError, kColorsSource, QStringLiteral("Unbekannte Textposition: %1").arg(s.Textpos));
        SetTextPosition(tpBelowIcon);
    }
}

// Two ranges of status codes, 0 to 4 and 8 to 12, share five colours: 3 and 10 both give the
// no-communication colour, for instance. Other codes are logged on each call and shown as not
// initialised.
TColor32 TGraphicsDataColors::GetFanStatusColor(int32_t status, bool hasBeenRead) const
{
    // The scanning colour takes precedence over the status, but only while ShowScanning is on.
    // TGraphicsData::SetShowScanned keeps that switch equal to its own ShowScanned.
    if (hasBeenRead && ShowScanning)
        return FanColorScanning32;
    switch (status) {
    case 0:
    case 12: return FanColorNotInit32;
    case 1:
    case 8: return FanColorOK32;
    case 2:
    case 9: return FanColorWarning32;
    case 3:
    case 10: return FanColorNoCom32;
    case 4:
    case 11: return FanColorFailure32;
    default:
        Log()->Send(TLogging::LevelError, kColorsSource,
                    QStringLiteral("GetFanStatusColor: Unbekannter Ventilatorzustand: %1").arg(status));
        return FanColorNotInit32;
    }
}

// ---------------------------------------------------------------- icons

TGraphicsDataFanStatusBitmaps::TGraphicsDataFanStatusBitmaps()
{
    // One transparent pixel per icon, so the getters return a valid image and a matching rectangle
    // even before LoadBitmaps has run.
    for (QImage *b : {&FanOKBitmap, &FanWarningBitmap, &FanFailureBitmap, &FanNoComBitmap, &FanUnknownBitmap,
                      &FanScanningBitmap}) {
        *b = QImage(1, 1, QImage::Format_ARGB32);
        // A QImage created from a size has undefined pixels; 0 in ARGB32 is fully transparent.
        b->fill(0);
    }
    for (QRect *r : {&FanOKBitmapRect, &FanWarningBitmapRect, &FanFailureBitmapRect, &FanNoComBitmapRect,
                     &FanUnknownBitmapRect, &FanScanningBitmapRect})
        *r = QRect(0, 0, 1, 1);
}

// Tries the file, then the callback's built-in icon, then a transparent 2x2 image, so the result
// is not null unless an image cannot be allocated. A named file that is missing or unreadable is
// added to BitmapLoadErrorString even when a substitute is found; an empty name is no error.
QImage TGraphicsDataFanStatusBitmaps::LoadStatusBitmap(const QString &fileName, int32_t status,
                                                       const TGetBitmapCallback &callback)
{
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        QImage image;
        if (image.load(fileName))
            return image.convertToFormat(QImage::Format_ARGB32);
        Log()->SendException(kBitmapsSource, QStringLiteral("Bitmap Ladefehler: %1 Status: %2").arg(fileName).arg(status),
                             std::runtime_error("unreadable image"));
        BitmapLoadErrorString += QStringLiteral("\r\n") + fileName;
        // The name has been recorded already; the second call gets an empty one, so it goes
        // straight to the callback and does not list the file twice.
        return LoadStatusBitmap(QString(), status, callback);
    }
    if (!fileName.isEmpty())
        BitmapLoadErrorString += QStringLiteral("\r\n") + fileName;
    QImage empty(2, 2, QImage::Format_ARGB32);
    empty.fill(0);
    if (!callback)
        return empty;
    try {
        QImage image = callback(status);
        // A null image means the callback has no icon for this status.
        return image.isNull() ? empty : image;
    } catch (const std::exception &e) {
        Log()->SendException(kBitmapsSource, QStringLiteral("Bitmap Ladefehler: %1 Status: %2").arg(fileName).arg(status), e);
        return empty;
    }
}

void TGraphicsDataFanStatusBitmaps::LoadBitmaps(const QString &ok, const QString &warning, const QString &failure,
                                                const QString &noCom, const QString &unknown, const QString &scanning,
                                                const TGetBitmapCallback &callback)
{
    Log()->Send(TLogging::LevelInfo, kBitmapsSource, QStringLiteral("Lade Ventilatorstatus Bitmaps"));
    // The list grows by appending in LoadStatusBitmap, so failures from an earlier load must go
    // first.
    BitmapLoadErrorString.clear();
    // The status numbers passed here are what the callback receives when a file cannot be used;
    // they match the codes index() knows, apart from kScanningStatus, which stands for the
    // scanning icon.
    FanOKBitmap = LoadStatusBitmap(ok, 8, callback);
    FanWarningBitmap = LoadStatusBitmap(warning, 9, callback);
    FanFailureBitmap = LoadStatusBitmap(failure, 11, callback);
    FanNoComBitmap = LoadStatusBitmap(noCom, 10, callback);
    FanUnknownBitmap = LoadStatusBitmap(unknown, 12, callback);
    FanScanningBitmap = LoadStatusBitmap(scanning, kScanningStatus, callback);
    // The rectangles are stored copies, so they have to be renewed whenever the images are
    // replaced.
    FanOKBitmapRect = FanOKBitmap.rect();
    FanWarningBitmapRect = FanWarningBitmap.rect();
    FanFailureBitmapRect = FanFailureBitmap.rect();
    FanNoComBitmapRect = FanNoComBitmap.rect();
    FanUnknownBitmapRect = FanUnknownBitmap.rect();
    FanScanningBitmapRect = FanScanningBitmap.rect();
    if (!BitmapLoadErrorString.isEmpty()) {
        Log()->Send(TLogging::LevelError, kBitmapsSource,
                    QStringLiteral("Fehler beim Laden der folgenden Dateien: ") + BitmapLoadErrorString);
        // Thrown only now, with all six icons and rectangles set, so a caller that catches it can
        // go on with the substitutes.
        throw EStatusBitmapLoadException(BitmapLoadErrorString);
    }
    Log()->Send(TLogging::LevelDetail, kBitmapsSource, QStringLiteral("Ventilatorstatus Bitmaps geladen"));
}

// Gives the position in the arrays of the two getters below, whose order is OK, warning, failure,
// no communication, unknown, scanning. Hence 10 maps to 3 and 11 to 2. Unlike GetFanStatusColor,
// it treats codes 0 to 4 as unknown, logs nothing and does not consult ShowScanning.
int TGraphicsDataFanStatusBitmaps::index(int32_t status, bool hasBeenRead) const
{
    if (hasBeenRead)
        return 5;
    switch (status) {
    case 8: return 0;
    case 9: return 1;
    case 10: return 3;
    case 11: return 2;
    default: return 4;
    }
}

// Collects pointers so that no image is copied. The reference is to a member: it lives as long as
// this object and shows the new icon after another LoadBitmaps.
const QImage &TGraphicsDataFanStatusBitmaps::GetFanStatusBitmap(int32_t status, bool hasBeenRead) const
{
    const QImage *all[] = {&FanOKBitmap, &FanWarningBitmap, &FanFailureBitmap, &FanNoComBitmap, &FanUnknownBitmap,
                           &FanScanningBitmap};
    return *all[index(status, hasBeenRead)];
}

QRect TGraphicsDataFanStatusBitmaps::GetFanStatusBitmapRect(int32_t status, bool hasBeenRead) const
{
    const QRect all[] = {FanOKBitmapRect, FanWarningBitmapRect, FanFailureBitmapRect, FanNoComBitmapRect,
                         FanUnknownBitmapRect, FanScanningBitmapRect};
    return all[index(status, hasBeenRead)];
}

// ---------------------------------------------------------------- settings

TGraphicsData::TGraphicsData() = default;

// A negative time is ignored and the old one stays. The seconds are derived from the minutes, so
// 15 gives 900; assigning LockScreenTime directly leaves them stale.
void TGraphicsData::SetLockScreenTime(int32_t v)
{
    if (v < 0)
        return;
    set(LockScreenTime, v);
    LockScreenTimeSec = LockScreenTime * 60;
}

void TGraphicsData::SetShowScanned(bool v)
{
    if (ShowScanned != v) {
        ShowScanned = v;
        FChanged = true;
        // The colour object has its own copy of the switch for GetFanStatusColor, so a direct
        // write to ShowScanned would not reach the fan colours.
        FColors.SetShowScanning(v);
    }
}

// Assigns the fields directly, so apart from ShowScanned nothing here marks a change. The colours
// and loaded images stay as they are; only the icon file names are set.
void TGraphicsData::SetDefaults()
{
    FanBoxWidth = 12;
    FanBoxHeight = 12;
    FanBoxMargin = 4;
    ZoomLevel1 = 250;
    ZoomLevel2 = 500;
    ZoomLevel3 = 800;
    ZoomLevel4 = 1000;
    LastZoomFactor = 100;
    StandardZoomFact = 1000;
    FanIconOK = QStringLiteral("fan_green.bmp");
    FanIconFailure = QStringLiteral("fan_red.bmp");
    FanIconWarning = QStringLiteral("fan_orange.bmp");
    FanIconNoCom = QStringLiteral("fan_yellow.bmp");
    FanIconNotInit = QStringLiteral("fan_gray.bmp");
    FanIconScanning = QStringLiteral("fan_magenta.bmp");
    BackgroundImage = QStringLiteral("background.jpg");
    LastXPos = LastYPos = LastZone = 0;
    LockScreenTime = 15;
    LockScreenTimeSec = 900;
    TooltipTime = 8000;
    ProgressbarTime = 10;
    AutoCollapse = 1;
    BitmapZoom = false;
    SeparateIconsCom = 1;
    // Goes through the setter so that the colour object's copy of the switch follows.
    SetShowScanned(false);
    ZoneEditMode = 1;
    ZoneView = true;
    ZoomWindowScreen = 1;
    MaximizeGroup = false;
}

void TGraphicsData::LoadData(IruvoMarlun *com, const TGetBitmapCallback &callback)
{
    // Needed first because several setters below refuse bad values and then leave the field as it
    // is. Zoom values must lie between 100 and 3000: a stored Zoom1 of 50 leaves ZoomLevel1 at
    // 250. If the read fails, these defaults remain in force.
    SetDefaults();
    DisplaySettingsEntry s;
    OleCheck(com->ReadDisplaySettings(s), "ReadDisplaySettings");
    FColors.ReloadData(s);
    FanBoxWidth = FanBoxWidthOrig = s.fanwidth;
    // Half the width, rounded down: 13 gives 6. It and FanBoxWidthOrig are set only here, so
    // SetFanBoxWidth changes neither.
    FanBoxWidthHalf = int32_t(uint32_t(s.fanwidth) >> 1);
    FanBoxHeight = s.fanheight;
    FanBoxMargin = s.fanspacing;
    SetZoomLevel1(s.Zoom1);
    SetZoomLevel2(s.Zoom2);
    SetZoomLevel3(s.Zoom3);
    SetZoomLevel4(s.Zoom4);
    SetLastZoomFactor(s.zoomfactor);
    SetStandardZoomFact(s.StandardZoom);
    FanIconOK = s.FanOkMap;
    FanIconFailure = s.FanStoerungMap;
    FanIconWarning = s.FanWarningBitmap;
    FanIconNoCom = s.FanAusfallMap;
    FanIconNotInit = s.FanUnknownMap;
    FanIconScanning = s.FanScanningBitmap;
    BackgroundImage = s.backgroundimagefile;
    LastXPos = s.xpos;
    LastYPos = s.ypos;
    LastZone = s.lastzone;
    SetLockScreenTime(s.locktime);
    LockScreenTimeSec = LockScreenTime * 60;
    ProgressbarTime = s.ProgressBarWaittime;
    AutoCollapse = s.autocollapse;
    SetSeparateIconsCom(s.Sonderbitmap);
    ZoneEditMode = s.ZoneEditmode;
    ZoneView = s.ZoneView > 0;
    ZoomWindowScreen = s.ZoomFensterScreen;
    // The record holds seconds and the field milliseconds: 8 becomes 8000. ToEntry divides again.
    TooltipTime = s.BalloonTime * 1000;
    SetShowScanned(s.ShowScanning == 1);
    SetMaximizeGroup(s.MaximizeGroup == 1);
    BitmapZoom = s.Bitmapzoom == 1;
    // The setters above have marked changes against the defaults, which are not edits to be saved.
    // It must come before LoadBitmaps, which may throw and skip whatever follows.
    FChanged = false;
    FBitmaps.LoadBitmaps(s.FanOkMap, s.FanWarningBitmap, s.FanStoerungMap, s.FanAusfallMap, s.FanUnknownMap,
                         s.FanScanningBitmap, callback);
    Log()->Send(TLogging::LevelInfo, kDataSource, QStringLiteral("Anzeigeeinstellungen geladen"));
}

// The reverse of LoadData: a setting added to one has to be added to the other, or it is lost
// between saving and loading.
DisplaySettingsEntry TGraphicsData::ToEntry() const
{
    DisplaySettingsEntry s;
    s.fanwidth = FanBoxWidth;
    s.fanheight = FanBoxHeight;
    s.fanspacing = FanBoxMargin;
    s.fancolor = FColors.FanColorOK;
    s.fancolorerror = FColors.FanColorFailure;
    s.fancolorcommunication = FColors.FanColorNoCom;
    s.zonecolor = FColors.ZoneColor;
    s.zonecolorintensity = FColors.ZoneColorAlpha;
    // No field here keeps the group colour, so an empty text and 0 are written whatever was read.
    s.groupcolor = QString();
    s.groupcolorintensity = 0;
    s.backgroundimagefile = BackgroundImage;
    s.zoomfactor = LastZoomFactor;
    s.xpos = LastXPos;
    s.ypos = LastYPos;
    s.lastzone = LastZone;
    s.locktime = LockScreenTime;
    s.autocollapse = AutoCollapse;
    s.Zoom1 = ZoomLevel1;
    s.Zoom2 = ZoomLevel2;
    s.Zoom3 = ZoomLevel3;
    s.Zoom4 = ZoomLevel4;
    s.FanOkMap = FanIconOK;
    s.FanStoerungMap = FanIconFailure;
    s.FanAusfallMap = FanIconNoCom;
    // Whole seconds only: 8500 is written as 8.
    s.BalloonTime = TooltipTime / 1000;
    s.Fontcolor = ColorText::ColorToString(FColors.FontColor);
    if (FColors.TextPosition == tpOverIcon || FColors.TextPosition == tpBelowIcon)
        s.Textpos = int32_t(FColors.TextPosition);
    else {
        Log()->Send(TLogging::LevelError, kColorsSource,
                    QStringLiteral("Unbekannte Textposition: %1").arg(int(FColors.TextPosition)));
        s.Textpos = 0;
    }
    s.Bitmapzoom = BitmapZoom ? 1 : 0;
    s.Sonderbitmap = SeparateIconsCom;
    s.ZoneEditmode = ZoneEditMode;
    s.ZoneView = ZoneView ? 1 : 0;
    s.StandardZoom = StandardZoomFact;
    s.ZoomFensterScreen = ZoomWindowScreen;
    s.ProgressBarWaittime = ProgressbarTime;
    s.fancolorwarning = FColors.FanColorWarning;
    s.FanWarningBitmap = FanIconWarning;
    s.fancolorunknown = FColors.FanColorNotInit;
    s.FanUnknownMap = FanIconNotInit;
    s.FanColorScanning = FColors.FanColorScanning;
    s.FanScanningBitmap = FanIconScanning;
    s.ShowScanning = ShowScanned ? 1 : 0;
    s.MaximizeGroup = MaximizeGroup ? 1 : 0;
    return s;
}

void TGraphicsData::SaveData(IruvoMarlun *com)
{
    // Colour edits are recorded only in FColors.Changed, all others in FChanged, so both have to
    // be checked.
    if (!FChanged && !FColors.Changed) {
        Log()->Send(TLogging::LevelInfo, kDataSource, QStringLiteral("Keine zu speichernden Anzeigeeinstellungen"));
        return;
    }
    int32_t result = 0;
    OleCheck(com->WriteDisplaySettings(ToEntry(), result), "WriteDisplaySettings");
    Log()->Send(TLogging::LevelInfo, kDataSource, QStringLiteral("Anzeigeeinstellungen gespeichert"));
}

// The tests run upwards and later ones overwrite earlier ones, so the highest-numbered level
// reached decides. With the default levels 500, 800 and 1000, a factor of 900 gives 8 and 499
// gives 0. ZoomLevel1 plays no part.
int TGraphicsData::GetFontSizeForZoomLevel(uint16_t zoomFactor) const
{
    int size = 0;
    const int32_t f = zoomFactor;
    if (f >= ZoomLevel2)
        size = 6;
    if (f >= ZoomLevel3)
        size = 8;
    if (f >= ZoomLevel4)
        size = 10;
    return size;
}

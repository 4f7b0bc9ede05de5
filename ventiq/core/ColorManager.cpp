/*
 * Keeps a list of colours by modulation percentage and finds the one that applies to a given
 * value. SetColorABGR checks each colour text and derives from it the numeric forms and a black or
 * white text colour. The lookup walks the list in insertion order, so AddColor has to be called
 * with rising percentages. Assign and RestoreDefaultColors rebuild the entries, which ends the
 * life of pointers handed out before.
 */
#include "ventiq/core/ColorManager.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

namespace {
const QString kSource = QStringLiteral("UpColorManager");

[[noreturn]] void invalid(const QString &text)
{
    throw EInvalidColorSyntax((QStringLiteral("Ungültiger Farbwert: ") + text).toStdString());
}

bool hexByte(const QString &s, int pos, uint32_t &v)
{
    bool ok = false;
    v = s.mid(pos, 2).toUInt(&ok, 16);
    return ok;
}
} // namespace

TPWMColor::TPWMColor(uint8_t percent, const QString &colorABGR)
    : FPercent(QString::number(percent))
    , FPercentNum(percent)
{
    SetColorABGR(colorABGR);
}

void TPWMColor::SetColorABGR(const QString &text)
{
    // Nine characters with a leading $ are demanded here because StringToColor alone would also
    // take names, decimal numbers and shorter texts.
    if (!text.isEmpty() && (text.size() != 9 || text[0] != QLatin1Char('$')))
        invalid(text);
    if (text.isEmpty()) {
        FColor = 0;
        FColor32 = 0xFF000000u;
        FColorABGR.clear();
    } else if (text != FColorABGR) {
        TColor c = 0;
        uint32_t a, b, g, r;
        if (!ColorText::StringToColor(text, c) || !hexByte(text, 1, a) || !hexByte(text, 3, b) ||
            !hexByte(text, 5, g) || !hexByte(text, 7, r))
            invalid(text);
        FColor = c;
        // The alpha digits are parsed but not used, the result is opaque. $00DFDF00 has b = DF, g
        // = DF, r = 00 and gives 0xFF00DFDF.
        FColor32 = 0xFF000000u | (r << 16) | (g << 8) | b;
        FColorABGR = text;
    }
    // Text on this colour: white on dark colours and on strong blue.
    FTextColor32 = 0xFF000000u;
    uint32_t r = 0, g = 0, b = 0;
    // An empty colour skips this and keeps black text. The order of the tests decides: $00AC6000
    // gets black for g = 96, $00FF0000 reaches the last test and gets white for b = 255.
    if (FColorABGR.size() == 9 && hexByte(FColorABGR, 7, r) && hexByte(FColorABGR, 5, g) && hexByte(FColorABGR, 3, b)) {
        if (r < 30 && g < 30 && b < 30)
            FTextColor32 = 0xFFFFFFFFu;
        else if (r > 64 || g > 64)
            FTextColor32 = 0xFF000000u;
        else if (b > 200)
            FTextColor32 = 0xFFFFFFFFu;
    }
}

TPWMColorList::TPWMColorList()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("PWM Farbverwaltung wird erzeugt"));
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("PWM Farbverwaltung ist erzeugt"));
}

TPWMColorList::~TPWMColorList()
{
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("PWM Farbverwaltung freigegeben"));
}

void TPWMColorList::AddColor(uint8_t percent, const QString &colorABGR)
{
    FColorList.push_back(std::make_unique<TPWMColor>(percent, colorABGR));
}

void TPWMColorList::Assign(const TPWMColorList *other)
{
    if (!other)
        throw std::invalid_argument("Nicht erzeugte PWM Farbliste übergeben");
    // Clearing first would empty the source as well.
    if (other == this)
        return;
    FColorList.clear();
    for (const auto &c : other->FColorList)
        AddColor(uint8_t(c->Percent().toUInt()), c->ColorABGR());
}

bool TPWMColorList::GetColorForPWM(uint8_t pwm, TPWMColor *&color) const
{
    color = nullptr;
    for (const auto &c : FColorList) {
        // With the default steps of ten, 37 stops at the entry for 40 and returns the one for 30.
        // A value below the first percentage finds nothing.
        if (c->PercentNum() > pwm)
            break;
        color = c.get();
    }
    return color != nullptr;
}

void TPWMColorList::RestoreDefaultColors()
{
    static const char *const kDefaults[] = {"$00000000", "$00DFDF00", "$00CFC000", "$00B8A000",
                                            "$00A18A00", "$008A7000", "$008A6000", "$00AC6000",
                                            "$00BB4000", "$00DD3000", "$00FF0000"};
    FColorList.clear();
    for (int i = 0; i < 11; ++i)
        AddColor(uint8_t(i * 10), QString::fromLatin1(kDefaults[i]));
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Standardfarben wieder hergestellt"));
}

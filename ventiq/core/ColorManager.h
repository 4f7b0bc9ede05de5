#pragma once
// The modulation colour table: a colour per modulation percentage, with the
// colour of text written on it. Colour texts are "$AABBGGRR" (nine
// characters) or empty.

#include "ventiq/core/ColorText.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class EInvalidColorSyntax : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TPWMColor
{
public:
    TPWMColor(uint8_t percent, const QString &colorABGR);
    void SetColorABGR(const QString &text);

    const QString &Percent() const { return FPercent; }
    uint8_t PercentNum() const { return FPercentNum; }
    const QString &ColorABGR() const { return FColorABGR; }
    TColor Color() const { return FColor; }
    TColor32 Color32() const { return FColor32; }
    TColor32 TextColor32() const { return FTextColor32; }

private:
    QString FPercent;
    uint8_t FPercentNum = 0;
    QString FColorABGR;
    TColor FColor = 0;
    TColor32 FColor32 = 0xFF000000u;
    TColor32 FTextColor32 = 0xFF000000u;
};

class TPWMColorList
{
public:
    TPWMColorList();
    ~TPWMColorList();
    void AddColor(uint8_t percent, const QString &colorABGR);
    // Raises std::invalid_argument for a null list.
    void Assign(const TPWMColorList *other);
    void Clear() { FColorList.clear(); }
    uint32_t Count() const { return uint32_t(FColorList.size()); }
    TPWMColor *GetPWMColor(uint32_t index) const { return index < Count() ? FColorList[index].get() : nullptr; }
    bool GetColorForPWM(uint8_t pwm, TPWMColor *&color) const;
    void RestoreDefaultColors();

private:
    std::vector<std::unique_ptr<TPWMColor>> FColorList;
};

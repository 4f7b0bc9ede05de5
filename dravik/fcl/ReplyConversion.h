#pragma once
// Conversion of a protocol library's reply data (hex digits) into the FCL
// value of an attribute, by the attribute's type and format letter, and the
// number helpers that the conversions towards the bus share.

#include "dravik/fcl/InMemTables.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TFanAnswerCache;
class TFormel;
class TruvoBUSV3PIDHandler;
struct TAttributCacheDependencyData;

// What a conversion works with besides the attribute: the attribute model
// (fixed values), the strand's answer cache (dependency values), the one
// formula object, the PID factor tables and the strand's data width.
struct TConversionContext
{
    TInMemTables *Tables = nullptr;
    TFanAnswerCache *Cache = nullptr;
    TFormel *Formel = nullptr;
    TruvoBUSV3PIDHandler *PID = nullptr;
    int32_t DataWidth = 16;
    // The fixed-value names of the last status read, for the tables (and
    // their generation) they were looked up in.
    struct TStatusMemo
    {
        const TInMemTables *Tables = nullptr;
        uint64_t Generation = 0;
        int32_t AttributID = 0;
        int64_t Value = 0;
        QString Names;
        bool Known = false;
    } StatusMemo;
};

namespace conv {
// Decimal number with "." as separator and no thousands separator, whatever
// the locale; blanks around are ignored.
std::optional<double> ParseDecimal(const QString &text);
// Strict decimal 32-bit integer.
std::optional<int32_t> ParseInteger(const QString &text);
// A decimal number as FCL writes it: "." separator, up to 15 significant digits.
QString FormatDecimal(double value);
// Rounds halves to even.
double RoundEven(double value);
// The integer part of a value, saturated to the 64-bit range (NaN gives 0).
int64_t ToInt64(double value);
// The float whose bits are the four bytes of value in reverse order.
float ReversedBytesToFloat(uint32_t value);
// The bits of a 4-byte float.
uint32_t FloatBits(float value);
// "Text between double quotes" from hex digit pairs; control characters
// dropped, trimmed. Nothing when the digits are no hex pairs.
std::optional<QString> HexToText(const QString &hex);
// The fan's dependency values (sorted by variable) set as formula variables:
// formats listed in integerFormats as integers, others as decimal numbers.
// Values that are no number leave their variable unset.
void SetDependencyVariables(TFormel &formel, const std::vector<TAttributCacheDependencyData> &values,
                            const QString &integerFormats);
// The two floats I and J packed from the integer dependency values A to H:
// I = bytes E, D, C, A and J = bytes H, G, F, B, least significant first.
void SetPackedIJ(TFormel &formel, const std::vector<TAttributCacheDependencyData> &values);
std::vector<TAttributCacheDependencyData> DependencyValues(TFanAnswerCache *cache, const QString &fan);
} // namespace conv

// Converts the reply data into value. True on success; on failure value may
// hold the error word to answer (else the caller answers ERR_CONVERT_ERROR).
bool ConvertReply(const QString &FanAddress, const QString &Data, QString &Value, const TAttributeDetails &Details,
                  TConversionContext &Context);

/*
 * Turns the hex text of a bus reply into the value text of an attribute, steered by the
 * attribute's type number and format letter. ConvertReply sets up a Reply for one call; its Run
 * tries the text formats first, then reads the data as a number, lets the type choose the
 * conversion and finally lets a decimal format replace the text. The formula evaluator, the PID
 * handler and the memo of status names live in the caller's context and outlast the call, so each
 * formula conversion clears the evaluator before setting its variables. The conv functions below
 * hold the parsing, rounding and byte-order rules that these steps share.
 */
#include "dravik/fcl/ReplyConversion.h"

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/Formel.h"
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QRegularExpression>
#include <QStringList>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The value of a reply's data as "^0*([0-9A-Fa-f]{1,8})$" takes it: leading
// zeros, then one to eight hex digits (a single line end may follow, as the
// pattern's "$" allows); nothing for any other text.
std::optional<uint32_t> HexNumber(const QString &data)
{
    qsizetype end = data.size();
    if (end > 0 && data.at(end - 1) == QLatin1Char('\n'))
        --end;
    qsizetype i = 0;
    while (i < end && data.at(i) == QLatin1Char('0'))
        ++i;
    // Only zeros is the number 0, while an empty text is no number at all.
    if (i == end)
        return i > 0 ? std::optional<uint32_t>(0) : std::nullopt;
    // Counted after the leading zeros are gone, so "0000000001F4" is accepted as 500, while nine
    // significant digits would not fit into 32 bits.
    if (end - i > 8)
        return std::nullopt;
    uint32_t v = 0;
    for (; i < end; ++i) {
        const char16_t c = data.at(i).unicode();
        uint32_t d = 0;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return std::nullopt;
        // Shifts in four bits per digit: "1F4" runs through 1, 31 and 500.
        v = (v << 4) | d;
    }
    return v;
}

const QString kErrConvert = QStringLiteral("ERR_CONVERT_ERROR");
const QString kErrRange = QStringLiteral("ERR_VALUE_OUT_OF_RANGE");

// A formula of blanks counts as none, so the conversions take their path without a formula instead
// of failing in the parser.
bool HasFormula(const QString &f) { return !f.trimmed().isEmpty(); }

// Halves go to the even neighbour: 2.5 gives "2" and 3.5 gives "4". Results beyond 64 bits are
// clamped by ToInt64.
QString IntegerText(double r)
{
    return QString::number(static_cast<qlonglong>(conv::ToInt64(conv::RoundEven(r))));
}

// Fixed-value names for a register value, all matches joined; FAN_OK when
// none. A polled status reads the same value again and again: the names of
// the last lookup are kept, for the tables as they were then.
QString StatusNames(TConversionContext &ctx, int32_t attributeID, int64_t q)
{
    TInMemTables *tables = ctx.Tables;
    if (!tables)
        return QStringLiteral("FAN_OK");
    TConversionContext::TStatusMemo &memo = ctx.StatusMemo;
    // All four parts must agree. The generation covers changes inside the same tables object; the
    // attribute id is needed because one register value has different names under different
    // attributes.
    if (memo.Known && memo.Tables == tables && memo.Generation == tables->Generation()
        && memo.AttributID == attributeID && memo.Value == q)
        return memo.Names;
    // Only the low 32 bits take part in the lookup, so 4294967295 is passed as -1 with the same
    // bits. A lookup without a match is remembered as FAN_OK too, which saves the search next
    // time.
    const QString names = tables->GetAttributFixParameter(attributeID, int32_t(q), true);
    memo.Names = names.isEmpty() ? QStringLiteral("FAN_OK") : names;
    memo.Tables = tables;
    memo.Generation = tables->Generation();
    memo.AttributID = attributeID;
    memo.Value = q;
    memo.Known = true;
    return memo.Names;
}

// Working state of a single conversion. The references belong to the caller and must outlive the
// object; value is the caller's output string, so partial results and error texts land there
// directly.
struct Reply
{
    const TAttributeDetails &d;
    TConversionContext &ctx;
    const QString &fan;
    QString &value;
    uint32_t q = 0;   // data as read
    uint32_t raw = 0; // data before the format's masking
    double r = 0;     // result of a formula or a PID factor

    // Upper-cased here so that the comparisons below need only capital letters.
    QChar fmt() const { return d.Format.toUpper(); }

    // A missing evaluator and a failed formula look the same to the caller. On failure res keeps
    // its former value.
    bool Calc(double &res)
    {
        return ctx.Formel && ctx.Formel->DoCalculation(res);
    }

    // Numbers with an optional formula in X. The format decides how the bits are read: the word
    // FFFE is 65534 for F, but -2 for V and Y, and the byte FE is -2 for X. The unrounded result
    // stays in r for FormatDecimalResult, while value gets the integer text.
    bool ConvertScaled()
    {
        const uint16_t word = uint16_t(raw & 0xFFFF);
        const uint8_t byte = uint8_t(raw & 0xFF);
        const QChar f = fmt();
        if (HasFormula(d.FormulaToFCL) && ctx.Formel) {
            // Variables of the previous conversion would otherwise still be set and could enter
            // this formula.
            ctx.Formel->Clear();
            ctx.Formel->SetFormel(d.FormulaToFCL);
            if (f == QLatin1Char('E'))
                ctx.Formel->SetVar(QLatin1Char('X'), conv::ReversedBytesToFloat(q));
            else if (f == QLatin1Char('F') || f == QLatin1Char('I') || f == QLatin1Char('Z') || f == QLatin1Char('M'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(q));
            else if (f == QLatin1Char('L'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(q & 0xFF));
            else if (f == QLatin1Char('V') || f == QLatin1Char('Y'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(int16_t(word)));
            else if (f == QLatin1Char('X'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(int8_t(byte)));
            // A reading of 0 stays 0 for format Z and skips the formula, so neither an offset in
            // it nor a division by X takes effect.
            if (f == QLatin1Char('Z') && q == 0) {
                value = QStringLiteral("0");
                r = 0;
                return true;
            }
            if (!Calc(r)) {
                value = kErrRange;
                return false;
            }
            // Only a positive maximum limits the result; 0 or a negative one means no upper limit.
            // The minimum is not applied here.
            if (d.MaxValue > 0 && r > d.MaxValue)
                r = d.MaxValue;
            value = IntegerText(r);
            return true;
        }
        double n;
        if (f == QLatin1Char('V'))
            n = int16_t(word);
        else if (f == QLatin1Char('X'))
            n = int8_t(byte);
        else
            n = q;
        // The limit is cut to a whole number because the value is printed as an integer: with a
        // maximum of 99.5, a reading of 120 gives 99.
        if (d.MaxValue > 0 && d.MaxValue < n)
            n = std::trunc(double(d.MaxValue));
        value = QString::number(static_cast<qlonglong>(n));
        // The number is also the result of the decimal formats.
        r = n;
        return true;
    }

    // Conversion with the cached values of the attributes this one depends on. It also serves type
    // 13, which arrives with the P factor already in r. A failed formula leaves value empty,
    // unlike ConvertScaled, which reports a range error.
    bool ConvertDependent()
    {
        const QChar f = fmt();
        const auto values = conv::DependencyValues(ctx.Cache, fan);
        if (f == QLatin1Char('T')) {
            QString joined;
            // Cached texts carry their own quotes; these are stripped so that the joined text has
            // just one pair: "AB" and 'CD' become "ABCD".
            for (const auto &v : values)
                joined += v.FCachedData;
            joined.remove(QLatin1Char('"'));
            joined.remove(QLatin1Char('\''));
            value = QLatin1Char('"') + joined + QLatin1Char('"');
            return true;
        }
        if (!HasFormula(d.FormulaToFCL) || !ctx.Formel) {
            value = QString::number(q);
            r = q;
            return true;
        }
        ctx.Formel->Clear();
        ctx.Formel->SetFormel(d.FormulaToFCL);
        conv::SetDependencyVariables(*ctx.Formel, values, QStringLiteral("I"));
        // Here X is not the reply's number but r: the P factor when ConvertDependentPFactor is the
        // caller, and still 0 for types 4 and 11. A 0 ends the conversion successfully with an
        // empty value, before the formula is run.
        if (d.FCLName == QLatin1String("CONTROL_RANGE_P1") && fan.contains(QLatin1Char('/'))) {
            if (r == 0) {
                value.clear();
                return true;
            }
            ctx.Formel->SetVar(QLatin1Char('X'), r);
        } else {
            // Differs from ConvertScaled for M: the high byte keeps its place, so the data 1234
            // gives X = 4608 (hex 1200) here, but 18 (hex 12) there.
            if (f == QLatin1Char('E'))
                ctx.Formel->SetVar(QLatin1Char('X'), conv::ReversedBytesToFloat(q));
            else if (f == QLatin1Char('F') || f == QLatin1Char('I') || f == QLatin1Char('S') || f == QLatin1Char('Z'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(q));
            else if (f == QLatin1Char('L'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(q & 0xFF));
            else if (f == QLatin1Char('M'))
                ctx.Formel->SetVar(QLatin1Char('X'), double(raw & 0xFF00)); // high byte in place
            if (f == QLatin1Char('Z') && q == 0) {
                r = 0;
                value = QStringLiteral("0");
                return true;
            }
        }
        if (!Calc(r))
            return false;
        value = IntegerText(r);
        q = uint32_t(std::min<int64_t>(conv::ToInt64(std::fabs(r)), UINT32_MAX));
        return true;
    }

    // Leaves a controller factor in r. For P_FACTOR the number of dependencies selects the way: 2
    // or 10 values set the multiplier in the PID handler before the table lookup, 11 values give
    // the factor directly, and any other number goes straight to the lookup. Failure leaves value
    // empty.
    bool ReadPIDFactor(const QString &name)
    {
        if (!ctx.PID)
            return false;
        if (name == QLatin1String("P_FACTOR")) {
            const auto values = conv::DependencyValues(ctx.Cache, fan);
            const auto isInt = [](const TAttributCacheDependencyData &v, char var) {
                return v.FVariableName == QLatin1Char(var) && v.FDataFormat.toUpper() == QLatin1Char('I');
            };
            if ((values.size() == 2 && isInt(values[1], 'B')) || (values.size() == 10 && isInt(values[9], 'J'))) {
                // The multiplier stays in the shared handler after this call. If the text is no
                // integer, the one set earlier remains in force for the lookup below.
                if (auto m = conv::ParseInteger(values.back().FCachedData))
                    ctx.PID->SetPMultiplikator(uint8_t(*m));
            } else if (values.size() == 11) {
                // The eleventh value is the factor; below 500 it is multiplied by the tenth. So
                // 120 with 10 gives 1200, while 600 is taken as it is and the tenth value need not
                // be readable.
                auto x = conv::ParseDecimal(values[10].FCachedData);
                auto tenth = conv::ParseInteger(values[9].FCachedData);
                if (!x)
                    return false;
                double v = *x;
                if (v < 500) {
                    if (!tenth)
                        return false;
                    v *= *tenth;
                }
                r = v;
                return true;
            }
        }
        const TFactor kind = name == QLatin1String("P_FACTOR")   ? TFactor::pfactor
                             : name == QLatin1String("D_FACTOR") ? TFactor::dfactor
                                                                 : TFactor::ifactor;
        // Only the low six bits select the factor: data C5 looks up code 5. NaN from the handler
        // counts as no factor and fails the conversion.
        const float factor = ctx.PID->GetFactor(kind, uint8_t(q & 0x3F));
        if (std::isnan(factor))
            return false;
        r = factor;
        return true;
    }

    // The text of hex digit pairs as value; the convert error when they are none.
    bool SetText(const QString &hex)
    {
        auto t = conv::HexToText(hex);
        if (!t) {
            value = kErrConvert;
            return false;
        }
        value = *t;
        return true;
    }

    // The text formats: nothing when the attribute's format is no text
    // format, else whether the conversion succeeded.
    std::optional<bool> ConvertText(const QString &data, int type)
    {
        const QChar f = fmt();
        // Type 4 is left out because its text comes from the dependency values, which
        // ConvertDependent joins, not from the reply data.
        if (f == QLatin1Char('T') && type != 4)
            return SetText(data);
        // Reverses the order of the 16-bit words but not the bytes within them: "43444142" becomes
        // "41424344", the text ABCD. Working from the end, a first block shorter than four digits
        // is kept and moves to the back.
        if (f == QLatin1Char('R') && type == 3) {
            QString reordered;
            for (int end = data.size(); end > 0; end -= 4)
                reordered += data.mid(std::max(0, end - 4), end - std::max(0, end - 4));
            return SetText(reordered);
        }
        // Swaps the two bytes of each word: "42414443" becomes "41424344", the text ABCD. Data
        // shorter than one word is taken unchanged; in longer data, digits left over after the
        // last full word are dropped.
        if (f == QLatin1Char('U') && type == 3) {
            QString swapped;
            if (data.size() < 4)
                swapped = data;
            for (int i = 0; i + 4 <= data.size(); i += 4)
                swapped += data.mid(i + 2, 2) + data.mid(i, 2);
            return SetText(swapped);
        }
        // The hex digits themselves are the value, without any check that they are digits.
        if (f == QLatin1Char('H')) {
            value = data;
            return true;
        }
        return std::nullopt;
    }

    // Numbers: at most eight hex digits after leading zeros, read into raw
    // and, with the format's byte taken out, into q.
    bool ReadNumber(const QString &data)
    {
        const std::optional<uint32_t> number = HexNumber(data);
        if (!number) {
            value = kErrConvert;
            return false;
        }
        raw = *number;
        q = raw;
        const QChar f = fmt();
        // With data 1234, M leaves hex 12 in q, L and X leave hex 34, and raw keeps the whole
        // number for format S and for the conversions that need the full word.
        if (f == QLatin1Char('M'))
            q = (q >> 8) & 0xFF;
        else if (f == QLatin1Char('L') || f == QLatin1Char('X'))
            q &= 0xFF;
        return true;
    }

    // Type 9: a formula over the dependency values gives the fixed value.
    bool ConvertStatusFormula()
    {
        if (!ctx.Formel)
            return false;
        ctx.Formel->Clear();
        ctx.Formel->SetFormel(d.FormulaToFCL);
        conv::SetDependencyVariables(*ctx.Formel, conv::DependencyValues(ctx.Cache, fan), QString());
        // Set after the dependencies, so the reply's own number wins over a dependency that is
        // also named X.
        ctx.Formel->SetVar(QLatin1Char('X'), double(q));
        if (!Calc(r))
            return false;
        // The names may be listed under another attribute; an alias id above 0 points to it.
        const int32_t id = d.AliasAttributID > 0 ? d.AliasAttributID : d.AttributID;
        value = StatusNames(ctx, id, conv::ToInt64(conv::RoundEven(r)));
        return true;
    }

    // Type 12: a formula over the dependency values and the floats packed
    // from them.
    bool ConvertPackedFormula()
    {
        if (!ctx.Formel)
            return false;
        const auto values = conv::DependencyValues(ctx.Cache, fan);
        ctx.Formel->Clear();
        ctx.Formel->SetFormel(d.FormulaToFCL);
        // With every letter listed, all dependencies enter as whole numbers, decimals being
        // truncated.
        conv::SetDependencyVariables(*ctx.Formel, values, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        conv::SetPackedIJ(*ctx.Formel, values);
        ctx.Formel->SetVar(QLatin1Char('X'), double(q));
        if (!Calc(r))
            return false;
        value = IntegerText(r);
        return true;
    }

    // Type 13: the P factor, scaled like a dependent value.
    bool ConvertDependentPFactor()
    {
        // Puts the factor into r, where ConvertDependent can pick it up as X.
        if (!ReadPIDFactor(QStringLiteral("P_FACTOR")))
            return false;
        // Without a formula the factor itself is the value: the dependent
        // conversion must not replace it with the raw code.
        const double factor = r;
        if (!ConvertDependent())
            return false;
        if (!HasFormula(d.FormulaToFCL) || !ctx.Formel)
            r = factor;
        return true;
    }

    // Type 14: the word's two bytes as two-digit numbers, then "00" and the
    // dependency value without its first and last character.
    bool ConvertWithDependencyText(const QString &data)
    {
        const auto values = conv::DependencyValues(ctx.Cache, fan);
        value = data;
        // The text is built from exactly one dependency; none or several is a failure with an
        // empty value.
        if (values.size() != 1) {
            value.clear();
            return false;
        }
        const uint16_t w = uint16_t(raw & 0xFFFF);
        const QString dep = values.front().FCachedData;
        // The bytes are printed in decimal: the word 0C1E gives "1230", and with the dependency
        // text "ABC" in quotes the value is 123000ABC. Two digits is a minimum width, so a byte
        // above 99 takes three.
        value = QStringLiteral("%1%2")
                    .arg(w >> 8, 2, 10, QLatin1Char('0'))
                    .arg(w & 0xFF, 2, 10, QLatin1Char('0'))
                + QStringLiteral("00") + dep.mid(1, std::max<qsizetype>(0, dep.size() - 2));
        return true;
    }

    // The number by the attribute's type: nothing when the conversion
    // failed, else whether the value stands without a decimal format.
    std::optional<bool> ConvertByType(const QString &data, int type)
    {
        // The three outcomes matter to Run: no value ends it with failure, while true and false
        // both go on to FormatDecimalResult, which may still turn false into success. Type 1
        // writes no text of its own, so only format S gives it a value.
        switch (type) {
        case 1:
            return true;
        case 2:
        case 10:
            // Takes the first matching name only, and no match is a failure. The status types 5
            // and 6 instead join all matches and answer FAN_OK when there is none.
            value = ctx.Tables ? ctx.Tables->GetAttributFixParameter(d.AttributID, int32_t(q), false) : QString();
            if (value.isEmpty())
                return std::nullopt;
            return true;
        case 3:
        case 7:
            return ConvertScaled() ? std::optional<bool>(true) : std::nullopt;
        case 4:
        case 11:
            return ConvertDependent() ? std::optional<bool>(true) : std::nullopt;
        case 5:
            value = StatusNames(ctx, d.AttributID, q);
            return true;
        case 6:
            value = StatusNames(ctx, d.AliasAttributID, q);
            return true;
        case 8:
            // Only a decimal format gives the factor (below).
            return ReadPIDFactor(d.FCLName) ? std::optional<bool>(false) : std::nullopt;
        case 9:
            return ConvertStatusFormula() ? std::optional<bool>(true) : std::nullopt;
        case 12:
            return ConvertPackedFormula() ? std::optional<bool>(true) : std::nullopt;
        case 13:
            return ConvertDependentPFactor() ? std::optional<bool>(true) : std::nullopt;
        case 14:
            return ConvertWithDependencyText(data) ? std::optional<bool>(true) : std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // The decimal formats replace the value with the float of the data (S)
    // or with the result of the conversion; result otherwise.
    bool FormatDecimalResult(int type, bool result)
    {
        const QChar f = fmt();
        if (f == QLatin1Char('S')) {
            // Reinterprets the 32 bits as a float without swapping bytes: 41200000 gives 10. It
            // reads raw, so nothing the conversion computed has an influence, only that it
            // succeeded.
            float fl;
            std::memcpy(&fl, &raw, sizeof fl);
            value = conv::FormatDecimal(fl);
            // Infinity and NaN have no usable text; the comma expression writes the error text and
            // yields false.
            return std::isfinite(fl) || (value = kErrConvert, false);
        }
        static const QList<int> decimalTypes{3, 4, 8, 11, 12, 13};
        // These formats show r with its decimals in place of the integer text. The type list is
        // restricted to conversions that leave a result in r.
        if ((f == QLatin1Char('E') || f == QLatin1Char('F') || f == QLatin1Char('Y') || f == QLatin1Char('Z'))
            && decimalTypes.contains(type)) {
            value = conv::FormatDecimal(r);
            return true;
        }
        // For type 8 in any other format this is false, with value still empty.
        return result;
    }

    bool Run(const QString &rawData)
    {
        // Cleared first, so that a failing step which sets no error text does not leave the
        // caller's previous value standing.
        value.clear();
        QString data = rawData;
        // Blanks between byte pairs would break the digit checks and the fixed block positions in
        // ConvertText.
        data.remove(QLatin1Char(' '));
        const int type = d.AttributeType;
        // Text formats must be tried before the number check, since their data may be far longer
        // than eight digits.
        if (const std::optional<bool> text = ConvertText(data, type))
            return *text;
        if (!ReadNumber(data))
            return false;
        const std::optional<bool> result = ConvertByType(data, type);
        if (!result)
            return false;
        return FormatDecimalResult(type, *result);
    }
};

} // namespace

namespace conv {

std::optional<double> ParseDecimal(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale-independent ("." only)
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int32_t> ParseInteger(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // toInt reports values outside 32 bits as failure, so "3000000000" gives nothing rather than a
    // wrapped number.
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return int32_t(v);
}

QString FormatDecimal(double value)
{
    // Also catches negative zero, which would otherwise be printed as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. Very large
    // and very small numbers appear in exponent form.
    return QString::number(value, 'g', 15);
}

double RoundEven(double value)
{
    return std::nearbyint(value); // default rounding mode: to nearest, halves to even
}

int64_t ToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // Converting a double outside the integer range is undefined in C++, so the ends are clamped
    // before the cast. The bound 9.2e18 lies slightly below the true limit of about 9.22e18, and
    // NaN becomes 0.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return int64_t(value);
}

float ReversedBytesToFloat(uint32_t value)
{
    // Mirrors the four bytes before reading them as a float: 0000C841 becomes 41C80000, which is
    // 25.
    const uint32_t swapped = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
    float f;
    std::memcpy(&f, &swapped, sizeof f);
    return f;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    // Copying the bytes gives the bit pattern without breaking the aliasing rules; 1.0 yields
    // 3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::optional<QString> HexToText(const QString &hex)
{
    // Characters are pairs of digits, so an odd length cannot be text. Empty input is valid and
    // gives a pair of quotes.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QString text;
    for (int i = 0; i < hex.size(); i += 2) {
        bool ok = false;
        const uint code = hex.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // Control characters, such as zero bytes used as padding, are skipped rather than
        // rejected: "41420000" gives "AB". Codes from 80 upwards are taken as the Unicode
        // character of the same number.
        if (code < 0x20 || code == 0x7F)
            continue;
        text += QChar(char16_t(code));
    }
    return QLatin1Char('"') + text.trimmed() + QLatin1Char('"');
}

void SetDependencyVariables(TFormel &formel, const std::vector<TAttributCacheDependencyData> &values,
                            const QString &integerFormats)
{
    for (const auto &v : values) {
        // A blank name means the dependency has no formula variable.
        if (v.FVariableName == QLatin1Char(' '))
            continue;
        if (integerFormats.contains(v.FDataFormat.toUpper())) {
            // An integer format whose text has decimals is cut towards zero: "12.7" sets 12. Text
            // that is no number leaves the variable unset, so a formula using it fails for A to W
            // instead of calculating with 0.
            if (auto i = ParseInteger(v.FCachedData))
                formel.SetVar(v.FVariableName, *i);
            else if (auto d = ParseDecimal(v.FCachedData))
                formel.SetVar(v.FVariableName, std::trunc(*d));
        } else if (auto d = ParseDecimal(v.FCachedData)) {
            formel.SetVar(v.FVariableName, *d);
        }
    }
}

void SetPackedIJ(TFormel &formel, const std::vector<TAttributCacheDependencyData> &values)
{
    uint8_t bytes[8] = {};
    bool any = false;
    for (const auto &v : values) {
        const char16_t c = v.FVariableName.unicode();
        if (c < u'A' || c > u'H' || v.FDataFormat.toUpper() != QLatin1Char('I'))
            continue;
        if (auto i = ParseInteger(v.FCachedData)) {
            bytes[c - u'A'] = uint8_t(*i);
            any = true;
        }
    }
    if (!any)
        return;
    enum { A, B, C, D, E, F, G, H };
    const uint8_t iBytes[4] = {bytes[E], bytes[D], bytes[C], bytes[A]};
    const uint8_t jBytes[4] = {bytes[H], bytes[G], bytes[F], bytes[B]};
    float i;
    float j;
    std::memcpy(&i, iBytes, 4);
    std::memcpy(&j, jBytes, 4);
    formel.SetVar(QLatin1Char('I'), i);
    formel.SetVar(QLatin1Char('J'), j);
}

std::vector<TAttributCacheDependencyData> DependencyValues(TFanAnswerCache *cache, const QString &fan)
{
    // Without a cache the list is empty, and the callers then treat the attribute as having no
    // dependencies.
    std::vector<TAttributCacheDependencyData> values;
    if (cache)
        cache->GetDependantCacheValues(fan, &values);
    return values;
}

} // namespace conv

bool ConvertReply(const QString &FanAddress, const QString &Data, QString &Value, const TAttributeDetails &Details,
                  TConversionContext &Context)
{
    // Standard exceptions end here as an ordinary conversion error, so one bad reply does not
    // unwind into the caller. Value may already hold a partial text at that point and is therefore
    // overwritten.
    try {
        Reply reply{Details, Context, FanAddress, Value};
        return reply.Run(Data);
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("dynaFCL"), QStringLiteral("Fehler bei der Antwortumwandlung"), e);
        Value = kErrConvert;
        return false;
    }
}

#include "dravik/fcl/WriteConversion.h"

#include "buslib/include/busstack.h"
#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/Formel.h"
#include "dravik/fcl/WriteKeyProvider.h"
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <cmath>
#include <cstring>

namespace {

const QString kErrConvert = QStringLiteral("ERR_CONVERT_ERROR");
const QString kErrRange = QStringLiteral("ERR_VALUE_OUT_OF_RANGE");
const QString kErrParameter = QStringLiteral("ERR_WRONG_PARAMETER");
const QString kErrWidth = QStringLiteral("ERR_DATAWIDTH_NOT_SUPPORTED");

// Minimum -999999 marks an attribute without range.
bool NoRange(const TAttributeDetails &d) { return d.MinValue == -999999.0f; }

QString FloatHexLsbFirst(float value)
{
    const uint32_t bits = conv::FloatBits(value);
    QString s;
    for (int i = 0; i < 4; ++i)
        s += ByteToHex(uint8_t(bits >> (8 * i)));
    return s;
}

// An integer as the data of one register: two hex digits for a width of 8
// bits, four for 16; empty for any other width.
QString RegisterHex(int64_t n, int width)
{
    if (width == 8)
        return ByteToHex(uint8_t(n));
    if (width == 16)
        return WordToHex(uint16_t(n));
    return QString();
}

// The value as a decimal inside the attribute's range (when it has one);
// nothing, with the error word set, when it is no number or outside.
std::optional<double> RangedDecimal(const TAttributeDetails &d, const QString &v, QString &error)
{
    const auto x = conv::ParseDecimal(v);
    if (!x) {
        error = kErrConvert;
        return std::nullopt;
    }
    if (!NoRange(d) && (*x > d.MaxValue || *x < d.MinValue)) {
        error = kErrRange;
        return std::nullopt;
    }
    return x;
}

TWriteResult Fail(const QString &word)
{
    TWriteResult r;
    r.Error = word;
    return r;
}

QString FollowUpLine(const TWriteRequest &req, bool isMulti)
{
    return QStringLiteral("SET(%1:%2, P_FACTOR_MULTIPLICATOR, %3);")
        .arg(req.InterfaceID)
        .arg(req.FanAddress)
        .arg(isMulti ? 4 : 1);
}

// Register count (hex text) as a number; 0 when empty or no hex.
int RegisterCount(const QString &regCount)
{
    bool ok = false;
    const int n = regCount.trimmed().toInt(&ok, 16);
    return ok ? n : 0;
}

// A cached dependency value as integer. A value of format "H" is kept as the
// reply's hex digits (a bit field such as the configuration bits) and is read
// as the hex number it is.
std::optional<int32_t> DependencyInteger(const TAttributCacheDependencyData &value)
{
    if (value.FDataFormat.toUpper() == QLatin1Char('H')) {
        const QString digits = value.FCachedData.trimmed();
        if (digits.isEmpty() || digits.size() > 8 || !IsHex(digits))
            return std::nullopt;
        return int32_t(digits.toUInt(nullptr, 16));
    }
    return conv::ParseInteger(value.FCachedData);
}

} // namespace

QString WriteText(const QString &Address, const QString &WriteCommand, const QString &Data, const QString &RegCount)
{
    return QStringLiteral("Adresse=") + Address + QStringLiteral("; Befehl=") + WriteCommand + QStringLiteral("; Daten=")
           + Data + QStringLiteral("; Bereich=") + RegCount + QStringLiteral(";");
}

QString DependentWriteForm(const QString &Address, const QString &WriteCommand, const QString &Data)
{
    return QStringLiteral("Adresse=") + Address + QStringLiteral(";Befehl=") + WriteCommand
           + QStringLiteral(";Bereich=;Daten=") + Data + QStringLiteral(";");
}

QString ReadForm(const QString &Address, const QString &ReadCommand, const QString &RegCount)
{
    return QStringLiteral("Adresse=") + Address + QStringLiteral(";Befehl=") + ReadCommand + QStringLiteral(";Bereich=")
           + RegCount + QStringLiteral(";");
}

bool IsDependentWriteType(int32_t t)
{
    return t == 4 || (t >= 10 && t <= 13);
}

namespace {

// What the steps of BuildWrite make of the value: the command's data and
// register count. Each step gives the error word to answer, empty on success.
struct TWriteData
{
    QString Data;
    QString RegCount;
};

// Type 1: the stored command data; the write key for INTERNAL.
QString CommandData(const TAttributeDetails &d, const TWriteRequest &req, const QString &v, TWriteData &out,
                    bool &confidential)
{
    out.Data = d.StackCommandData;
    if (d.FCLName != QLatin1String("INTERNAL"))
        return QString();
    out.RegCount = d.StackCommandRegCount;
    const auto selector = conv::ParseInteger(v);
    if (!selector)
        return kErrConvert;
    const QByteArray key = req.KeyProvider ? req.KeyProvider->GetInfo(*selector) : QByteArray();
    if (!req.KeyProvider)
        Log()->Send(TLogging::LevelWarning, QStringLiteral("dynaFCL"),
                    QStringLiteral("Kein Schreibschlüssel verfügbar"));
    out.Data.clear();
    for (char c : key)
        out.Data += ByteToHex(uint8_t(c));
    confidential = true;
    return QString();
}

// Type 2: the bits of the fixed value.
QString FixParameterData(const TAttributeDetails &d, const QString &v, TConversionContext &ctx, TWriteData &out)
{
    const TFixParamData fix = ctx.Tables ? ctx.Tables->GetFixParameterData(d.AttributID, v) : TFixParamData{};
    if (fix.SetBits < 0)
        return kErrParameter;
    out.Data = d.StackCommandRegCount == QLatin1String("0001") ? WordToHex(uint16_t(fix.SetBits))
                                                               : DWordToHex(uint32_t(fix.SetBits));
    return QString();
}

// Type 3 without a formula, the number formats: the value as it goes to the bus.
QString UnscaledNumberData(const TAttributeDetails &d, const QString &v, QChar f, int width, TWriteData &out)
{
    if (f == QLatin1Char('E')) {
        const auto x = conv::ParseDecimal(v);
        if (!x)
            return kErrConvert;
        out.Data = FloatHexLsbFirst(float(*x));
    } else if (QStringLiteral("FILMVX").contains(f)) {
        const auto n = conv::ParseInteger(v);
        if (!n)
            return kErrConvert;
        if (!NoRange(d) && (double(*n) > d.MaxValue || double(*n) < d.MinValue))
            return kErrRange;
        // V and X are signed bytes: a word carries them sign-extended.
        const int64_t bus = f == QLatin1Char('V') || f == QLatin1Char('X') ? int64_t(int8_t(*n)) : int64_t(*n);
        out.Data = RegisterHex(bus, width);
        if (out.Data.isEmpty())
            return kErrWidth;
    } else if (f == QLatin1Char('Z')) {
        // The value as it goes to the bus, a decimal rounded halves to even.
        QString error;
        const auto x = RangedDecimal(d, v, error);
        if (!x)
            return error;
        out.Data = RegisterHex(conv::ToInt64(conv::RoundEven(*x)), width);
        if (out.Data.isEmpty())
            return kErrWidth;
    } else if (f == QLatin1Char('S')) {
        // A 4-byte float over two registers, high word first (as it is read).
        QString error;
        const auto x = RangedDecimal(d, v, error);
        if (!x)
            return error;
        if (width != 16)
            return kErrWidth;
        out.Data = DWordToHex(conv::FloatBits(float(*x)));
        out.RegCount = d.StackCommandRegCount;
    }
    return QString();
}

// Type 3 without a formula, the hex and text formats.
QString UnscaledTextData(const TAttributeDetails &d, const QString &v, QChar f, int width, TWriteData &out)
{
    if (f == QLatin1Char('H')) {
        const int expected = RegisterCount(d.StackCommandRegCount) * (width / 4);
        // Only hex digits may reach the command text.
        if (v.size() != expected || !IsHex(v))
            return kErrConvert;
        out.Data = v.toUpper();
        if (d.StackCommandRegCount != QLatin1String("0001"))
            out.RegCount = d.StackCommandRegCount;
    } else if (f == QLatin1Char('T')) {
        for (QChar c : v)
            out.Data += ByteToHex(uint8_t(c.unicode() & 0xFF));
        if (!d.StackCommandRegCount.isEmpty()) {
            const int digits = RegisterCount(d.StackCommandRegCount) * 4;
            while (out.Data.size() < digits)
                out.Data += QStringLiteral("FF");
            out.RegCount = d.StackCommandRegCount;
        }
    }
    return QString();
}

// Type 3 with a formula: the value in range, scaled by the formula towards the bus.
QString ScaledData(const TAttributeDetails &d, const QString &v, QChar f, TConversionContext &ctx, TWriteData &out)
{
    std::optional<double> x;
    if (f == QLatin1Char('I')) {
        if (const auto i = conv::ParseInteger(v))
            x = double(*i);
    } else {
        x = conv::ParseDecimal(v);
    }
    if (!x)
        return kErrConvert;
    if ((!NoRange(d) && *x > d.MaxValue) || *x < d.MinValue)
        return kErrRange;
    if (f == QLatin1Char('Z') && *x == 0) {
        out.Data = QStringLiteral("0000");
        return QString();
    }
    double r = 0;
    if (!ctx.Formel)
        return kErrConvert;
    ctx.Formel->Clear();
    ctx.Formel->SetFormel(d.FormulaToBus);
    ctx.Formel->SetVar(QLatin1Char('X'), *x);
    if (!ctx.Formel->DoCalculation(r))
        return kErrConvert;
    if (f == QLatin1Char('E')) {
        out.Data = FloatHexLsbFirst(float(r));
        out.RegCount = d.StackCommandRegCount;
    } else if (f == QLatin1Char('F') || f == QLatin1Char('I') || f == QLatin1Char('Z')) {
        out.Data = RegisterHex(conv::ToInt64(conv::RoundEven(r)), ctx.DataWidth);
        if (out.Data.isEmpty())
            return kErrWidth;
    }
    return QString();
}

// Type 3: a number, hex digits or a text, scaled when a formula is stored.
QString ValueData(const TAttributeDetails &d, const QString &v, QChar f, TConversionContext &ctx, TWriteData &out)
{
    QString error;
    if (!d.FormulaToBus.trimmed().isEmpty())
        error = ScaledData(d, v, f, ctx, out);
    else if (f == QLatin1Char('H') || f == QLatin1Char('T'))
        error = UnscaledTextData(d, v, f, ctx.DataWidth, out);
    else
        error = UnscaledNumberData(d, v, f, ctx.DataWidth, out);
    if (!error.isEmpty())
        return error;
    // A format without a conversion here would send the write without
    // its data: the fan never answers such a frame, so it is refused.
    if (out.Data.isEmpty())
        return kErrConvert;
    return QString();
}

// Type 8: the EEPROM code of a PID factor; a P factor also sets its multiplier.
QString PIDFactorData(const TAttributeDetails &d, const TWriteRequest &req, const QString &v,
                      TConversionContext &ctx, TWriteData &out, QString &followUp)
{
    if (!ctx.PID)
        return kErrConvert;
    const auto factor = conv::ParseDecimal(v);
    if (!factor)
        return kErrConvert;
    const bool isP = d.FCLName.contains(QLatin1String("P_FACTOR"));
    bool isMulti = false;
    const uint8_t code = ctx.PID->GetEEPROMValue(float(*factor), isP ? TFactor::pfactor : TFactor::ifactor, isMulti);
    out.Data = ByteToHex(code);
    if (isP)
        followUp = FollowUpLine(req, isMulti);
    return QString();
}

} // namespace

TWriteResult BuildWrite(const TAttributeDetails &d, const TWriteRequest &req, TConversionContext &ctx)
{
    QString v = req.Value;
    const QChar f = d.Format.toUpper();
    if (f == QLatin1Char('T')) {
        if (v.startsWith(QLatin1Char('"')))
            v.remove(0, 1);
        if (v.endsWith(QLatin1Char('"')))
            v.chop(1);
    }
    TWriteResult res;
    TWriteData out;
    QString error;
    switch (d.AttributeType) {
    case 1:
        error = CommandData(d, req, v, out, res.Confidential);
        break;
    case 2:
        error = FixParameterData(d, v, ctx, out);
        break;
    case 3:
        error = ValueData(d, v, f, ctx, out);
        break;
    case 8:
        error = PIDFactorData(d, req, v, ctx, out, res.FollowUp);
        break;
    default:
        break;
    }
    if (!error.isEmpty())
        return Fail(error);
    res.Text = WriteText(d.StackCommandAddress, d.StackCommandWrite, out.Data, out.RegCount);
    // The protocol library takes a command text of at most sizeof(TAnswer)
    // bytes; a longer one would be cut and a shortened value written.
    if (Windows1252::Encode(res.Text).size() > qsizetype(sizeof(TAnswer))) {
        Log()->Send(TLogging::LevelError, QStringLiteral("dynaFCL"),
                    QStringLiteral("Schreibbefehl zu lang für die Protokollbibliothek: Attribut %1, %2 Zeichen")
                        .arg(d.AttributID)
                        .arg(res.Text.size()));
        return Fail(kErrConvert);
    }
    return res;
}

QString ScaleDependentValue(const QString &Formula, const std::vector<TAttributCacheDependencyData> &Values,
                            int32_t DataWidth, const QString &Value, QChar Format, TFormel &Formel)
{
    const QChar f = Format.toUpper();
    Formel.Clear();
    Formel.SetFormel(Formula);
    conv::SetDependencyVariables(Formel, Values, QStringLiteral("ILM"));
    double x = 0;
    if (f == QLatin1Char('E') || f == QLatin1Char('I') || f == QLatin1Char('L') || f == QLatin1Char('M')) {
        const auto n = conv::ParseInteger(Value.section(QLatin1Char('.'), 0, 0));
        if (!n)
            return QString();
        if (f == QLatin1Char('E'))
            x = conv::ReversedBytesToFloat(uint32_t(*n));
        else
            x = *n;
    } else if (f == QLatin1Char('F') || f == QLatin1Char('Z')) {
        const auto d = conv::ParseDecimal(Value);
        if (!d)
            return QString();
        x = *d;
    }
    double r = 0;
    if (!(f == QLatin1Char('Z') && x == 0)) {
        Formel.SetVar(QLatin1Char('X'), x);
        if (!Formel.DoCalculation(r))
            return QString();
    }
    r = std::clamp(r, 0.0, 65535.0);
    int64_t n = conv::ToInt64(conv::RoundEven(r));
    if (f == QLatin1Char('L'))
        n &= 0xFF;
    return RegisterHex(n, DataWidth);
}

namespace {

using TDependencyValues = std::vector<TAttributCacheDependencyData>;

// Type 4: the value scaled over the dependency values, one register.
TWriteResult ScaledDependentWrite(const TAttributeDetails &d, const QString &v, QChar f,
                                  const TDependencyValues &values, TConversionContext &ctx)
{
    if (ctx.DataWidth != 8 && ctx.DataWidth != 16)
        return Fail(kErrWidth);
    const QString data = ScaleDependentValue(d.FormulaToBus, values, ctx.DataWidth, v, f, *ctx.Formel);
    if (data.isEmpty())
        return Fail(kErrConvert);
    TWriteResult res;
    res.Text = DependentWriteForm(d.StackCommandAddress, d.StackCommandWrite, data);
    return res;
}

// Type 10: the fixed value's bits set into the cached register value.
TWriteResult FixParameterDependentWrite(const TAttributeDetails &d, const QString &v,
                                        const TDependencyValues &values, TConversionContext &ctx)
{
    const TFixParamData fix = ctx.Tables ? ctx.Tables->GetFixParameterData(d.AttributID, v) : TFixParamData{};
    if (fix.SetBits < 0)
        return Fail(kErrParameter);
    const auto c = values.empty() ? std::nullopt : DependencyInteger(values.front());
    if (!c)
        return Fail(kErrConvert);
    QString data;
    if (ctx.DataWidth == 8)
        data = ByteToHex(uint8_t((*c & (255 - fix.BitMask)) + fix.SetBits));
    else if (ctx.DataWidth == 16)
        data = WordToHex(uint16_t((*c & (65535 - fix.BitMask)) + fix.SetBits));
    else
        return Fail(kErrWidth);
    TWriteResult res;
    res.Text = DependentWriteForm(d.StackCommandAddress, d.StackCommandWrite, data);
    return res;
}

// Type 11: the value scaled by the formula, written byte by byte to the
// registers from the stored address downwards (I: three bytes, least
// significant first; S: the four bytes of a float, most significant first).
TWriteResult MultibyteDependentWrite(const TAttributeDetails &d, const QString &v, QChar f,
                                     const TDependencyValues &values, TFormel &formel)
{
    formel.Clear();
    formel.SetFormel(d.FormulaToBus);
    conv::SetDependencyVariables(formel, values, QStringLiteral("I"));
    double x = 0;
    if (f == QLatin1Char('S')) {
        const auto dv = conv::ParseDecimal(v);
        if (!dv)
            return Fail(kErrConvert);
        x = *dv;
    } else {
        const int32_t n = conv::ParseInteger(v).value_or(0);
        x = f == QLatin1Char('E') ? double(conv::ReversedBytesToFloat(uint32_t(n))) : double(n);
    }
    formel.SetVar(QLatin1Char('X'), x);
    double r = 0;
    if (!formel.DoCalculation(r))
        return Fail(kErrConvert);
    const uint32_t bits = f == QLatin1Char('S') ? conv::FloatBits(float(r))
                                                : uint32_t(conv::ToInt64(conv::RoundEven(std::max(0.0, r))));
    bool ok = false;
    int a = d.StackCommandAddress.trimmed().toInt(&ok, 16);
    if (!ok)
        return Fail(kErrConvert);
    const int n = f == QLatin1Char('I') ? 3 : f == QLatin1Char('S') ? 4 : 1;
    QStringList texts;
    for (int i = 1; i <= n; ++i) {
        QString data;
        if (f == QLatin1Char('I'))
            data = ByteToHex(uint8_t(bits >> (8 * (i - 1))));
        else if (f == QLatin1Char('S'))
            data = ByteToHex(uint8_t(bits >> (8 * (n - i))));
        texts << DependentWriteForm(ByteToHex(uint8_t(a)), d.StackCommandWrite, data);
        --a;
    }
    TWriteResult res;
    res.Text = texts.takeLast();
    res.Multibyte = texts;
    return res;
}

// Type 12: a formula over the dependency values and the floats packed from
// them, one byte.
TWriteResult PackedDependentWrite(const TAttributeDetails &d, const QString &v, const TDependencyValues &values,
                                  TFormel &formel)
{
    formel.Clear();
    formel.SetFormel(d.FormulaToBus);
    conv::SetDependencyVariables(formel, values, QStringLiteral("I"));
    conv::SetPackedIJ(formel, values);
    const auto x = conv::ParseDecimal(v);
    if (!x)
        return Fail(kErrConvert);
    formel.SetVar(QLatin1Char('X'), *x);
    double r = 0;
    if (!formel.DoCalculation(r))
        return Fail(kErrConvert);
    const double rounded = std::clamp(conv::RoundEven(r), 0.0, 255.0);
    TWriteResult res;
    res.Text = DependentWriteForm(d.StackCommandAddress, d.StackCommandWrite, ByteToHex(uint8_t(rounded)));
    return res;
}

// Type 13: the scaled value as the EEPROM code of a P factor, with the
// follow-up line that sets its multiplier.
TWriteResult PFactorDependentWrite(const TAttributeDetails &d, const TWriteRequest &req, QChar f,
                                   const TDependencyValues &values, TConversionContext &ctx)
{
    if (!ctx.PID)
        return Fail(kErrConvert);
    const QString scaled = ScaleDependentValue(d.FormulaToBus, values, 16, req.Value, f, *ctx.Formel);
    if (scaled.isEmpty())
        return Fail(kErrConvert);
    bool isMulti = false;
    const uint8_t code = ctx.PID->GetEEPROMValue(float(HexToWord(scaled)), TFactor::pfactor, isMulti);
    TWriteResult res;
    res.Text = DependentWriteForm(d.StackCommandAddress, d.StackCommandWrite, ByteToHex(code));
    res.FollowUp = FollowUpLine(req, isMulti);
    return res;
}

} // namespace

TWriteResult DependentWriteText(const TAttributeDetails &d, const TWriteRequest &req, TConversionContext &ctx)
{
    const auto values = conv::DependencyValues(ctx.Cache, req.CacheKey);
    const QChar f = d.Format.toUpper();
    const QString &v = req.Value;
    if (!ctx.Formel)
        return Fail(kErrConvert);

    switch (d.AttributeType) {
    case 4:
        return ScaledDependentWrite(d, v, f, values, ctx);
    case 10:
        return FixParameterDependentWrite(d, v, values, ctx);
    case 11:
        return MultibyteDependentWrite(d, v, f, values, *ctx.Formel);
    case 12:
        return PackedDependentWrite(d, v, values, *ctx.Formel);
    case 13:
        return PFactorDependentWrite(d, req, f, values, ctx);
    default:
        return Fail(kErrConvert);
    }
}

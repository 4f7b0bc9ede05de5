#include "FCLTools.h"

#include "FCL.h"

using namespace fcltext;

bool TFCLSplitter::Fail()
{
    FFanAddress.clear();
    FCommand.clear();
    FAttribute.clear();
    FParameter.clear();
    return false;
}

bool TFCLSplitter::SplittFCL(const QString &FCLCommand)
{
    FInterfaceGiven = false;
    FFanAddress.clear();
    FCommand.clear();
    FAttribute.clear();
    FParameter.clear();
    QString s = Trim(FCLCommand);

    FCommand = UpperCase(Before(s, kOpen));
    if (FCommand != QStringLiteral("GET") && FCommand != QStringLiteral("SET"))
        return Fail();
    DeleteThrough(s, kOpen);

    FFanAddress = UpperCase(Trim(Before(s, kComma)));
    if (Pos(kColon, FFanAddress) > 0) {
        int32_t id = 0;
        if (!ToInt32(Trim(Before(FFanAddress, kColon)), id))
            return false;
        FInterfaceID = id;
        FInterfaceGiven = true;
        DeleteThrough(FFanAddress, kColon);
    }
    DeleteThrough(s, kComma);

    if (FFanAddress.isEmpty())
        return Fail();

    if (Pos(kComma, s) == 0) {
        FAttribute = Trim(Before(s, kClose));
        DeleteThrough(s, kClose);
    } else {
        FAttribute = UpperCase(Trim(Before(s, kComma)));
        DeleteThrough(s, kComma);
    }
    if (FAttribute.isEmpty())
        return Fail();

    if (Pos(kClose, s) > 0) {
        FParameter = Trim(Before(s, kClose));
        if (FParameter.contains(kComma))
            return Fail();
        DeleteThrough(s, kClose);
    }
    return true;
}

namespace {

// Start of the first place where `key` (upper-case ASCII ending in its only
// "=") stands in `s`, comparing ASCII letters without case; -1 when it is
// absent. Only the places of "=" are tried: the key ends at one, and the
// first key found this way is the first in the text.
qsizetype FindKeyAscii(QStringView s, QLatin1StringView key)
{
    const qsizetype n = key.size();
    const QChar *p = s.data();
    for (qsizetype eq = s.indexOf(QLatin1Char('='), n - 1); eq >= 0; eq = s.indexOf(QLatin1Char('='), eq + 1)) {
        const qsizetype at = eq - (n - 1);
        qsizetype k = 0;
        while (k < n - 1) {
            char16_t c = p[at + k].unicode();
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - (u'a' - u'A'));
            if (c != char16_t(key[k].unicode()))
                break;
            ++k;
        }
        if (k == n - 1)
            return at;
    }
    return -1;
}

} // namespace

bool TBusstackSplitter::SplittBusstack(const QString &BusStackCommand)
{
    FCommand.clear();
    FAddress.clear();
    FRegCount.clear();
    FData.clear();
    if (BusStackCommand.isEmpty())
        return false;

    // A reply of ASCII characters (every reply of the protocol libraries) is
    // read where it stands: only the four values are upper-cased, not the
    // whole text. Upper-casing ASCII keeps every position, so the values are
    // those of the upper-cased text.
    bool ascii = true;
    for (const QChar c : BusStackCommand)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        auto valueOf = [&BusStackCommand](QLatin1StringView key) {
            const qsizetype at = FindKeyAscii(BusStackCommand, key);
            if (at < 0)
                return QString();
            const qsizetype start = at + key.size();
            const qsizetype end = BusStackCommand.indexOf(QLatin1Char(';'), start);
            return UpperCase(end < 0 ? BusStackCommand.mid(start) : BusStackCommand.mid(start, end - start));
        };
        FCommand = valueOf(QLatin1StringView("BEFEHL="));
        FAddress = valueOf(QLatin1StringView("ADRESSE="));
        FData = valueOf(QLatin1StringView("DATEN="));
        FRegCount = valueOf(QLatin1StringView("BEREICH="));
        return !FCommand.isEmpty() && !FAddress.isEmpty() && !FData.isEmpty() && !FRegCount.isEmpty();
    }

    const QString s = UpperCase(BusStackCommand);

    // The value after the key's "=" up to the next ";"; empty when the key is
    // missing, so that a reply without one of the keys is refused.
    auto valueOf = [&s](const QString &key) {
        const int keyPos = Pos(key, s);
        if (keyPos == 0)
            return QString();
        const int start = keyPos + int(key.size());
        const int end = Pos(QStringLiteral(";"), s, start);
        return end == 0 ? s.mid(start - 1) : s.mid(start - 1, end - start);
    };
    FCommand = valueOf(QStringLiteral("BEFEHL="));
    FAddress = valueOf(QStringLiteral("ADRESSE="));
    FData = valueOf(QStringLiteral("DATEN="));
    FRegCount = valueOf(QStringLiteral("BEREICH="));
    return !FCommand.isEmpty() && !FAddress.isEmpty() && !FData.isEmpty() && !FRegCount.isEmpty();
}

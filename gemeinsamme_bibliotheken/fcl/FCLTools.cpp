#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"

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

// The ASCII letters of a bus reply upper-cased, others as they are.
char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// True when `key` (upper-case ASCII ending in "=") ends at the "=" at `eq`,
// comparing ASCII letters without case.
bool KeyEndsAt(const QChar *p, qsizetype eq, QLatin1StringView key)
{
    const qsizetype n = key.size();
    if (eq < n - 1)
        return false;
    const qsizetype at = eq - (n - 1);
    for (qsizetype k = 0; k < n - 1; ++k)
        if (AsciiUpper(p[at + k].unicode()) != char16_t(key[k].unicode()))
            return false;
    return true;
}

// True when `key` (upper-case ASCII) stands anywhere in the text, ASCII
// letters compared without case.
bool ContainsKeyAnyCase(QStringView text, QLatin1StringView key)
{
    const QChar *p = text.data();
    const qsizetype n = key.size();
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < n && AsciiUpper(p[i + k].unicode()) == char16_t(key[k].unicode()))
            ++k;
        if (k == n)
            return true;
    }
    return false;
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
    if (fcltext::IsAscii(BusStackCommand)) {
        // Each key ends at its own "=": one pass over the places of "="
        // finds the first place of every key, as a search for each would.
        static const QLatin1StringView keys[4] = {QLatin1StringView("BEFEHL="), QLatin1StringView("ADRESSE="),
                                                  QLatin1StringView("DATEN="), QLatin1StringView("BEREICH=")};
        QString *const fields[4] = {&FCommand, &FAddress, &FData, &FRegCount};
        bool found[4] = {false, false, false, false};
        int left = 4;
        const QChar *p = BusStackCommand.constData();
        const qsizetype size = BusStackCommand.size();
        for (qsizetype eq = 0; eq < size && left > 0; ++eq) {
            if (p[eq].unicode() != u'=')
                continue;
            for (int k = 0; k < 4; ++k) {
                if (found[k] || !KeyEndsAt(p, eq, keys[k]))
                    continue;
                found[k] = true;
                --left;
                qsizetype end = eq + 1;
                while (end < size && p[end].unicode() != u';')
                    ++end;
                *fields[k] = UpperCase(BusStackCommand.mid(eq + 1, end - (eq + 1)));
            }
        }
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

QString TBusstackSplitter::DataOf(const QString &BusStackCommand, bool *hasKey)
{
    const QChar *p = BusStackCommand.constData();
    const qsizetype size = BusStackCommand.size();
    const QLatin1StringView key("DATEN=");
    if (!fcltext::IsAscii(BusStackCommand)) {
        if (hasKey)
            *hasKey = ContainsKeyAnyCase(BusStackCommand, key);
        TBusstackSplitter splitter;
        splitter.SplittBusstack(BusStackCommand);
        return splitter.Data();
    }
    // Every place of the key ends at an "=": the first such place is where
    // the key stands first.
    for (qsizetype eq = 0; eq < size; ++eq) {
        if (p[eq].unicode() != u'=' || !KeyEndsAt(p, eq, key))
            continue;
        if (hasKey)
            *hasKey = true;
        qsizetype end = eq + 1;
        while (end < size && p[end].unicode() != u';')
            ++end;
        return UpperCase(BusStackCommand.mid(eq + 1, end - (eq + 1)));
    }
    if (hasKey)
        *hasKey = false;
    return QString();
}

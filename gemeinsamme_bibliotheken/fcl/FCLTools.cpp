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

bool TBusstackSplitter::SplittBusstack(const QString &BusStackCommand)
{
    FCommand.clear();
    FAddress.clear();
    FRegCount.clear();
    FData.clear();
    if (BusStackCommand.isEmpty())
        return false;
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

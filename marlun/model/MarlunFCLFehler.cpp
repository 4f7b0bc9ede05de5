/*
 * Reads the rows of ruvo_fclfehler into a vector in the constructor and answers from memory
 * afterwards. Two hashes hold positions in that vector, one by number and one by word, so after
 * index() the vector must not be reordered or shortened. The display texts start empty until
 * DefineFailureText fills them in. First and Next walk the vector by position and share one
 * cursor, so two walks at a time would disturb each other.
 */
#include "marlun/model/MarlunFCLFehler.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_fclerrors");
constexpr int kPastTheEnd = 100000;

FailureDefinitionEntry endMark()
{
    FailureDefinitionEntry e;
    e.ID = -1000;
    e.LanguageID = 0;
    return e;
}
} // namespace

TMarlunFCLFehler::TMarlunFCLFehler(TMarlunDatenbank &Database)
{
    // Counted first (nothing while the connection is not open); rows beyond
    // the count are not taken.
    const int count = Database.GetCount(QStringLiteral("RUVO_FCLFEHLER"), QString(), false);
    // An empty table and the -1 of a closed connection or failed count end alike: lookups miss and
    // the walk gives the end mark at once.
    if (count <= 0)
        return;
    FFailures.reserve(size_t(count));
    try {
        auto lock = userdb::Guard(Database);
        QSqlQuery q = userdb::Exec(Database, QStringLiteral("select id, fclname, sprachid from ruvo_fclfehler order by id"));
        while (q.next() && int(FFailures.size()) < count)
            FFailures.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), QString()});
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("InitListe: ") + QString::fromLocal8Bit(e.what()), e);
    }
    // Runs after a failed select too, so that the hashes match whatever rows were taken.
    index();
}

void TMarlunFCLFehler::index()
{
    for (int i = 0; i < int(FFailures.size()); ++i) {
        // The first entry of a number or word wins.
        if (!FByID.contains(FFailures[size_t(i)].ID))
            FByID.insert(FFailures[size_t(i)].ID, i);
        // Rows come in id order, so a word stored under 3 and 7 gives number 3, while
        // ErrorCodeToFCL(7) still finds the word.
        if (!FByName.contains(FFailures[size_t(i)].FCLName))
            FByName.insert(FFailures[size_t(i)].FCLName, i);
    }
}

const TFCLFehler *TMarlunFCLFehler::byName(const QString &FCLError) const
{
    const auto it = FByName.constFind(FCLError);
    return it == FByName.cend() ? nullptr : &FFailures[size_t(*it)];
}

QString TMarlunFCLFehler::ErrorCodeToFCL(int32_t Code) const
{
    const auto it = FByID.constFind(Code);
    return it == FByID.cend() ? QString() : FFailures[size_t(*it)].FCLName;
}

int32_t TMarlunFCLFehler::FCLErrorToErrorCode(const QString &FCLError) const
{
    const TFCLFehler *e = byName(FCLError);
    return e ? e->ID : -1;
}

QString TMarlunFCLFehler::FCLErrorToText(const QString &FCLError) const
{
    const TFCLFehler *e = byName(FCLError);
    return e ? e->SprachText : QString();
}

TFCLFehler TMarlunFCLFehler::FCLErrorToCodeAndText(const QString &FCLError) const
{
    if (const TFCLFehler *e = byName(FCLError))
        return *e;
    return {-1000, QString(), -1, QString()};
}

void TMarlunFCLFehler::DefineFailureText(int32_t TextID, const QString &Text)
{
    // TextID is matched with the entry's ID, not with its SprachID.
    const auto it = FByID.constFind(TextID);
    if (it != FByID.cend())
        FFailures[size_t(*it)].SprachText = Text;
}

FailureDefinitionEntry TMarlunFCLFehler::entryAt(int index) const
{
    if (index < 0 || index >= int(FFailures.size()))
        return endMark();
    const TFCLFehler &f = FFailures[size_t(index)];
    return {f.ID, f.FCLName, f.SprachID, f.SprachText};
}

FailureDefinitionEntry TMarlunFCLFehler::GetFailureDefinitionFirst()
{
    FCurrentIndex = 0;
    return entryAt(FCurrentIndex);
}

FailureDefinitionEntry TMarlunFCLFehler::GetFailureDefinitionNext()
{
    // With 3 entries First serves position 0 and Next 1 and 2; the third Next reaches 3, returns
    // the end mark and parks the cursor, where later calls leave it.
    if (FCurrentIndex < kPastTheEnd)
        ++FCurrentIndex;
    if (FCurrentIndex >= int(FFailures.size())) {
        FCurrentIndex = kPastTheEnd;
        return endMark();
    }
    return entryAt(FCurrentIndex);
}

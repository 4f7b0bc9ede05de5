#pragma once
// The FCL error words (RUVO_FCLFEHLER): number, word and the word's text id,
// with the display text that the main program defines in its language. The
// failure reaction turns an answer's status word into the number it logs and
// the text it mails and prints. Loaded once when made; the API object makes
// a new table at every connection step, so the texts are defined again.
//
// Lookups take the first entry: by number the first with that id, by word
// the first exact (case-sensitive) match.

#include "marlun/types/MarlunRecords.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class TMarlunDatenbank;

struct TFCLFehler
{
    int32_t ID = 0;
    QString FCLName;
    int32_t SprachID = 0;
    QString SprachText;
};

class TMarlunFCLFehler
{
public:
    // An empty table (before the first connection).
    TMarlunFCLFehler() = default;
    // Loads the table; while the connection is not open it stays empty.
    explicit TMarlunFCLFehler(TMarlunDatenbank &Database);

    // The word of the number; empty when none.
    QString ErrorCodeToFCL(int32_t Code) const;
    // The number of the word; -1 when none.
    int32_t FCLErrorToErrorCode(const QString &FCLError) const;
    // The display text of the word; empty when none.
    QString FCLErrorToText(const QString &FCLError) const;
    // A copy of the word's entry; ID -1000 and SprachID -1 when none.
    TFCLFehler FCLErrorToCodeAndText(const QString &FCLError) const;
    // Sets the display text of the entry with that number; none: nothing.
    void DefineFailureText(int32_t TextID, const QString &Text);

    // The walk over the table: ID -1000 and LanguageID 0 at the end, and
    // every further Next until the next First.
    FailureDefinitionEntry GetFailureDefinitionFirst();
    FailureDefinitionEntry GetFailureDefinitionNext();

    int Count() const { return int(FFailures.size()); }

private:
    FailureDefinitionEntry entryAt(int index) const;
    const TFCLFehler *byName(const QString &FCLError) const;
    void index();

    std::vector<TFCLFehler> FFailures;
    QHash<int32_t, int> FByID;
    QHash<QString, int> FByName;
    int FCurrentIndex = 0;
};

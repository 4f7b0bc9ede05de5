#pragma once
// User languages. A language library is a compiled translation catalogue
// next to the executable, named after it with a locale's abbreviation as
// extension ("Ventiq.DEU", or "Ventiq.DE" for the neutral language). Locale
// ids are Windows locale ids (primary language in the low 10 bits,
// sublanguage above), mapped by a table of our own to the abbreviation and a
// QLocale. The chosen id is the user setting "Sprache"; without it the
// "initialid" of ventiq.ini in the data folder (default 9, English).

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

#include <memory>

class QTranslator;

namespace LocaleTable {
// The three-letter abbreviation ("DEU"); for a neutral id that of its
// default locale. Empty for an unknown id.
QString Abbreviation(int lcid);
QLocale Locale(int lcid);
bool Known(int lcid);
inline int Primary(int lcid) { return lcid & 0x3FF; }
inline bool HasSublanguage(int lcid) { return (lcid >> 10) != 0; }
// Every locale of the table, in table order.
QList<int> All();
} // namespace LocaleTable

// Ids of the locales whose library exists and loads (base = executable path
// when empty). A library file that is there but cannot be loaded (unreadable,
// damaged) is left out and logged.
QList<int> ListLanguageLibraries(const QString &baseFileName = QString());
// Empty when a library of the locale loads (or the id is unknown); else the
// operator's message naming the file that is missing or cannot be read.
QString LanguageLibraryProblem(int lcid, const QString &baseFileName = QString());
QString LocaleDisplayName(int lcid, bool native);
// Loads the library of a locale and installs it; false when there is none.
bool LoadLanguageLibrary(int lcid, const QString &baseFileName = QString());
// Loads the library, sets the default locale when asked, re-translates the
// open windows; false (nothing changed) without a library.
bool ApplyLanguage(int lcid, bool setLocale, const QString &baseFileName = QString());
void ReloadOpenForms();
// Removes the installed library: the built-in English texts again.
void UnloadLanguageLibrary();
// The locale id whose library is installed (0 for none).
int CurrentResourceLocale();
int DefaultLocaleID();

class TLanguage
{
public:
    TLanguage(bool useNative, const QString &regKey, const QString &baseFileName = QString());
    void ChangeLanguage(int languageID, bool saveID, bool activate);

    const QList<QPair<QString, int>> &Languages() const { return FLanguages; }
    int langID() const { return FLanguageID; }
    int langidx() const { return FLanguageIndex; }
    int ReadStoredLanguageID() const;
    // The operator's message about a catalogue that could not be loaded: the
    // stored language's at creation, or one an activating change failed on.
    // Empty when there was none.
    QString CatalogueProblem() const { return FCatalogueProblem; }
    // The message for choosing this language now; empty when its catalogue loads.
    QString CatalogueProblem(int languageID) const { return LanguageLibraryProblem(languageID, FBase); }

private:
    QList<QPair<QString, int>> FLanguages;
    int FLanguageID = 9;
    int FLanguageIndex = -1;
    QString FRegistryKey;
    QString FBase;
    QString FCatalogueProblem;
};

// The one language object of the process (made by the data module).
TLanguage *Language();
void SetLanguage(std::unique_ptr<TLanguage> language);

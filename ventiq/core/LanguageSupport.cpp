/*
 * Finds, loads and switches the translation catalogues of the program, along with Qt's own
 * catalogue for the same language. A locale id is looked up in a fixed table, whose abbreviation
 * gives the file names to try; the first file that loads is installed. ApplyLanguage builds on
 * this and then updates the default locale, the crash report and the open windows. TLanguage sits
 * on top: it lists the usable languages, reads the stored choice and activates it at construction.
 * The installed translators and the current id are process-wide state shared by the free
 * functions.
 */
#include "ventiq/core/LanguageSupport.h"

#include "ventiq/core/FanInfoTexts.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

namespace LocaleTable {
namespace {
struct Entry
{
    int lcid;
    const char *abbreviation;
    const char *locale;
};
// The order of the rows matters: a neutral id takes the first row of its primary language, so
// de_DE has to precede de_CH and de_AT. All() and the listing of the libraries follow this order
// as well.
const Entry kTable[] = {
    {1031, "DEU", "de_DE"}, {2055, "DES", "de_CH"}, {3079, "DEA", "de_AT"}, {1033, "ENU", "en_US"},
    {2057, "ENG", "en_GB"}, {1036, "FRA", "fr_FR"}, {2060, "FRB", "fr_BE"}, {4108, "FRS", "fr_CH"},
    {1040, "ITA", "it_IT"}, {3082, "ESN", "es_ES"}, {1043, "NLD", "nl_NL"}, {2067, "NLB", "nl_BE"},
    {1045, "PLK", "pl_PL"}, {1029, "CSY", "cs_CZ"}, {1051, "SKY", "sk_SK"}, {1038, "HUN", "hu_HU"},
    {1053, "SVE", "sv_SE"}, {1030, "DAN", "da_DK"}, {1044, "NOR", "nb_NO"}, {1035, "FIN", "fi_FI"},
    {1049, "RUS", "ru_RU"}, {1055, "TRK", "tr_TR"}, {1032, "ELL", "el_GR"}, {1046, "PTB", "pt_BR"},
    {2070, "PTG", "pt_PT"}, {1041, "JPN", "ja_JP"}, {2052, "CHS", "zh_CN"}, {1028, "CHT", "zh_TW"},
    {1042, "KOR", "ko_KR"}, {1048, "ROM", "ro_RO"}, {1050, "HRV", "hr_HR"}, {1060, "SLV", "sl_SI"},
};

const Entry *find(int lcid)
{
    for (const Entry &e : kTable)
        if (e.lcid == lcid)
            return &e;
    // Only a neutral id falls back to its primary language: 9 has no row of its own, but 1033 &
    // 0x3FF = 9, so it finds en_US. An id with an unlisted sublanguage, such as 5127 (German,
    // 0x1407), stays unknown.
    if (!HasSublanguage(lcid))
        for (const Entry &e : kTable)
            if (Primary(e.lcid) == lcid)
                return &e;
    return nullptr;
}
} // namespace

QString Abbreviation(int lcid)
{
    const Entry *e = find(lcid);
    return e ? QString::fromLatin1(e->abbreviation) : QString();
}

QLocale Locale(int lcid)
{
    const Entry *e = find(lcid);
    if (!e)
        return QLocale::c();
    // For a neutral id only the language of the row is kept, and Qt chooses the territory itself.
    if (!HasSublanguage(lcid))
        return QLocale(QLocale(QString::fromLatin1(e->locale)).language());
    return QLocale(QString::fromLatin1(e->locale));
}

bool Known(int lcid) { return find(lcid) != nullptr; }

QList<int> All()
{
    QList<int> ids;
    for (const Entry &e : kTable)
        ids << e.lcid;
    return ids;
}
} // namespace LocaleTable

namespace {
QString baseName(const QString &given) { return given.isEmpty() ? OwnExecutablePath() : given; }

// Returns a reference to the pointer, so callers can both read and replace it. The slot owns the
// translator: whoever replaces it removes and deletes the old one; null means none is installed.
QTranslator *&installed()
{
    static QTranslator *t = nullptr;
    return t;
}

// Qt's own catalogue (the texts of its standard buttons and dialogs: "Ja",
// "Nein", "Abbrechen") in the language of the program's catalogue.
QTranslator *&qtInstalled()
{
    static QTranslator *t = nullptr;
    return t;
}

void unloadQtCatalogue()
{
    if (QTranslator *old = qtInstalled()) {
        QCoreApplication::removeTranslator(old);
        delete old;
        // The slot must not keep the deleted pointer, as the next call would delete it again.
        qtInstalled() = nullptr;
    }
}

void loadQtCatalogue(int lcid)
{
    unloadQtCatalogue();
    const QLocale locale = LocaleTable::Locale(lcid);
    // Qt's own texts are English already, and the C locale stands for an unknown id. The former
    // catalogue has been unloaded above, so the built-in texts show.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    auto t = std::make_unique<QTranslator>();
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt tries the full locale name first and then shorter ones, so qtbase_de serves de_DE. A
    // missing file is only a warning: the program's own catalogue stays in use and Qt's texts
    // appear in English.
    if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        Log()->Send(TLogging::LevelWarning, QStringLiteral("UpLanguageSupport"),
                    QStringLiteral("Qt-Sprachpaket fehlt: qtbase_") + locale.name() + QStringLiteral(" in ") + dir);
        return;
    }
    qtInstalled() = t.release();
    QCoreApplication::installTranslator(qtInstalled());
}
int g_resourceLocale = 0;
std::unique_ptr<TLanguage> g_language;

bool catalogueReadable(const QString &file)
{
    // Loads into a throwaway translator, so the test does not touch the installed one. A directory
    // of that name is turned down by isFile.
    QTranslator probe;
    return QFileInfo(file).isFile() && probe.load(file);
}

// The catalogue files of a locale in the order they are tried: the
// three-letter name first for a locale with a sublanguage, else the
// two-letter one. Empty for an unknown locale.
QStringList catalogueFiles(int lcid, const QString &baseFileName)
{
    const QString base = baseName(baseFileName);
    const QString e3 = LocaleTable::Abbreviation(lcid);
    if (e3.isEmpty())
        return {};
    const QString e2 = e3.left(2);
    // For 2055 this gives DES and then DE, for the neutral 7 DE and then DEU.
    const QStringList exts = LocaleTable::HasSublanguage(lcid) ? QStringList{e3, e2} : QStringList{e2, e3};
    QStringList files;
    for (const QString &ext : exts)
        files << base + QLatin1Char('.') + ext;
    return files;
}

// Tests presence only, not whether the file loads. The TLanguage constructor uses it to tell a
// missing English catalogue, which is normal, from one that is there but unusable.
bool anyCatalogueFile(int lcid, const QString &baseFileName)
{
    for (const QString &file : catalogueFiles(lcid, baseFileName))
        if (QFileInfo::exists(file))
            return true;
    return false;
}
} // namespace

QList<int> ListLanguageLibraries(const QString &baseFileName)
{
    const QString base = baseName(baseFileName);
    QList<int> ids;
    QStringList bad;
    // Only a catalogue that loads is offered: a damaged or unreadable one
    // would be chosen and then leave the program in its old language.
    auto usable = [&bad](const QString &file) {
        if (!QFileInfo::exists(file))
            return false;
        if (catalogueReadable(file))
            return true;
        // Several rows share a two-letter file: DEU, DES and DEA all test the DE one. The list
        // makes sure a bad file is logged once per call.
        if (!bad.contains(file)) {
            bad << file;
            Log()->Send(TLogging::LevelError, QStringLiteral("UpLanguageSupport"), QStringLiteral("Sprachpaket nicht lesbar: ") + file);
        }
        return false;
    };
    // A row can offer two ids: its own for the three-letter file and the neutral one for the
    // two-letter file. With only Ventiq.DE present, 7 is listed but 1031 is not, although
    // LoadLanguageLibrary(1031) would accept that file.
    for (int lcid : LocaleTable::All()) {
        const QString e3 = LocaleTable::Abbreviation(lcid);
        if (!ids.contains(lcid) && usable(base + QLatin1Char('.') + e3))
            ids << lcid;
        const int primary = LocaleTable::Primary(lcid);
        if (!ids.contains(primary) && usable(base + QLatin1Char('.') + e3.left(2)))
            ids << primary;
    }
    return ids;
}

QString LanguageLibraryProblem(int lcid, const QString &baseFileName)
{
    const QStringList files = catalogueFiles(lcid, baseFileName);
    if (files.isEmpty())
        return QString();
    QString unreadable;
    for (const QString &file : files) {
        if (!QFileInfo::exists(file))
            continue;
        // One loadable file is enough, even if one tried earlier is damaged, because
        // LoadLanguageLibrary goes on to the next file in the same way.
        if (catalogueReadable(file))
            return QString();
        if (unreadable.isEmpty())
            unreadable = file;
    }
    // No candidate exists, so the message names the file that would be tried first.
    if (unreadable.isEmpty())
        return QCoreApplication::translate("UpLanguageSupport", "The language catalogue %1 is missing.\nVentiq keeps the language it shows now.")
            .arg(QDir::toNativeSeparators(files.first()));
    QFile f(unreadable);
    // Opening the file separates the two causes: if it opens, the contents must be at fault; if
    // not, the system's error text is the reason, such as a lack of access rights.
    const QString reason = f.open(QIODevice::ReadOnly) ? QCoreApplication::translate("UpLanguageSupport", "the file is damaged or no catalogue")
                                                       : f.errorString();
    return QCoreApplication::translate("UpLanguageSupport", "The language catalogue %1 cannot be read: %2\nVentiq keeps the language it shows now.")
        .arg(QDir::toNativeSeparators(unreadable), reason);
}

QString LocaleDisplayName(int lcid, bool native)
{
    const QLocale l = LocaleTable::Locale(lcid);
    // The territory is named only for an id with a sublanguage: 1031 gives "German (Germany)", 7
    // just "German".
    const bool sub = LocaleTable::HasSublanguage(lcid);
    if (native)
        return sub ? QStringLiteral("%1 (%2)").arg(l.nativeLanguageName(), l.nativeTerritoryName())
                   : l.nativeLanguageName();
    return sub ? QStringLiteral("%1 (%2)").arg(QLocale::languageToString(l.language()),
                                                QLocale::territoryToString(l.territory()))
               : QLocale::languageToString(l.language());
}

bool LoadLanguageLibrary(int lcid, const QString &baseFileName)
{
    for (const QString &file : catalogueFiles(lcid, baseFileName)) {
        if (!QFileInfo(file).isFile())
            continue;
        auto t = std::make_unique<QTranslator>();
        if (!t->load(file)) {
            Log()->Send(TLogging::LevelError, QStringLiteral("UpLanguageSupport"),
                        QStringLiteral("Sprachpaket nicht lesbar: ") + file);
            continue;
        }
        // The old translator goes only now that the new one has loaded, so a failed attempt leaves
        // the present language in place.
        if (QTranslator *old = installed()) {
            QCoreApplication::removeTranslator(old);
            delete old;
        }
        installed() = t.release();
        QCoreApplication::installTranslator(installed());
        loadQtCatalogue(lcid);
        // Records the id asked for, not the file used: 1031 served by the two-letter file is still
        // 1031.
        g_resourceLocale = lcid;
        return true;
    }
    return false;
}

bool ApplyLanguage(int lcid, bool setLocale, const QString &baseFileName)
{
    if (!LoadLanguageLibrary(lcid, baseFileName))
        return false;
    if (setLocale) {
        QLocale::setDefault(LocaleTable::Locale(lcid));
        // The open windows take the new default as their locale (number
        // fields, date editors); Qt tells them only on this event.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QEvent e(QEvent::LocaleChange);
            QCoreApplication::sendEvent(app, &e);
        }
    }
    // A crash report in the interface's language.
    SetCrashReportGerman(LocaleTable::Locale(lcid).language() == QLocale::German);
    // The fan info titles of the plant view in the new language.
    FanInfoTexts::LoadInfoTitles();
    // Comes last, so that the forms re-translate with the catalogue and the default locale already
    // switched.
    ReloadOpenForms();
    return true;
}

void ReloadOpenForms()
{
    // Installing a catalogue already tells every widget; a form made while
    // none was installed hears it here once more, which is harmless.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Reached only in a widget application. Top-level windows are enough, because a widget passes
    // the language change on to its children.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QEvent e(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &e);
    }
}

int CurrentResourceLocale() { return g_resourceLocale; }

void UnloadLanguageLibrary()
{
    // Only the catalogues and the recorded id are reset; a default locale set by ApplyLanguage
    // stays.
    unloadQtCatalogue();
    if (QTranslator *old = installed()) {
        QCoreApplication::removeTranslator(old);
        delete old;
        installed() = nullptr;
    }
    g_resourceLocale = 0;
}

int DefaultLocaleID()
{
    // The default locale is the system's until QLocale::setDefault replaces it, so after
    // ApplyLanguage with setLocale the result follows the chosen language. Language and territory
    // must both match a row, else US English is returned.
    const QLocale sys = QLocale();
    for (int lcid : LocaleTable::All()) {
        const QLocale l = LocaleTable::Locale(lcid);
        if (l.language() == sys.language() && l.territory() == sys.territory())
            return lcid;
    }
    return 1033;
}

TLanguage::TLanguage(bool useNative, const QString &regKey, const QString &baseFileName)
    : FRegistryKey(regKey)
    , FBase(baseFileName)
{
    // Leading backslashes are removed before the key is first used, since ReadStoredLanguageID
    // builds the setting's name from it.
    while (FRegistryKey.startsWith(QLatin1Char('\\')))
        FRegistryKey.remove(0, 1);
    FLanguageID = ReadStoredLanguageID();
    int chosen = -1;
    int first = -1;
    for (int lcid : ListLanguageLibraries(FBase)) {
        QString name = LocaleDisplayName(lcid, useNative);
        if (lcid == 1028) {
            // Keeps the name up to and including the bracket and puts a fixed territory after it;
            // a name without a bracket stays as it is.
            const int p = name.indexOf(QLatin1Char('('));
            if (p >= 0)
                name = name.left(p + 1) + QStringLiteral("Taiwan)");
        }
        // Some native names begin in lower case, so "français" becomes "Français". Only a to z are
        // raised; "čeština" is left alone.
        if (!name.isEmpty() && name[0] >= QLatin1Char('a') && name[0] <= QLatin1Char('z'))
            name[0] = name[0].toUpper();
        // Inserts at the sorted place, ignoring case, so the list is alphabetical for display.
        // langidx() is a position in this order, not in the table.
        int pos = 0;
        while (pos < FLanguages.size() && FLanguages[pos].first.compare(name, Qt::CaseInsensitive) < 0)
            ++pos;
        FLanguages.insert(pos, {name, lcid});
        // The fallback is the first usable language in table order, not the first in the alphabet.
        if (first < 0)
            first = lcid;
        if (chosen < 0 && lcid == FLanguageID)
            chosen = lcid;
    }
    // The stored language whose catalogue cannot be loaded: the operator is
    // told at start (the program goes on in the language chosen instead).
    // English needs no catalogue: its texts are built in.
    const int stored = FLanguageID;
    if (chosen < 0 && (LocaleTable::Primary(stored) != 9 || anyCatalogueFile(stored, FBase)))
        FCatalogueProblem = LanguageLibraryProblem(stored, FBase);
    if (chosen < 0)
        chosen = first;
    // Activated without saving, so a fallback does not overwrite the stored choice, which is tried
    // again at the next start. With no usable catalogue nothing is activated: the stored id
    // remains and the index stays -1.
    if (chosen >= 0)
        ChangeLanguage(chosen, false, true);
}

int TLanguage::ReadStoredLanguageID() const
{
    try {
        const QString key = Settings::Key(FRegistryKey, QStringLiteral("Sprache"));
        const QVariant stored = Settings::Read(Settings::Scope::User, key);
        if (stored.isValid()) {
            bool ok = false;
            const int id = stored.toString().trimmed().toInt(&ok);
            if (ok)
                return id;
            Log()->Send(TLogging::LevelError, QStringLiteral("UpLanguageSupport"),
                        QStringLiteral("Ungültige Sprache: ") + stored.toString());
            // A stored value that is not a number counts as English and is left in the settings.
            return 9;
        }
        QSettings ini(QDir(DatabaseTools::DataFolder()).filePath(QStringLiteral("ventiq.ini")), QSettings::IniFormat);
        bool ok = false;
        int id = ini.value(QStringLiteral("sprache/initialid"), 9).toString().trimmed().toInt(&ok);
        if (!ok)
            id = 9;
        // Copies the initial id into the user's setting, although the method is const. From then
        // on the setting decides, and a later change to ventiq.ini has no effect for this user.
        Settings::Write(Settings::Scope::User, key, id);
        return id;
    } catch (...) {
        return 9;
    }
}

void TLanguage::ChangeLanguage(int languageID, bool saveID, bool activate)
{
    if (activate) {
        try {
            if (!ApplyLanguage(languageID, true, FBase)) {
                const QString problem = LanguageLibraryProblem(languageID, FBase);
                // An empty text is not taken over, so it cannot erase an earlier message.
                if (!problem.isEmpty())
                    FCatalogueProblem = problem;
            }
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, QStringLiteral("UpLanguageSupport"),
                        QStringLiteral("Fehler beim Laden eines Sprachpakets: ") + QString::fromUtf8(e.what()));
        }
    }
    // Also runs when the catalogue could not be loaded: langID() is then the language asked for,
    // while CurrentResourceLocale() still names the installed one. An id not in the list gives
    // index -1.
    FLanguageID = languageID;
    FLanguageIndex = -1;
    for (int i = 0; i < FLanguages.size(); ++i)
        if (FLanguages[i].second == languageID) {
            FLanguageIndex = i;
            break;
        }
    // Independent of activate: saving without activating leaves the present language on screen and
    // takes effect at the next start.
    if (saveID)
        Settings::Write(Settings::Scope::User, Settings::Key(FRegistryKey, QStringLiteral("Sprache")), languageID);
}

TLanguage *Language() { return g_language.get(); }
// Destroys the previous object, so pointers obtained from Language() must not be kept across this
// call. Until the first call Language() returns null.
void SetLanguage(std::unique_ptr<TLanguage> language) { g_language = std::move(language); }

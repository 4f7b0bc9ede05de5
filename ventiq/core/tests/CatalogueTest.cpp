// The texts of the windows as the operator reads them: every text the
// sources hand to tr() (collected by lupdate, with its context) is looked up
// in the shipped catalogues. English shows one spelling of each word, no
// known typo and no German word; German has a translation of every text of
// the windows.

#include "ventiq/core/tests/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {
struct TText
{
    QString context, source;
    bool numerus = false;
};

// Every translatable text of the program's sources.
QList<TText> programTexts(QString *error)
{
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("all.ts"));
    QProcess p;
    p.start(QStringLiteral(VENTIQ_LUPDATE), {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                              QDir(qEnvironmentVariable("VENTIQ_SOURCE_DIR")).filePath(QStringLiteral("ventiq")),
                                              QStringLiteral("-ts"), ts});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QFile f(ts);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no catalogue written");
        return {};
    }
    QList<TText> texts;
    QXmlStreamReader xml(&f);
    QString context;
    bool numerus = false;
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        else if (xml.name() == QLatin1String("source")) {
            // Control characters are written as <byte value="xd"/>.
            QString text;
            while (xml.readNext() != QXmlStreamReader::Invalid && !(xml.isEndElement() && xml.name() == QLatin1String("source"))) {
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("byte"))
                    text += QChar(xml.attributes().value(QLatin1String("value")).mid(1).toUInt(nullptr, 16));
            }
            texts.append({context, text, numerus});
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return texts;
}

bool isTestText(const TText &t) { return t.context.endsWith(QLatin1String("Test")); }

QString catalogue(const char *extension) { return QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq.") + QLatin1String(extension)); }
} // namespace

TEST(Texts, TheEnglishInterfaceUsesOneSpellingAndNoGermanWords)
{
    QString error;
    const QList<TText> texts = programTexts(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_GT(texts.size(), 1000);
    QTranslator english;
    ASSERT_TRUE(english.load(catalogue("EN")));
    // Rule, and what the text should say instead.
    const struct {
        const char *pattern, *instead;
    } rules[] = {
        {"\\b[Cc]olor", "colour"},
        {"\\bOk\\b|\\bok\\b", "OK"},
        {"[Rr]eceipt", "acknowledge"},
        {"\\b[Rr]elais", "relay"},
        {"[Dd]ialogue", "dialog"},
        {"isation", "ization"},
        {"occured|communicationt|[Aa]uthorizantions|priting|floar|\\bflor\\b|\\b[Aa]dress|succesful|sucessful|continous|carefull|[Uu]sefull|\\b[Aa]cess|"
         "apropriate|existant|cabeling|[Ss]erveraddress|testmail|Mailtest|dimentions|stillstand|none the less|Failurecode|IP-group",
         "the word spelt right"},
        {"\\b(Hilfe|Konfiguration|entfernen|Anwender|Schreibrechte|Abbrechen|Schließen|Speichern|Löschen)\\b", "the English word"},
        {"\\b(einfügen|leeren|löschen|Gerätekennung|waagerecht|senkrecht|Zeige|senden|Ventilator|Rechte|Vorhanden|aktualisieren|Fehler)\\b",
         "the English word"},
        {"\\ba (interface|IP|already|authorization|input|unused|error)\\b", "an"},
        {"\\bfab view\\b", "floor plan"},
    };
    QStringList found;
    for (const TText &t : texts) {
        if (isTestText(t))
            continue;
        // A text with a count is read as one and as two of it; a text with
        // a closing parenthesis and no opening one is a piece of a text
        // joined in code (its count put in front by hand).
        QStringList shownForms;
        for (const int n : t.numerus ? QList<int>{1, 2} : QList<int>{-1}) {
            QString shown = english.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData(), nullptr, n);
            if (shown.isEmpty())
                shown = t.source;
            shownForms << (n < 0 ? shown : QString(shown).replace(QStringLiteral("%n"), QString::number(n)));
        }
        for (const QString &shown : shownForms) {
            for (const auto &r : rules)
                if (QRegularExpression(QLatin1String(r.pattern)).match(shown).hasMatch())
                    found << QStringLiteral("%1: \"%2\" (%3)").arg(t.context, shown, QLatin1String(r.instead));
            if (t.numerus && QRegularExpression(QStringLiteral("\\w\\((s|es|ies)\\)")).match(shown).hasMatch())
                found << QStringLiteral("%1: \"%2\" (the singular or plural that the count needs)").arg(t.context, shown);
            if (shown.count(QLatin1Char(')')) > shown.count(QLatin1Char('(')))
                found << QStringLiteral("%1: \"%2\" (one whole text with its count)").arg(t.context, shown);
        }
    }
    EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(), "");
}

TEST(Texts, TheGermanCatalogueTranslatesEveryTextOfTheWindows)
{
    QString error;
    const QList<TText> texts = programTexts(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QTranslator german;
    ASSERT_TRUE(german.load(catalogue("DEU")));
    QStringList missing;
    for (const TText &t : texts)
        if (!isTestText(t) && german.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData()).isEmpty())
            missing << t.context + QStringLiteral(": ") + t.source;
    EXPECT_EQ(missing.size(), 0) << missing.mid(0, 30).join(QLatin1Char('\n')).toStdString();
}

// The catalogues read the other way round: a text the English program
// shows that is still German (a German source the English catalogue does
// not translate, or translates into German), and a German entry that only
// repeats an English source.
TEST(Texts, NoTextIsLeftInTheOtherLanguage)
{
    QString error;
    const QList<TText> texts = programTexts(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QTranslator english, german;
    ASSERT_TRUE(english.load(catalogue("EN")));
    ASSERT_TRUE(german.load(catalogue("DEU")));
    // German letters or words that no English text holds; English words
    // that no German text holds (names of the program's own, units and
    // the words both languages share stay out of the lists).
    const QRegularExpression germanText(QStringLiteral(
        "[äöüÄÖÜß]|\\b(und|oder|nicht|der|die|das|den|dem|des|ein|eine|einen|ist|sind|mit|für|von|zu|bei|auf|wird|werden|kein|keine|"
        "Relais|Gruppen|Vorhanden|Zeile|Spalte|Fehler|Ventilator|Lüfter|Schnittstelle|Anzeige|Daten|aktualisieren|pflegen)\\b"));
    const QRegularExpression englishText(QStringLiteral(
        "\\b(the|of|and|is|are|not|to|for|with|from|this|that|be|can|could|cannot|please|all|new|no|none|"
        "fan|fans|failure|failures|error|settings|user|users|value|values|list|show|refresh|take|data|view|relay|relays|"
        "inputs|groups|present|missing|file|select|open|close|save|delete|change|maintain|interface|line|down|computer|"
        "reachable|answer|report|time|date)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList germanInEnglish, englishInGerman;
    for (const TText &t : texts) {
        if (isTestText(t))
            continue;
        const QByteArray context = t.context.toUtf8(), source = t.source.toUtf8();
        QString shown = english.translate(context.constData(), source.constData());
        if (shown.isEmpty())
            shown = t.source;
        if (germanText.match(shown).hasMatch())
            germanInEnglish << t.context + QStringLiteral(": ") + shown;
        const QString deu = german.translate(context.constData(), source.constData());
        if (deu == t.source && !germanText.match(deu).hasMatch() && englishText.match(deu).hasMatch())
            englishInGerman << t.context + QStringLiteral(": ") + deu;
    }
    EXPECT_EQ(germanInEnglish.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(englishInGerman.join(QLatin1Char('\n')).toStdString(), "");
}

// The German catalogue calls a fan "Ventilator" throughout, as the program
// does almost everywhere.
TEST(Texts, TheGermanCatalogueUsesOneWordForAFan)
{
    QString error;
    const QList<TText> texts = programTexts(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QTranslator german;
    ASSERT_TRUE(german.load(catalogue("DEU")));
    QStringList other;
    const QRegularExpression word(QStringLiteral("Lüfter(?!ung)|Lüfer"));
    for (const TText &t : texts) {
        const QString deu = german.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData());
        if (!isTestText(t) && word.match(deu).hasMatch())
            other << t.context + QStringLiteral(": ") + deu;
    }
    EXPECT_EQ(other.join(QLatin1Char('\n')).toStdString(), "");
}

// Texts a window shows straight from the source, past every catalogue: a
// title, a label, a button, a heading, a tip or a message box given a
// literal that no tr() reaches. Names that read alike in both languages
// (OK, units, the program's name) are no texts to translate.
TEST(Texts, EveryShownTextGoesThroughTheCatalogue)
{
    const QRegularExpression call(QStringLiteral(
        R"re(\b(setWindowTitle|setText|setToolTip|setStatusTip|setPlaceholderText|setTitle|setHorizontalHeaderLabels|addItem|addTab|)re"
        R"re(setHeaderLabels|addMenu|action|MessageBoxes::\w+|QLabel|QPushButton|QCheckBox|QGroupBox|QRadioButton|QAction)\s*\()re"
        R"re((?:QStringLiteral\("[a-z]{1,3}_\w+"\),\s*)?\{?\s*QStringLiteral\("([^"]*)"\))re"));
    // An object name ("a_oeffnen", "mi_AddReceiver") is no text.
    const QRegularExpression objectName(QStringLiteral("^[a-z]{1,3}_\\w+$"));
    const QRegularExpression words(QStringLiteral("[A-Za-zÄÖÜäöüß]{3,}"));
    const QSet<QString> same{QStringLiteral("&OK"),  QStringLiteral("OK"),        QStringLiteral("Ventiq"), QStringLiteral("Ventiq "),
                             QStringLiteral("Ven"),  QStringLiteral("tiq"),       QStringLiteral("Ruvomarvo"), QStringLiteral("FNr."),
                             QStringLiteral("REST"), QStringLiteral("HTTPS"),     QStringLiteral("USB"),    QStringLiteral("Bluetooth"),
                             QStringLiteral("Port: %1"), QStringLiteral("Modbus"), QStringLiteral("MODBUS")};
    QStringList literal;
    int looked = 0;
    QDirIterator it(QDir(qEnvironmentVariable("VENTIQ_SOURCE_DIR")).filePath(QStringLiteral("ventiq")),
                    {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/tests/")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            ++looked;
            const QString text = hit.captured(2);
            if (!same.contains(text) && words.match(text).hasMatch() && !objectName.match(text).hasMatch())
                literal << QFileInfo(path).fileName() + QStringLiteral(": ") + hit.captured(1) + QStringLiteral("(\"") + text +
                               QStringLiteral("\")");
        }
    }
    EXPECT_GT(looked, 10);
    EXPECT_EQ(literal.join(QLatin1Char('\n')).toStdString(), "");
}

// A text looked up at run time under a context of the source's own choosing
// (QCoreApplication::translate, TranslateInContexts) is found only when that
// context is one that lupdate files texts under: a name of its own makes every
// translation of that file silently English.
TEST(Texts, EveryContextLookedUpAtRunTimeIsOneOfTheCatalogue)
{
    QString error;
    const QList<TText> texts = programTexts(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QSet<QString> contexts;
    for (const TText &t : texts)
        contexts.insert(t.context);
    const QRegularExpression single(QStringLiteral(R"re(QCoreApplication::translate\("([^"]+)")re"));
    const QRegularExpression list(QStringLiteral(R"re(TranslateInContexts\(\{([^}]*)\})re"));
    const QRegularExpression quoted(QStringLiteral(R"re("([^"]+)")re"));
    QStringList unknown;
    int looked = 0;
    QDirIterator it(QDir(qEnvironmentVariable("VENTIQ_SOURCE_DIR")).filePath(QStringLiteral("ventiq")),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/tests/")) || path.endsWith(QLatin1String("ContextTexts.h")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(f.readAll());
        QStringList named;
        for (auto m = single.globalMatch(source); m.hasNext();)
            named << m.next().captured(1);
        for (auto m = list.globalMatch(source); m.hasNext();)
            for (auto q = quoted.globalMatch(m.next().captured(1)); q.hasNext();)
                named << q.next().captured(1);
        for (const QString &context : named) {
            ++looked;
            if (!contexts.contains(context))
                unknown << QFileInfo(path).fileName() + QStringLiteral(": ") + context;
        }
    }
    EXPECT_GT(looked, 10);
    EXPECT_EQ(unknown.size(), 0) << unknown.join(QLatin1Char('\n')).toStdString();
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

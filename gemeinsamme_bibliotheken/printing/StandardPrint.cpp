#include "gemeinsamme_bibliotheken/printing/StandardPrint.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

TStandardPrint::TStandardPrint(const QString &reportTitel, const QString &reportKopf, const QStringList &spalten,
                               std::unique_ptr<TPageDevice> device)
{
    InitDefaults(std::move(device));
    aStandardTitel = reportTitel;
    Titel = reportKopf;
    isInit = true;
    for (int i = 0; i < spalten.size(); ++i)
        ParseSpalten(spalten[i].trimmed(), i);
}

TStandardPrint::TStandardPrint(const QString &reportTitel, const QString &reportKopf, const QString &spalten,
                               std::unique_ptr<TPageDevice> device)
{
    InitDefaults(std::move(device));
    aStandardTitel = reportTitel;
    Titel = reportKopf;
    isInit = true;
    const QStringList entries = spalten.split(QLatin1Char(';'));
    for (int i = 0; i < entries.size(); ++i)
        ParseSpalten(entries[i], i);
}

TStandardPrint::TStandardPrint(std::unique_ptr<TPageDevice> device)
{
    InitDefaults(std::move(device));
}

TStandardPrint::~TStandardPrint() = default;

void TStandardPrint::InitDefaults(std::unique_ptr<TPageDevice> device)
{
    Druck = std::make_unique<TStdDrucker>(nullptr, std::move(device));
}

void TStandardPrint::ParseSpalten(const QString &entry, int column)
{
    if (column < 0 || column > 64)
        throw ERangeError("column number out of range");
    if (entry.isEmpty()) {
        SpaltenListe.append(qMakePair(QString(), 0));
        return;
    }
    if (!entry.startsWith(QLatin1Char('('))) {
        SpaltenListe.append(qMakePair(entry, 0));
        if (column == 0) {
            Tab[0] = 1;
            Tabanz = qMax(Tabanz, 1);
        }
        return;
    }
    const int close = entry.indexOf(QLatin1Char(')'));
    if (close < 0)
        throw EConvertError("column entry without closing bracket");
    const QStringList parts = entry.mid(1, close - 1).split(QLatin1Char(','));
    auto number = [](const QString &text) {
        const QString t = text.trimmed();
        int64_t v = 0;
        if (t.isEmpty())
            throw EConvertError("column entry without a number");
        for (QChar c : t) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                throw EConvertError("column entry with a character that is not a digit");
            v = v * 10 + (c.unicode() - '0');
            if (v > 65535)
                throw ERangeError("column position or width out of range");
        }
        return int(v);
    };
    if (parts.size() > 2)
        throw EConvertError("column entry with more than position and width");
    const int position = number(parts[0]);
    const int width = parts.size() > 1 ? number(parts[1]) : 0;
    Tab[size_t(column)] = uint16_t(position);
    Tabanz = qMax(Tabanz, column + 1);
    SpaltenListe.append(qMakePair(entry.mid(close + 1), width));
}

void TStandardPrint::copyColumns()
{
    Druck->anzTab = ToWord(Tabanz);
    for (int i = 0; i <= Tabanz && i <= 64; ++i)
        Druck->Tabposition[size_t(i)] = Tab[size_t(i)];
}

void TStandardPrint::SetSpaltenFormat(const QStringList &spalten, bool autoDruck)
{
    SpaltenListe.clear();
    Tab.fill(0);
    Tabanz = 0;
    for (int i = 0; i < spalten.size(); ++i)
        ParseSpalten(spalten[i].trimmed(), i);
    if (!isInit) {
        copyColumns();
        if (autoDruck)
            DruckeKopfZeile();
    }
}

void TStandardPrint::SetSpaltenFormat(const QString &spalten, bool autoDruck)
{
    SpaltenListe.clear();
    Tab.fill(0);
    Tabanz = 0;
    const QStringList entries = spalten.split(QLatin1Char(';'));
    for (int i = 0; i < entries.size(); ++i)
        ParseSpalten(entries[i], i);
    if (!isInit) {
        copyColumns();
        if (autoDruck)
            DruckeKopfZeile();
    }
}

void TStandardPrint::SetTabulator(const QList<int> &position)
{
    if (position.size() > 65)
        throw ERangeError("more than 65 columns");
    Tabanz = int32_t(position.size());
    for (int i = 0; i < position.size(); ++i) {
        Tab[size_t(i)] = ToWord(position[i]);
        Druck->Tabposition[size_t(i)] = Tab[size_t(i)];
    }
    Druck->anzTab = ToWord(Tabanz);
}

void TStandardPrint::SchriftHoehe(int hoehe)
{
    Druck->DefaultHeight = ToWord(hoehe);
}

QString TStandardPrint::nowText() const
{
    // The locale's short date and its time of day without a zone.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), timeFormat.trimmed());
}

void TStandardPrint::BeginDoc()
{
    Druck->Orientation = QuerFormat ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
    Druck->oben = ToWord(Randoben);
    Druck->unten = ToWord(Randunten);
    Druck->links = ToWord(Randlinks);
    Druck->rechts = ToWord(Randrechts);
    Druck->Durchschuss = Durchschuss;
    Druck->SpalteOffset = float(Spaltenoffset);
    Druck->Rahmenform = Rahmenform;
    Druck->Title = Titel;
    Blatt = 0;
    Druck->BeginDoc();
    Druck->InitTabFeld();
    if (FFit && !fitColumns() && FFitLandscape && !QuerFormat) {
        // Too wide for the portrait page: the document starts again on a
        // landscape page (nothing has been printed yet).
        QuerFormat = true;
        Druck->Orientation = TPrinterOrientation::poLandscape;
        Druck->BeginDoc();
        Druck->InitTabFeld();
        fitColumns();
    }
    // A table whose short columns would wrap at the print size is laid out
    // again a point smaller, down to FitMinHeight.
    while (FFit && FShortColumnsWrap && FitMinHeight > 0 && Druck->DefaultHeight > FitMinHeight) {
        Druck->DefaultHeight = ToWord(Druck->DefaultHeight - 1);
        Druck->BeginDoc();
        Druck->InitTabFeld();
        fitColumns();
    }
    copyColumns();
    if (TimeStamp)
        Writeln(QStringLiteral(" ~H8 ~X(") + nowText() + QStringLiteral(")  "));
    // A report whose title is its heading prints it once, as the heading.
    if (!aStandardTitel.isEmpty() && aStandardTitel != Titel)
        Writeln(aStandardTitel);
    Druck->Nl();
    Writeln(QStringLiteral("~H14~B~Z") + Titel);
    if (KopfZeileAutoDruck)
        DruckeKopfZeile();
    isExec = false;
    isInit = false;
}

void TStandardPrint::FitColumns(const QList<QVariantList> &rows, int shrink, bool landscape, bool spread)
{
    FFitLandscape = landscape;
    FFitSpread = spread;
    FFitRows.clear();
    for (const QVariantList &row : rows) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << ValueText(v);
        FFitRows << texts;
    }
    FShrink = shrink;
    FFit = true;
}

bool TStandardPrint::fitColumns()
{
    const int columns = Tabanz - 1; // the last entry is the table's right end
    if (columns < 1 || Druck->pxmm <= 0)
        return true;
    // Measured in the fonts the rows and the header are printed in.
    const TPrintFont saved = Druck->Font;
    TPrintFont rowFont;
    rowFont.Name = PrintDefaultFontName;
    rowFont.Size = Druck->DefaultHeight;
    TPrintFont titleFont = rowFont;
    titleFont.Bold = SpaltenTitelBold;
    const double pxmm = Druck->pxmm;
    // Room between two columns: the offset every piece is printed at, and
    // as much again before the next column.
    const int gapPx = int(std::ceil(2 * Spaltenoffset * pxmm)) + 1;
    QList<int> widths(columns, 0);
    Druck->Font = titleFont;
    for (int i = 0; i < columns && i < SpaltenListe.size(); ++i)
        for (const QString &part : SpaltenListe[i].first.split(QStringLiteral("\\n")))
            widths[i] = qMax(widths[i], Druck->TextWidth(part));
    const QList<int> titleWidths = widths;
    // The widest piece of a value that a line break cannot split (a word
    // up to a blank, a hyphen or a slash): a column that gives way keeps
    // that width where the page has room for it, so that only long texts
    // wrap, and between their words.
    QList<int> wordWidths = titleWidths;
    static const QRegularExpression breaks(QStringLiteral("(?<=[ /-])"));
    Druck->Font = rowFont;
    for (const QStringList &row : FFitRows)
        for (int i = 0; i < columns && i < row.size(); ++i) {
            widths[i] = qMax(widths[i], Druck->TextWidth(row[i]));
            for (const QString &word : row[i].split(breaks, Qt::SkipEmptyParts))
                wordWidths[i] = qMax(wordWidths[i], Druck->TextWidth(word.trimmed()));
        }
    Druck->Font = saved;
    // Whole mm per column (the tab stops are whole mm), rounded up so that
    // no text reaches the next column.
    QList<int> mm(columns, 0);
    for (int i = 0; i < columns; ++i)
        mm[i] = int(std::ceil((widths[i] + gapPx) / pxmm));
    // The page's room right of the first column's position.
    const int roomMm = int(std::floor((Druck->rrechts - Druck->rlinks) / pxmm)) - Tab[0];
    int total = 0;
    for (int w : mm)
        total += w;
    FCutWidthPx = QList<int>(columns, -1);
    FShortColumnsWrap = false;
    const bool fits = total <= roomMm;
    if (!fits && FShrink >= 0 && FShrink < columns)
        shareTheRoom(mm, titleWidths, wordWidths, roomMm, gapPx);
    if (fits && FFitSpread && total < roomMm) {
        // Whole mm for every left-aligned column (a right-aligned one stays
        // at its width, by its title), the remainder to the first ones.
        QList<int> wide;
        for (int i = 0; i < columns; ++i)
            if (i >= SpaltenListe.size() || SpaltenListe[i].second <= 0)
                wide << i;
        const int extra = roomMm - total;
        for (int k = 0; k < wide.size(); ++k)
            mm[wide[k]] += extra / int(wide.size()) + (k < extra % int(wide.size()) ? 1 : 0);
    }
    int at = Tab[0];
    for (int i = 0; i < columns; ++i) {
        if (i < SpaltenListe.size() && SpaltenListe[i].second > 0)
            SpaltenListe[i].second = mm[i] - Spaltenoffset; // right-aligned, its room less the gap before the next
        at += mm[i];
        Tab[size_t(i + 1)] = ToWord(at);
    }
    return fits;
}

void TStandardPrint::shareTheRoom(QList<int> &mm, const QList<int> &titleWidths, const QList<int> &wordWidths, int roomMm,
                                  int gapPx)
{
    // The widest left-aligned columns give way first, down to the width of
    // the next widest, until the row fits (a level every such column is cut
    // to, none below its title): one long text does not squeeze the others
    // to their titles. A right-aligned column (a number, a date) keeps its
    // width. A column that gives way wraps its values; none goes below its
    // widest word where the page has room for every column's widest word,
    // else below its title.
    const double pxmm = Druck->pxmm;
    const int columns = int(mm.size());
    QList<int> floorMm(columns, 0);
    QList<bool> cuttable(columns, false);
    int fixed = 0, words = 0;
    for (int i = 0; i < columns; ++i) {
        cuttable[i] = i >= SpaltenListe.size() || SpaltenListe[i].second <= 0 || i == FShrink;
        floorMm[i] = qMin(mm[i], int(std::ceil((wordWidths[i] + gapPx) / pxmm)));
        if (!cuttable[i])
            fixed += mm[i];
        else
            words += floorMm[i];
    }
    if (fixed + words > roomMm) {
        FShortColumnsWrap = true;
        for (int i = 0; i < columns; ++i)
            floorMm[i] = int(std::ceil((titleWidths[i] + gapPx) / pxmm));
    } else {
        // A column no wider than an even share of the page (a date, a time)
        // stays whole when the wider ones can give way enough: only the
        // long texts wrap.
        const int share = roomMm / qMax(1, columns);
        int keep = fixed, rest = 0;
        for (int i = 0; i < columns; ++i)
            if (cuttable[i])
                (mm[i] <= share ? keep : rest) += mm[i] <= share ? mm[i] : floorMm[i];
        if (keep + rest <= roomMm) {
            for (int i = 0; i < columns; ++i)
                if (cuttable[i] && mm[i] <= share) {
                    cuttable[i] = false;
                    fixed += mm[i];
                }
        } else {
            FShortColumnsWrap = true;
        }
    }
    // The highest level at which the cuttable columns fit the room.
    auto need = [&](int level) {
        int sum = fixed;
        for (int i = 0; i < columns; ++i)
            if (cuttable[i])
                sum += qMax(floorMm[i], qMin(mm[i], level));
        return sum;
    };
    int lo = 0, hi = 0;
    for (int i = 0; i < columns; ++i)
        hi = qMax(hi, mm[i]);
    while (lo < hi) {
        const int level = (lo + hi + 1) / 2;
        if (need(level) <= roomMm)
            lo = level;
        else
            hi = level - 1;
    }
    for (int i = 0; i < columns; ++i) {
        if (!cuttable[i] || mm[i] <= qMax(lo, floorMm[i]))
            continue;
        mm[i] = qMax(lo, floorMm[i]);
        FCutWidthPx[i] = int(mm[i] * pxmm) - gapPx;
    }
}

QStringList TStandardPrint::wrapped(const QString &text, int column)
{
    if (!FFit || column < 0 || column >= FCutWidthPx.size() || FCutWidthPx[column] < 0)
        return {text};
    const int room = FCutWidthPx[column];
    const TPrintFont saved = Druck->Font;
    TPrintFont rowFont;
    rowFont.Name = PrintDefaultFontName;
    rowFont.Size = Druck->DefaultHeight;
    Druck->Font = rowFont;
    // Each line takes as much of the rest as fits, broken after a blank, a
    // hyphen or a slash where the text has one, else between two
    // characters; nothing of the text is left out.
    QStringList lines;
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        if (Druck->TextWidth(rest) <= room) {
            lines << rest;
            break;
        }
        int lo = 1, hi = int(rest.size());
        while (lo < hi) {
            const int keep = (lo + hi + 1) / 2;
            if (Druck->TextWidth(rest.left(keep)) <= room)
                lo = keep;
            else
                hi = keep - 1;
        }
        int cut = lo;
        for (int i = lo; i > 0; --i) {
            const QChar c = rest.at(i - 1);
            if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('/')) {
                cut = i;
                break;
            }
        }
        // A surrogate pair stays whole.
        if (cut < rest.size() && cut > 1 && rest.at(cut).isLowSurrogate())
            --cut;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    Druck->Font = saved;
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

void TStandardPrint::DruckeKopfZeile()
{
    if (SpaltenListe.isEmpty())
        return;
    const QString split = QStringLiteral("\\n");
    QStringList first, second;
    bool two = false;
    for (const auto &column : SpaltenListe) {
        const int at = column.first.indexOf(split);
        QString a = at >= 0 ? column.first.left(at) : column.first;
        QString b = at >= 0 ? column.first.mid(at + 2) : QString();
        two = two || at >= 0;
        if (!a.isEmpty() && SpaltenTitelBold)
            a.prepend(QStringLiteral("~B "));
        if (!b.isEmpty() && SpaltenTitelBold)
            b.prepend(QStringLiteral("~B "));
        first << a;
        second << b;
    }
    StartAutotabelle = Druck->ypos;
    const QString rule = (aAutoTabelle ? QStringLiteral("~LH T0-1,T%1,10,2") : QStringLiteral("~LH T0,T%1,10,2")).arg(Tabanz - 1);
    Writeln(rule);
    Writeln(first.join(QLatin1Char('\t')));
    if (two)
        Writeln(second.join(QLatin1Char('\t')));
    Writeln(QStringLiteral("~V1"));
    Writeln(rule);
}

void TStandardPrint::feed(float mm)
{
    Druck->Writeln(QStringLiteral("~V") + QString::number(double(mm), 'f', 1));
}

bool TStandardPrint::reportLine(const QString &dat, bool data)
{
    if (Druck->RestZeilen() < 1 && !FInNewPage) {
        if (aAutoTabelle)
            CloseAutoTable();
        NewPage();
    }
    if (data)
        Druck->WritelnNoEscapes(dat);
    else
        Druck->Writeln(dat);
    if (isInit)
        return false;
    const float d = Durchschuss > 0 ? Durchschuss : 1.0f;
    if (azweizeilig)
        feed(2.0f);
    if (aLeseLinie) {
        if (!azweizeilig)
            feed(d / 2);
        Druck->Writeln(QStringLiteral("~V1"));
        EndeAutoTabelle = Druck->ypos;
        Druck->Writeln((aAutoTabelle ? QStringLiteral("~LH T0-1,T%1,1,2") : QStringLiteral("~LH T0,T%1,1,2")).arg(Tabanz - 1));
        feed(d / 2);
        return false;
    }
    if (azweizeilig)
        feed(d);
    return Druck->TestBlattEnde(0);
}

bool TStandardPrint::Writeln(const QString &dat)
{
    return reportLine(dat, false);
}

bool TStandardPrint::Writeln(const QStringList &dat)
{
    bool result = false;
    for (const QString &line : dat)
        result = Writeln(line);
    return result;
}

QString TStandardPrint::ValueText(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral(" ");
    case QMetaType::QChar:
        return QString(value.toChar());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QString(QChar(value.value<char>()));
    case QMetaType::Double:
    case QMetaType::Float: {
        double v = value.toDouble();
        if (v != 0 && std::isfinite(v) && FloatPrecision > 0) {
            const double magnitude = std::floor(std::log10(std::fabs(v)));
            const double scale = std::pow(10.0, FloatPrecision - 1 - magnitude);
            v = std::round(v * scale) / scale;
        }
        const QLocale locale;
        return locale.toCurrencyString(v, locale.currencySymbol(), FloatDigits);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString();
    default:
        return QStringLiteral("Unknown type: %1").arg(value.typeId());
    }
}

bool TStandardPrint::Zeile(const QVariantList &dat)
{
    // A value wider than its column goes on further lines of its row; the
    // row's lines stay together on one page.
    QList<QStringList> cells;
    int lines = 1;
    for (int i = 0; i < dat.size(); ++i) {
        // Values are data: line breaks and TABs become blanks so that the
        // row keeps its columns.
        QString t = ValueText(dat[i]);
        for (QChar &c : t) {
            if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = QLatin1Char(' ');
        }
        cells << wrapped(t, i);
        lines = qMax(lines, int(cells.last().size()));
    }
    if (lines > 1 && !FInNewPage && Druck->RestZeilen() < lines) {
        if (aAutoTabelle)
            CloseAutoTable();
        NewPage();
    }
    bool full = false;
    for (int line = 0; line < lines; ++line) {
        QStringList texts;
        for (int i = 0; i < cells.size(); ++i) {
            // A tilde is doubled so that it prints as itself; only the
            // column's own alignment is markup.
            QString t = cells[i].value(line);
            t.replace(PrintEscapeChar, QString(PrintEscapeChar) + PrintEscapeChar);
            if (!t.isEmpty() && i < SpaltenListe.size() && SpaltenListe[i].second > 0)
                t.prepend(QStringLiteral("%1R[%2]").arg(PrintEscapeChar).arg(SpaltenListe[i].second));
            texts << t;
        }
        // The rule and the spacing after a row come after its last line.
        const bool last = line + 1 == lines;
        const bool rule = aLeseLinie, twoLines = azweizeilig;
        if (!last)
            aLeseLinie = azweizeilig = false;
        full = reportLine(texts.join(QLatin1Char('\t')), true);
        aLeseLinie = rule;
        azweizeilig = twoLines;
    }
    return full;
}

void TStandardPrint::NewPage()
{
    // Lines of the new page's head never break the page again.
    const bool outer = !FInNewPage;
    FInNewPage = true;
    struct Reset
    {
        bool &flag;
        bool outer;
        ~Reset()
        {
            if (outer)
                flag = false;
        }
    } reset{FInNewPage, outer};
    Druck->NewPage();
    if (TimeStamp)
        Writeln(QStringLiteral(" ~H8 ~D150(") + nowText() + QStringLiteral(")"));
    ++Blatt;
    if (!Titel.isEmpty()) {
        Writeln(QStringLiteral("~H10 Fortsetzungsblatt  %1 zu ").arg(Blatt) + Titel);
        Writeln(QStringLiteral("~V5"));
    }
    if (KopfZeileAutoDruck)
        DruckeKopfZeile();
}

void TStandardPrint::Zweizeilig(bool freigabe)
{
    azweizeilig = freigabe;
    Durchschuss = freigabe ? 2.0f : 0.5f;
}

void TStandardPrint::AutoTabEnde()
{
    if (aAutoTabelle)
        CloseAutoTable();
    aAutoTabelle = false;
}

void TStandardPrint::StartBox()
{
    Startboxpos = Druck->ypos;
}

void TStandardPrint::Box(const QString &links, const QString &rechts, const QString &optionen)
{
    Druck->Markypos[1] = Startboxpos;
    Druck->Markypos[2] = Druck->ypos;
    QString line = QStringLiteral("~BOX ") + links + QStringLiteral(",M1,") + rechts + QStringLiteral("M2");
    if (!optionen.isEmpty())
        line += QStringLiteral(",") + optionen;
    Druck->Writeln(line);
}

void TStandardPrint::Linie(const QString &von, const QString &bis, int staerke, float aVorschub)
{
    EndeAutoTabelle = Druck->ypos + 1;
    Writeln(QStringLiteral("~LH ") + von + QLatin1Char(',') + bis + QLatin1Char(',') + QString::number(staerke));
    if (aVorschub > 0)
        feed(aVorschub);
}

void TStandardPrint::TabLinieVertikal(const QList<int> &position)
{
    Druck->Markypos[1] = StartAutotabelle;
    Druck->Markypos[2] = EndeAutoTabelle;
    for (int n : position)
        Druck->Writeln(QStringLiteral("~LV M1,M2,*2,T%1").arg(n));
}

void TStandardPrint::Vorschub(float mm)
{
    Druck->Vorschub(mm);
}

int TStandardPrint::RestZeilen()
{
    return Druck->RestZeilen();
}

void TStandardPrint::CloseAutoTable()
{
    if (EndeAutoTabelle <= 0) {
        EndeAutoTabelle = Druck->ypos;
        Druck->Writeln(QStringLiteral("~LH T0,T%1,1,2").arg(Tabanz - 1));
    }
    Druck->Markypos[1] = StartAutotabelle;
    Druck->Markypos[2] = EndeAutoTabelle;
    Druck->Writeln(QStringLiteral("~LV M1,M2,*10,T0-1"));
    for (int i = 1; i <= Tabanz; ++i)
        Druck->Writeln(QStringLiteral("~LV M1,M2,*10,T%1").arg(i));
    Druck->ypos = EndeAutoTabelle;
    Druck->Writeln(QStringLiteral("~LH T0-1,T%1,10,2").arg(Tabanz - 1));
}

void TStandardPrint::EndDoc()
{
    if (aAutoTabelle)
        CloseAutoTable();
    isExec = true;
    Druck->EndDoc();
}

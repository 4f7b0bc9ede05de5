#pragma once
// A report printed as a table: a time stamp, a title line, a large centred
// heading, a column header between two rules, then one row per call, with
// page breaks, a continuation heading and the column header again on every
// further page. It owns one page printer and speaks to it in print markup;
// the values of a row are data and are printed as they stand.
//
// Column entry: "(" position [ "," width ] ")" title, position and width in
// whole mm; the width right-aligns the column's values; "\n" (backslash, n)
// in a title splits it onto two header lines.

#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <memory>

class TStandardPrint
{
public:
    TStandardPrint(const QString &reportTitel, const QString &reportKopf, const QStringList &spalten,
                   std::unique_ptr<TPageDevice> device = nullptr);
    // Columns as one text of ";"-separated entries (not trimmed).
    TStandardPrint(const QString &reportTitel, const QString &reportKopf, const QString &spalten,
                   std::unique_ptr<TPageDevice> device = nullptr);
    explicit TStandardPrint(std::unique_ptr<TPageDevice> device = nullptr);
    ~TStandardPrint();
    TStandardPrint(const TStandardPrint &) = delete;
    TStandardPrint &operator=(const TStandardPrint &) = delete;

    // Column titles with their right-alignment width in mm (0 = none).
    QList<QPair<QString, int>> SpaltenListe;
    QString aStandardTitel;
    QString Titel;
    bool isExec = false;
    bool isInit = false;
    int32_t Tabanz = 0;
    int32_t Blatt = 0;
    int32_t Startboxpos = 0;
    std::array<uint16_t, 65> Tab{};
    std::unique_ptr<TStdDrucker> Druck;
    bool TimeStamp = true;
    bool azweizeilig = false;
    bool aLeseLinie = false;
    bool aAutoTabelle = false;
    bool QuerFormat = false;
    int32_t StartAutotabelle = -1;
    int32_t EndeAutoTabelle = -1;
    int32_t Randlinks = 10;
    int32_t Randrechts = 5;
    int32_t Randoben = 5;
    int32_t Randunten = 5;
    float Durchschuss = 0.5f;
    int32_t Spaltenoffset = 2;
    int32_t FloatPrecision = 8;
    int32_t FloatDigits = 2;
    bool SpaltenTitelBold = true;
    TRahmenform Rahmenform = kein_Rahmen;
    bool KopfZeileAutoDruck = true;

    void SetSpaltenFormat(const QStringList &spalten, bool autoDruck);
    void SetSpaltenFormat(const QString &spalten, bool autoDruck);
    void SetTabulator(const QList<int> &position);
    void SchriftHoehe(int hoehe);

    // Lays the columns out from their texts instead of the given positions:
    // each column as wide as its widest title (bold) or value in the print
    // font, from the first column's position on. When the row is wider than
    // the page, the widest left-aligned columns give way, each to the same
    // width at most (none below its title), and a value wider than its
    // column wraps onto further lines of its row: nothing is cut. Column
    // `shrink` (a name) gives way like the others.
    // Call before BeginDoc with every row that
    // follows; the last column entry (the table's right end) moves too.
    // landscape: a table too wide for a portrait page turns the page first.
    // spread: a table narrower than the page shares the rest of the page's
    // width out among its columns, so that it runs from margin to margin.
    void FitColumns(const QList<QVariantList> &rows, int shrink, bool landscape = false, bool spread = false);
    // With FitColumns: the smallest print size (pt) the rows may step down
    // to, a point at a time, while a short column (no wider than an even
    // share of the page) would wrap; 0 keeps the size.
    int32_t FitMinHeight = 0;

    void BeginDoc();
    void EndDoc();
    void NewPage();
    void DruckeKopfZeile();

    // One table row; true when the page is full.
    bool Zeile(const QVariantList &dat);
    // One report line in print markup; true when the page is full.
    bool Writeln(const QString &dat);
    bool Writeln(const QStringList &dat);

    void LeseLinie(bool freigabe) { aLeseLinie = freigabe; }
    void AutoTabelle(bool freigabe) { aAutoTabelle = freigabe; }
    void Zweizeilig(bool freigabe);
    void AutoTabEnde();
    void StartBox();
    void Box(const QString &links, const QString &rechts, const QString &optionen);
    void Linie(const QString &von, const QString &bis, int staerke, float aVorschub);
    void TabLinieVertikal(const QList<int> &position);
    void Vorschub(float mm);
    int RestZeilen();
    void CloseAutoTable();

    // The text of a value in a row.
    QString ValueText(const QVariant &value) const;

private:
    void InitDefaults(std::unique_ptr<TPageDevice> device);
    void ParseSpalten(const QString &entry, int column);
    void copyColumns();
    bool reportLine(const QString &dat, bool data);
    void feed(float mm);
    QString nowText() const;

    // False when the columns had to give way.
    bool fitColumns();
    void shareTheRoom(QList<int> &mm, const QList<int> &titleWidths, const QList<int> &wordWidths, int roomMm, int gapPx);
    // The lines of a value in its column: one, or as many as it needs where
    // the column gave way.
    QStringList wrapped(const QString &text, int column);

    bool FInNewPage = false;
    QList<QStringList> FFitRows;
    int FShrink = -1;
    bool FFit = false;
    bool FFitLandscape = false;
    bool FFitSpread = false;
    QList<int> FCutWidthPx; // per column the room of its values when they wrap, else -1
    bool FShortColumnsWrap = false;
};

#pragma once
// Reading PDF files in tests with poppler's tools: the words of each page
// with their boxes in points (pdftotext -bbox), a page rendered to an image
// (pdftoppm), and the standard error of this process captured to a text.

#include <QImage>
#include <QList>
#include <QString>

struct PdfWord
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QString text;
};

struct PdfPage
{
    double width = 0, height = 0;
    QList<PdfWord> words;
    // The words joined by blanks in reading order.
    QString Text() const;
    // The first word with this text, or nullptr.
    const PdfWord *Find(const QString &text) const;
    // Words on one line with the given word (same top, within 1 pt), left to right.
    QList<PdfWord> LineOf(const PdfWord &word) const;
    // The cells of a table row: the words on the line of `word`, joined
    // where the gap between two words is at most gapPt (a blank inside a
    // cell), split where it is wider (the room between two columns).
    QList<PdfWord> CellsOf(const PdfWord &word, double gapPt = 5.0) const;
};

// Empty when pdftotext and pdftoppm are there, else what is missing.
QString PdfToolsMissing();
// The pages of a PDF file; empty when it cannot be read.
QList<PdfPage> PdfWords(const QString &pdfFile);
QList<PdfPage> PdfWordsOfData(const QByteArray &pdf);
// Page n (1-based) rendered at dpi; a null image on failure.
QImage RenderPdfPage(const QString &pdfFile, int page, int dpi);

// Captures what this process writes to standard error meanwhile.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    QString Text();

private:
    int FSaved = -1;
    QString FPath;
    bool FDone = false;
};

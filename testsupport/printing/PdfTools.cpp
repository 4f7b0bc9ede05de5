/*
 * Runs poppler's command line tools as child processes and turns their output into page, word and
 * image values. PdfWords() is the core: PdfWordsOfData() feeds it through a temporary file, and
 * the PdfPage methods search and group the words it found. A tool that fails or takes over a
 * minute gives an empty result, not an error text. StderrCapture stands apart and redirects the
 * process's standard error descriptor to a file.
 */
#include "testsupport/printing/PdfTools.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextDocumentFragment>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

QString PdfPage::Text() const
{
    QStringList t;
    for (const PdfWord &w : words)
        t << w.text;
    return t.join(QLatin1Char(' '));
}

const PdfWord *PdfPage::Find(const QString &text) const
{
    for (const PdfWord &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

QList<PdfWord> PdfPage::LineOf(const PdfWord &word) const
{
    QList<PdfWord> line;
    // Either edge may agree, so words of different height on one line are still found. The given
    // word itself is part of the result.
    for (const PdfWord &w : words)
        if (std::abs(w.y0 - word.y0) < 1.0 || std::abs(w.y1 - word.y1) < 1.0)
            line << w;
    std::sort(line.begin(), line.end(), [](const PdfWord &a, const PdfWord &b) { return a.x0 < b.x0; });
    return line;
}

QList<PdfWord> PdfPage::CellsOf(const PdfWord &word, double gapPt) const
{
    QList<PdfWord> cells;
    for (const PdfWord &w : LineOf(word)) {
        // The gap runs from the right edge of the cell so far to the next word. With gapPt 5, a
        // cell ending at 100 takes in a word starting at 104, while one starting at 112 opens a
        // new cell.
        if (!cells.isEmpty() && w.x0 - cells.last().x1 <= gapPt) {
            PdfWord &c = cells.last();
            c.text += QLatin1Char(' ') + w.text;
            c.x1 = std::max(c.x1, w.x1);
            c.y0 = std::min(c.y0, w.y0);
            c.y1 = std::max(c.y1, w.y1);
        } else {
            cells << w;
        }
    }
    return cells;
}

QString PdfToolsMissing()
{
    QStringList missing;
    for (const char *tool : {"pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    return missing.isEmpty() ? QString() : QStringLiteral("missing: ") + missing.join(QStringLiteral(", ")) + QStringLiteral(" (poppler-utils)");
}

QList<PdfPage> PdfWords(const QString &pdfFile)
{
    QList<PdfPage> pages;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return pages;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // A page spans many lines, so the dot must match line breaks too; the lazy group stops at the
    // first closing tag and keeps pages apart.
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">(.*?)</page>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">(.*?)</word>"));
    auto it = pageRe.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        PdfPage page;
        page.width = m.captured(1).toDouble();
        page.height = m.captured(2).toDouble();
        auto wit = wordRe.globalMatch(m.captured(3));
        while (wit.hasNext()) {
            const auto w = wit.next();
            // The word text is escaped markup; passing it through fromHtml() turns &amp; back into
            // a plain ampersand.
            page.words << PdfWord{w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                                  w.captured(4).toDouble(), QTextDocumentFragment::fromHtml(w.captured(5)).toPlainText()};
        }
        pages << page;
    }
    return pages;
}

QList<PdfPage> PdfWordsOfData(const QByteArray &pdf)
{
    QTemporaryFile f;
    if (!f.open())
        return {};
    f.write(pdf);
    // pdftotext opens the file by name in another process, so the bytes must have left Qt's
    // buffer. The file lives until PdfWords() has returned.
    f.flush();
    return PdfWords(f.fileName());
}

QImage RenderPdfPage(const QString &pdfFile, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess p;
    // With -singlefile the tool writes exactly prefix.png, without a page number whose width would
    // depend on the document.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                                         QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdfFile, prefix});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QImage();
    return QImage(prefix + QStringLiteral(".png"));
}

StderrCapture::StderrCapture()
{
    QTemporaryFile f;
    // The file must outlive this local object, as Text() reads it later; the destructor removes
    // it.
    f.setAutoRemove(false);
    if (!f.open())
        return;
    FPath = f.fileName();
    f.close();
    // Text buffered before the capture still belongs to the old target, so it is flushed before
    // the descriptor is switched.
    std::fflush(stderr);
    FSaved = ::dup(STDERR_FILENO);
    const int fd = ::open(FPath.toLocal8Bit().constData(), O_WRONLY | O_TRUNC);
    if (fd >= 0) {
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
}

QString StderrCapture::Text()
{
    // The first call ends the capture and restores standard error; later calls only read the file
    // again.
    if (!FDone && FSaved >= 0) {
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
        FDone = true;
    }
    QFile f(FPath);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

StderrCapture::~StderrCapture()
{
    // Restores standard error even when nobody asked for the text.
    Text();
    if (!FPath.isEmpty())
        QFile::remove(FPath);
}

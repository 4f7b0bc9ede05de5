#pragma once
// The print preview of the page printer: pages through the recorded pages,
// shows a whole page or the page width, zooms on a double click, prints all
// or single pages.

#include <QDialog>

#include <functional>

class QScrollArea;
class QToolButton;
class QWidget;
class TStdDrucker;
class TPreviewPaintBox;

class TStdPreviewFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TStdPreviewFrm(TStdDrucker *druck, QWidget *parent = nullptr);
    ~TStdPreviewFrm() override;

    // How Print and Page print: the slot gets the preview and the printing
    // itself, chooses where it goes (a printer, a file), runs it and says what
    // came of it. Empty: the selected printer, errors shown by the preview.
    // The program that opens a preview sets it for as long as it runs.
    using TPrintSlot = std::function<void(QWidget *preview, const std::function<void()> &print)>;
    static TPrintSlot &PrintSlot();

    TStdDrucker *Druck;

    // Mode, first page, caption and size; Run also shows the form modally.
    void Prepare();
    void Run();
    void DisplayPage(int page);
    int ShownPage() const { return FShownPage; }
    // Applies the mode of the magnifier button (down: page width).
    void ApplyMode();
    void ZoomIn();

    QToolButton *TbtFirst;
    QToolButton *TbtPrior;
    QToolButton *TbtNext;
    QToolButton *TBTLast;
    QToolButton *TBTAuswahl;
    QToolButton *TBTPrint;
    QToolButton *TbtPrintPage;
    QToolButton *TbtLupe;
    QToolButton *TBTExit;
    QScrollArea *ScrollBox;
    TPreviewPaintBox *PaintBox;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TPreviewPaintBox;
    void paintPage(QWidget *box);
    void printSinglePages();
    void choosePrinter();
    void runPrint(const std::function<void()> &print);
    void placeBox(int left, int top, int width, int height);

    int FShownPage = 0;
};

#pragma once
// The process-wide printer object: the printers the spooler (CUPS through
// Qt's print support) knows, the selected printer with its settings
// (orientation, copies), a drawing canvas on it and the control of one print
// job at a time. The page printer records and prints its pages through it;
// the failure reaction selects the printer of its reports by list index.
//
// One object per module (the library is built with hidden symbols, so the
// main program and the API library each keep their own), used from one
// thread. Everything that draws or measures needs a QGuiApplication.

#include <QString>
#include <QStringList>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QPainter>
class QPrinter;

// The error class of the printer object.
class EPrinter : public std::runtime_error
{
public:
    explicit EPrinter(const QString &message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// One entry of the printer list.
struct TPrinterDevice
{
    QString Driver;
    QString Device;
    QString Port;
};

enum class TPrinterOrientation { poPortrait, poLandscape };

// What a printer's settings support and hold (the device settings block).
struct TPrinterSettings
{
    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
    int Copies = 1;
    bool CanOrient = true;
    bool CanCopy = true;
    bool CanCollate = false;
};

class TPrinter;

// The drawing canvas of the printer: a painter on the device while a job runs.
class TPrinterCanvas
{
public:
    explicit TPrinterCanvas(TPrinter &printer) : Printer(printer) {}
    TPrinter &Printer;
    // The painter of the running job, nullptr outside a job.
    QPainter *Painter() const { return FPainter.get(); }

private:
    friend class TPrinter;
    std::unique_ptr<QPainter> FPainter;
};

class TPrinter
{
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter &) = delete;
    TPrinter &operator=(const TPrinter &) = delete;

    // Document name of the next job.
    QString Title;

    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();

    TPrinterCanvas *Canvas();
    QStringList Fonts();
    // The device of the selected printer (made when needed).
    QPrinter *Handle();

    TPrinterOrientation Orientation();
    void SetOrientation(TPrinterOrientation value);
    int Copies();
    void SetCopies(int value);

    // Printable area of the selected printer in device pixels.
    int PageWidth();
    int PageHeight();
    // Physical paper size in device pixels and the offset of the printable
    // area on it.
    QSize PaperSize();
    QPoint PageOffset();
    int XDpi();
    int YDpi();

    // -1: not chosen yet (the default printer is taken when one is needed).
    int PrinterIndex() const { return FPrinterIndex; }
    void SetPrinterIndex(int value);
    // Names of the printers, built on first use.
    QStringList Printers();
    // Names of the queues as the system has them now (one set up while the
    // program runs included, one removed left out); while a job prints, the
    // list it prints with.
    QStringList CurrentPrinters();

    bool Printing() const { return FPrinting; }
    bool Aborted() const { return FAborted; }
    int PageNumber() const { return FPageNumber; }

    void GetPrinter(QString &device, QString &driver, QString &port, std::optional<TPrinterSettings> &settings);
    // Selects the printer with this device, driver and port (added to the
    // list when it is not there); without settings the printer's defaults.
    void SetPrinter(const QString &device, const QString &driver, const QString &port,
                    std::optional<TPrinterSettings> settings);
    // Drops the font and printer lists so that they are built again.
    void Refresh();

    // Output of the next jobs to PDF files instead of the spooler, one file
    // per job in the order queued (tests and "print to file").
    void AddOutputFile(const QString &pdfPath);
    void ClearOutputFiles();
    // Called after each page that went to the device (page number).
    void SetPageDoneHook(std::function<void(int)> hook) { FPageDone = std::move(hook); }

private:
    enum class TState { NoHandle, Info, Device };
    struct TEntry
    {
        QString Name;
        TPrinterDevice Device;
    };

    void checkGui() const;
    void ensureSelected();
    QString pdfFile() const;
    void checkPrinting(bool printing) const;
    void setToDefaultPrinter();
    void setState(TState state);
    void readDefaults();
    bool checkJob();
    std::vector<TEntry> &printerList();

    std::unique_ptr<TPrinterCanvas> FCanvas;
    std::unique_ptr<QStringList> FFonts;
    int FPageNumber = 0;
    std::unique_ptr<std::vector<TEntry>> FPrinters;
    int FPrinterIndex = -1;
    bool FPrinting = false;
    bool FAborted = false;
    TState FState = TState::NoHandle;
    std::unique_ptr<QPrinter> FDevice;        // the device of the selected printer
    std::optional<TPrinterSettings> FSettings; // none: the printer gave no settings
    QStringList FOutputFiles;
    QString FJobFile;
    std::function<void(int)> FPageDone;
};

// The printer object of this module, made on first use.
TPrinter &Printer();

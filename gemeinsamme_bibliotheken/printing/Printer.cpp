/*
 * Holds the selected printer, its settings and the running print job. The QPrinter is built on
 * demand by setState() from the selection, the settings and the output file, and it is thrown away
 * whenever one of these changes, so the next query or job builds a new one. A job runs from
 * BeginDoc() through NewPage() to EndDoc() or Abort(); in between the painter belongs to the
 * canvas and changes to the selection are refused. Failures of the back end during a job end it
 * without an exception.
 */
#include "gemeinsamme_bibliotheken/printing/Printer.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace
{
const char *kPrinting = "Printing in progress";
const char *kNotPrinting = "Printer is not currently printing";
const char *kInvalid = "Printer selected is not valid";
const char *kIndex = "Printer index out of range";
const char *kNoDefault = "There is no default printer currently selected";
const char *kNotSupported = "Operation not supported on selected printer";
} // namespace

EPrinter::EPrinter(const QString &message) : std::runtime_error(message.toStdString()) {}

TPrinter::TPrinter() = default;

TPrinter::~TPrinter()
{
    if (FPrinting) {
        // An exception leaving a destructor would terminate the process.
        try {
            Abort();
        } catch (const std::exception &) {
            // The job ends with the object in any case.
        }
    }
}

void TPrinter::checkGui() const
{
    // Fonts and drawing abort the whole process without a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw EPrinter(QStringLiteral("Printing needs a QGuiApplication (or QApplication) object in this process"));
}

// The argument is the state the caller needs; in the other state the matching message is thrown.
void TPrinter::checkPrinting(bool printing) const
{
    if (FPrinting != printing)
        throw EPrinter(QString::fromLatin1(printing ? kNotPrinting : kPrinting));
}

// The file of the running job comes first, then the first one waiting. An empty result means that
// the job goes to the spooler.
QString TPrinter::pdfFile() const
{
    if (!FJobFile.isEmpty())
        return FJobFile;
    return FOutputFiles.value(0);
}

// Asked of the spooler on first use and kept until Refresh(). References into the list end with
// Refresh() and may end when SetPrinter() appends an entry.
std::vector<TPrinter::TEntry> &TPrinter::printerList()
{
    if (!FPrinters) {
        FPrinters = std::make_unique<std::vector<TEntry>>();
        for (const QString &name : QPrinterInfo::availablePrinterNames())
            FPrinters->push_back(TEntry{name, TPrinterDevice{QString(), name, QString()}});
    }
    return *FPrinters;
}

QStringList TPrinter::Printers()
{
    QStringList names;
    for (const TEntry &e : printerList())
        names << e.Name;
    return names;
}

QStringList TPrinter::CurrentPrinters()
{
    // The list is left alone during a job.
    if (!FPrinting)
        Refresh();
    return Printers();
}

void TPrinter::Refresh()
{
    FFonts.reset();
    FPrinters.reset();
}

void TPrinter::setToDefaultPrinter()
{
    QString name = QPrinterInfo::defaultPrinterName();
    // Only the part before a comma is the name.
    const int comma = name.indexOf(QLatin1Char(','));
    if (comma >= 0)
        name.truncate(comma);
    auto &list = printerList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!name.isEmpty() && list[i].Device.Device.compare(name, Qt::CaseInsensitive) == 0) {
            // A copy, because SetPrinter() takes references and works on the same list.
            const TPrinterDevice dev = list[i].Device;
            SetPrinter(dev.Device, dev.Driver, dev.Port, std::nullopt);
            return;
        }
    }
    throw EPrinter(QString::fromLatin1(kNoDefault));
}

// Called before settings are used. With a printer selected it does nothing; otherwise a waiting
// output file is enough, and only without one is the default printer looked up, which throws if
// there is none.
void TPrinter::ensureSelected()
{
    if (FPrinterIndex != -1)
        return;
    if (!pdfFile().isEmpty()) {
        // A file job needs no spooler: the file takes the usual settings.
        if (!FSettings)
            FSettings = TPrinterSettings{};
        return;
    }
    setToDefaultPrinter();
}

void TPrinter::SetPrinterIndex(int value)
{
    checkPrinting(false);
    auto &list = printerList();
    if (value < -1 || value >= int(list.size()))
        throw EPrinter(QString::fromLatin1(kIndex));
    // -1 selects the default printer instead of clearing the selection.
    if (value == -1) {
        setToDefaultPrinter();
    } else {
        const TPrinterDevice dev = list[size_t(value)].Device;
        SetPrinter(dev.Device, dev.Driver, dev.Port, std::nullopt);
    }
    FFonts.reset();
    setState(TState::NoHandle);
}

void TPrinter::GetPrinter(QString &device, QString &driver, QString &port, std::optional<TPrinterSettings> &settings)
{
    ensureSelected();
    device.clear();
    driver.clear();
    port.clear();
    // For a file job without a selected printer the three names stay empty, while the settings are
    // still handed out.
    if (FPrinterIndex >= 0 && FPrinterIndex < int(printerList().size())) {
        const TPrinterDevice &dev = printerList()[size_t(FPrinterIndex)].Device;
        device = dev.Device;
        driver = dev.Driver;
        port = dev.Port;
    }
    settings = FSettings;
}

// Selects a printer by device and driver, adding it to the list if it is not there yet. Settings
// that are passed in replace the old ones; without them the defaults are read anew, so earlier
// orientation and copies are lost.
void TPrinter::SetPrinter(const QString &device, const QString &driver, const QString &port,
                          std::optional<TPrinterSettings> settings)
{
    checkPrinting(false);
    if (settings)
        FSettings = settings;
    FFonts.reset();
    setState(TState::NoHandle);
    auto &list = printerList();
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].Device.Device == device && list[i].Device.Driver == driver) {
            list[i].Device.Port = port;
            index = int(i);
            break;
        }
    }
    if (index < 0) {
        list.push_back(TEntry{QStringLiteral("%1 on %2").arg(device, port), TPrinterDevice{driver, device, port}});
        index = int(list.size()) - 1;
    }
    // Has to be set before readDefaults(), which finds the printer through this index.
    FPrinterIndex = index;
    if (!settings)
        readDefaults();
}

void TPrinter::readDefaults()
{
    // The spooler's defaults for the selected printer; a printer it does not
    // know has no settings.
    const QString name = printerList()[size_t(FPrinterIndex)].Device.Device;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        // Orientation and copies then throw "not supported" until settings are given.
        FSettings.reset();
        return;
    }
    TPrinterSettings s;
    s.CanCollate = true;
    FSettings = s;
}

// Brings the device to the state asked for. NoHandle drops it, any other state builds it unless
// one of at least that state exists.
void TPrinter::setState(TState state)
{
    if (state == TState::NoHandle) {
        // The painter still draws on the device during a job, so FPrinting has to be false before
        // the device can go.
        if (!FPrinting)
            FDevice.reset();
        FState = TState::NoHandle;
        return;
    }
    if (FState >= state && FDevice)
        return;
    checkGui();
    ensureSelected();
    const QString file = pdfFile();
    std::unique_ptr<QPrinter> device;
    if (!file.isEmpty()) {
        device = std::make_unique<QPrinter>(QPrinter::HighResolution);
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(file);
        device->setPageSize(QPageSize(QPageSize::A4));
    } else {
        const QString name = printerList()[size_t(FPrinterIndex)].Device.Device;
        // The spooler is asked again: a printer that went away since the
        // list was made gives no job at all.
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            throw EPrinter(QString::fromLatin1(kInvalid));
        device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        // Qt may come up with another format or printer than the one asked for; such a device is
        // refused, so that the job does not end up elsewhere.
        if (device->outputFormat() != QPrinter::NativeFormat || device->printerName() != name)
            throw EPrinter(QString::fromLatin1(kInvalid));
    }
    if (FSettings) {
        device->setPageOrientation(FSettings->Orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                             : QPageLayout::Portrait);
        device->setCopyCount(FSettings->Copies);
    }
    // Stored only when fully set up: an exception above leaves the old device and state in place.
    FDevice = std::move(device);
    FState = state;
}

// The printer object keeps ownership, and the pointer ends with the next change of selection,
// settings or output file.
QPrinter *TPrinter::Handle()
{
    setState(TState::Info);
    return FDevice.get();
}

TPrinterCanvas *TPrinter::Canvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TPrinterCanvas>(*this);
    return FCanvas.get();
}

QStringList TPrinter::Fonts()
{
    setState(TState::Info);
    if (!FFonts)
        FFonts = std::make_unique<QStringList>(QFontDatabase::families());
    return *FFonts;
}

TPrinterOrientation TPrinter::Orientation()
{
    ensureSelected();
    if (!FSettings)
        throw EPrinter(QString::fromLatin1(kNotSupported));
    return FSettings->Orientation;
}

void TPrinter::SetOrientation(TPrinterOrientation value)
{
    checkPrinting(false);
    ensureSelected();
    if (!FSettings)
        throw EPrinter(QString::fromLatin1(kNotSupported));
    // Settings reach the device only while it is built, so the present one is dropped.
    FSettings->Orientation = value;
    setState(TState::NoHandle);
}

int TPrinter::Copies()
{
    ensureSelected();
    if (!FSettings)
        throw EPrinter(QString::fromLatin1(kNotSupported));
    return FSettings->Copies;
}

void TPrinter::SetCopies(int value)
{
    checkPrinting(false);
    ensureSelected();
    if (!FSettings)
        throw EPrinter(QString::fromLatin1(kNotSupported));
    FSettings->Copies = value;
    setState(TState::NoHandle);
}

int TPrinter::PageWidth()
{
    return Handle()->width();
}

int TPrinter::PageHeight()
{
    return Handle()->height();
}

QSize TPrinter::PaperSize()
{
    return Handle()->paperRect(QPrinter::DevicePixel).size().toSize();
}

QPoint TPrinter::PageOffset()
{
    QPrinter *p = Handle();
    return (p->pageRect(QPrinter::DevicePixel).topLeft() - p->paperRect(QPrinter::DevicePixel).topLeft()).toPoint();
}

int TPrinter::XDpi()
{
    return Handle()->logicalDpiX();
}

int TPrinter::YDpi()
{
    return Handle()->logicalDpiY();
}

void TPrinter::AddOutputFile(const QString &pdfPath)
{
    checkPrinting(false);
    // Files wait in a queue, and each BeginDoc() takes the first.
    FOutputFiles << pdfPath;
    setState(TState::NoHandle);
}

void TPrinter::ClearOutputFiles()
{
    checkPrinting(false);
    FOutputFiles.clear();
    setState(TState::NoHandle);
}

void TPrinter::BeginDoc()
{
    checkPrinting(false);
    // Taken from the queue before the device is built, so a job that cannot start uses up its file
    // as well.
    if (FJobFile.isEmpty() && !FOutputFiles.isEmpty())
        FJobFile = FOutputFiles.takeFirst();
    try {
        setState(TState::Device);
    } catch (...) {
        FJobFile.clear();
        throw;
    }
    // The name has to be set before the painter begins the document.
    FDevice->setDocName(Title);
    Canvas();
    FPrinting = true;
    FAborted = false;
    FPageNumber = 1;
    FCanvas->FPainter = std::make_unique<QPainter>();
    if (!FCanvas->FPainter->begin(FDevice.get())) {
        // The back end refused the document: no job, no error.
        FCanvas->FPainter.reset();
        // Callers see no exception here, but the next NewPage() or EndDoc() throws because no job
        // is running.
        FPrinting = false;
        FPageNumber = 0;
        FJobFile.clear();
        setState(TState::NoHandle);
    }
}

// Returns whether the job goes on. If not, the painter is ended before the device it draws on is
// released.
bool TPrinter::checkJob()
{
    // After each page: a job that the back end refused or lost ends here.
    const QPrinter::PrinterState st = FDevice->printerState();
    if (st != QPrinter::Error && st != QPrinter::Aborted)
        return true;
    FCanvas->FPainter->end();
    FCanvas->FPainter.reset();
    FPrinting = false;
    FAborted = false;
    FPageNumber = 0;
    FJobFile.clear();
    setState(TState::NoHandle);
    return false;
}

void TPrinter::NewPage()
{
    checkPrinting(true);
    // The finished page is reported while its number is still the current one.
    if (FPageDone)
        FPageDone(FPageNumber);
    if (!checkJob())
        return;
    if (!FDevice->newPage()) {
        FDevice->abort();
        checkJob();
        return;
    }
    ++FPageNumber;
    checkJob();
}

void TPrinter::EndDoc()
{
    checkPrinting(true);
    // The last page has no NewPage() after it, so it is reported here, but not for an aborted job.
    if (!FAborted && FPageDone)
        FPageDone(FPageNumber);
    FCanvas->FPainter->end();
    FCanvas->FPainter.reset();
    FPrinting = false;
    FAborted = false;
    FPageNumber = 0;
    FJobFile.clear();
    setState(TState::NoHandle);
}

void TPrinter::Abort()
{
    checkPrinting(true);
    FDevice->abort();
    // Set before EndDoc(), which then clears up without reporting the page and resets the flag.
    FAborted = true;
    EndDoc();
}

TPrinter &Printer()
{
    // One object for the whole process, made on the first call.
    static TPrinter printer;
    return printer;
}

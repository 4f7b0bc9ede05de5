#include "gemeinsamme_bibliotheken/printing/DefaultPrinter.h"

#include <QPrinterInfo>

QString GetDefaultPrinterName()
{
    QString name = QPrinterInfo::defaultPrinterName();
    // The spooler hands out at most 499 characters.
    if (name.size() > 499)
        return QString();
    return name;
}

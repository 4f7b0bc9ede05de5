#pragma once
// The name of the system's default printer (CUPS through Qt's print
// support); empty when there is none or the spooler cannot be asked.

#include <QString>

QString GetDefaultPrinterName();

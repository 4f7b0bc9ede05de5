#pragma once
// The bus command text handed to Send and the reply text handed to the reply
// callback.

#include <QString>

namespace buslib {

// The eight values of one bus command text, upper-cased.
struct TBusCommand
{
    QString Adresse;
    QString Befehl;
    QString Daten;
    QString Bereich;
    QString AdressbreiteLog;
    QString AdressbreitePhys;
    QString DatenbreiteLog;
    QString DatenbreitePhys;
};

// Parses "KEY=value;..." in the library's own way: the whole text is
// upper-cased, then each key, in the order of TBusCommand, is searched as a
// plain substring of what is left; its value starts one character after the
// key (that character, normally "=", is not checked) and runs to the next
// ";". Key, value and ";" are then cut out of the text. A missing key gives
// an empty value. So a key inside a longer key is found there: DATEN must
// stand before DATENBREITELOG/DATENBREITEPHYS in the text.
// upperText receives the upper-cased text (for the event log).
TBusCommand ParseBusCommand(const QString &text, QString *upperText = nullptr);

// The reply text: all eight fields in their fixed order, the four width
// fields always empty.
QString ReplyText(const QString &adresse, const QString &befehl, const QString &daten, const QString &bereich);

} // namespace buslib

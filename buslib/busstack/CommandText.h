#pragma once
// The bus command text handed to Send and the reply text handed to the reply
// callback.

#include <QLatin1StringView>
#include <QString>

#include <string_view>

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

// The same parse of an 8-bit (Latin-1) text into c, reusing the storage of
// c's strings: the send path runs it for every request. A text with a
// character outside ASCII takes the general path above, whose upper-casing
// may change the text's length.
void ParseBusCommand(QLatin1StringView text, TBusCommand &c);

// The reply text: all eight fields in their fixed order, the four width
// fields always empty. The pieces between the four values, for the
// protocols that write the text in place:
//   ReplyAdresse + adresse + ReplyBefehl + befehl + ReplyDaten + daten
//   + ReplyBereich + bereich + ReplyTail
inline constexpr std::string_view ReplyAdresse = "Adresse=";
inline constexpr std::string_view ReplyBefehl = ";Befehl=";
inline constexpr std::string_view ReplyDaten = ";Daten=";
inline constexpr std::string_view ReplyBereich = ";Bereich=";
inline constexpr std::string_view ReplyTail = ";Adressbreitelog=;Datenbreitelog=;Adressbreitephys=;Datenbreitephys=;";
QString ReplyText(const QString &adresse, const QString &befehl, const QString &daten, const QString &bereich);

// The blank-padded text of the callback's array, written in place: a reply
// text or a fan address is assembled straight into the array that the reply
// callback receives. Once the text would not fit, Overflow() is true and the
// array's content is of no use.
class TTextWriter
{
public:
    TTextWriter(char *dest, int capacity) : FDest(dest), FCapacity(capacity) {}
    void Text(std::string_view s);
    // Two upper-case hex digits.
    void Hex(uint8_t b);
    // Hex digits of data[from] up to data[from + count - 1], at most up to
    // data[size - 1]; with blankAfterEach a blank follows every byte.
    void HexBytes(const char *data, qsizetype size, qsizetype from, qsizetype count, bool blankAfterEach);
    bool Overflow() const { return FOverflow; }
    // Pads the rest of the array with blanks.
    void Finish();

private:
    char *FDest;
    int FCapacity;
    int FSize = 0;
    bool FOverflow = false;
};

} // namespace buslib

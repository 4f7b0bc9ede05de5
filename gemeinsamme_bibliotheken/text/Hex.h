#pragma once
// Hexadecimal texts of numbers and texts. Digits written are 0-9 and A-F,
// most significant first; reading accepts either case. The TCP frames between
// the API library and the communication process and several FCL values use
// these forms.

#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <cstdint>

// One digit; a value above 15 gives the character with code value + 55.
QChar NibbleToHex(uint8_t value);
QString ByteToHex(uint8_t value);   // 2 digits
QString WordToHex(uint16_t value);  // 4 digits
QString DWordToHex(uint32_t value); // 8 digits

// Two digits for each byte, no separators: {0x0A, 0xFF} -> "0AFF".
QString BytesToHex(QByteArrayView bytes);
// Every character's low 8 bits as two digits followed by one blank (also
// after the last): "AB" -> "41 42 ".
QString StringToHexBytes(const QString &text);
// One character per digit pair (no separators); a trailing single digit is
// ignored. The characters are not checked (test with IsHex first).
QString HexBytesToString(const QString &hex);

// The byte of the first two characters; 0 for fewer than two. Characters are
// not checked (test with IsHex first).
uint8_t HexToByte(const QString &hex);
// The first two characters as a byte; with exactly four characters the word
// of all four ("12AB" -> 0x12AB, "12A" -> 0x12).
uint16_t HexToWord(const QString &hex);
// Blanks removed, then every character shifts the 32-bit value left by one
// digit and adds its digit value; non-digits add nothing ("1G" -> 16). Eight
// digits with the top bit set read as a negative number (two's complement).
int32_t HexToInt(const QString &hex);
// True when every character is a hex digit (either case); false for "".
bool IsHex(const QString &text);
// The value of one hex digit (either case), -1 for any other character.
int HexDigitValue(QChar c);

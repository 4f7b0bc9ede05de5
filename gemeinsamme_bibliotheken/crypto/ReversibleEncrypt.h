#pragma once
// Reversible encipherment of passwords that the system must read back.
//
// DES single-block routines (from OpenSSL's libcrypto, legacy provider) and
// the auto-login cipher: a one-byte salt, then three DES passes per 8-byte
// block whose keys change from block to block. The result is 66 characters:
// 2 hex digits of the salt and 16 hex digits for each of four blocks.
//
// The three start keys (24 bytes per key set) are a system-scope setting:
// generated once for a site when its database is created, the same on every
// computer of that site, readable only by the operators. They are never
// logged.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

class QSettings;

namespace des
{
using Block = std::array<uint8_t, 8>;
// One DES block with a 64-bit key (parity bits ignored). Throws
// std::runtime_error when the cipher is not available.
Block Encrypt(const Block &key, const Block &data);
Block Decrypt(const Block &key, const Block &data);
// The 16 hex digits (either case) of text from position at as one block;
// false, with out partly filled, when one of them is no hex digit.
bool ParseHexBlock(const QString &text, qsizetype at, Block &out);
} // namespace des

struct TReversibleKeys
{
    des::Block K1{}, K2{}, K3{};
};

namespace ReversiblePasswordEncryption
{
// Settings group and values of the key sets (system scope, 48 hex digits).
inline constexpr const char *KeySetting0 = "AutoLoginKeys/Set0";
inline constexpr const char *KeySetting1 = "AutoLoginKeys/Set1";

// Fills keys with key set 0 or 1 from the settings. Any other selector, or a
// key set that is missing or malformed, leaves keys unchanged and gives false.
bool BuildKeys(uint8_t selector, TReversibleKeys &keys);
// The same from the given settings object (tests, set-up tools).
bool BuildKeys(uint8_t selector, TReversibleKeys &keys, QSettings &settings);

// Writes two random key sets into the settings unless both are present.
// Returns true when key sets are present afterwards. Called when a site's
// database is created.
bool GenerateKeys(QSettings &settings);
// The same in the system-scope settings of this computer.
bool GenerateKeys();

// Each byte XOR the salt.
des::Block ReversibleEncryptBlock(const des::Block &block, uint8_t salt);

// The most characters the cipher holds.
inline constexpr int MaxPlainLength = 32;
// Whether text comes back whole from ReversibleDecrypt: at most
// MaxPlainLength characters, each of one byte, none of the fill blanks at
// its end.
bool HoldsWhole(const QString &text);
// Enciphers the first 32 characters of text (blank-padded) with key set 0.
// Empty result when the key set is not configured.
QString ReversibleEncrypt(const QString &text, uint8_t salt);
QString ReversibleEncrypt(const QString &text, uint8_t salt, const TReversibleKeys &startKeys);

// The reverse: the plain text without the trailing fill blanks. Empty for a
// text that is not 66 hex characters.
QString ReversibleDecrypt(const QString &cipher, const TReversibleKeys &startKeys);
} // namespace ReversiblePasswordEncryption

#pragma once
// CRC-16 of the TCP control and data frames: polynomial 0x1021, most
// significant bit first, no final inversion. Started with 0 it is
// CRC-16/XMODEM ("123456789" -> 0x31C3).

#include <QByteArrayView>

#include <cstdint>

// Folds `length` bytes of `data` into `crc`; the caller sets the start value.
// A length of 0 leaves it unchanged.
void UpdateCRC16(const void *data, uint16_t length, uint16_t &crc);
// The same over a buffer of any length.
void UpdateCRC16(QByteArrayView data, uint16_t &crc);
// The checksum of a buffer with start value 0.
uint16_t CRC16(QByteArrayView data);

#pragma once
// File version of a module. Every program and library of the suite carries its
// version as an embedded marker ("\1VENTIQFILEVERSION=a.b.c.d\1", added by the
// build); reading it back needs only the file. QtCore only: the bus libraries
// use the same reader.

#include <QString>
#include <cstdint>

// All four are 0 when the file has no version or cannot be read.
void GetFileVersion(const QString &fileName, uint16_t &major, uint16_t &minor, uint16_t &release, uint16_t &build);
// "major.minor.release.build" in decimal, "0.0.0.0" without version.
QString GetFileVersionText(const QString &fileName);
// major*2^24 + minor*2^16 + release*2^8 + build, each part kept to 8 bits.
uint32_t GetPackedFileVersion(const QString &fileName);
// The running program's own file.
QString OwnExecutablePath();
// The file of the loaded module (program or shared library) that contains the
// given address; empty when it cannot be found.
QString ModulePathOf(const void *address);

#pragma once
// File version of a bus library or host program, read from the version the
// build embeds in every module ("\1VENTIQFILEVERSION=a.b.c.d\1").

#include <QString>

#include <cstdint>

namespace buslib {

// major, minor, release, build; all 0 when the file has none.
void GetFileVersion(const QString &path, uint16_t &major, uint16_t &minor, uint16_t &release, uint16_t &build);
// "major.minor.release.build" in decimal.
QString GetFileVersionText(const QString &path);
// major*2^24 + minor*2^16 + release*2^8 + build.
uint32_t GetPackedFileVersion(const QString &path);

// The path of the loaded module (program or shared library) that contains
// the given address; empty when it cannot be found.
QString ModulePathOf(const void *address);
// The path of the host program.
QString HostProgramPath();

} // namespace buslib

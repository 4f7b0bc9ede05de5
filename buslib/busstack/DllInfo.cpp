// get_dll_info: the only place that needs the tdll_info record, kept apart
// because busstack.h and the transport's header declare exports of the same
// names.
#include "buslib/busstack/BusStackLibrary.h"
#include "buslib/include/busstack.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <cstring>

namespace buslib {

void TBusStackLibrary::GetDllInfo(void *out) const
{
    if (!out)
        return;
    tdll_info info;
    memset(&info, 0, sizeof info);
    uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetFileVersion(OwnModulePath(), major, minor, release, build);
    const uint8_t version[4] = {uint8_t(major), uint8_t(minor), uint8_t(release), uint8_t(build)};
    memcpy(&info.dll_version, version, 4);
    const QByteArray name = FIdentity.Description.toLatin1().left(sizeof info.protokollname);
    memcpy(info.protokollname, name.constData(), size_t(name.size()));
    info.aktconnections = uint8_t(FConnections.size());
    for (const auto &c : FConnections) {
        size_t at = 0;
        switch (c->ComType()) {
        case ComTypeUDP: at = offsetof(tdll_info, udppacketssend); break;
        case ComTypeUSB: at = offsetof(tdll_info, usbpacketssend); break;
        case ComTypeRS232: at = offsetof(tdll_info, serpacketssend); break;
        case ComTypeTCP: at = offsetof(tdll_info, tcppacketssend); break;
        default: continue; // Bluetooth connections are counted nowhere
        }
        char *sums = reinterpret_cast<char *>(&info) + at;
        // The three counters of a type lie side by side: sent, received, faulty.
        uint32_t values[3];
        memcpy(values, sums, sizeof values);
        values[0] += c->PacketsSent();
        values[1] += c->PacketsReceived();
        values[2] += c->PacketsFaulty();
        memcpy(sums, values, sizeof values);
    }
    memcpy(info.reserviert + sizeof info.reserviert - FIdentity.Block.size(), FIdentity.Block.data(), FIdentity.Block.size());
    memcpy(out, &info, sizeof info);
}

} // namespace buslib

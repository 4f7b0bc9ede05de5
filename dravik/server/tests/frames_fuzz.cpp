// Fuzz entry for the frame parsers of the control and data connections. The
// first byte chooses the reader, the rest is the received byte stream:
//   0: data connection (line splitter, data frame, command split)
//   1: control connection (line splitter, check, control command)
//   2: notifications as the client reads them
// Besides "no crash", properties that every input must keep are checked.

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace DravikFrames;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

QList<QByteArray> Split(QByteArrayView bytes)
{
    LineReader reader(kMaxLine);
    QList<QByteArray> lines;
    // In two pieces, so that lines and end sequences straddle a boundary.
    const qsizetype half = bytes.size() / 2;
    reader.Feed(bytes.first(half), lines);
    reader.Feed(bytes.sliced(half), lines);
    for (const QByteArray &line : lines) {
        Check(line.size() <= kMaxLine + kEndLength);
        Check(line.endsWith(QByteArrayView(kEndSequence, kEndLength)));
    }
    return lines;
}

void FuzzData(QByteArrayView bytes)
{
    for (const QByteArray &line : Split(bytes)) {
        const std::optional<DataLine> data = ParseDataFrame(line);
        if (!data)
            continue;
        const DataCommand cmd = SplitDataCommand(data->text);
        Check(cmd.command.size() + cmd.rest.size() == data->text.size());
        // Written again, the frame reads back the same.
        const QByteArray again = BuildDataFrame(data->interfaceId, data->deviceId, data->text);
        if (data->interfaceId >= 0 && data->deviceId >= 0 && !again.isEmpty()) {
            const std::optional<DataLine> back = ParseDataFrame(again);
            Check(back && back->interfaceId == data->interfaceId && back->deviceId == data->deviceId &&
                  back->text == data->text);
        }
    }
}

void FuzzControl(QByteArrayView bytes)
{
    for (const QByteArray &line : Split(bytes)) {
        const std::optional<QByteArray> payload = VerifyFrame(line);
        if (!payload)
            continue;
        Check(BuildFrame(*payload) == line);
        ControlCommand cmd;
        if (ParseControlCommand(*payload, cmd) != ControlParse::Ok)
            continue;
        if (cmd.id == ControlId::Init) {
            const QByteArray again = InitCommandFrame(cmd.init.databaseType, cmd.init.configurationId,
                                                      cmd.init.computerId, cmd.init.userGroupId,
                                                      cmd.init.databaseText, cmd.init.protocolVersion);
            ControlCommand back;
            Check(ParseControlCommand(*VerifyFrame(again), back) == ControlParse::Ok);
            Check(back.init.configurationId == cmd.init.configurationId &&
                  back.init.userGroupId == cmd.init.userGroupId && back.init.databaseText == cmd.init.databaseText);
        }
        if (cmd.id == ControlId::KeepAlive)
            Check(NotificationFrame(KeepAliveEcho(cmd.keepAlive)).size() == 33);
    }
}

void FuzzNotification(QByteArrayView bytes)
{
    for (const QByteArray &line : Split(bytes)) {
        const std::optional<Notification> n = ParseNotification(line);
        if (n)
            Check(NotificationFrame(*n).size() == 4 + n->data.size() + kFrameOverhead);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: FuzzData(bytes); break;
    case 1: FuzzControl(bytes); break;
    default: FuzzNotification(bytes); break;
    }
    return 0;
}

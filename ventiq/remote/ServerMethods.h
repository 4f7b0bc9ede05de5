#pragma once
// The methods of the remote interface (a new Tventiq per call, on the main
// thread): the data points of the installation, fan, group and IO-group
// states as JSON, set values of fans and groups, IO-group relays of the
// relay-box simulation, and the status page of every fan.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

class TData;

// What a method hands back to the dispatcher. With Content set the body is
// the content as it stands; otherwise a value (JSON text, empty for a
// method without value) goes into {"result":[...]}.
struct TMethodResult
{
    int Status = 200;
    bool HasContent = false;
    QByteArray Content;
    QByteArray ContentType = "application/json";
    QByteArray Value;
};

// Failure inside a method: answered with 500 and the message.
class EServerMethodError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Tventiq
{
public:
    // data: the data module with the installation tree, display settings,
    // palette and API object; askedAt: when the request came
    // (TStructureTreeNodeData::ValueClockMs, -1 now), the time a fan's
    // values given as current are measured from.
    explicit Tventiq(TData *data, int64_t askedAt = -1);

    // Number of path arguments of a method, -1 for no such method.
    static int ArgumentCount(const QString &method);
    // Calls a method by name with its arguments as received; exceptions of
    // methods other than FanStatusList become 500 answers here.
    TMethodResult Invoke(const QString &method, const QStringList &arguments);

    TMethodResult FanStatusList();
    TMethodResult GetAvailableDataPoints();
    TMethodResult GetFanInfo(const QString &FanAddress);
    TMethodResult GetGroupInfo(const QString &GroupAddress);
    TMethodResult GetIOGroupInfo(const QString &IOGroupAddress);
    TMethodResult UpdateFanSetValue(const QString &FanAddress, const QString &SetValue);
    TMethodResult UpdateGroupSetValue(const QString &GroupAddress, const QString &SetValue);
    TMethodResult UpdateIOGroupRelayState(const QString &IOGroupAddress, const QString &RelayValue);

    // The status page of the loaded tree at time now with the refresh
    // interval in minutes (0: none).
    static QByteArray BuildStatusPage(TData *data, const QDateTime &now, uint32_t refreshMinutes);

private:
    TData *FData;
    int64_t FAskedAt;
};

namespace RemoteJson {
// A JSON string literal (quotes, backslash and control characters escaped).
QByteArray String(const QString &text);
} // namespace RemoteJson

#pragma once
// Capturing sink of the bus libraries' event entries, for tests: while an
// object exists, every entry written by any bus library of the process is
// recorded here instead of going to syslog.

#include "buslib/common/Eventlog.h"

#include <QList>
#include <QString>

namespace buslib {

struct TCapturedEvent
{
    QString source;
    uint32_t id = 0;
    uint16_t type = 0;
    uint16_t category = 0;
    QString text;
};

class TEventCapture
{
public:
    TEventCapture();   // needs a QCoreApplication
    ~TEventCapture();
    TEventCapture(const TEventCapture &) = delete;
    TEventCapture &operator=(const TEventCapture &) = delete;

    const QList<TCapturedEvent> &Entries() const { return FEntries; }
    void Clear() { FEntries.clear(); }
    // Entries with this id (and, when given, whose text contains the fragment).
    QList<TCapturedEvent> With(uint32_t id, const QString &fragment = QString()) const;
    int Count(uint32_t id, const QString &fragment = QString()) const { return int(With(id, fragment).size()); }
    bool Has(uint32_t id, const QString &fragment = QString()) const { return Count(id, fragment) > 0; }
    // Position of the first entry with this id (and fragment) at or after from; -1 when none.
    int IndexOf(uint32_t id, const QString &fragment = QString(), int from = 0) const;
    // All entries as lines "source id type/category: text", for failure messages.
    QString Dump() const;

private:
    static void Receive(void *context, const TEventlogEntry *entry);

    TEventlogSinkHook FHook;
    const TEventlogSinkHook *FPrevious = nullptr;
    QList<TCapturedEvent> FEntries;
};

} // namespace buslib

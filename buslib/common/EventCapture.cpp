/*
 * Redirects the process-wide event sink into a list while the object lives, and searches that list
 * by id and text fragment. The constructor remembers the hook it finds and the destructor puts it
 * back, so nested captures must end in reverse order. Entries arrive through the static Receive,
 * which finds its object through the context pointer.
 */
#include "buslib/common/EventCapture.h"

namespace buslib {

TEventCapture::TEventCapture()
{
    FHook.write = &TEventCapture::Receive;
    FHook.context = this;
    FPrevious = TEventlog::InstalledSink();
    TEventlog::InstallSink(&FHook);
}

TEventCapture::~TEventCapture()
{
    TEventlog::InstallSink(FPrevious);
}

void TEventCapture::Receive(void *context, const TEventlogEntry *entry)
{
    auto *self = static_cast<TEventCapture *>(context);
    TCapturedEvent e;
    // TEventlog::Write passes pointers into its own local buffers, so the texts must be copied
    // before this returns.
    e.source = QString::fromUtf8(entry->source);
    e.id = entry->id;
    e.type = entry->type;
    e.category = entry->category;
    e.text = QString::fromUtf8(entry->text);
    self->FEntries.append(e);
}

QList<TCapturedEvent> TEventCapture::With(uint32_t id, const QString &fragment) const
{
    QList<TCapturedEvent> out;
    for (const TCapturedEvent &e : FEntries)
        if (e.id == id && (fragment.isEmpty() || e.text.contains(fragment)))
            out.append(e);
    return out;
}

int TEventCapture::IndexOf(uint32_t id, const QString &fragment, int from) const
{
    for (int i = qMax(0, from); i < FEntries.size(); ++i) {
        const TCapturedEvent &e = FEntries.at(i);
        if (e.id == id && (fragment.isEmpty() || e.text.contains(fragment)))
            return i;
    }
    return -1;
}

QString TEventCapture::Dump() const
{
    QString out;
    for (const TCapturedEvent &e : FEntries)
        out += QStringLiteral("%1 %2 %3/%4: %5\n")
                   .arg(e.source)
                   .arg(e.id)
                   .arg(QString::fromLatin1(EventTypeName(e.type)))
                   .arg(e.category)
                   .arg(e.text);
    return out;
}

} // namespace buslib

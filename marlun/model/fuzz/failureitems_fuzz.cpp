// Fuzzing of the text splitting around the failure log: the failure words of
// an answer of any shape (the walk must end, no word keeps a ")"), and the
// filter lists (every split list, written back as quoted items, splits to
// the same items).

#include "marlun/model/FailureItems.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QString list = FailureItemList(text);
    QString item;
    qsizetype before = list.size();
    while (!list.isEmpty()) {
        if (!TakeFailureItem(list, item))
            break;
        if (item.contains(QLatin1Char(')')) || list.size() >= before)
            std::abort();
        before = list.size();
    }

    const QStringList items = SplitListText(text);
    if (!text.contains(QChar(0))) {
        QStringList quoted;
        for (QString i : items)
            quoted << QLatin1Char('"') + i.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        if (SplitListText(quoted.join(QLatin1Char(','))) != items)
            std::abort();
    }
    return 0;
}

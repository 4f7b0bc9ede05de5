/*
 * Turns a message id and its inserts into text and hands the entry to a sink hook or to syslog.
 * Write drops the entry unless the log is open; otherwise it calls Format and then asks
 * InstalledSink where to deliver. The hook's address is kept on the application object, so without
 * a QCoreApplication no hook can be installed or found.
 */
#include "buslib/common/Eventlog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>

#include <syslog.h>

namespace buslib {

namespace {
// Property of the application object that holds the installed sink hook. The
// application object is one per process and shared by every module, unlike
// the statics of this file, which each bus library has a copy of.
constexpr char kSinkProperty[] = "_ventiq_buslib_eventsink";

int syslogPriority(uint16_t type)
{
    switch (type) {
    case EventError: return LOG_ERR;
    case EventWarning: return LOG_WARNING;
    default: return LOG_INFO;
    }
}
} // namespace

const char *EventTypeName(uint16_t type)
{
    switch (type) {
    case EventError: return "Fehler";
    case EventWarning: return "Warnung";
    case EventInformation: return "Information";
    default: return "Eintrag";
    }
}

TEventlog::TEventlog(const QString &sourceName, std::span<const TEventMessage> table, const QString &messageFile)
    : FSourceName(sourceName), FMessageFile(messageFile), FTable(table)
{
}

QString TEventlog::SourceNameOf(const QString &moduleFile)
{
    return QFileInfo(moduleFile).completeBaseName();
}

bool TEventlog::Open()
{
    FOpen = true;
    return true;
}

void TEventlog::Close()
{
    FOpen = false;
}

QString TEventlog::Format(uint32_t id, const QStringList &inserts) const
{
    QString pattern;
    bool found = false;
    for (const TEventMessage &m : FTable) {
        if (m.id == id) {
            pattern = QString::fromUtf8(m.text);
            found = true;
            break;
        }
    }
    // An id missing from the table still yields its inserts, so the details are not lost.
    if (!found)
        return inserts.join(QLatin1Char(' '));

    QString out;
    out.reserve(pattern.size() + 32);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()
            && pattern.at(i + 1) != QLatin1Char('0')) {
            qsizetype j = i + 1;
            int n = 0;
            // Reads three digits at most: "%1234" becomes number 123 and the 4 stays text. "%12"
            // is never taken as insert 1 followed by a 2.
            while (j < pattern.size() && pattern.at(j).isDigit() && n < 100) {
                n = n * 10 + pattern.at(j).digitValue();
                ++j;
            }
            if (n >= 1 && n <= inserts.size()) {
                out += inserts.at(n - 1);
                // Leaves i on the last digit, as the loop adds one. Inserted text is not scanned
                // again, so a "%1" inside an insert stays as it is.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void TEventlog::Write(TEventType type, uint16_t category, uint32_t id, const QStringList &inserts)
{
    if (!FOpen)
        return;
    try {
        const QString text = Format(id, inserts);
        const QByteArray source = FSourceName.toUtf8();
        const QByteArray utf8 = text.toUtf8();
        if (const TEventlogSinkHook *hook = InstalledSink()) {
            // The entry points into the local byte arrays and is valid only during the hook call.
            // A hook gets the text with its control characters.
            const TEventlogEntry entry{source.constData(), id, uint16_t(type), category, utf8.constData()};
            hook->write(hook->context, &entry);
            return;
        }
        // One line per entry: control characters of the texts ("\r\n" in
        // the load messages) become blanks.
        QByteArray line = utf8;
        // The unsigned cast matters where char is signed: UTF-8 bytes from 0x80 up would be
        // negative and turn into blanks.
        for (char &ch : line)
            if (static_cast<unsigned char>(ch) < 0x20)
                ch = ' ';
        syslog(syslogPriority(type), "%s %u %s/%u: %s", source.constData(), unsigned(id), EventTypeName(type),
               unsigned(category), line.constData());
    } catch (...) {
        // A failed write is ignored.
    }
}

void TEventlog::InstallSink(const TEventlogSinkHook *hook)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (hook)
        app->setProperty(kSinkProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(hook)));
    else
        app->setProperty(kSinkProperty, QVariant());
}

const TEventlogSinkHook *TEventlog::InstalledSink()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QVariant v = app->property(kSinkProperty);
    if (!v.isValid())
        return nullptr;
    return reinterpret_cast<const TEventlogSinkHook *>(static_cast<quintptr>(v.toULongLong()));
}

} // namespace buslib

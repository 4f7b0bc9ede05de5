#include "CommandText.h"

namespace buslib {

TBusCommand ParseBusCommand(const QString &text, QString *upperText)
{
    QString rest = text.toUpper();
    if (upperText)
        *upperText = rest;
    TBusCommand c;
    struct Key
    {
        QString name; // UTF-16 already: the search converts nothing per request
        QString TBusCommand::*field;
    };
    static const Key keys[] = {
        {QStringLiteral("ADRESSE"), &TBusCommand::Adresse},
        {QStringLiteral("BEFEHL"), &TBusCommand::Befehl},
        {QStringLiteral("DATEN"), &TBusCommand::Daten},
        {QStringLiteral("BEREICH"), &TBusCommand::Bereich},
        {QStringLiteral("ADRESSBREITELOG"), &TBusCommand::AdressbreiteLog},
        {QStringLiteral("ADRESSBREITEPHYS"), &TBusCommand::AdressbreitePhys},
        {QStringLiteral("DATENBREITELOG"), &TBusCommand::DatenbreiteLog},
        {QStringLiteral("DATENBREITEPHYS"), &TBusCommand::DatenbreitePhys},
    };
    for (const Key &k : keys) {
        const QString &key = k.name;
        const qsizetype at = rest.indexOf(key);
        if (at < 0)
            continue;
        const qsizetype start = at + key.size() + 1; // the "=" is skipped unchecked
        qsizetype end = start < rest.size() ? rest.indexOf(QLatin1Char(';'), start) : -1;
        if (start >= rest.size()) {
            c.*k.field = QString();
            rest.truncate(at);
            continue;
        }
        if (end < 0)
            end = rest.size();
        c.*k.field = rest.mid(start, end - start);
        rest.remove(at, std::min(end + 1, rest.size()) - at);
    }
    return c;
}

QString ReplyText(const QString &adresse, const QString &befehl, const QString &daten, const QString &bereich)
{
    static const QLatin1String tail(";Adressbreitelog=;Datenbreitelog=;Adressbreitephys=;Datenbreitephys=;");
    // Built in one buffer: this runs for every reply.
    QString text;
    text.reserve(40 + adresse.size() + befehl.size() + daten.size() + bereich.size() + tail.size());
    text += QLatin1String("Adresse=");
    text += adresse;
    text += QLatin1String(";Befehl=");
    text += befehl;
    text += QLatin1String(";Daten=");
    text += daten;
    text += QLatin1String(";Bereich=");
    text += bereich;
    text += tail;
    return text;
}

} // namespace buslib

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
        const char *name;
        QString TBusCommand::*field;
    };
    static const Key keys[] = {
        {"ADRESSE", &TBusCommand::Adresse},
        {"BEFEHL", &TBusCommand::Befehl},
        {"DATEN", &TBusCommand::Daten},
        {"BEREICH", &TBusCommand::Bereich},
        {"ADRESSBREITELOG", &TBusCommand::AdressbreiteLog},
        {"ADRESSBREITEPHYS", &TBusCommand::AdressbreitePhys},
        {"DATENBREITELOG", &TBusCommand::DatenbreiteLog},
        {"DATENBREITEPHYS", &TBusCommand::DatenbreitePhys},
    };
    for (const Key &k : keys) {
        const QString key = QString::fromLatin1(k.name);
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
    return QStringLiteral("Adresse=") + adresse + QStringLiteral(";Befehl=") + befehl + QStringLiteral(";Daten=") + daten
        + QStringLiteral(";Bereich=") + bereich
        + QStringLiteral(";Adressbreitelog=;Datenbreitelog=;Adressbreitephys=;Datenbreitephys=;");
}

} // namespace buslib

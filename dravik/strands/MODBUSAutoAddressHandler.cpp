/*
 * Translates addressing commands for Modbus devices into bus texts and turns the replies back into
 * RETURN lines. SendFCL keeps the command text, checks fan address and value, and hands target and
 * bus text to FSend; OnAnswer later takes the register out of the reply and answers. The two share
 * FLastCommand, so a reply is reported against the command given last: a second SendFCL before the
 * reply changes the command that the reply is answered with.
 */
#include "dravik/strands/MODBUSAutoAddressHandler.h"

#include "gemeinsamme_bibliotheken/text/Hex.h"

namespace {

bool IsDecimal(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString HeadOf(const QString &line)
{
    const qsizetype semi = line.indexOf(QLatin1Char(';'));
    return semi < 0 ? line : line.left(semi);
}

} // namespace

TMODBUSAutoAddressHandler::TMODBUSAutoAddressHandler(TBusstackSendProc SendProc, TFCLAnswerCallback AnswerProc)
    : FSend(std::move(SendProc)), FAnswer(std::move(AnswerProc))
{
}

// Quotes the last command without its semicolon: after GET(1:5, _DEVICE_ADDRESS); the result 7
// gives RETURN(GET(1:5, _DEVICE_ADDRESS), 7);.
void TMODBUSAutoAddressHandler::Answer(const QString &result)
{
    if (FAnswer)
        FAnswer(QStringLiteral("RETURN(") + HeadOf(FLastCommand) + QStringLiteral(", ") + result + QStringLiteral(");"));
}

void TMODBUSAutoAddressHandler::SendFCL(const TAnswerRecord &cmd)
{
    // Stored before the checks below, because Answer quotes it in their err_syntax lines too.
    FLastCommand = cmd.befehl + QLatin1Char('(') + QString::number(cmd.interfaceID) + QLatin1Char(':')
                   + cmd.ventilatoradresse + QStringLiteral(", ") + cmd.parameter
                   + (cmd.wert.isEmpty() ? QStringLiteral(");") : QStringLiteral(", ") + cmd.wert + QStringLiteral(");"));

    // Target: a slave address in decimal, or a serial-number address as it stands.
    const QString &fan = cmd.ventilatoradresse;
    QString target;
    // Up to three characters count as a decimal slave address, so 300 is refused, and so is an
    // empty text; a longer text must be hex and goes out unchanged.
    if (fan.size() < 4) {
        bool ok = IsDecimal(fan);
        const int v = ok ? fan.toInt(&ok) : -1;
        if (!ok || v > 255) {
            Answer(QStringLiteral("err_syntax"));
            return;
        }
        target = ByteToHex(uint8_t(v));
    } else {
        if (!IsHex(fan)) {
            Answer(QStringLiteral("err_syntax"));
            return;
        }
        target = fan;
    }

    QString adresse;
    QString daten;
    QString bereich;
    if (cmd.parameter == QLatin1String("_DEVICE_ADDRESS")) {
        adresse = QStringLiteral("D100");
    } else if (cmd.parameter == QLatin1String("_RESET")) {
        adresse = QStringLiteral("D000");
        daten = QStringLiteral("0002");
    } else {
        // No register belongs to it: nothing the devices could answer.
        Answer(QStringLiteral("err_syntax"));
        return;
    }
    QString befehl;
    if (cmd.befehl == QLatin1String("GET")) {
        befehl = QStringLiteral("03");
        bereich = QStringLiteral("0001");
    } else {
        befehl = QStringLiteral("06");
        // A value above 65535 does not fit the 16-bit word, and toUInt clears ok when the digits
        // overflow its own range; both are refused.
        bool ok = IsDecimal(cmd.wert);
        const uint v = ok ? cmd.wert.toUInt(&ok) : 0;
        if (!ok || v > 0xFFFF) {
            Answer(QStringLiteral("err_syntax"));
            return;
        }
        daten = WordToHex(uint16_t(v));
    }
    // The long targets are the serial-number ones; for them function code 03 becomes 43 and 06
    // becomes 46.
    if (target.size() > 2)
        befehl[0] = QLatin1Char('4');

    QString text = QStringLiteral("Adresse=") + adresse + QStringLiteral(";Befehl=") + befehl;
    if (!daten.isEmpty())
        text += QStringLiteral(";Daten=") + daten;
    text += QStringLiteral(";Bereich=") + bereich + QLatin1Char(';');
    if (FSend)
        FSend(target, text);
}

void TMODBUSAutoAddressHandler::OnAnswer(const QString &FanAddress, const QString &Data, int32_t Error)
{
    if (FBusSplitter.SplittBusstack(Data)) {
        // Upper case first, so that a reply with d100 is recognised like one with D100.
        const QString reg = FBusSplitter.Address().toUpper();
        const bool addressRegister = reg == QLatin1String("D100") || reg == QLatin1String("E100");
        if (addressRegister || reg == QLatin1String("D000") || reg == QLatin1String("E000")) {
            QString result;
            if (Error == 1)
                result = QStringLiteral("err_syntax");
            else if (Error == 2)
                result = QStringLiteral("err_datacrash");
            else if (Error != 0)
                result = QStringLiteral("err_unknown");
            else if (!FLastCommand.startsWith(QLatin1String("GET")))
                result = QStringLiteral("err_ok");
            else if (!addressRegister)
                result = QStringLiteral("err_syntax");
            else if (FanAddress.size() < 5) {
                // For a short address the register's content is the result: the data 00 0A loses
                // its blank and is answered as 10.
                QString data = FBusSplitter.Data();
                data.remove(QLatin1Char(' '));
                result = IsHex(data) ? QString::number(HexToWord(data)) : QStringLiteral("err_syntax");
            } else
                result = FanAddress;
            Answer(result);
        }
    }
    if (Error == 2)
        Answer(QStringLiteral("err_datacrash"));
}

/*
 * Answers the calls of the remote interface: a method is picked by its name, works on the
 * installation tree or the relay-box simulation, and hands back either a JSON value or a finished
 * body with its own status. Set values pass their checks (a number, not negative, inside the range
 * of the fan's device type) before the tree is asked to send them, so a refusal leaves the fans
 * untouched. Answers that quote the client's text escape it for JSON. The status page is the one
 * answer kept between calls, in a static without a lock, so the calls have to stay on one thread.
 */
#include "ventiq/remote/ServerMethods.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "ventiq/core/AttributeRanges.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/ContextTexts.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UrlCoding.h"
#include "ventiq/remote/FanValueRead.h"
#include "ventiq/remote/RelaisboxSimulation.h"
#include "ventiq/remote/RemoteServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardItem>

namespace {
const QString kSource = QStringLiteral("ServerMethods");

// The texts are in the catalogue under the classes that call this.
QString tr(const char *text) { return TranslateInContexts({"Tventiq"}, text); }

QByteArray number(int64_t v) { return QByteArray::number(qlonglong(v)); }

// {"error":"<text with the address>"}
QByteArray errorContent(const QString &format, const QString &address)
{
    // The address is put in first and the whole text escaped afterwards, so a quote or backslash
    // sent by the client cannot end the JSON string early.
    return "{\"error\":" + RemoteJson::String(format.arg(address)) + "}";
}

// HasContent makes the body go out as it stands. The content type stays at its JSON default, so a
// caller with another kind of body must set it on the result, as FanStatusList and the catch block
// of Invoke do.
TMethodResult content(int status, const QByteArray &body)
{
    TMethodResult r;
    r.Status = status;
    r.HasContent = true;
    r.Content = body;
    return r;
}

// Status stays 200 and HasContent false, so the JSON is wrapped by the dispatcher. The update
// methods pass an empty array to report success without a value.
TMethodResult value(const QByteArray &json)
{
    TMethodResult r;
    r.Value = json;
    return r;
}

// A text as HTML content: markup characters escaped, and what a page
// cannot show (control characters, non-characters, a lone surrogate)
// replaced by U+FFFD, so that a name never puts raw control bytes into
// the page.
QString htmlText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character above U+FFFF takes two units and is judged as one code point: D83D DE00 is
        // U+1F600 and both units are copied, while the pair for U+1FFFE, a non-character, becomes
        // a single U+FFFD.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::isNonCharacter(code))
                shown += QChar(QChar::ReplacementCharacter);
            else
                shown += QStringView(text).mid(i, 2);
            // Steps over the low half just handled; otherwise the next round would see it as a
            // lone surrogate and add a U+FFFD.
            ++i;
        } else if (c.isSurrogate() || c.category() == QChar::Other_Control || c.isNonCharacter()) {
            // Tab and line breaks are control characters too, so a tab in a name also shows as
            // U+FFFD.
            shown += QChar(QChar::ReplacementCharacter);
        } else {
            shown += c;
        }
    }
    return shown.toHtmlEscaped();
}

// "#RRGGBB" of an AARRGGBB colour.
QString htmlColor(TColor32 c)
{
    // Six groups of four bits are read from bit 23 downwards and the alpha byte above them is
    // dropped: 0xFF1E90FF gives "#1E90FF". The array has no terminating null, which is why the
    // length 7 is passed on.
    static const char hex[] = "0123456789ABCDEF";
    const QChar out[7] = {QLatin1Char('#'),           QLatin1Char(hex[(c >> 20) & 15]), QLatin1Char(hex[(c >> 16) & 15]),
                          QLatin1Char(hex[(c >> 12) & 15]), QLatin1Char(hex[(c >> 8) & 15]),  QLatin1Char(hex[(c >> 4) & 15]),
                          QLatin1Char(hex[c & 15])};
    return QString(out, 7);
}

// Besides the characters below 0x20 this covers DEL, 0x80 to 0x9F and the Unicode line and
// paragraph separators, which some viewers also show as a line break.
bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            return true;
    return false;
}

// A speed set value below 0 rpm is no set value of any fan: refused with
// the value as the client wrote it, before any line goes out.
bool belowZero(int64_t v, const QString &text, TMethodResult &refusal)
{
    // The refusal is written only when the result is true. "-5" passes readInt and stops here;
    // "-0" reads as 0 and goes on.
    if (v >= 0)
        return false;
    refusal = content(400, errorContent(tr("Set value %1 is out of range: a set value is 0 rpm or more"), UrlCoding::Decode(text)));
    return true;
}

// A set value outside the range of the fan's device type is refused by the
// communication process (ERR_VALUE_OUT_OF_RANGE) after the line went out:
// it is refused here with that range, and nothing is sent. A type whose
// range cannot be read is left to the communication process.
bool outsideLimit(const TStructureTreeNodeData *fan, int64_t v, const QString &text, const QString &group, TMethodResult &refusal)
{
    TData *d = TData::Data();
    const std::optional<AttributeRange> r = AttributeRanges::Of(d ? d->Com() : nullptr, fan->FanDeviceTypeID, QStringLiteral("SET_VALUE_RPM"));
    // Both limits belong to the range: with 300 to 3000, the values 300 and 3000 pass and 3001 is
    // refused. An attribute that was not found or has no range lets the value through.
    if (!r || r->Found != 1 || r->HasRange != 1 || (double(v) <= double(r->Max) && double(v) >= double(r->Min)))
        return false;
    const QString fanAddress = QStringLiteral("%1:%2").arg(fan->FanInterfaceID).arg(fan->FanAdress);
    const QString low = AttributeRanges::LimitText(r->Min), high = AttributeRanges::LimitText(r->Max);
    const QString shown = UrlCoding::Decode(text);
    // All markers are filled in one arg call, so a "%2" inside the client's text stays as it is
    // and is not taken for a marker.
    const QString message = group.isEmpty()
        ? tr("Set value %1 is out of range: fan %2 takes %3 to %4 rpm").arg(shown, fanAddress, low, high)
        : tr("Set value %1 is out of range: fan %2 of group %3 takes %4 to %5 rpm").arg(shown, fanAddress, group, low, high);
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Sollwert %1 für %2 abgewiesen: Bereich %3 bis %4").arg(RemoteLogText(shown), fanAddress, low, high));
    // The message is complete here. Passing it through errorContent would run arg over it once
    // more and could replace a "%1" that came from the client.
    refusal = content(400, "{\"error\":" + RemoteJson::String(message) + "}");
    return true;
}

// Works on the text as received, without decoding, so a plus sign or a percent code does not
// match. Ten digits always fit into 64 bits, so the range test sees the true number: 3000000000
// has the right form but is above INT32_MAX and fails. On false, out may already hold the number
// that was out of range, so callers must not use it.
bool readInt(const QString &text, int64_t low, int64_t high, int64_t &out)
{
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!form.match(text).hasMatch())
        return false;
    bool ok = false;
    out = text.toLongLong(&ok);
    return ok && out >= low && out <= high;
}
} // namespace

// Returns the literal with its quotes, so callers put it directly after the colon or comma and add
// none of their own.
QByteArray RemoteJson::String(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString(ch).toUtf8();
        }
    }
    return out + "\"";
}

// The time is fixed once here, so all values of one answer are measured from the same moment. Only
// a negative askedAt means now; 0 counts as a real clock value.
Tventiq::Tventiq(TData *data, int64_t askedAt)
    : FData(data)
    , FAskedAt(askedAt < 0 ? TStructureTreeNodeData::ValueClockMs() : askedAt)
{
}

// The names are case-sensitive and have to match the chain in Invoke: a method missing here is
// reported as unknown with -1, and one listed here but not handled there ends in the 500 answer.
int Tventiq::ArgumentCount(const QString &method)
{
    static const QHash<QString, int> counts = {
        {QStringLiteral("FanStatusList"), 0},          {QStringLiteral("GetAvailableDataPoints"), 0},
        {QStringLiteral("GetFanInfo"), 1},             {QStringLiteral("GetGroupInfo"), 1},
        {QStringLiteral("GetIOGroupInfo"), 1},         {QStringLiteral("UpdateFanSetValue"), 2},
        {QStringLiteral("UpdateGroupSetValue"), 2},    {QStringLiteral("UpdateIOGroupRelayState"), 2},
    };
    return counts.value(method, -1);
}

// Arguments are read with value(), which gives an empty string for a missing one instead of
// reading past the list; an empty set value or relay value is then refused by readInt.
// FanStatusList is called before the try block, so its exceptions reach the caller.
TMethodResult Tventiq::Invoke(const QString &method, const QStringList &a)
{
    if (method == QLatin1String("FanStatusList"))
        return FanStatusList();
    // Failures of UpdateIOGroupRelayState are logged under the name UpdateIOGroupSetValue; search
    // the log for that one.
    const QString context = method == QLatin1String("UpdateIOGroupRelayState") ? QStringLiteral("Ausnahme in UpdateIOGroupSetValue")
                                                                                : QStringLiteral("Ausnahme in ") + method;
    // An address that decodes to control characters names nothing: it is
    // refused here, before the tree or the simulation would write it into
    // the log (a decoded line break would forge a log line).
    if (!a.isEmpty() && hasControl(UrlCoding::Decode(a.value(0)))) {
        Log()->Send(TLogging::LevelError, kSource,
                    method + QStringLiteral(": Adresse mit Steuerzeichen abgewiesen: ") + RemoteLogText(UrlCoding::Decode(a.value(0))));
        // Each kind of method answers with its usual "not found" text. The address is quoted as
        // received, except for the relay method, which quotes it decoded in its own answers as
        // well.
        if (method == QLatin1String("GetFanInfo") || method == QLatin1String("UpdateFanSetValue"))
            return content(400, errorContent(tr("Fan %1 not found"), a.value(0)));
        if (method == QLatin1String("GetGroupInfo") || method == QLatin1String("UpdateGroupSetValue"))
            return content(400, errorContent(tr("Group %1 not found"), a.value(0)));
        return content(400, errorContent(tr("IO-group %1 not found"),
                                         method == QLatin1String("GetIOGroupInfo") ? a.value(0) : UrlCoding::Decode(a.value(0))));
    }
    try {
        if (method == QLatin1String("GetAvailableDataPoints"))
            return GetAvailableDataPoints();
        if (method == QLatin1String("GetFanInfo"))
            return GetFanInfo(a.value(0));
        if (method == QLatin1String("GetGroupInfo"))
            return GetGroupInfo(a.value(0));
        if (method == QLatin1String("GetIOGroupInfo"))
            return GetIOGroupInfo(a.value(0));
        if (method == QLatin1String("UpdateFanSetValue"))
            return UpdateFanSetValue(a.value(0), a.value(1));
        if (method == QLatin1String("UpdateGroupSetValue"))
            return UpdateGroupSetValue(a.value(0), a.value(1));
        if (method == QLatin1String("UpdateIOGroupRelayState"))
            return UpdateIOGroupRelayState(a.value(0), a.value(1));
        // Caught just below, so an unknown name becomes a logged 500 answer and does not leave
        // this method.
        throw EServerMethodError(("unknown method " + method).toStdString());
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // A request the method cannot serve is the client's fault, not the
        // program's: an error line of the log (written only when logging is
        // on), not an exception line on the terminal. The message may quote
        // what the client sent.
        Log()->Send(TLogging::LevelError, kSource, context + QStringLiteral(": ") + RemoteLogText(message));
        // This body is plain text, unlike the JSON of the other error answers, so the content type
        // has to be changed along with it.
        TMethodResult r = content(500, "500 Internal error: " + message.toUtf8());
        r.ContentType = "text/plain; charset=utf-8";
        return r;
    }
}

TMethodResult Tventiq::FanStatusList()
{
    // Many browsers asking at once share one page per PageCacheMs: building
    // it for every request would hold the main thread for each of them.
    struct Cache
    {
        QByteArray page;
        QElapsedTimer age;
        uint32_t refresh = 0;
    };
    // Static, because a Tventiq object lives for one call only and the page has to outlast it.
    static Cache cache;
    const TRemoteServerContainer &c = TRemoteServerContainer::Instance();
    // A PageCacheMs of 0 or less switches the sharing off, and the timer is invalid until the
    // first page is built. With 1000, a page 400 ms old is reused and one 1000 ms old is rebuilt.
    // A changed refresh interval also forces a rebuild, because the interval is written into the
    // page.
    if (c.PageCacheMs <= 0 || !cache.age.isValid() || cache.age.elapsed() >= c.PageCacheMs || cache.refresh != c.RefreshInterval) {
        const QDateTime now = c.Now ? c.Now() : QDateTime::currentDateTime();
        cache.page = BuildStatusPage(FData, now, c.RefreshInterval);
        cache.refresh = c.RefreshInterval;
        // Started after the build, so the build time does not count towards the age. If the build
        // throws, the old page, interval and age all remain and the next call tries again.
        cache.age.start();
    }
    TMethodResult r = content(200, cache.page);
    r.ContentType = "text/html; charset=utf-8";
    return r;
}

namespace {
// The picture number plus 8 gives the status code whose colour is asked for: picture 1, a warning,
// asks for status 9. A number outside 0 to 3 must not reach that sum, so it takes the "not
// initialised" colour.
void appendZoneRow(QString &page, const TStructureTreeNodeData *n, const TGraphicsDataColors &colors)
{
    // A zone shows the colour of its state (its picture: 0 to 3
    // OK, warning, no communication, failure; else none reported yet).
    const TColor32 zone = n->ImageIndex >= 0 && n->ImageIndex <= 3 ? colors.GetFanStatusColor(8 + n->ImageIndex, false)
                                                                   : colors.FanColorNotInit32;
    page += QLatin1String("    <tr><td colspan=\"4\" bgcolor=\"");
    page += htmlColor(zone);
    page += QLatin1String("\"><font color=\"");
    page += htmlColor(ColorText::ContrastTextColor(QColor::fromRgb(zone)).rgb());
    page += QLatin1String("\">");
    page += htmlText(n->Title);
    page += QLatin1String(" </font></td></tr>\r\n");
}

// A fan's row: title, address, the speed on its palette colour and the
// status text on the colour of the status, each text in black or white,
// whichever reads with enough contrast on its cell.
void appendFanRow(QString &page, const TStructureTreeNodeData *n, TData *data, const TGraphicsDataColors &colors,
                  QHash<QString, QString> &statusTexts)
{
    // Status 8 takes the OK colour, 12 and 0 the "not initialised" one; every other status keeps
    // the colour stored in the node.
    const uint32_t status = n->FailureStatus();
    TColor32 statusColor = n->PWMColor;
    if (status == 8)
        statusColor = colors.FanColorOK32;
    else if (status == 12 || status == 0)
        statusColor = colors.FanColorNotInit32;
    QString speed;
    TColor32 speedColor = 0xFFFFFFFF, speedText = 0xFF000000;
    // The speed is shown only for status 8 or 9 and within 0 to 100; otherwise the cell stays
    // empty and white. The range test also makes the cast to uint8_t below lossless. Without a
    // palette entry the number still appears, black on white.
    if (n->CurrentSpeedPWM >= 0 && n->CurrentSpeedPWM <= 100 && (status == 8 || status == 9)) {
        speed = QString::number(n->CurrentSpeedPWM);
        TPWMColor *pwm = nullptr;
        if (data->PWMColors.GetColorForPWM(uint8_t(n->CurrentSpeedPWM), pwm)) {
            speedColor = pwm->Color32();
            speedText = pwm->TextColor32();
        }
    }
    // The map holds texts that are already escaped, keyed by the raw status word, so the value is
    // added to the row below without another htmlText, which would escape it twice.
    auto text = statusTexts.find(n->FanStatusText);
    if (text == statusTexts.end())
        text = statusTexts.insert(n->FanStatusText, htmlText(data->GetFCLErrorData(n->FanStatusText).Text));
    page += QLatin1String("    <tr><td>");
    page += htmlText(n->Title);
    page += QLatin1String("</td><td>");
    page += htmlText(QString::number(n->FanInterfaceID) + QLatin1Char(':') + n->FanAdress);
    page += QLatin1String("</td><td bgcolor=\"");
    page += htmlColor(speedColor);
    page += QLatin1String("\"><font color=\"");
    page += htmlColor(speedText);
    page += QLatin1String("\">");
    page += speed;
    page += QLatin1String("</font></td><td bgcolor=\"");
    page += htmlColor(statusColor);
    page += QLatin1String("\"><font color=\"");
    page += htmlColor(ColorText::ContrastTextColor(QColor::fromRgb(statusColor)).rgb());
    page += QLatin1String("\">");
    page += text.value();
    page += QLatin1String("</font></td></tr>\r\n");
}
} // namespace

QByteArray Tventiq::BuildStatusPage(TData *data, const QDateTime &now, uint32_t refreshMinutes)
{
    const QString title = htmlText(tr("Fan status website"));
    const QString time = (DateTexts::DateToText(now.date()) + QLatin1Char(' ') + DateTexts::TimeToText(now.time())).toHtmlEscaped();
    QString page;
    // A rough size, 4096 characters for the frame and 160 per tree entry, to save repeated
    // reallocation; a longer page simply grows.
    page.reserve(4096 + int(data->Tree()->List().size()) * 160);
    auto line = [&page](const QString &text) {
        page += text;
        page += QLatin1String("\r\n");
    };
    line(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"));
    line(QStringLiteral("<html>"));
    line(QStringLiteral("  <head>"));
    line(QStringLiteral("    <title>") + title + QStringLiteral("</title>"));
    // The tag wants seconds: 5 minutes give "300", and 0 leaves the tag out. Widening to 64 bits
    // before the multiplication keeps a large interval from wrapping.
    if (refreshMinutes != 0)
        line(QStringLiteral("    <meta http-equiv=\"refresh\" content=\"%1\">").arg(qulonglong(refreshMinutes) * 60));
    line(QStringLiteral("  </head>"));
    line(QStringLiteral("  <body>"));
    line(QStringLiteral("    <h1>"));
    line(QStringLiteral("      ") + title);
    line(QStringLiteral("      <hr>"));
    line(QStringLiteral("    </h1>"));
    line(QStringLiteral("    ") + time);
    line(QStringLiteral("    <table width=\"100%\" border=\"1\">"));
    line(QStringLiteral("    <tr><th width=\"40%\">%1</th><th width=\"20%\">%2</th><th width=\"7%\">%3</th><th width=\"33%\">%4</th></tr>")
             .arg(tr("Fan/Group name").toHtmlEscaped(), tr("Fan address").toHtmlEscaped(), tr("Speed (PWM)").toHtmlEscaped(),
                  tr("Status").toHtmlEscaped()));
    TStructureTreeController *tree = data->Tree();
    const TGraphicsDataColors &colors = data->DisplayProperties()->Colors();
    // Status texts repeat over the fans: each word is looked up once per page.
    QHash<QString, QString> statusTexts;
    for (QStandardItem *item = tree->GetFirstNode(); item; item = tree->GetNextNode(item)) {
        const TStructureTreeNodeData *n = tree->GetNodeData(item);
        if (!n)
            continue;
        // Whatever is not a group gets a fan row here, while GetAvailableDataPoints reports
        // whatever is not a fan as a group. A new node type has to be considered in both places.
        if (n->NodeType == stGroupNode)
            appendZoneRow(page, n, colors);
        else
            appendFanRow(page, n, data, colors, statusTexts);
    }
    line(QStringLiteral("</table>"));
    line(time);
    line(QStringLiteral("  </body>"));
    page += QLatin1String("</html>");
    return page.toUtf8();
}

// Gives one flat array of fans, groups and IO-groups; the hierarchy shows only in the ID and
// ParentID of the groups. Names and addresses are URL-encoded inside the JSON, so a client decodes
// a name before showing it and can send an address back as a path argument.
TMethodResult Tventiq::GetAvailableDataPoints()
{
    QByteArray json = "[";
    // Shared by both loops, so the commas stay right even when the tree is empty and the first
    // object is an IO-group.
    bool first = true;
    auto add = [&](const QByteArray &object) {
        if (!first)
            json += ',';
        first = false;
        json += object;
    };
    TStructureTreeController *tree = FData->Tree();
    for (QStandardItem *item = tree->GetFirstNode(); item; item = tree->GetNextNode(item)) {
        const TStructureTreeNodeData *n = tree->GetNodeData(item);
        if (!n)
            continue;
        if (n->NodeType == stFanNode) {
            add("{\"DataPointType\":\"Fan\",\"Address\":"
                + RemoteJson::String(UrlCoding::Encode(QString::number(n->FanInterfaceID) + QLatin1Char(':') + n->FanAdress))
                + ",\"Name\":" + RemoteJson::String(UrlCoding::Encode(n->Title)) + "}");
        } else {
            // The linked parent node is asked first; the stored ParentID serves only when there is
            // no link.
            const int32_t parent = n->ParentNodeData ? n->ParentNodeData->NodeID : n->ParentID;
            add("{\"DataPointType\":\"Group\",\"ID\":" + number(n->NodeID) + ",\"ParentID\":" + number(parent)
                + ",\"Name\":" + RemoteJson::String(UrlCoding::Encode(n->Title)) + "}");
        }
    }
    // IO-groups come from the simulation alone, so without its form the list holds none.
    if (Tf_RelaisboxMockForm *sim = Tf_RelaisboxMockForm::Current())
        for (const QString &address : sim->GetIOGroups())
            add("{\"DataPointType\":\"IO-group\",\"Address\":" + RemoteJson::String(UrlCoding::Encode(address)) + "}");
    return value(json + "]");
}

TMethodResult Tventiq::GetFanInfo(const QString &FanAddress)
{
    TFanInfo i;
    if (!FData->Tree()->TryGetFanInfo(FanAddress, i))
        return content(400, errorContent(tr("Fan %1 not found"), FanAddress));
    // A value is given as the fan's value now only when the fan answered it
    // lately (by the polling, or read for this request); else it is -1.
    if (const TStructureTreeNodeData *fan = TFanValueRead::FanOf(FanAddress); fan && fan->FailureStatus() != 10) {
        // Each value has its own time of reading, so one can turn into -1 while the other two
        // stay. With failure status 10 the three checks are skipped and the values remain as the
        // tree filled them in.
        if (!TFanValueRead::Current(fan->CurrentSpeedAt, FAskedAt))
            i.CurrentSpeed = -1;
        if (!TFanValueRead::Current(fan->MaxSpeedAt, FAskedAt))
            i.MaxSpeed = -1;
        if (!TFanValueRead::Current(fan->SetValueAt, FAskedAt))
            i.SetValue = -1;
    }
    // HasFailure is text and goes out as a JSON string, not as true or false.
    return value("{\"FanAddress\":" + RemoteJson::String(i.FanAddress) + ",\"LogicalAddress\":" + RemoteJson::String(i.LogicalAddress)
                 + ",\"CurrentSpeed\":" + number(i.CurrentSpeed) + ",\"MaxSpeed\":" + number(i.MaxSpeed) + ",\"SetValue\":"
                 + number(i.SetValue) + ",\"HasFailure\":" + RemoteJson::String(i.HasFailure) + "}");
}

TMethodResult Tventiq::GetGroupInfo(const QString &GroupAddress)
{
    TGroupInfo i;
    if (!FData->Tree()->TryGetGroupInfo(GroupAddress, i))
        return content(400, errorContent(tr("Group %1 not found"), GroupAddress));
    return value("{\"GroupID\":" + number(i.GroupID) + ",\"LogicalName\":" + RemoteJson::String(i.LogicalName) + ",\"TimeoutCount\":"
                 + number(i.TimeoutCount) + ",\"ZeroSpeedCount\":" + number(i.ZeroSpeedCount) + ",\"OtherFailuresCount\":"
                 + number(i.OtherFailuresCount) + ",\"ErrorSum\":" + number(i.ErrorSum) + ",\"WarningCount\":" + number(i.WarningCount)
                 + ",\"FanCount\":" + number(i.FanCount) + "}");
}

TMethodResult Tventiq::GetIOGroupInfo(const QString &IOGroupAddress)
{
    TIOGroupInfo i;
    Tf_RelaisboxMockForm *sim = Tf_RelaisboxMockForm::Current();
    // A missing simulation and an address it does not know give the same answer, so a client
    // cannot tell them apart.
    if (!sim || !sim->TryGetIOGroupInfo(IOGroupAddress, i))
        return content(400, errorContent(tr("IO-group %1 not found"), IOGroupAddress));
    return value("{\"IOGroupID\":" + RemoteJson::String(i.IOGroupID) + ",\"IOGroupStatus\":" + number(i.IOGroupStatus)
                 + ",\"RelayStatus\":" + number(i.RelayStatus) + ",\"DigitalInputStatus\":" + number(i.DigitalInputStatus) + "}");
}

TMethodResult Tventiq::UpdateFanSetValue(const QString &FanAddress, const QString &SetValue)
{
    int64_t v = 0;
    // The 32-bit limits make the cast to int32_t at the send below lossless.
    if (!readInt(SetValue, INT32_MIN, INT32_MAX, v))
        return content(400, errorContent(tr("Set value %1 is not a number"), UrlCoding::Decode(SetValue)));
    if (TMethodResult refusal; belowZero(v, SetValue, refusal))
        return refusal;
    // The tree accepts only "<interface>:<bus address>" of a fan it holds and
    // builds the line from that fan.
    const QString address = UrlCoding::Decode(FanAddress);
    // "2:14/3" splits into interface 2 and bus address "14/3". At most nine digits for the
    // interface keep toInt from overflowing.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9}):([0-9]+(/[0-9]+)?)$"));
    const QRegularExpressionMatch m = form.match(address);
    // The fan found here serves the range check and later tells a failed send from an unknown
    // address. Null is no refusal yet: the tree still gets the address and decides.
    const TStructureTreeNodeData *fan = m.hasMatch() ? FData->Tree()->GetFanDataByCommunicationAddress(m.captured(1).toInt(), m.captured(2)) : nullptr;
    if (TMethodResult refusal; fan && outsideLimit(fan, v, SetValue, QString(), refusal))
        return refusal;
    if (!FData->Tree()->SetFanRPMSetValue(address, int32_t(v))) {
        // A fan that is there but whose line did not go out is not "not found".
        if (fan)
            return content(400, errorContent(tr("The set value for fan %1 could not be sent"), FanAddress));
        return content(400, errorContent(tr("Fan %1 not found"), FanAddress));
    }
    return value(QByteArray());
}

TMethodResult Tventiq::UpdateGroupSetValue(const QString &GroupAddress, const QString &SetValue)
{
    int64_t v = 0;
    if (!readInt(SetValue, INT32_MIN, INT32_MAX, v))
        return content(400, errorContent(tr("Set value %1 is not a number"), UrlCoding::Decode(SetValue)));
    if (TMethodResult refusal; belowZero(v, SetValue, refusal))
        return refusal;
    const QString address = UrlCoding::Decode(GroupAddress);
    bool number = false;
    // This local variable hides the helper function number() for the rest of the method.
    const int32_t id = address.trimmed().toInt(&number);
    const TStructureTreeNodeData *group = number ? FData->Tree()->GetNodeDataForID(id) : nullptr;
    if (group && group->NodeType == stGroupNode && group->Node) {
        // Every fan of the group takes the value, or none is sent it.
        QList<TStructureTreeNodeData *> fans;
        // All fans are checked before the first one is sent anything. If three fans allow up to
        // 3000, 3000 and 2500 rpm, the value 2800 is refused because of the third, and the first
        // two keep their old set value.
        FData->Tree()->GetChildFanData(group->Node, fans);
        for (const TStructureTreeNodeData *f : fans)
            if (TMethodResult refusal; outsideLimit(f, v, SetValue, address.trimmed(), refusal))
                return refusal;
    }
    if (!FData->Tree()->SetGroupRPMSetValue(address, int32_t(v))) {
        // For a group that exists, the text says "not to every fan" and so leaves open whether
        // some fans took the value.
        if (group && group->NodeType == stGroupNode)
            return content(400, errorContent(tr("The set value for group %1 could not be sent to every fan"), GroupAddress));
        return content(400, errorContent(tr("Group %1 not found"), GroupAddress));
    }
    return value(QByteArray());
}

TMethodResult Tventiq::UpdateIOGroupRelayState(const QString &IOGroupAddress, const QString &RelayValue)
{
    // The decoded address is used only in the answers; the simulation gets the address as
    // received.
    const QString address = UrlCoding::Decode(IOGroupAddress);
    Tf_RelaisboxMockForm *sim = Tf_RelaisboxMockForm::Current();
    // Without the simulation nothing is switched: the real box is never
    // reached from here.
    if (!sim)
        return content(400, errorContent(tr("IO-group %1 not found"), address));
    int64_t v = 0;
    if (!readInt(RelayValue, 0, 255, v))
        return content(400, errorContent(tr("Relay value %1 is not a number from 0 to 255"), UrlCoding::Decode(RelayValue)));
    // Values above 1 are passed on as 1, so 2 and 255 switch the relay just as 1 does.
    const int result = sim->SetIOGroupRelay(IOGroupAddress, v > 1 ? 1 : uint8_t(v));
    switch (result) {
    case 0: return value(QByteArray());
    // Results 1 and 2 carry the same text and differ only in the status, 503 or 406, so a client
    // has to go by the status.
    case 1: return content(503, errorContent(tr("Relay box for IO-group %1 is missing"), address));
    case 2: return content(406, errorContent(tr("Relay box for IO-group %1 is missing"), address));
    case 3: return content(400, errorContent(tr("IO-group %1 not found"), address));
    // A result code without a case of its own is logged with its number, since the answer to the
    // client does not show it.
    default:
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Rückgabewert für SetIOGroupRelay: %1").arg(result));
        return content(500, errorContent(tr("IO-group %1 not found"), address));
    }
}

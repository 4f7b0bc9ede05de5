/*
 * Queues the GET lines of one fan, sends them and turns the answers into shown values, hide rules
 * and callbacks. An answer enters at ProcessAnswer, is matched to a queued line by its text, and
 * that entry is then removed, so an empty list marks the end of a read. A disable pass sends its
 * first line alone, and the answer to it releases the rest. Sending and callbacks may bring in
 * further answers before they return, so entries are looked up again or only compared by address
 * afterwards. The status entry is also held by a raw pointer, which a removal must reset.
 */
#include "ventiq/editors/FanQueryList.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/editors/FanParamModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {
const QString kSource = QStringLiteral("TolvaFanQueryList");
}

bool IsDisplayOnlyControl(const QWidget *control)
{
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return e->isReadOnly() || !e->isEnabled();
    // These two have no read-only mode in Qt, so being disabled is the only sign that they take no
    // input.
    if (qobject_cast<const QComboBox *>(control) || qobject_cast<const QCheckBox *>(control))
        return !control->isEnabled();
    // A null control ends here too, since qobject_cast passes null through.
    return false;
}

QString TFanQueryList::NotAvailableText()
{
    return QObject::tr("n/a");
}

namespace {
// Both flags are dynamic properties of the widget, so they need no table beside it and vanish with
// it. A control that was never marked yields an invalid variant, which reads as false: it holds
// neither a fan value nor a user value.
const char *const kFanValueProperty = "ventiqFanValue";
const char *const kUserValueProperty = "ventiqUserValue";
} // namespace

void TFanQueryList::MarkFanValue(QWidget *control, bool fromFan)
{
    if (!control)
        return;
    control->setProperty(kFanValueProperty, fromFan);
    // A fresh answer replaces what the user had entered, so the user mark goes whether or not the
    // read succeeded.
    control->setProperty(kUserValueProperty, false);
    // The modified flag of a line edit counts as user input in HoldsWritableValue and
    // HoldsUserValue; left set, it would make a failed read look writable.
    if (auto *e = qobject_cast<QLineEdit *>(control))
        e->setModified(false);
}

void TFanQueryList::MarkUserValue(QWidget *control)
{
    if (control)
        control->setProperty(kUserValueProperty, true);
}

bool TFanQueryList::HoldsWritableValue(const QWidget *control)
{
    if (!control)
        return false;
    if (control->property(kFanValueProperty).toBool() || control->property(kUserValueProperty).toBool())
        return true;
    auto *e = qobject_cast<const QLineEdit *>(control);
    // Typing sets the modified flag without MarkUserValue being called, while setText clears it,
    // so text put in by code does not count here.
    return e && e->isModified();
}

bool TFanQueryList::HoldsUserValue(const QWidget *control)
{
    if (!control)
        return false;
    if (control->property(kUserValueProperty).toBool())
        return true;
    // A field emptied for the next read counts as modified too: only text
    // typed into a field that takes input is the user's.
    auto *e = qobject_cast<const QLineEdit *>(control);
    return e && e->isModified() && !e->isReadOnly() && !e->text().isEmpty();
}

TFanQueryList::TFanQueryList(IruvoMarlun *com, std::function<void()> disableRead, std::function<void()> attributesRead,
                             std::function<void(const QString &)> sensorUnitChange, const TStatusColors &colors)
    : FOnSensorUnitChange(std::move(sensorUnitChange))
    , FOnDisableAttrRead(std::move(disableRead))
    , FOnAttributesRead(std::move(attributesRead))
    , FCom(com)
    , FStatusColors(colors)
{
}

// The lambda connected in ListenTo captures this, and the list is not the receiver Qt knows of.
// Without this line the handler would go on calling into a destroyed list.
TFanQueryList::~TFanQueryList() { QObject::disconnect(FAnswerConnection); }

void TFanQueryList::ListenTo(TFCLAnswerHandler *handler)
{
    // The old connection goes first, so that listening twice to the same handler does not process
    // each answer twice.
    QObject::disconnect(FAnswerConnection);
    if (!handler)
        return;
    FAnswerConnection = QObject::connect(handler, &TFCLAnswerHandler::GetAnswerReceived,
                                         [this](const QString &raw, const TAnswerRecord &answer, const QString &status) {
                                             // Nothing may be thrown through the signal.
                                             try {
                                                 ProcessAnswer(raw, answer, status);
                                             } catch (const std::exception &e) {
                                                 TFCLAnswerHandler::LogGetAnswerFailure(e);
                                             }
                                         });
}

void TFanQueryList::AddQuery(const QString &fcl, const QString &fanAddress, QWidget *dispCntr, int interfaceID, const QString &dataType,
                             bool readOnce, int parameterSet, int groupID)
{
    if (fcl.isEmpty() || fanAddress.isEmpty())
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Abfrage Hinzufügen: fcl oder fanaddress leer"));
    auto e = std::make_unique<TFanQueryEntry>();
    QString line = fcl;
    // With interface 2 and address 17, "GET(%s, STATUS);" becomes "GET(2:17, STATUS);". FindQuery
    // later looks for this text in the raw answer, so the prefix has to be written the way the
    // answers repeat it.
    e->Query = line.replace(QLatin1String("%s"), QString::number(interfaceID) + QLatin1Char(':') + fanAddress);
    e->DisplayControl = dispCntr;
    // DisplayControl turns null by itself when the widget is destroyed; this flag still tells such
    // an entry from one that was queued without a control.
    e->HadControl = dispCntr != nullptr;
    e->GroupID = groupID;
    e->DataType = dataType;
    e->InterfaceID = interfaceID;
    e->ParameterSet = parameterSet;
    // Decided once, from the state of the control at this moment; enabling or disabling it later
    // does not change the entry.
    e->ContinousRead = !readOnce && dispCntr && IsDisplayOnlyControl(dispCntr);
    // Matches any attribute with SENSOR in its name, not just SENSOR_UNIT: a sensor value needs
    // its unit, which SendQueries then requests ahead of the other queued lines.
    if (e->Query.indexOf(QLatin1String("SENSOR")) > 0)
        FSensorUnitRequired = true;
    // The closing characters make sure that the attribute name ends in STATUS. The pointer stays
    // good when the vector grows, because the entry itself lives on the heap; of several matches
    // the last one added is kept.
    if (e->Query.contains(QLatin1String("STATUS);")))
        FStatusQuery = e.get();
    FQueries.push_back(std::move(e));
    // Address and interface apply to the whole list and the last call wins, so one filling of the
    // list must stay with one fan: ProcessAnswer compares answers with these two alone.
    FFanAddress = fanAddress;
    FInterfaceID = interfaceID;
}

void TFanQueryList::ClearQueries()
{
    // Reset together with the entries it points into. The read cache is left alone, since its keys
    // name the fan and stay valid for the next page.
    FStatusQuery = nullptr;
    FQueries.clear();
    FFanAddress.clear();
    FSensorUnitRequired = false;
}

void TFanQueryList::send(int interfaceID, const QString &line)
{
    Log()->Send(TLogging::LevelQueryDetail, kSource, line);
    if (Sender)
        Sender(interfaceID, line);
    else
        OleCheck(FCom->SendFCLCommand(interfaceID, line), "SendFCLCommand");
}

void TFanQueryList::SendQueries(const TFanQueryEntry *answered)
{
    // The status goes out ahead of the rest. The parameter is compared by address and never read,
    // because its entry may already have been removed from the list.
    if (FStatusQuery && FStatusQuery != answered)
        send(FStatusQuery->InterfaceID, FStatusQuery->Query);
    // Remembered before sending, as an answer arriving during a send may change the flag. A queued
    // SENSOR_UNIT line is then left out below, but its entry stays in the list and is served by
    // the answer to this request.
    const bool unitSent = FSensorUnitRequired;
    if (FSensorUnitRequired)
        send(FInterfaceID, QStringLiteral("GET(%1:%2, SENSOR_UNIT);").arg(FInterfaceID).arg(FFanAddress));
    // Sending may deliver answers that change the list: work on a copy.
    // The line whose answer starts the rest of a disable pass is still
    // queued while the rest goes out; sent again, its second answer would
    // be taken for the same line of the next read, with an older value.
    std::vector<std::pair<int, QString>> lines;
    for (const auto &e : FQueries)
        if (!(unitSent && e->Query.contains(QLatin1String("SENSOR_UNIT"))) && e.get() != answered)
            lines.emplace_back(e->InterfaceID, e->Query);
    // The request for the unit is good for one round; AddQuery has to set it again for the next.
    FSensorUnitRequired = false;
    for (const auto &l : lines)
        send(l.first, l.second);
}

void TFanQueryList::SendDisableQueries()
{
    // Flag, count and the text of the first line are all set before the send, because its answer
    // may be processed before send returns. Only this one line goes out here; TakeDisableAnswer
    // sends the others once it is answered. With an empty list nothing is sent, and the count of 0
    // ends the pass at the next answer.
    FHasDisableQueries = true;
    FDisableQueryCount = int(FQueries.size());
    for (auto &e : FQueries)
        e->MustRead = true;
    if (!FQueries.empty()) {
        // A copy of the text, since the entry is removed with its answer while later answers are
        // still compared with it.
        FFirstDisableQuery = FQueries.front()->Query;
        Log()->Send(TLogging::LevelQueryDetail, kSource, QStringLiteral("Disable: ") + FFirstDisableQuery);
        send(FQueries.front()->InterfaceID, FFirstDisableQuery);
    }
}

uint32_t TFanQueryList::lossCountOf(const QString &fanKey) const
{
    if (FanLossCount)
        return FanLossCount(fanKey);
    TData *d = TData::Data();
    // Splits at the first colon: "2:17" gives interface 2 and address "17". A key without a colon,
    // or a missing tree, counts as 0 losses, so cached values then stay valid as long as that
    // holds.
    const qsizetype colon = fanKey.indexOf(QLatin1Char(':'));
    if (!d || !d->Tree() || colon < 0)
        return 0;
    const TStructureTreeNodeData *fan = d->Tree()->GetFanDataByCommunicationAddress(fanKey.left(colon).toInt(), fanKey.mid(colon + 1));
    return fan ? fan->CommunicationLosses() : 0;
}

// An empty result may mean never read, read before a loss of communication, or answered with an
// error; the caller cannot tell these apart.
QString TFanQueryList::GetCacheValue(const QString &fanKey, const QString &attributeName) const
{
    const auto it = FReadCache.constFind(fanKey + QLatin1Char('|') + attributeName);
    // A fan that was gone since may have come back with other values.
    if (it == FReadCache.constEnd() || it->second != lossCountOf(fanKey))
        return QString();
    return it->first;
}

void TFanQueryList::SetCacheValue(const QString &fanKey, const QString &attributeName, const QString &value)
{
    // An error is stored as an empty value instead of being skipped, so that it overwrites an
    // older good one. The loss count of this moment is stored with it, and GetCacheValue drops the
    // value as soon as the two differ.
    FReadCache.insert(fanKey + QLatin1Char('|') + attributeName,
                      qMakePair(value.startsWith(QLatin1String("ERR_")) ? QString() : value, lossCountOf(fanKey)));
}

QString TFanQueryList::DisplayValue(const QString &parameter, const QString &value, const QString &dataType, const QLocale &locale)
{
    QString v = value;
    const QChar f = dataType.isEmpty() ? QChar() : dataType.at(0).toUpper();
    if (f == QLatin1Char('E') || f == QLatin1Char('F') || f == QLatin1Char('Z')) {
        QString rounded;
        if (RoundDecimalText(v, rounded))
            v = rounded;
        const int dot = v.indexOf(QLatin1Char('.'));
        // Keeps the point and at most two decimals: in "12.3456" the point is at 2, so five
        // characters remain, "12.34". A shorter "12.5" stays whole, as left() stops at the end of
        // the text.
        if (dot >= 0)
            v = v.left(dot + 3);
        v.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    // Works on the value as received, not on the rounded text: "300" becomes "012C", padded to
    // four digits. What is not a whole number falls through and is shown as it is.
    if (parameter == QLatin1String("IDENTIFICATION")) {
        bool ok = false;
        const qlonglong n = value.trimmed().toLongLong(&ok);
        if (ok)
            return QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0')).toUpper();
    }
    return v;
}

void TFanQueryList::ShowEditValue(QWidget *w, const QString &fcl, const TAnswerRecord &answer, const QString &status, const QString &dataType)
{
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        return;
    // A status text outranks the value: it is shown with a colour of its own, and none of the
    // value formatting below applies.
    if (!status.isEmpty()) {
        edit->setText(status);
        QColor c;
        // The order matters, because ERR_TIMEOUT also contains ERR_: tested second, a timeout
        // would get the failure colour. The errors are looked for in the raw answer, the good
        // state in the parsed value.
        if (answer.wert == QLatin1String("FAN_OK"))
            c = FStatusColors.OK;
        else if (fcl.contains(QLatin1String("ERR_TIMEOUT")))
            c = FStatusColors.NoCom;
        else if (fcl.contains(QLatin1String("ERR_")))
            c = FStatusColors.Failure;
        else
            c = FStatusColors.Warning;
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, c);
        p.setColor(QPalette::Text, ColorText::ContrastTextColor(c));
        edit->setPalette(p);
        return;
    }
    // A stored or latched state of the fan (last failure, active warnings)
    // reads as the failure table's text, as the status does, not as the
    // fan's word.
    if (const TData *d = TData::Data()) {
        // Comes before the test for ERR_, so that an error word for which a state text exists
        // shows that text and not "n/a".
        if (const QString state = d->FanStateText(answer.wert); !state.isEmpty()) {
            edit->setText(state);
            // setText leaves the cursor at the end, which would scroll a long text to its tail;
            // position 0 shows its beginning.
            edit->setCursorPosition(0);
            return;
        }
    }
    if (answer.wert.contains(QLatin1String("ERR_"))) {
        edit->setText(NotAvailableText());
        return;
    }
    edit->setText(DisplayValue(answer.parameter, answer.wert, dataType, QLocale()));
    edit->setCursorPosition(0);
}

void TFanQueryList::ShowListViewValue(QWidget *w, const TAnswerRecord &answer, const QString &status, const QString &dataType)
{
    auto *list = qobject_cast<QTreeWidget *>(w);
    if (!list)
        return;
    // The entry of the failure memory is the number that ends the attribute
    // name (ERROR3, ERROR_TIME3: the third entry). Its row is found by that
    // number whatever order the answers come in; rows before it are made on
    // the way, captioned with their number until their time arrives.
    static const QRegularExpression trailingNumber(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch m = trailingNumber.match(answer.parameter);
    bool numbered = false;
    // ERROR3 gives 3 and so index 2. Digits too long for an int leave numbered false and are
    // treated below like a name without a number.
    int index = m.hasMatch() ? m.captured(1).toInt(&numbered) - 1 : 0;
    if (dataType == QLatin1String("I") && !numbered) {
        // A time without an entry number: a row of its own.
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, answer.wert);
        return;
    }
    if (!numbered)
        index = 0;
    // A name ending in 0 gives index -1 and is refused. The upper bound keeps a freak number from
    // filling the list with rows: 1001 is the highest entry accepted.
    if (index < 0 || index > 1000) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehlerspeicher: ungültiger Eintrag ") + answer.parameter);
        return;
    }
    // The item appends itself to the list and is owned by it, so the count already includes it
    // when the caption is set: ERROR3 arriving first on an empty list makes rows "1", "2" and "3".
    while (list->topLevelItemCount() <= index) {
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(list->topLevelItemCount()));
    }
    QTreeWidgetItem *row = list->topLevelItem(index);
    if (dataType == QLatin1String("I"))
        row->setText(0, answer.wert.contains(QLatin1String("ERR_")) ? NotAvailableText() : answer.wert);
    else
        row->setText(1, status);
}

// The closing parenthesis stays in the text searched for, so "GET(2:17, ERROR1)" is not found in
// an answer about ERROR10. Of equal lines the first queued is returned, and each answer uses up
// one of them.
TFanQueryEntry *TFanQueryList::FindQuery(const QString &fcl) const
{
    for (const auto &e : FQueries) {
        const int semi = e->Query.indexOf(QLatin1Char(';'));
        if (fcl.contains(semi < 0 ? e->Query : e->Query.left(semi)))
            return e.get();
    }
    return nullptr;
}

// Destroys the entry, so pointers to it are dead afterwards. An entry that is no longer in the
// list is simply not found, which lets callers pass one that a callback may have removed.
void TFanQueryList::RemoveQuery(const TFanQueryEntry *entry)
{
    for (size_t i = 0; i < FQueries.size(); ++i)
        if (FQueries[i].get() == entry) {
            if (entry == FStatusQuery)
                FStatusQuery = nullptr;
            FQueries.erase(FQueries.begin() + long(i));
            break;
        }
}

void TFanQueryList::TakeFanFacts(const TAnswerRecord &answer)
{
    if (answer.parameter == QLatin1String("SENSOR_UNIT") && !answer.wert.contains(QLatin1String("ERR_")) && FOnSensorUnitChange)
        FOnSensorUnitChange(answer.wert);
    // The key uses the interface of the list, not that of the answer, because ProcessAnswer also
    // accepts answers whose interface is below 1.
    SetCacheValue(QString::number(FInterfaceID) + QLatin1Char(':') + FFanAddress, answer.parameter, answer.wert);
    if (answer.parameter == QLatin1String("IDENTIFICATION") && CurrentDeviceType)
        TakeProtocolVersion(answer.wert);
}

void TFanQueryList::TakeProtocolVersion(const QString &value)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    // A readable number is taken over; otherwise a version already known stays, and only the unset
    // -1 becomes 0.
    int version = CurrentDeviceType->ProtocolVerision();
    if (ok)
        version = v;
    else if (version == -1)
        version = 0;
    // Set before the combo boxes are refilled, since their entries are built from the version
    // stored in the device type.
    CurrentDeviceType->SetProtocolVerision(FCom, version);
    for (auto &a : CurrentDeviceType->FFCLAttribute)
        a->InitComboBoxValues(CurrentDeviceType->ProtocolVerision(), CurrentDeviceType->FProtocolSubfamily);
}

void TFanQueryList::TakeDisableAnswer(TFanQueryEntry *entry, const TAnswerRecord &answer)
{
    entry->MustRead = false;
    // Filters before the rest is sent: when this is the first line of the pass, the lines for
    // other parameter sets never go out. The count is taken again because entries have left the
    // list.
    if (answer.parameter == QLatin1String("CURRENT_PARAMETER_SET")) {
        KeepActiveParameterSet(answer.wert);
        FDisableQueryCount = int(FQueries.size());
    }
    // The filter above may have deleted the entry, so from here on it serves only as an address
    // for SendQueries to compare.
    if (FFirstDisableQuery.contains(answer.parameter))
        SendQueries(entry);
}

void TFanQueryList::KeepActiveParameterSet(const QString &value)
{
    bool ok = false;
    const int set = value.trimmed().toInt(&ok);
    if (!ok) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Fehler bei Antwortverarbeitung -> akt. Parametersatz '%1' ist kein gültiger Integerwert").arg(value));
        // Without a readable number nothing is dropped, and the lines of every parameter set stay
        // queued.
        return;
    }
    if (CurrentDeviceType)
        CurrentDeviceType->FActiveParameterSet = set;
    // Runs backwards, so that erasing shifts only entries already checked. With set 1 active,
    // lines for set 2 go, while those with 0 belong to no set and stay.
    for (size_t i = FQueries.size(); i-- > 0;)
        if (FQueries[i]->ParameterSet >= 1 && FQueries[i]->ParameterSet != set) {
            if (FQueries[i].get() == FStatusQuery)
                FStatusQuery = nullptr;
            FQueries.erase(FQueries.begin() + long(i));
        }
}

void TFanQueryList::ApplyAttributeRules(const TFanQueryEntry *entry, const TAnswerRecord &answer)
{
    TFCLAttributEntry *attr = CurrentDeviceType ? CurrentDeviceType->GetAttributeEntry(answer.parameter) : nullptr;
    if (attr && attr->DisablesOthers) {
        TParameterMaskoutArray masks;
        attr->CheckDisableEntries(answer.wert, masks, CurrentDeviceType->FProtocolSubfamily);
        if (!masks.isEmpty())
            CurrentDeviceType->DisableAttributes(masks);
    }
    // This request is sent without being queued, so its answer fills no control of its own;
    // TakeFanFacts hands the unit on.
    if ((answer.parameter == QLatin1String("OPERATING_MODE_P1") || answer.parameter == QLatin1String("OPERATING_MODE_P2"))
        && answer.wert == QLatin1String("CLOSED_LOOP_SENSOR_CONTROL"))
        send(entry->InterfaceID, QStringLiteral("GET(%1:%2, SENSOR_UNIT);").arg(entry->InterfaceID).arg(answer.ventilatoradresse));
    if (answer.parameter == QLatin1String("RFID_APP_HASH_COMPLETE") && FOnRFIDPasswordHash)
        FOnRFIDPasswordHash(answer);
}

bool TFanQueryList::TakeDatasetStatus(TFanQueryEntry *entry, const TAnswerRecord &answer)
{
    // Let go before the callbacks run, as they may change the list; afterwards the entry is used
    // only as an address to compare.
    entry->DisplayControl = nullptr;
    if (answer.wert == QLatin1String("FINISHED")) {
        if (OnDatasetFinished)
            OnDatasetFinished(true);
    } else if (answer.wert == QLatin1String("ERR_DATASETERROR")) {
        if (OnDatasetFinished)
            OnDatasetFinished(false);
    } else {
        // Any word other than the two above, other errors included, means that the step is still
        // running. Returning false makes ProcessAnswer stop there, so the entry is not removed
        // here and no end of the read is reported.
        if (OnDatasetNextRead)
            OnDatasetNextRead();
        return false;
    }
    return true;
}

void TFanQueryList::ShowControlValue(QWidget *control, const QString &fcl, const TAnswerRecord &answer, const QString &status, const QString &dataType)
{
    // A widget without a parent is a window of its own in Qt, so it is parked on a panel before it
    // is filled.
    if (!control->parentWidget() && ParkingPanel)
        control->setParent(ParkingPanel());
    const QString value = answer.wert.contains(QLatin1String("ERR_")) ? NotAvailableText() : answer.wert;
    // Neither an error nor a status text is a value that could be written back. This also keeps a
    // check box that an error has unticked from passing for a real off.
    MarkFanValue(control, !answer.wert.contains(QLatin1String("ERR_")) && status.isEmpty());
    if (qobject_cast<QLineEdit *>(control)) {
        ShowEditValue(control, fcl, answer, status, dataType);
    } else if (auto *cb = qobject_cast<QCheckBox *>(control)) {
        cb->setChecked(answer.wert == QLatin1String("ON"));
    } else if (auto *co = qobject_cast<QComboBox *>(control)) {
        // The item data holds the address of a TFixParamEntry, and its FCL name is compared, not
        // the text shown. If nothing matches, as after an error, index -1 clears the selection.
        int found = -1;
        for (int i = 0; i < co->count(); ++i)
            if (auto *fp = reinterpret_cast<const TFixParamEntry *>(co->itemData(i).value<quintptr>()); fp && fp->FFCLName == value)
                found = i;
        if (co->currentIndex() != found)
            co->setCurrentIndex(found);
    } else if (qobject_cast<QTreeWidget *>(control)) {
        ShowListViewValue(control, answer, status, dataType);
    }
}

bool TFanQueryList::TakeQueryAnswer(TFanQueryEntry *entry, const QString &fcl, const TAnswerRecord &answer, const QString &status)
{
    ApplyAttributeRules(entry, answer);
    QWidget *control = entry->DisplayControl;
    // The answers for this control report the progress of a backup or restore and are not values
    // to show.
    if (control && control->objectName() == QLatin1String("cb_datasetaction")) {
        if (!TakeDatasetStatus(entry, answer))
            return false;
    } else if (control) {
        ShowControlValue(control, fcl, answer, status, entry->DataType);
    }
    RemoveQuery(entry);
    if (FHasDisableQueries)
        FDisableQueryCount = int(FQueries.size());
    return true;
}

bool TFanQueryList::TakeOwnAnswer(const QString &fcl, const TAnswerRecord &answer, const QString &status)
{
    TakeFanFacts(answer);
    TFanQueryEntry *entry = FindQuery(fcl);
    if (entry) {
        if (FHasDisableQueries)
            TakeDisableAnswer(entry, answer);
        // The entry may be gone when its answer came back during the
        // send above; find it again.
        entry = FindQuery(fcl);
    }
    // An answer that belongs to no queued line leaves nothing to wait for, so it counts as done.
    return !entry || TakeQueryAnswer(entry, fcl, answer, status);
}

void TFanQueryList::ProcessAnswer(const QString &fcl, const TAnswerRecord &answer, const QString &status)
{
    if (!DialogActive || !DialogActive())
        return;
    // An answer with an interface below 1 names none, and then the address alone decides.
    const bool ours = answer.ventilatoradresse == FFanAddress && (answer.interfaceID == FInterfaceID || answer.interfaceID < 1);
    // A backup/restore step still running waits for its next answer.
    if (ours && !TakeOwnAnswer(fcl, answer, status))
        return;
    if (FHasDisableQueries && FDisableQueryCount <= 0) {
        // Cleared before the callback, which may queue and send the next read. The return keeps
        // this same answer from also reporting that read as finished.
        FHasDisableQueries = false;
        if (FOnDisableAttrRead)
            FOnDisableAttrRead();
        return;
    }
    // Runs for every answer that finds the list empty, those of other fans included, so the
    // callback must stand being called repeatedly.
    if (FQueries.empty() && FOnAttributesRead)
        FOnAttributesRead();
}

#include "ventiq/editors/FanParamModel.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/editors/FanQueryList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <cmath>

namespace {
const QString kSource = QStringLiteral("TolvaFCLAttribute");
const char kAttributeProperty[] = "fclAttribute";
} // namespace

TFCLAttributEntry *AttributeOf(const QObject *control)
{
    if (!control)
        return nullptr;
    return reinterpret_cast<TFCLAttributEntry *>(control->property(kAttributeProperty).value<quintptr>());
}

void SetAttributeOf(QObject *control, TFCLAttributEntry *attribute)
{
    control->setProperty(kAttributeProperty, QVariant::fromValue(reinterpret_cast<quintptr>(attribute)));
}

bool ParseDotNumber(const QString &text, float &value)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    bool ok = false;
    value = QLocale::c().toFloat(t, &ok);
    return ok && !t.isEmpty();
}

bool RoundDecimalText(const QString &text, QString &rounded)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    const int dot = t.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (intPart.isEmpty() && frac.isEmpty())
        return false;
    for (const QString &p : {intPart, frac})
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    // The digits as one integer of hundredths, rounded by the rest.
    QString keep = intPart + (frac + QStringLiteral("00")).left(2);
    const QString rest = frac.mid(2);
    bool up = false;
    if (!rest.isEmpty()) {
        const int first = rest.at(0).digitValue();
        bool tail = false;
        for (int i = 1; i < rest.size(); ++i)
            tail = tail || rest.at(i) != QLatin1Char('0');
        if (first > 5 || (first == 5 && tail))
            up = true;
        else if (first == 5 && !tail)
            up = (keep.back().digitValue() % 2) == 1; // ties to even
    }
    if (up) {
        int i = keep.size() - 1;
        while (i >= 0) {
            if (keep.at(i) == QLatin1Char('9')) {
                keep[i] = QLatin1Char('0');
                --i;
            } else {
                keep[i] = QChar(keep.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            keep.prepend(QLatin1Char('1'));
    }
    QString whole = keep.left(keep.size() - 2);
    QString hundredths = keep.right(2);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (hundredths.endsWith(QLatin1Char('0')))
        hundredths.chop(1);
    rounded = whole + (hundredths.isEmpty() ? QString() : QStringLiteral(".") + hundredths);
    if (negative && rounded != QLatin1String("0"))
        rounded.prepend(QLatin1Char('-'));
    return true;
}

// ---------------------------------------------------------------------------

void TFCLAttributEntry::SetAttributeType(int type)
{
    FAttributeType = type;
    if (type == 2 || type == 10)
        FixParams.clear();
}

bool TFCLAttributEntry::IsSetValue() const
{
    return FCLName == QLatin1String("SET_VALUE_PWM") || FCLName == QLatin1String("SET_VALUE_RPM") || FCLName == QLatin1String("SET_VALUE_SENSOR");
}

void TFCLAttributEntry::CheckDisableEntries(const QString &value, TParameterMaskoutArray &maskoutEntries, int subfamily) const
{
    maskoutEntries.clear();
    if (!DisablesOthers || !FHasDisableList)
        return;
    for (const TFCLMaskoutEntry &e : FDisableList) {
        if (!(e.Subfamily == 0 || (e.Subfamily & subfamily) != 0 || subfamily == 0))
            continue;
        if (e.TestCriteria.size() != 1)
            continue;
        bool hit = false;
        const QChar c = e.TestCriteria.at(0);
        if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            float v = 0, m = 0;
            if (!ParseDotNumber(value, v) || !ParseDotNumber(e.MaskoutValue, m)) {
                Log()->Send(TLogging::LevelError, kSource,
                            QStringLiteral("Fehler bei der Behandlung von Attributausblendungen '%1' ist kein gültiger Gleitkommawert").arg(value));
                continue;
            }
            hit = c == QLatin1Char('<') ? v < m : v > m;
        } else if (c == QLatin1Char('=')) {
            hit = e.MaskoutValue == value;
        } else if (c == QLatin1Char('N')) {
            hit = e.MaskoutValue != value;
        }
        if (hit)
            maskoutEntries.append({e.ausblendenID, e.ausblendenfkt, e.GroupID});
    }
}

bool TFCLAttributEntry::DoesDisable(int groupID, int fclAttributeID) const
{
    if (!DisablesOthers || !FHasDisableList)
        return false;
    for (const TFCLMaskoutEntry &e : FDisableList)
        if (e.GroupID == groupID && e.ausblendenID == fclAttributeID)
            return true;
    return false;
}

bool TFCLAttributEntry::ExistFixParamValueDisable(int version, int subfamily) const
{
    for (const TFixParamEntry &f : FixParams)
        if (!f.Applies(version, subfamily))
            return true;
    return false;
}

void TFCLAttributEntry::InitComboBoxValues(int protocolVersion, int subfamily)
{
    if ((FAttributeType != 2 && FAttributeType != 10) || NumberFormat == QLatin1String("C"))
        return;
    QStringList texts;
    std::vector<const TFixParamEntry *> entries;
    for (const TFixParamEntry &f : FixParams)
        if (f.Applies(protocolVersion, subfamily)) {
            texts << f.FLanguageText;
            entries.push_back(&f);
        }
    for (const TControlEntry &c : DisplayControls) {
        auto *cb = qobject_cast<QComboBox *>(c.Control.data());
        if (!cb)
            continue;
        bool same = cb->count() == texts.size();
        for (int i = 0; same && i < texts.size(); ++i)
            same = cb->itemText(i) == texts.at(i);
        if (same)
            continue;
        cb->clear();
        for (size_t i = 0; i < entries.size(); ++i)
            cb->addItem(texts.at(int(i)), QVariant::fromValue(reinterpret_cast<quintptr>(entries[i])));
        cb->setCurrentIndex(-1);
    }
}

const TFCLAttributGroupEntry *TFCLAttributEntry::GetGroupEntry(int groupID) const
{
    for (const auto &g : GroupEntries)
        if (g.FGroupID == groupID)
            return &g;
    return nullptr;
}

TFCLAttributGroupEntry *TFCLAttributEntry::GetGroupEntry(int groupID)
{
    for (auto &g : GroupEntries)
        if (g.FGroupID == groupID)
            return &g;
    return nullptr;
}

QString TFCLAttributEntry::GetLanguageTextForParamGroup(int groupID) const
{
    const auto *g = GetGroupEntry(groupID);
    return g ? g->FLanguageText : QString();
}

QString TFCLAttributEntry::GetCurrentLabelTextForParamGroup(int groupID) const
{
    for (size_t i = 0; i < GroupEntries.size(); ++i)
        if (GroupEntries[i].FGroupID == groupID && int(i) < DisplayLabelList.size())
            if (auto *l = qobject_cast<QLabel *>(DisplayLabelList.at(int(i)).Control.data()))
                return l->text();
    return QString();
}

QString TFCLAttributEntry::GetLanguageTextForControl(const QWidget *control) const
{
    for (int i = 0; i < DisplayControls.size(); ++i)
        if (DisplayControls.at(i).Control == control && i < DisplayLabelList.size())
            if (auto *l = qobject_cast<QLabel *>(DisplayLabelList.at(i).Control.data()))
                return l->text();
    return QString();
}

void TFCLAttributEntry::UpdatePlaceHolders(const QString &newText)
{
    for (size_t i = 0; i < GroupEntries.size() && int(i) < DisplayLabelList.size(); ++i)
        if (GroupEntries[i].FLanguageText.contains(QLatin1String("%s")))
            if (auto *l = qobject_cast<QLabel *>(DisplayLabelList.at(int(i)).Control.data())) {
                QString t = GroupEntries[i].FLanguageText;
                l->setText(t.replace(QLatin1String("%s"), newText));
            }
}

bool TFCLAttributEntry::MayBeShown() const
{
    for (const auto &g : GroupEntries)
        if (MayShow(g.FShow))
            return true;
    return false;
}

bool TFCLAttributEntry::IsShown(int groupID) const
{
    for (const auto &g : GroupEntries)
        if (g.FGroupID == groupID || groupID >= kGroupFailureMemory)
            return MayShow(g.FShow);
    return false;
}

// ---------------------------------------------------------------------------

void TAttributeRules::AddRule(const QString &fclName, int languageID, int ruleOperator, int parameterSet, unsigned protocolSubFamily)
{
    FRuleList.push_back({fclName, languageID, ruleOperator, parameterSet, protocolSubFamily});
}

int RuleOperatorCode(const QString &fclName, const QString &op)
{
    if (op == QLatin1String(">"))
        return 1;
    if (op == QLatin1String(">="))
        return 2;
    if (op == QLatin1String("<"))
        return 3;
    if (op == QLatin1String("<="))
        return 4;
    if (op == QLatin1String("-"))
        return 5;
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültiger Regeloperator für: ") + fclName + QStringLiteral(": ") + op);
    return -1;
}

TDeviceTypeRules::TDeviceTypeRules(IruvoMarlun *com, int deviceTypeID)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Erzeugung Ausblenden-Regelliste für Gerätetype: %1").arg(deviceTypeID));
    RuleEntry r;
    OleCheck(com->GetRuleEntryFirst(deviceTypeID, r), "GetRuleEntryFirst");
    // Rules of one attribute that are interrupted by another's are added to
    // the same list: the map is keyed by the attribute. A bounded walk ends
    // also without an end marker.
    for (int guard = 0; r.attributID != -1 && guard < 100000; ++guard) {
        FAttributesList[r.attributID].AddRule(r.FCLName, r.LanguageID, RuleOperatorCode(r.FCLName, r.RuleOperator), r.Parameterset,
                                              unsigned(r.ProtocolSubfamily));
        r = RuleEntry();
        OleCheck(com->GetRuleEntryNext(r), "GetRuleEntryNext");
    }
}

TDeviceTypeRules::~TDeviceTypeRules() { Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Freigabe Ausblenden-Regelliste")); }

const TAttributeRules *TDeviceTypeRules::GetRules(int attributeID) const
{
    auto it = FAttributesList.find(attributeID);
    return it == FAttributesList.end() ? nullptr : &it->second;
}

bool RuleHolds(int op, const QString &own, const QString &other, const QLocale &userLocale)
{
    bool ok1 = false;
    const float a = userLocale.toFloat(own.trimmed(), &ok1);
    float b = 0;
    const bool ok2 = ParseDotNumber(other, b);
    if (!ok1 || !ok2) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ausnahme bei Eingabeprüfregel: '%1' / '%2' ist kein gültiger Gleitkommawert").arg(own, other));
        return false;
    }
    switch (op) {
    case 1: return a > b;
    case 2: return a >= b;
    case 3: return a < b;
    case 4: return a <= b;
    case 5: return a != b;
    default: return false;
    }
}

QString RuleToText(int op)
{
    switch (op) {
    case 1: return QObject::tr("Value of %0:s must be greater than %1:s!");
    case 2: return QObject::tr("Value of %0:s must be greater-than-or-equal %1:s!");
    case 3: return QObject::tr("Value of %0:s must be less than %1:s!");
    case 4: return QObject::tr("Value of %0:s must be less-than-or-equal %1:s!");
    case 5: return QObject::tr("Value of %0:s must not be equal to %1:s!");
    default:
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("RuleToText: nicht unterstützter Regeloperator %1").arg(op));
        return QString();
    }
}

// ---------------------------------------------------------------------------

TDeviceEntry::TDeviceEntry(int deviceTypeID, int errorListSize, bool hasErrorTime)
    : FErrorListSize(errorListSize)
    , FHasErrorTime(hasErrorTime)
    , FDeviceTypeID(deviceTypeID)
{
}

TDeviceEntry::~TDeviceEntry() = default;

void TDeviceEntry::LoadNextFCLAttribute(IruvoMarlun *com, const std::function<QWidget *(int)> &groupTab)
{
    if (FLoadingCompleted)
        return;
    AttributEntry e;
    if (!FLoadInitDone) {
        OleCheck(com->GetAttributeDetailsFirst(FDeviceTypeID, -1, e), "GetAttributeDetailsFirst");
        FLoadInitDone = true;
    } else {
        OleCheck(com->GetAttributeDetailsNext(e), "GetAttributeDetailsNext");
    }
    if (e.attributID == -1) {
        FFieldToFieldRules = std::make_unique<TDeviceTypeRules>(com, FDeviceTypeID);
        FLoadingCompleted = true;
        if (FFCLAttribute.empty())
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gerätetyp %1 hat keine Attribute").arg(FDeviceTypeID));
        return;
    }
    // SET_VALUE_IO is the IO engine's name for the fan's set point, which
    // the device type's own set value field writes: as a field of its own
    // (a model of an older database shows it) it would be a second field for
    // one register, written with whatever it showed.
    if (e.FCLName == QLatin1String("SET_VALUE_IO"))
        return;
    auto a = std::make_unique<TFCLAttributEntry>();
    a->AttributID = e.attributID;
    a->FCLName = e.FCLName;
    a->FCLGetQuery = QStringLiteral("GET(%s, ") + e.FCLName + QStringLiteral(");");
    a->FCLSetQuery = QStringLiteral("SET(%s, ") + e.FCLName + QStringLiteral(", %s);");
    a->min = e.Min;
    a->max = e.Max;
    a->HelpID = e.HelpID;
    a->FProtSubfamily = e.ProcotolSubfamily;
    a->AlwaysInvisible = e.ShowAllowed != 1;
    TAttributShowMode mode = areadonly;
    if (e.Read != 1) {
        a->ReadAllowed = false;
        mode = ahide;
    } else {
        a->ReadAllowed = true;
    }
    if (e.Write == 1) {
        a->WriteAllowed = true;
        mode = ashow;
    }
    a->InitShowMode = mode;
    LoadGroupEntries(com, a.get(), mode, groupTab);
    a->ParameterSet = e.Parameterset;
    a->SetAttributeType(e.Attributtype);
    a->NumberFormat = e.NumberFormat;
    a->ZeroAllowed = e.ZeroAllowed == 1;
    a->ReadOnce = e.ReadOnce == 1;
    a->DisablesOthers = e.DisableOthers == 1;
    if (a->DisablesOthers) {
        AttributDisableEntry d;
        OleCheck(com->GetAttributeDisableEntryFirst(a->AttributID, d), "GetAttributeDisableEntryFirst");
        for (int guard = 0; d.attributID != -1 && guard < 100000; ++guard) {
            a->FHasDisableList = true;
            a->FDisableList.push_back({d.GroupID, d.Value, d.Constraint, d.SubID, d.AttributDisableID, d.DisableType, d.ProtocolSubfamily});
            OleCheck(com->GetAttributeDisableEntryNext(d), "GetAttributeDisableEntryNext");
        }
    }
    // Fixed values of enumerated attributes, loaded with the attribute so
    // that check boxes and every combo box share them.
    if (a->FAttributeType == 2 || a->FAttributeType == 10) {
        AttributFixEntry f;
        OleCheck(com->GetAttributeFixEntryDetailsFirst(a->AttributID, f), "GetAttributeFixEntryDetailsFirst");
        for (int guard = 0; !f.FCLName.isEmpty() && f.LanguageID != -1 && guard < 10000; ++guard) {
            a->FixParams.push_back({f.FCLName, StringTable::LoadStr(f.LanguageID), f.MinID, f.MaxID, f.ProtocolSubfamily});
            OleCheck(com->GetAttributeFixEntryDetailsNext(f), "GetAttributeFixEntryDetailsNext");
        }
    }
    FFCLAttribute.push_back(std::move(a));
}

void TDeviceEntry::LoadAll(IruvoMarlun *com, const std::function<QWidget *(int)> &groupTab)
{
    while (!FLoadingCompleted)
        LoadNextFCLAttribute(com, groupTab);
}

void TDeviceEntry::LoadGroupEntries(IruvoMarlun *com, TFCLAttributEntry *a, TAttributShowMode mode, const std::function<QWidget *(int)> &groupTab)
{
    if (!a->GroupEntries.empty())
        return;
    AttributGroupEntry g;
    OleCheck(com->GetFanAttributGroupFirst(FDeviceTypeID, a->AttributID, g), "GetFanAttributGroupFirst");
    const int count = g.AssignmentCount;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            OleCheck(com->GetFanAttributGroupNext(g), "GetFanAttributGroupNext");
        TFCLAttributGroupEntry e;
        e.FGroupID = g.GroupID;
        e.FSortID = g.SortID;
        e.FHelpID = g.HelpID;
        e.FLanguageText = StringTable::LoadStr(g.LanguageID);
        e.FTabSheet = groupTab ? groupTab(g.GroupID) : nullptr;
        e.FShow = mode;
        a->GroupEntries.push_back(e);
    }
}

void TDeviceEntry::InitGroupEntries(IruvoMarlun *com, const std::function<QWidget *(int)> &groupTab)
{
    for (auto &a : FFCLAttribute)
        if (!a->AlwaysInvisible)
            LoadGroupEntries(com, a.get(), a->InitShowMode, groupTab);
}

TFCLAttributEntry *TDeviceEntry::GetAttributeEntry(int index) const
{
    if (index < 0 || size_t(index) >= FFCLAttribute.size())
        return nullptr;
    return FFCLAttribute[size_t(index)].get();
}

TFCLAttributEntry *TDeviceEntry::GetAttributeEntry(const QString &fclName) const
{
    for (const auto &a : FFCLAttribute)
        if (a->FCLName == fclName)
            return a.get();
    return nullptr;
}

TFCLAttributEntry *TDeviceEntry::GetAttributeByID(int attributeID) const
{
    for (const auto &a : FFCLAttribute)
        if (a->AttributID == attributeID)
            return a.get();
    return nullptr;
}

const TAttributeRules *TDeviceEntry::GetRules(int attributeID) const
{
    return FFieldToFieldRules ? FFieldToFieldRules->GetRules(attributeID) : nullptr;
}

void TDeviceEntry::DisableAttributes(const TParameterMaskoutArray &masks)
{
    for (auto &a : FFCLAttribute)
        for (const TParameterMaskout &m : masks) {
            if (m.ID != a->AttributID)
                continue;
            TFCLAttributGroupEntry *g = a->GetGroupEntry(m.groupID);
            if (!g)
                continue;
            switch (m.art) {
            case 0: g->FShow = ashow; break;
            case 1: g->FShow = (g->FShow == areadonlyhide || g->FShow == areadonly) ? areadonlyhide : ahide; break;
            case 2:
                if (g->FShow == ashow)
                    g->FShow = areadonlyrule;
                break;
            case 3: g->FShow = areadonlyhide; break;
            default: break;
            }
        }
}

void TDeviceEntry::SetProtocolVerision(IruvoMarlun *com, int version)
{
    if (version == FProtocolVersion)
        return;
    FProtocolVersion = version;
    auto it = FSubfamilyCache.find(version);
    if (it != FSubfamilyCache.end()) {
        FProtocolSubfamily = it->second;
        return;
    }
    ProtocolFamily f;
    if (com && com->GetProtocolSubfamily(version, f) >= 0 && f.Found == 1) {
        FProtocolSubfamily = f.Subfamily;
        FSubfamilyCache[version] = f.Subfamily;
    } else {
        FProtocolSubfamily = 0;
    }
}

void TDeviceEntry::ClearDisplayData(QWidget *parking, const QList<QColor> &statusColors)
{
    FActiveParameterSet = 0;
    for (auto &a : FFCLAttribute) {
        for (auto &g : a->GroupEntries) {
            if (g.FShow == areadonlyhide)
                g.FShow = areadonly;
            else if (g.FShow != areadonly)
                g.FShow = ashow;
        }
        a->TabID = -1;
        for (auto *list : {&a->DisplayLabelList, &a->DisplayControls})
            for (const TControlEntry &c : *list) {
                QWidget *w = c.Control;
                if (!w)
                    continue;
                if (qobject_cast<QTreeWidget *>(w))
                    continue; // the failure list stays on its page
                if (parking && w->parentWidget() != parking) {
                    w->hide();
                    w->setParent(parking);
                }
                // A set value keeps its text and what it came from; every
                // other control holds no value until the fan answers again.
                if (!(qobject_cast<QLineEdit *>(w) && a->IsSetValue()))
                    TFanQueryList::MarkFanValue(w, false);
                if (auto *e = qobject_cast<QLineEdit *>(w)) {
                    if (!a->IsSetValue()) {
                        // Emptied for the next read, which is no input of
                        // the operator's: nothing in it is to be written.
                        e->clear();
                        e->setModified(false);
                    }
                    if (statusColors.contains(e->palette().color(QPalette::Base))) {
                        QPalette p = e->palette();
                        p.setColor(QPalette::Base, e->palette().color(QPalette::Button));
                        e->setPalette(p);
                    }
                } else if (auto *cb = qobject_cast<QCheckBox *>(w)) {
                    cb->setChecked(false);
                } else if (auto *co = qobject_cast<QComboBox *>(w)) {
                    co->setCurrentIndex(-1);
                }
            }
    }
}

void TDeviceEntry::DestroyControls(QWidget *keep)
{
    for (auto &a : FFCLAttribute) {
        if (!a->DisplayControls.isEmpty() && a->DisplayControls.first().Control == keep) {
            a->DisplayControls.clear();
            a->DisplayLabelList.clear();
            continue;
        }
        for (auto *list : {&a->DisplayLabelList, &a->DisplayControls}) {
            for (const TControlEntry &c : *list)
                if (c.Control && c.Control != keep)
                    delete c.Control.data();
            list->clear();
        }
    }
}

// ---------------------------------------------------------------------------

TDeviceTypesList::TDeviceTypesList(IruvoMarlun *com, std::function<QWidget *(int)> groupTab)
    : FCom(com)
    , FGroupTab(std::move(groupTab))
{
    int32_t count = 0;
    OleCheck(FCom->GetDeviceTypeCount(count), "GetDeviceTypeCount");
    FDeviceCount = count;
    FDeviceIndex = 0;
    if (FDeviceCount > 0)
        requestDevice(0, false);
    else
        FDevicesLoaded = true;
}

TDeviceTypesList::~TDeviceTypesList() = default;

void TDeviceTypesList::DestroyAllControls(QWidget *keep)
{
    for (auto &d : FDeviceTypes)
        d->DestroyControls(keep);
    if (FCurrentDevice)
        FCurrentDevice->DestroyControls(keep);
}

void TDeviceTypesList::requestDevice(int index, bool loadFirst)
{
    DeviceTypeEntry t;
    OleCheck(FCom->GetDeviceType(index, t), "GetDeviceType");
    if (t.ID <= 0) {
        FCurrentDevice.reset();
        return;
    }
    FCurrentDevice = std::make_unique<TDeviceEntry>(t.ID, t.ErrorListSize, t.ErrorTime == 1);
    if (loadFirst)
        FCurrentDevice->LoadNextFCLAttribute(FCom, FGroupTab);
}

void TDeviceTypesList::LoadNextFCLAttribute()
{
    if (FDevicesLoaded)
        return;
    if (!FCurrentDevice) {
        // A type the API did not deliver: go on with the next index.
        ++FDeviceIndex;
        if (FDeviceIndex < FDeviceCount)
            requestDevice(FDeviceIndex + 1, true);
        else
            FDevicesLoaded = true;
        return;
    }
    if (!FCurrentDevice->FLoadingCompleted) {
        FCurrentDevice->LoadNextFCLAttribute(FCom, FGroupTab);
        return;
    }
    AddDeviceType(FCurrentDevice);
    FCurrentDevice.reset();
    ++FDeviceIndex;
    // The next type's attribute list is opened at the next step: opening it
    // reads the whole list, the longest step of a large type, and it is kept
    // apart from the type's request.
    if (FDeviceIndex < FDeviceCount)
        requestDevice(FDeviceIndex + 1, false);
    else
        FDevicesLoaded = true;
}

bool TDeviceTypesList::AddDeviceType(std::unique_ptr<TDeviceEntry> &entry)
{
    for (const auto &d : FDeviceTypes)
        if (d->FDeviceTypeID == entry->FDeviceTypeID)
            return false;
    FDeviceTypes.push_back(std::move(entry));
    return true;
}

TDeviceEntry *TDeviceTypesList::GetDevice(int deviceTypeID, int errorListSize, bool hasErrorTime)
{
    TDeviceEntry *result = nullptr;
    for (const auto &d : FDeviceTypes)
        if (d->FDeviceTypeID == deviceTypeID)
            result = d.get();
    if (!result && FCurrentDevice && FCurrentDevice->FDeviceTypeID == deviceTypeID) {
        FCurrentDevice->LoadAll(FCom, FGroupTab);
        result = FCurrentDevice.get();
        FDeviceTypes.push_back(std::move(FCurrentDevice));
        // The loader goes on with the next index at its next step.
    }
    if (!result) {
        // There is one attribute walk: the walk of this type would end the
        // loader's walk of its type half way, and the loader would take the
        // type as complete. The loader's type is finished first.
        if (FCurrentDevice && FCurrentDevice->FLoadInitDone && !FCurrentDevice->FLoadingCompleted)
            FCurrentDevice->LoadAll(FCom, FGroupTab);
        auto e = std::make_unique<TDeviceEntry>(deviceTypeID, errorListSize, hasErrorTime);
        e->LoadAll(FCom, FGroupTab);
        result = e.get();
        FDeviceTypes.push_back(std::move(e));
    }
    result->InitGroupEntries(FCom, FGroupTab);
    return result;
}

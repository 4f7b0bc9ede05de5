/*
 * Keeps one setting object per IO in memory, lets the user edit it, and writes it back through the
 * API object. The controller's constructor loads each IO from 3 to the maximum through the
 * persistence class, and the setters change only memory until SaveSettings runs. A link carries a
 * current status and a saved one: SaveLinkState takes the snapshot before a selection,
 * ApplySelectionMaskChanges confirms it and UndoLinkChanges goes back to it. The current status
 * also tells SaveIOSettingsLinks whether to add a link, delete it or leave it alone, so a
 * selection has to be applied or undone before saving.
 */
#include "ventiq/timeswitch/IOSettingsModel.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/api/IruvoMarlun.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/ContextTexts.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/timeswitch/UpTimerStatus.h"

#include <QCoreApplication>

namespace {
const QString kSetting = QStringLiteral("IOSettingsDataContainer");
const QString kController = QStringLiteral("RelaySettingsController");
const QString kPersistance = QStringLiteral("IOSettingsPersistance");

// The texts are in the catalogue under the classes that call this.
QString tr(const char *text) { return TranslateInContexts({"TIOSettingsPersistance", "TRelaySettingsController"}, text); }
// The exceptions take std::string. toStdString gives UTF-8, which SaveSettings turns back with
// fromUtf8, so umlauts survive the way to the message box.
std::string text(const QString &s) { return s.toStdString(); }

// A setting takes a different value: the field changes and the setting is
// marked changed.
template <class T>
void changeTo(T &field, const T &value, bool &changed)
{
    // An equal value leaves the flag as it is, and nothing here clears it. Setting a field to 50
    // and back to 100 therefore still counts as changed until SetChanged(false).
    if (value != field) {
        field = value;
        changed = true;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// TIOSetting

void TIOSetting::SetActive(bool v) { changeTo(FActive, v, FChanged); }
void TIOSetting::SetSetValue1(int v) { changeTo(FSetValue1, v, FChanged); }
void TIOSetting::SetSetValue2(int v) { changeTo(FSetValue2, v, FChanged); }
void TIOSetting::SetOutputFunction(TOutputFunction v) { changeTo(FOutputFunction, v, FChanged); }
void TIOSetting::SetInputFunction(TIOInputFunction v) { changeTo(FInputFunction, v, FChanged); }
void TIOSetting::SetSwitchTimes(const QString &v) { changeTo(FSwitchTimes, v, FChanged); }

// A node is recognised by its pointer, so it has at most one entry in the list, whatever its
// status. Only a node that has no entry yet takes newStatus.
int TIOSetting::AddGroupFanLink(IFanGroupData *data, TFanGroupEntryStatus newStatus)
{
    Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("Start AddGroupFanLink"));
    for (size_t i = 0; i < FanGroupList.size(); ++i) {
        TFanGroupEntry *e = FanGroupList[i].get();
        if (e->Data != data)
            continue;
        // Deleted entries stay in the list, so adding the node again revives the old entry instead
        // of making a second one. A stored link marked gesDelete with saved status gesNone becomes
        // gesNone again, and saving then has nothing to do for it.
        if (e->Status == gesNewDeleted || e->Status == gesDelete) {
            e->RestoreState();
            Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("AddGroupFanLink Duplikat (war gelöscht) Name: ") + data->GetTitle());
            return int(i);
        }
        Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("AddGroupFanLink Duplikat:  Name: ") + data->GetTitle());
        return -1;
    }
    FanGroupList.push_back(std::make_unique<TFanGroupEntry>(data, newStatus));
    FChanged = true;
    Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("AddGroupFanLink hinzugefügt - Name: ") + data->GetTitle());
    return int(FanGroupList.size()) - 1;
}

// Marks the entry and leaves it in the list, so pointers and indexes held by a dialog stay valid
// and the deletion can be undone. StatusBackup is not touched, because the undo needs it.
void TIOSetting::internalDelete(TFanGroupEntry *e)
{
    switch (e->Status) {
    // gesNone means the link is in the database, so it needs gesDelete for the save to remove it
    // there.
    case gesNone:
        e->Status = gesDelete;
        FChanged = true;
        Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("Vorhandene Verknüpfung gelöscht Name: ") + e->Data->GetTitle());
        break;
    // A link not yet stored has nothing to remove from the database. gesNewDeleted lets
    // ApplySelectionMaskChanges simply drop it.
    case gesNew:
    case gesNewSelectionMask:
        e->Status = gesNewDeleted;
        FChanged = true;
        Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("gesNew/gesNewSelectionMask gelöscht: Name: ") + e->Data->GetTitle());
        break;
    case gesDelete:
        Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("Zum Löschen markierte Verknüpfung nochmal gelöscht?!"));
        break;
    default:
        Log()->Send(TLogging::LevelError, kSetting, QStringLiteral("InternalDeleteLink: Ungültiger Link Status: ") + QString::number(int(e->Status)));
    }
}

void TIOSetting::DeleteGroupFanLink(TFanGroupEntry *entry)
{
    Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("Start DeleteGroupFanLink"));
    // The pointer is looked up before it is used, so an entry that does not belong to this IO is
    // ignored without being dereferenced.
    for (auto &e : FanGroupList)
        if (e.get() == entry) {
            internalDelete(entry);
            return;
        }
}

void TIOSetting::DeleteAllGroupFanLinks()
{
    Log()->Send(TLogging::LevelDetail, kSetting, QStringLiteral("Start DeleteAllGroupFanLink"));
    for (auto &e : FanGroupList)
        internalDelete(e.get());
}

// Confirms the selection: new links become ordinary gesNew links and those added and deleted again
// disappear. gesDelete entries stay, since the save still needs them. StatusBackup is not updated,
// so a later undo would still drop the links confirmed here unless SaveLinkState has run in
// between.
void TIOSetting::ApplySelectionMaskChanges()
{
    TLinkList kept;
    for (auto &e : FanGroupList) {
        if (e->Status == gesNewDeleted)
            continue;
        if (e->Status == gesNewSelectionMask)
            e->Status = gesNew;
        // Moving the unique_ptr keeps the entry at its address, so pointers to kept entries remain
        // valid. The dropped ones are destroyed when the list is replaced.
        kept.push_back(std::move(e));
    }
    FanGroupList = std::move(kept);
}

// An entry added by the selection starts with both statuses equal to gesNewSelectionMask, so
// comparing them would miss it; that is why this status is tested by itself.
bool TIOSetting::getLinkChangedStatus() const
{
    for (const auto &e : FanGroupList)
        if (e->Status == gesNewSelectionMask || e->Status != e->StatusBackup)
            return true;
    return false;
}

void TIOSetting::UndoLinkChanges()
{
    TLinkList kept;
    for (auto &e : FanGroupList) {
        // A saved status of gesNewSelectionMask means that the link did not exist when the
        // snapshot was taken. It goes, even if it has since been deleted or confirmed; the other
        // entries get their saved status back.
        if (e->StatusBackup == gesNewSelectionMask)
            continue;
        e->RestoreState();
        kept.push_back(std::move(e));
    }
    FanGroupList = std::move(kept);
}

void TIOSetting::SaveLinkState()
{
    for (auto &e : FanGroupList)
        e->SaveState();
}

// ---------------------------------------------------------------------------
// TIOSettingsPersistance

TIOSettingsPersistance::TIOSettingsPersistance(IruvoMarlun *techStack, const QList<IFanGroupData *> &nodes)
    : FTechStack(techStack)
    , FStructureTreeData(nodes)
{
}

// The reverse of TranslateOutputFunctionToID. An unknown number raises an error instead of falling
// back to a default, which a later save would write over the stored value.
TOutputFunction TIOSettingsPersistance::TranslateIDToOutputFunction(int ID)
{
    switch (ID) {
    case 0: return ofNone;
    case 1: return ofGroupFailure;
    case 2: return ofConfirmSwitch;
    default:
        Log()->Send(TLogging::LevelError, kPersistance, QStringLiteral("Ungültiger ID Wert in TranslateIDToOutputFunction: ") + QString::number(ID));
        throw ERangeError(text(tr("Invalid value for output function: %1").arg(ID)));
    }
}

TIOInputFunction TIOSettingsPersistance::TranslateIDToInputFunction(int ID)
{
    switch (ID) {
    case 0: return ifDigital;
    case 1: return ifTimer;
    default:
        Log()->Send(TLogging::LevelError, kPersistance, QStringLiteral("Ungültiger ID Wert in TranslateIDToInputFunction: ") + QString::number(ID));
        throw ERangeError(text(tr("Invalid value for input function: %1").arg(ID)));
    }
}

// Builds a setting from the stored record and then follows the chain of linked node ids. The
// setters may mark the object changed while it is being filled, so the caller has to clear that
// flag.
std::unique_ptr<TIOSetting> TIOSettingsPersistance::GetIOSettings(int IOID)
{
    auto s = std::make_unique<TIOSetting>();
    IOFunctionEntry e;
    OleCheck(FTechStack->GetIOSettings(IOID, e), "GetIOSettings");
    // This id, not the requested one, tells the controller whether anything is stored: it skips a
    // setting whose FID is -1.
    s->FID = e.IOID;
    s->SetActive(e.active > 0);
    s->SetSetValue1(e.Setvalue1);
    s->SetSetValue2(e.Setvalue2);
    s->SetOutputFunction(TranslateIDToOutputFunction(e.OutputFunction));
    s->SetInputFunction(TranslateIDToInputFunction(e.InputFunction));
    s->SetSwitchTimes(e.SwitchTimes);
    int32_t id = -1;
    OleCheck(FTechStack->GetIOSettingsLinkFirst(IOID, id), "GetIOSettingsLinkFirst");
    int guard = 0;
    // A negative id ends the chain. The counter stops the loop after a million links, so a chain
    // that never ends cannot hang the program.
    while (id >= 0 && guard++ < 1000000) {
        IFanGroupData *found = nullptr;
        for (IFanGroupData *n : FStructureTreeData)
            if (n && n->GetID() == id) {
                found = n;
                break;
            }
        // Loaded links start as gesNone in both statuses, so they count as stored and unchanged.
        // They are pushed directly because AddGroupFanLink would set the changed flag. An id
        // without a node in the tree is only logged and left out of the list.
        if (found)
            s->FanGroupList.push_back(std::make_unique<TFanGroupEntry>(found, gesNone));
        else
            Log()->Send(TLogging::LevelError, kPersistance,
                        QStringLiteral("GetIOSettings: verweister Link: IOID: %1 ID: %2").arg(IOID).arg(id));
        // The call takes the current id and replaces it with the following one, so it must run for
        // links that were skipped as well.
        OleCheck(FTechStack->GetIOSettingsLinkNext(id), "GetIOSettingsLinkNext");
    }
    return s;
}

// Turns the result number of a write into an exception, so callers need no return value. The text
// in what is used only for the log entry on success.
void TIOSettingsPersistance::CheckResult(int result, const QString &what)
{
    switch (result) {
    case 0: Log()->Send(TLogging::LevelInfo, kPersistance, what); return;
    case -3: throw ERangeError(text(tr("Specified input number is too small")));
    case -2: throw EInOutError(text(tr("Error on database operation")), -2);
    case -1: throw std::runtime_error(text(tr("No user is logged in or application is locked")));
    default: throw std::runtime_error(text(tr("Unknown error")));
    }
}

void TIOSettingsPersistance::SetIOSettings(int IOID, bool Active, int Setvalue1, int Setvalue2, int OutputFunction, int InputFunction,
                                           const QString &SwitchTimes)
{
    // Starting at -1 means that a result the call did not fill in is reported as an error and not
    // as success.
    int32_t r = -1;
    OleCheck(FTechStack->SetIOSettings(IOID, Active ? 1 : 0, Setvalue1, Setvalue2, OutputFunction, InputFunction, SwitchTimes, r), "SetIOSettings");
    CheckResult(r, QStringLiteral("SetIOSettings - IOID ") + QString::number(IOID));
}

// Writes the links one by one and stops with an exception at the first failure; links handled
// before it stay written. gesNewDeleted is not accepted here and ends in the default branch, so
// ApplySelectionMaskChanges must have removed such entries.
void TIOSettingsPersistance::SaveIOSettingsLinks(int IOID, TLinkList &Links)
{
    for (const auto &e : Links) {
        // Unlike in SetIOSettings this starts at 0, because a gesNone link makes no call and must
        // still pass CheckResult.
        int32_t r = 0;
        const int id = e->Data->GetID();
        switch (e->Status) {
        case gesNone: break;
        case gesNew:
        case gesNewSelectionMask: {
            // Links of an IO store 0 for a zone and 1 for a fan.
            const TStructureTreeNodeType type = e->Data->GetNodeType();
            // Checked before the call, because the type number passed below has only two values
            // and any other node would be stored as a fan.
            if (type != stGroupNode && type != stFanNode) {
                Log()->Send(TLogging::LevelError, kPersistance, QStringLiteral("SaveIOSettingsLinks: unbekannter Knotentyp. ID: ") + QString::number(id));
                throw std::runtime_error(text(tr("Unknown type of entry.\r\nType: %1\r\nEntry: %2").arg(int(type)).arg(e->Data->GetTitle())));
            }
            OleCheck(FTechStack->AddIOSettingsLink(IOID, id, type == stGroupNode ? 0 : 1, r), "AddIOSettingsLink");
            break;
        }
        case gesDelete: OleCheck(FTechStack->DeleteIOSettingsLink(IOID, id, r), "DeleteIOSettingsLink"); break;
        default:
            Log()->Send(TLogging::LevelError, kPersistance, QStringLiteral("SaveIOSettingsLinks: Ungültiger Eintragstatus: ") + QString::number(int(e->Status)));
            throw std::runtime_error(text(tr("Unknown status %1 of\r\n%2").arg(int(e->Status)).arg(e->Data->GetTitle())));
        }
        CheckResult(r, QStringLiteral("SaveIOSettingsLinks - IOID: %1 ID: %2 Status: %3").arg(IOID).arg(id).arg(int(e->Status)));
        // Done for each link as soon as it is stored, so a failure at a later link does not lose
        // the information. gesDelete entries keep their status, by which SaveSettings finds and
        // removes them.
        if (e->Status == gesNew || e->Status == gesNewSelectionMask)
            e->Status = e->StatusBackup = gesNone;
    }
}

void TIOSettingsPersistance::DeactivateGlobalTimer()
{
    int32_t r = -1;
    OleCheck(FTechStack->SetGlobalTimerSettings(0, 15, r), "SetGlobalTimerSettings");
    // The check is skipped on success, since the line below writes its own log text. A failure
    // throws, so that text appears only when the timer really was switched off.
    if (r != 0)
        CheckResult(r, QStringLiteral("DeactivateGlobalTimer"));
    Log()->Send(TLogging::LevelInfo, kPersistance, QStringLiteral("Globale Zeitschaltuhr deaktiviert, da IO-Gruppenzeitschaltuhr existiert"));
}

// ---------------------------------------------------------------------------
// TRelaySettingsController

TRelaySettingsController::TRelaySettingsController(IAuthorizationInfo *permissions, IIOSettingsPersistance *persistance, int maxInputs)
    : fMaxInputID(maxInputs)
    , fPersistance(persistance)
{
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("Start Erzeugung des IO-Einstellungen Controllers"));
    // Without a permissions object both rights are false.
    fMayChangeSettings = permissions && permissions->HasWritePermission(4020);
    fMayResetFaults = permissions && permissions->HasWritePermission(4021);
    // Fills the list with default settings first, so each id from 3 to the maximum has an object
    // at index id - 3 even if nothing is stored for it. With a maximum of 8 there are six entries:
    // id 3 is at index 0 and id 8 at index 5. The other methods rely on this and do not test for
    // null entries.
    for (int id = 3; id <= fMaxInputID; ++id)
        fIOSettings.push_back(std::make_unique<TIOSetting>());
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("Start TRelaySettingsController.LoadSettings"));
    for (int id = 3; id <= fMaxInputID; ++id) {
        // An exception from loading, for example for an unknown function number, is not caught
        // here and ends the construction.
        std::unique_ptr<TIOSetting> s = fPersistance->GetIOSettings(id);
        if (!s || s->FID == -1)
            continue;
        s->FID = id;
        // Filling the object through its setters marked it changed wherever a stored value differs
        // from the default. Without this reset GetChanged would report edits straight after
        // loading.
        s->SetChanged(false);
        fIOSettings[size_t(id - 3)] = std::move(s);
    }
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("Ende TRelaySettingsController.LoadSettings"));
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("IO-Einstellungen Controller erzeugt"));
}

// For callers that need an object: a wrong IOID raises an error, while settingOrNull only logs it.
// The setting remains owned by the controller.
TIOSetting *TRelaySettingsController::GetSettings(int IOID)
{
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("GetSettings: Länge: ") + QString::number(fIOSettings.size()));
    if (IOID < 3 || IOID > fMaxInputID) {
        Log()->Send(TLogging::LevelError, kController, QStringLiteral("GetSettings: IOID: %1 Falscher Index beim Zugriff auf IO-Einstellungen").arg(IOID));
        throw ERangeError(text(tr("Invalid index for access to the IO settings. Index: %1 Maximum: %2").arg(IOID).arg(fMaxInputID)));
    }
    return fIOSettings[size_t(IOID - 3)].get();
}

// Used by the editing methods, which then do nothing for an IOID out of range.
TIOSetting *TRelaySettingsController::settingOrNull(int IOID, const char *)
{
    if (IOID < 3 || IOID > fMaxInputID) {
        Log()->Send(TLogging::LevelError, kController, QStringLiteral("IOID nicht im Wertebereich: ") + QString::number(IOID));
        return nullptr;
    }
    return fIOSettings[size_t(IOID - 3)].get();
}

void TRelaySettingsController::checkSetValue(int value)
{
    // Both limits are allowed: 0 and 100 pass, -1 and 101 raise the error. Values loaded from the
    // database do not come through here.
    if (value < 0 || value > 100) {
        Log()->Send(TLogging::LevelError, kController, QStringLiteral("CheckSetValue ungültiger Sollwert %: ") + QString::number(value));
        throw ERangeError(text(tr("Invalid setvalue. Must be between 0-100%. Is: %1").arg(value)));
    }
}

void TRelaySettingsController::SetActive(int IOID, bool active)
{
    if (TIOSetting *s = settingOrNull(IOID, "SetActive"))
        s->SetActive(active);
}
void TRelaySettingsController::SetSetValue1(int IOID, int value)
{
    // The value is checked before the IOID, so a bad value raises an error even for an IO that
    // does not exist, whereas a bad IOID alone is only logged.
    checkSetValue(value);
    if (TIOSetting *s = settingOrNull(IOID, "SetSetValue1"))
        s->SetSetValue1(value);
}
void TRelaySettingsController::SetSetValue2(int IOID, int value)
{
    checkSetValue(value);
    if (TIOSetting *s = settingOrNull(IOID, "SetSetValue2"))
        s->SetSetValue2(value);
}
void TRelaySettingsController::SetOutputFunction(int IOID, TOutputFunction f)
{
    if (TIOSetting *s = settingOrNull(IOID, "SetOutputFunction"))
        s->SetOutputFunction(f);
}
void TRelaySettingsController::SetInputFunction(int IOID, TIOInputFunction f)
{
    if (TIOSetting *s = settingOrNull(IOID, "SetInputFunction"))
        s->SetInputFunction(f);
}
void TRelaySettingsController::SetSwitchTimes(int IOID, const QString &times)
{
    if (TIOSetting *s = settingOrNull(IOID, "SetSwitchTimes"))
        s->SetSwitchTimes(times);
}
int TRelaySettingsController::AddGroupFanLink(int IOID, IFanGroupData *data, TFanGroupEntryStatus newStatus)
{
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("Start AddGroupFanLink"));
    TIOSetting *s = settingOrNull(IOID, "AddGroupFanLink");
    // The caller gets -1 for a wrong IOID as well as for a duplicate; only the log tells them
    // apart.
    return s ? s->AddGroupFanLink(data, newStatus) : -1;
}
void TRelaySettingsController::DeleteGroupFanLink(int IOID, TFanGroupEntry *entry)
{
    Log()->Send(TLogging::LevelDetail, kController, QStringLiteral("Start DeleteGroupFanLink"));
    if (TIOSetting *s = settingOrNull(IOID, "DeleteGroupFanLink"))
        s->DeleteGroupFanLink(entry);
}
void TRelaySettingsController::SaveGroupFanLinkStates(int IOID)
{
    if (TIOSetting *s = settingOrNull(IOID, "SaveGroupFanLinkStates"))
        s->SaveLinkState();
}
void TRelaySettingsController::UndoGroupFanLinkChanges(int IOID)
{
    if (TIOSetting *s = settingOrNull(IOID, "UndoGroupFanLinkChanges"))
        s->UndoLinkChanges();
}

// Builds a bit mask in which IO id has bit id - 1. Ids 3 and 8 with ofGroupFailure give 4 + 128 =
// 132. Whether the IO is active plays no part, and 16 is the highest id that fits in the mask.
uint16_t TRelaySettingsController::GetAllGroupFailureRelays() const
{
    uint16_t mask = 0;
    for (int id = 3; id <= fMaxInputID; ++id)
        if (fIOSettings[size_t(id - 3)]->OutputFunction() == ofGroupFailure)
            mask |= uint16_t(1u << (id - 1));
    return mask;
}

// Looks at the values as edited, including those not saved yet. A week program on an inactive IO
// does not count.
bool TRelaySettingsController::HasActiveInputTimer() const
{
    for (const auto &s : fIOSettings)
        if (s->Active() && s->InputFunction() == ifTimer)
            return true;
    return false;
}

bool TRelaySettingsController::GetChanged() const
{
    // Two sources are needed: the flag covers fields and links added or deleted, the link statuses
    // cover a selection that differs from its snapshot.
    for (const auto &s : fIOSettings)
        if (s->Changed() || s->getLinkChangedStatus())
            return true;
    return false;
}

int TRelaySettingsController::TranslateOutputFunctionToID(TOutputFunction f)
{
    switch (f) {
    case ofNone: return 0;
    case ofGroupFailure: return 1;
    case ofConfirmSwitch: return 2;
    }
    // Reached only by a value outside the enum, such as one made by a cast; it raises an error so
    // that no unknown number is stored.
    Log()->Send(TLogging::LevelError, kController, QStringLiteral("Ungültiger Wert in TranslateOutputFunctionToID: ") + QString::number(int(f)));
    throw ERangeError(text(tr("Invalid value for output function: %1").arg(int(f))));
}

int TRelaySettingsController::TranslateInputFunctionToID(TIOInputFunction f)
{
    switch (f) {
    case ifDigital: return 0;
    case ifTimer: return 1;
    }
    Log()->Send(TLogging::LevelError, kController, QStringLiteral("Ungültiger Wert in TranslateInputFunctionToID: ") + QString::number(int(f)));
    throw ERangeError(text(tr("Invalid value for input function: %1").arg(int(f))));
}

// Writes each IO, changed or not, and catches errors per IO. The global timer and the timer status
// follow after the loop, when the stored settings are known.
bool TRelaySettingsController::SaveSettings()
{
    bool timer = false, allSaved = true;
    for (int id = 3; id <= fMaxInputID; ++id) {
        TIOSetting *s = fIOSettings[size_t(id - 3)].get();
        try {
            fPersistance->SetIOSettings(id, s->Active(), s->SetValue1(), s->SetValue2(), TranslateOutputFunctionToID(s->OutputFunction()),
                                        TranslateInputFunctionToID(s->InputFunction()), s->SwitchTimes());
            // Set after SetIOSettings succeeded and before the links are written. A week program
            // that was stored thus switches off the global timer even if its links fail, while one
            // that could not be stored does not.
            if (s->Active() && s->InputFunction() == ifTimer)
                timer = true;
            fPersistance->SaveIOSettingsLinks(id, s->FanGroupList);
            // Deleted links are gone from the database now.
            TLinkList kept;
            // Reached only when all links of this IO were written. After an exception the list
            // keeps its gesDelete entries and the changed flag stays as it was, so the user can
            // save again.
            for (auto &e : s->FanGroupList)
                if (e->Status != gesDelete)
                    kept.push_back(std::move(e));
            s->FanGroupList = std::move(kept);
            s->SetChanged(false);
        } catch (const std::exception &ex) {
            allSaved = false;
            // The number shown is one less than the internal id: a failure at IO 3 is reported for
            // input 2.
            MessageBoxes::Error(tr("Failure saving IO settings for input %1.\r\nReason: %2").arg(id - 1).arg(QString::fromUtf8(ex.what())));
        }
    }
    // Runs even if some IOs failed, because the others are already stored. If switching off the
    // global timer fails, the status update is skipped, and the result is false although each IO
    // may have been saved.
    try {
        if (timer)
            fPersistance->DeactivateGlobalTimer();
        if (TTimerStatusManager *m = TTimerStatusManager::Instance())
            m->UpdateTimerStatus();
    } catch (const std::exception &ex) {
        allSaved = false;
        MessageBoxes::Error(QString::fromUtf8(ex.what()));
    }
    return allSaved;
}

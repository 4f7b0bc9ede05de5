// The controller of the parameter dialog: the fan list, the reading of the
// shown page, the checking and writing of values, resets, the following of
// an address change and the log file.

#include "ventiq/editors/EditFanParams.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/editors/EditFanParamsParts.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/core/UpTools.h"

#include <QApplication>
#include <QStatusBar>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace EditFanParamsParts;

// ---------------------------------------------------------------------------
// The fan list

bool Tf_EditFanParams::Init(QTreeView *vst)
{
    // Kept so that AcceptsDrop can later recognise a drag from this very tree, whatever object
    // name the tree has.
    FVST_Structure = vst;
    FEditFan.Init(FData, vst, lb_Fan, false);
    TEditFanDat::SortFanList(lb_Fan);
    if (lb_Fan->count() == 0)
        return false;
    lb_Fan->setCurrentRow(0);
    // Must be true before SelectFan runs. While it is set, QueuePageQueries reads set values even
    // into filled fields, ChangeTab returns at once, and AttributesReadFinished adapts the
    // navigation tree to the fan before clearing the flag.
    FFirstRead = true;
    // SelectFan is called directly because lb_FanClick ignores a fan that is already FActivefan,
    // which may still be so from an earlier showing.
    SelectFan(0);
    return !FInitError;
}

bool Tf_EditFanParams::AcceptsDrop(const QObject *source) const
{
    if (!source)
        return false;
    // The remembered tree matches by its pointer, other tree views by the object name "VST". A
    // remembered tree that has since been destroyed gives null here and cannot match, as a null
    // source was turned away above.
    return source == FVST_Structure.data() || (qobject_cast<const QTreeView *>(source) && source->objectName() == QLatin1String("VST"));
}

bool Tf_EditFanParams::DropFromTree(const QObject *source)
{
    if (!AcceptsDrop(source))
        return false;
    auto *tree = qobject_cast<QTreeView *>(const_cast<QObject *>(source));
    // The shown fan is remembered by its node, not by its row, since adding fans can change the
    // rows. With no fan shown the search below does not run, row stays -1 and the first fan gets
    // selected.
    TStructureTreeNodeData *shown = FActivefan;
    FEditFan.Init(FData, tree, lb_Fan, false);
    int row = -1;
    for (int i = 0; i < lb_Fan->count() && shown; ++i)
        if (fanOfRow(lb_Fan->item(i)) == shown)
            row = i;
    if (row >= 0) {
        // Just the highlight follows the shown fan to its row. SelectFan is left out on purpose:
        // it would clear the page and lose what the operator has typed.
        lb_Fan->setCurrentRow(row);
    } else if (lb_Fan->count() > 0) {
        // No fan was shown, or it is no longer listed: the dialog starts on the first row in the
        // same way as Init does.
        lb_Fan->setCurrentRow(0);
        FFirstRead = true;
        SelectFan(0);
    }
    // Reported here because AttributesReadFinished reports a stopped selection just at the end of
    // a first read, and a drop that keeps the shown fan starts none.
    reportStoppedSelection();
    return true;
}

void Tf_EditFanParams::reportStoppedSelection()
{
    if (FEditFan.FErrorFanName.isEmpty())
        return;
    const QString name = FEditFan.FErrorFanName;
    // Cleared before the message opens, so that a second call arriving while the box is up finds
    // an empty name and does not report the same fan again.
    FEditFan.FErrorFanName.clear();
    MessageBoxes::Error(tr("Selection has been stopped at fan \r\n\"%1\"\r\nbecause bus protocol or device profile differs.\r\nSubsequent selected "
                           "fans have not been regarded.")
                            .arg(name));
}

void Tf_EditFanParams::clearShownValues()
{
    if (FDeviceEntry)
        FDeviceEntry->ClearDisplayData(p_invisible, statusColors());
}

void Tf_EditFanParams::UpdateTimerIcon()
{
    // Hidden first, so that each early return and a failed query below leave no icon of the fan
    // shown before.
    i_Timer->hide();
    const auto &slot = Tf_Struktur::TimerStatusSlot();
    if (!slot || !FActivefan)
        return;
    const int status = slot();
    // With status 1 the node itself knows the answer: a TimeSwitchID above 0 shows the icon. With
    // status 2 the communication is asked with a key of interface and address, such as "2:15"; a
    // negative return value leaves the icon hidden.
    if (status == 1) {
        i_Timer->setVisible(FActivefan->TimeSwitchID > 0);
    } else if (status == 2) {
        int32_t v = 0;
        if (FData->Com()->IsFanIOTimer(QString::number(FActivefan->FanInterfaceID) + QLatin1Char(':') + FActivefan->FanAdress, v) >= 0)
            i_Timer->setVisible(v != 0);
    }
}

// Makes the fan of this row the shown one: texts, controls and lines are set up first, then the
// reading starts or, for a fan out of communication, its values show as unknown. Callers that want
// the navigation tree adapted set FFirstRead beforehand. After a failure FActivefan or
// FDeviceEntry is null, and the queueing methods then do nothing.
void Tf_EditFanParams::SelectFan(int index)
{
    if (index < 0 || index >= lb_Fan->count())
        return;
    // Has to happen while FDeviceEntry still is the entry of the fan shown before, because
    // clearShownValues works on that entry's controls.
    if (FDeviceEntry)
        clearShownValues();
    auto *fan = fanOfRow(lb_Fan->item(index));
    FActivefan = fan;
    if (!fan)
        return;
    if (fan->FanDeviceTypeID <= 0) {
        // takeItem hands the row over to the caller, hence the delete. A fan without a device type
        // has no pages, so it leaves the list; when it was the last one, the dialog closes.
        delete lb_Fan->takeItem(index);
        FActivefan = nullptr;
        MessageBoxes::Error(tr("Fan %1 has no device type assigned").arg(fan->FanAdress));
        FInitError = true;
        if (lb_Fan->count() == 0)
            close();
        return;
    }
    UpdateTimerIcon();
    l_ventilatoreinstellungen->setText(lb_Fan->item(index)->text());
    l_physadr_einstellungen->setText(fan->FanAdress + QStringLiteral(" @ ") + interfaceAddress(fan->FanInterfaceID));
    l_typ_einstellungen->setText(DeviceTypeText(fan->FanDeviceType));
    // The dialog's own copy of the address, which goes into the queries and commands for the shown
    // fan. After an address change storeNewAddress has to renew it together with the node's
    // address.
    FPhysFanAddr = fan->FanAdress;
    // Reset before the lookup: if GetDevice throws, the entry of the previous fan would otherwise
    // stay and its attributes would be asked of the new fan.
    FDeviceEntry = nullptr;
    try {
        FDeviceEntry = FDeviceTypes->GetDevice(fan->FanDeviceTypeID, fan->ErrorLogSize, fan->ErrorLogHasTime);
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gerätetyp nicht geladen: ") + QString::fromUtf8(ex.what()));
    }
    if (!FDeviceEntry) {
        MessageBoxes::Error(tr("Unknown fan model!"));
        return;
    }
    FQueryList->CurrentDeviceType = FDeviceEntry;
    // The controls must exist before the lines are laid out and before any page query is queued,
    // since QueuePageQueries looks up the control of an attribute on the page and skips an
    // attribute without one.
    BuildAttributeControls(FDeviceEntry);
    LayoutPageLines();
    if (FNoCommunication) {
        // The notice was for the fan shown before.
        FNoCommunication = false;
        l_NoCommunication->hide();
        setStatusText(tr(kHelpHint.toUtf8().constData()));
    }
    // The looks counted so far belong to the previous fan. A fan already known to be out of
    // communication is treated as lost at once here, without waiting for the two looks in a row
    // that CheckCommunication requires.
    FLostLooks = 0;
    if (shownFanLost())
        communicationLost();
    else
        readShownPageAgain(true);
}

// The shown page's values and failures are cleared and read again, with the
// queries that hide or lock fields by the fan's answers.
void Tf_EditFanParams::readShownPageAgain(bool firstRead)
{
    if (FNoCommunication) {
        // Nothing is asked of a fan that does not answer; what it had stays unknown.
        markShownValuesUnknown();
        return;
    }
    clearShownValues();
    lv_error->clear();
    // Reading takes two steps. First come the queries whose answers decide which lines show;
    // DisableQueriesFinished then lays out the page and queues the values themselves.
    QueueActivePageQueries(firstRead);
    try {
        FQueryList->SendDisableQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

// Stops what is still under way for the shown fan, for example with "CANCEL(2:15);" for interface
// 2 and address 15. It uses FActivefan and FPhysFanAddr, so it must be called before either
// changes. A failure is just logged and the caller carries on.
void Tf_EditFanParams::sendCancel()
{
    if (!FActivefan)
        return;
    try {
        OleCheck(FData->Com()->SendFCLCommand(FActivefan->FanInterfaceID,
                                               QStringLiteral("CANCEL(%1:%2);").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr)),
                 "SendFCLCommand");
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::lb_FanClick(int index)
{
    if (index < 0 || index >= lb_Fan->count())
        return;
    auto *fan = fanOfRow(lb_Fan->item(index));
    // A click on the fan already shown changes nothing, so typed values stay.
    // tb_DeleteAuswahlClick gets past this check by setting FActivefan to null first.
    if (fan == FActivefan)
        return;
    UpdateActions(false);
    // Must come before SelectFan, which replaces the address: the CANCEL is meant for the fan
    // being left.
    sendCancel();
    FFirstRead = true;
    FSetTabNumber = -1;
    // An address noted for the previous fan must not survive the change, because UpdateProgressBar
    // would store it for the fan shown by then.
    FNewAddress.clear();
    SelectFan(index);
}

void Tf_EditFanParams::UpdateRemoveAction()
{
    const bool removable = lb_Fan->count() > 1;
    tb_entfernen->setEnabled(removable);
    FRemove->setEnabled(removable);
}

void Tf_EditFanParams::tb_DeleteAuswahlClick()
{
    // The last fan stays: taking it out would only close the editor.
    if (lb_Fan->count() <= 1)
        return;
    // Read before the deletion, as deleting items moves the current row. If row 3 of four rows is
    // deleted, three remain, 3 is out of range and the selection goes to row 0.
    int row = lb_Fan->currentRow();
    for (QListWidgetItem *item : lb_Fan->selectedItems())
        delete item;
    if (lb_Fan->count() == 0) {
        close();
        return;
    }
    if (row < 0 || row >= lb_Fan->count())
        row = 0;
    lb_Fan->setCurrentRow(row);
    // Forces lb_FanClick to load the fan of this row even when it is the one that was shown before
    // the removal.
    FActivefan = nullptr;
    lb_FanClick(row);
    // Counted again because SelectFan may have taken out one more row, a fan without a device
    // type, after lb_FanClick had already updated the actions.
    UpdateRemoveAction();
}

// --- reading ----------------------------------------------------------------

int Tf_EditFanParams::QueueActivePageQueries(bool firstRead)
{
    // Queues the queries whose answers can hide or lock lines of the active group and returns
    // their number. ChangeTab relies on a result of 0, which tells it that it can read the page
    // straight away.
    FQueryList->ClearQueries();
    if (!FDeviceEntry || !FActivefan)
        return 0;
    const int group = ActiveGroupID();
    QStringList sorted; // sorted, no duplicates; the empty marker first
    auto add = [&](const QString &s) {
        if (!sorted.contains(s))
            sorted.insert(InsertPosition(sorted, s), s);
    };
    // The identification is asked on a first read. It is also asked later, whatever group is
    // shown, when an attribute of the device reports ExistFixParamValueDisable(0, 0).
    bool identification = firstRead;
    for (auto &a : FDeviceEntry->FFCLAttribute)
        if (a->ExistFixParamValueDisable(0, 0))
            identification = true;
    if (identification)
        add(QString());
    for (auto &a : FDeviceEntry->FFCLAttribute) {
        if (!a->GetGroupEntry(group))
            continue;
        // Every attribute of the device is tried as the disabling one, also one that stands on
        // another page. If a single attribute can disable three lines of this group, its query is
        // found three times but queued once.
        for (auto &h : FDeviceEntry->FFCLAttribute)
            if (h->DoesDisable(group, a->AttributID))
                add(h->FCLGetQuery);
    }
    for (const QString &s : sorted) {
        if (s.isEmpty()) {
            // No control is passed, as these answers decide about lines and fill no field. The
            // "%s" stays in the text here; the address and the interface go along as separate
            // arguments.
            FQueryList->AddQuery(QStringLiteral("GET(%s, IDENTIFICATION);"), FPhysFanAddr, nullptr, FActivefan->FanInterfaceID, QStringLiteral("I"),
                                 false, 0, group);
            continue;
        }
        // The sorted list holds just the query texts, so the attribute is looked up again for its
        // format and parameter set. Where several attributes share one text, the first supplies
        // them and the break keeps the query single.
        for (auto &h : FDeviceEntry->FFCLAttribute)
            if (h->FCLGetQuery == s) {
                FQueryList->AddQuery(s, FPhysFanAddr, nullptr, FActivefan->FanInterfaceID, h->NumberFormat, h->ReadOnce, h->ParameterSet, group);
                break;
            }
    }
    return FQueryList->Count();
}

// Queues the values of the active page, replacing whatever was queued. With fullRead the editable
// fields and the values read once are included; without it just the display-only values, which
// AttributesReadFinished asks for again and again.
void Tf_EditFanParams::QueuePageQueries(bool fullRead)
{
    FQueryList->ClearQueries();
    if (!FDeviceEntry || !FActivefan)
        return;
    QWidget *page = ActivePage();
    const int group = ActiveGroupID();
    const int subfamily = FDeviceEntry->FProtocolSubfamily;
    for (auto &a : FDeviceEntry->FFCLAttribute) {
        // The subfamily is a bit mask and 0 means any device. An attribute with mask 6 is read
        // from a device of subfamily 4 (6 & 4 is 4) but not from one of subfamily 1 (6 & 1 is 0).
        if (!(a->FProtSubfamily == 0 || (a->FProtSubfamily & subfamily) != 0))
            continue;
        QWidget *control = nullptr;
        // An attribute can have controls on several pages. The one whose direct parent is the
        // active page receives the answer; without one there is nothing to fill.
        for (const TControlEntry &c : a->DisplayControls)
            if (c.Control && c.Control->parentWidget() == page) {
                control = c.Control;
                break;
            }
        if (!control || !a->IsShown(group))
            continue;
        // The repeated rounds leave editable controls alone, so that an answer does not overwrite
        // what the operator is typing.
        if (!fullRead && !(IsDisplayOnlyControl(control) && !a->ReadOnce))
            continue;
        // Set values keep what the user typed; one whose field was never
        // filled (another page of the same fan) is read all the same.
        // After a reset the fan's set values are the reset's: read as well.
        auto *setValueEdit = qobject_cast<QLineEdit *>(control);
        // A set value is therefore skipped when this is neither a first read nor a read after a
        // reset, its control is enabled and, for an edit field, it has text. A combo box or check
        // box has no such test for emptiness and is skipped in that situation.
        if (a->IsSetValue() && !(FFirstRead || FReadSetValues || !control->isEnabled() || (setValueEdit && setValueEdit->text().isEmpty())))
            continue;
        FQueryList->AddQuery(a->FCLGetQuery, FPhysFanAddr, control, FActivefan->FanInterfaceID, a->NumberFormat, a->ReadOnce, a->ParameterSet, group);
    }
    try {
        FQueryList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::DisableQueriesFinished()
{
    // Laid out now because the answers just received decide which lines show. The cursor is
    // restored before the check for closing, so that a closing dialog does not leave the wait
    // cursor behind.
    LayoutPageLines();
    restoreCursor();
    if (FIsClosing || FNoCommunication)
        return;
    if (TGroupDefinition *g = FGroupTree->FindGroup(ActiveGroupID()))
        UpdateActions(g->IsSettingsGroup() && ActiveGroupID() < kGroupSettingsLimit);
    else {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gruppe nicht gefunden: %1").arg(ActiveGroupID()));
        UpdateActions(false);
    }
    // This also ends the lock that writeShownPage puts on the pages: after a normal write
    // readShownPageAgain leads here.
    PC_Einstellungen->setEnabled(true);
    QueuePageQueries(true);
}

void Tf_EditFanParams::AttributesReadFinished()
{
    // The list ran empty because the reading stopped: the fan does not answer.
    if (FNoCommunication)
        return;
    if (FFirstRead && FDeviceEntry) {
        // Cleared only now, after the full read: until here it made QueuePageQueries include the
        // set values and kept ChangeTab from starting another read.
        FFirstRead = false;
        // All nodes are shown before any is hidden, since the fan shown before may have been of
        // another type with other nodes hidden.
        FGroupTree->ShowAllNodes();
        FGroupTree->HideEmptyNodes();
        FGroupTree->HideInavaliableStaticGroups(FDeviceEntry->FProtocolSubfamily);
        // The backup page depends on the device: without the attribute DATASET_CUSTOMER_RESTORE
        // its node is hidden. In the same way both failure nodes go when the device's failure list
        // has size 0.
        if (!FDeviceEntry->GetAttributeEntry(QStringLiteral("DATASET_CUSTOMER_RESTORE")))
            FGroupTree->HideNode(kGroupBackupRestore);
        if (FDeviceEntry->FErrorListSize == 0) {
            if (FGroupTree->FindGroup(kGroupFailureList))
                FGroupTree->HideNode(kGroupFailureList);
            if (FGroupTree->FindGroup(kGroupFailureMemory))
                FGroupTree->HideNode(kGroupFailureMemory);
        }
        QString why;
        FRFIDAvailable = TRFIDPasswordHandler::Configuration(&why).has_value();
        if (!FRFIDAvailable)
            Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("RFID-Passwortseite verborgen: ") + why);
        // The password page needs both the user's right and a usable RFID configuration. The
        // missing configuration is logged above with its reason, because the operator just sees
        // that the node is absent.
        if ((!FData->Authorization.HasWritePermission(kRightRFIDPassword) || !FRFIDAvailable) && FGroupTree->FindGroup(kGroupRFIDPassword))
            FGroupTree->HideNode(kGroupRFIDPassword);
        reportStoppedSelection();
    }
    // The continuous reading pauses here. After a write it is started again by readShownPageAgain,
    // or by endWrite when the write was abandoned.
    if (FIsClosing || !isVisible() || FWriting)
        return;
    // Logging needs its own right only, not the right to set fan data.
    const int group = ActiveGroupID();
    const TGroupDefinition *g = FGroupTree ? FGroupTree->FindGroup(group) : nullptr;
    const bool logEnabled = group <= kGroupSettingsLimit && g && g->IsSettingsGroup()
                            && FData->Authorization.HasWritePermission(kRightLogSettings) && group != kGroupBackupRestore;
    tb_SaveFanProtocol->setEnabled(logEnabled);
    FLogFanSettings->setEnabled(logEnabled);
    // This call keeps the reading going: once the queued values are read, control comes back to
    // this method and the display-only values are queued anew.
    QueuePageQueries(false);
}

void Tf_EditFanParams::OnSensorUnitRead(const QString &sensorUnit)
{
    FCurrentSensorUnit = sensorUnit;
    // The unit goes to the attributes of all pages, not just the shown one, so that a page opened
    // later has it too. The stored copy fills the "%s" in the rule messages of CheckFieldRules.
    if (FDeviceEntry)
        for (auto &a : FDeviceEntry->FFCLAttribute)
            a->UpdatePlaceHolders(sensorUnit);
}

void Tf_EditFanParams::ShowPage(int groupID)
{
    if (TGroupDefinition *g = FGroupTree->FindGroup(groupID); g && g->TabSheet && g->Node) {
        VST_FanParams->setCurrentItem(g->Node);
        // The page changes here and now: the keyboard selection's deferred
        // change would cancel the fan's queries a second time.
        TimerKeyboardSelection->stop();
        PC_Einstellungen->setCurrentWidget(g->TabSheet);
        FSetTabNumber = PC_Einstellungen->currentIndex();
        ChangeTab();
    }
}

void Tf_EditFanParams::ChangeTab()
{
    // During a first read the change of page is not acted on, as the reading for the new fan is
    // still running and AttributesReadFinished has yet to adapt the navigation tree.
    if (FFirstRead || !FDeviceEntry)
        return;
    FSetTabNumber = PC_Einstellungen->currentIndex();
    const int group = ActiveGroupID();
    TGroupDefinition *g = FGroupTree->FindGroup(group);
    if (FNoCommunication) {
        // The page shows with its lines and nothing of the fan.
        clearShownValues();
        LayoutPageLines();
        markShownValuesUnknown();
        UpdateActions(false);
        PC_Einstellungen->setEnabled(true);
        return;
    }
    sendCancel();
    clearShownValues();
    // Without deciding queries there is nothing to wait for, so the page is laid out and read at
    // once. Otherwise DisableQueriesFinished does both after the answers.
    if (QueueActivePageQueries(false) == 0) {
        LayoutPageLines();
        QueuePageQueries(true);
    } else {
        try {
            FQueryList->SendDisableQueries();
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
        }
    }
    if (group == kGroupFailureMemory)
        lv_error->clear();
    if (group == kGroupRFIDPassword) {
        FRFIDPasswordHandler = true;
        ReadRFIDPasswordHash();
    }
    UpdateActions(group <= kGroupSettingsLimit && g && g->IsSettingsGroup());
    // A status left from an earlier data set operation says nothing about a new one, so both
    // labels start hidden.
    if (group == kGroupBackupRestore) {
        l_statuscaption->hide();
        l_status->hide();
    }
    PC_Einstellungen->setEnabled(true);
}

// The argument can only switch actions off; rights and group decide what stays on. A user with the
// right to set data but not to reset, on a group of type gtSettingsSingle, gets Set enabled, Set
// all disabled and both resets disabled. The RFID page additionally needs its own right for
// setting and resetting.
void Tf_EditFanParams::UpdateActions(bool enabled)
{
    const int group = ActiveGroupID();
    const TGroupDefinition *g = FGroupTree ? FGroupTree->FindGroup(group) : nullptr;
    const bool rfidPage = group == kGroupRFIDPassword;
    const bool set = enabled && FData->Authorization.HasWritePermission(kRightSetFanData) && !(rfidPage && !FData->Authorization.HasWritePermission(kRightRFIDPassword));
    const bool setAll = set && group < kGroupSettingsLimit && g && g->FGroupType != gtSettingsSingle && g->FGroupType != gtBackupRestore
                        && g->FGroupType != gtRFIDPassword;
    const bool reset = enabled && FData->Authorization.HasWritePermission(kRightReset) && !(rfidPage && !FData->Authorization.HasWritePermission(kRightRFIDPassword));
    const bool log = enabled && FData->Authorization.HasWritePermission(kRightLogSettings) && group != kGroupBackupRestore;
    for (QWidget *w : {static_cast<QWidget *>(tb_set), static_cast<QWidget *>(b_setzen)})
        w->setEnabled(set);
    FSet->setEnabled(set);
    tb_SetAll->setEnabled(setAll);
    b_SetAll->setEnabled(setAll);
    FSetAll->setEnabled(setAll);
    tb_reset->setEnabled(reset);
    tb_resetall->setEnabled(reset);
    b_reset->setEnabled(reset);
    FReset->setEnabled(reset);
    FResetAll->setEnabled(reset);
    tb_SaveFanProtocol->setEnabled(log);
    FLogFanSettings->setEnabled(log);
    UpdateRemoveAction();
    // Depends on the user's right alone and not on the argument, so the notice does not flicker
    // while actions are briefly off during reading or writing.
    l_ReadOnly->setVisible(!FData->Authorization.HasWritePermission(kRightSetFanData));
}

void Tf_EditFanParams::RefreshFanParams()
{
    if (!isVisible())
        return;
    try {
        // Sent before the page is read again, so that the reading is queued after the pending
        // command.
        FSetList->SendPendingSetValueCommand();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    readShownPageAgain(false);
    activateWindow();
}

// --- input checking and writing --------------------------------------------

void Tf_EditFanParams::ShowRefusal(const QString &text)
{
    if (StatusBar)
        StatusBar->showMessage(text, 10000);
    QApplication::beep();
}

// Handles a key typed into an edit field. True means the key is used up and must not reach the
// field; false lets the field process it.
bool Tf_EditFanParams::editKeyPress(QLineEdit *edit, QKeyEvent *key)
{
    TFCLAttributEntry *a = AttributeOf(edit);
    // Return works like the Set button. It is used up in a read-only field as well, where nothing
    // is written.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!edit->isReadOnly()) {
            setBase(edit, windowColor());
            // The Set button is off while the fan does not answer: the
            // operator is told so rather than nothing happening.
            if (!refusedWithoutCommunication())
                b_setzen->click();
        }
        return true;
    }
    // A key that would change a value the user may not change is refused
    // aloud: without the right to set fan data, or in a field that is only
    // shown (read-only for this user's group), instead of nothing happening
    // or the value being put back unnoticed.
    const bool changing = (!key->text().isEmpty() && key->text().at(0).isPrint()) || key->key() == Qt::Key_Backspace
                          || key->key() == Qt::Key_Delete;
    // Combinations with Ctrl are exempt from the refusal, so that copying from a read-only field
    // causes no message.
    if (a && changing && !(key->modifiers() & Qt::ControlModifier)) {
        if (!FData->Authorization.HasWritePermission(kRightSetFanData)) {
            ShowRefusal(tr("You have no permission to change the settings of a fan."));
            return true;
        }
        if (edit->isReadOnly()) {
            ShowRefusal(tr("This value can only be read."));
            return true;
        }
    }
    if (edit->isReadOnly() || !a || key->text().isEmpty())
        return false;
    return !KeyAllowed(a->Format(), a->min, edit->text(), key->text().at(0), QLocale().decimalPoint().at(0));
}

// Checks the field against the rules that tie it to other attributes. The other value is taken
// from the page if it stands there, else from the cache, else from the fan; while it is unknown
// the rule is skipped. A broken rule is reported, the field gets the other value and the result is
// false. The loop goes on, so later rules test the corrected text.
bool Tf_EditFanParams::CheckFieldRules(QLineEdit *field)
{
    TFCLAttributEntry *a = AttributeOf(field);
    if (!a || !FDeviceEntry || !FActivefan)
        return true;
    const TAttributeRules *rules = FDeviceEntry->GetRules(a->AttributID);
    // The cache keeps values per fan under a key of interface and address, for example "2:15".
    const QString fanKey = QString::number(FActivefan->FanInterfaceID) + QLatin1Char(':') + FPhysFanAddr;
    bool ok = true;
    const QLocale user = QLocale();
    if (rules) {
        for (const TRule &r : rules->FRuleList) {
            if (r.FProtocolSubfamily != 0 && (int(r.FProtocolSubfamily) & FDeviceEntry->FProtocolSubfamily) == 0)
                continue;
            QString other;
            bool onPage = false;
            for (QObject *o : ActivePage()->children())
                if (auto *e = qobject_cast<QLineEdit *>(o); e && AttributeOf(e) && AttributeOf(e)->FCLName == r.FFCLName) {
                    // The comparison value is brought to a decimal point, so that "12,5" typed
                    // under a comma locale becomes "12.5". A field found on the page counts even
                    // when empty; the cache is not consulted then.
                    other = e->text().replace(user.decimalPoint(), QLatin1String("."));
                    onPage = true;
                    break;
                }
            if (!onPage)
                other = FQueryList->GetCacheValue(fanKey, r.FFCLName);
            if (!onPage && other.isEmpty()) {
                // Ask the fan; only the answer to exactly this line counts,
                // and the query is dropped when the wait ends.
                const QString line = QStringLiteral("GET(%1:%2, %3);").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr, r.FFCLName);
                FCheckValue.clear();
                FCheckValueSet = false;
                const QString tag = QStringLiteral("RuleCheckAnswerCallback");
                // A local event loop waits for the answer while the window stays alive. It ends on
                // the matching answer or after RuleCheckWaitMs, whichever comes first.
                QEventLoop loop;
                auto callback = TFCLAdhocAnswer::For(this, tag, [this, &loop, name = r.FFCLName](const QString &, TAnswerRecord &ans, int &) {
                    if (ans.parameter != name)
                        return;
                    // An answer starting with "ERR_" ends the wait at once but yields an empty
                    // value, so the rule is skipped just as when no answer comes.
                    FCheckValue = ans.wert.startsWith(QLatin1String("ERR_")) ? QString() : ans.wert;
                    FCheckValueSet = true;
                    loop.quit();
                });
                if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
                    try {
                        h->SendFCL(FActivefan->FanInterfaceID, line, callback);
                        QTimer::singleShot(RuleCheckWaitMs, &loop, &QEventLoop::quit);
                        loop.exec();
                    } catch (const std::exception &ex) {
                        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
                    }
                    // The callback refers to the local loop, which ceases to exist after this
                    // pass. The pending query must be dropped on every way out, or a late answer
                    // would reach into a destroyed object.
                    h->DeletePendingAdhocQueriesForCallback(callback);
                }
                if (FCheckValueSet)
                    other = FCheckValue;
            }
            if (other.isEmpty())
                continue;
            if (RuleHolds(r.FRuleOperator, field->text(), other, user))
                continue;
            QString shownOther = other;
            // Cut to two decimals, not rounded: for "12.3456" the point is at 2, so the first 5
            // characters remain, "12.34".
            if (const int dot = shownOther.indexOf(QLatin1Char('.')); dot >= 0)
                shownOther = shownOther.left(dot + 3);
            const QString name = StringTable::LoadStr(r.FLanguageID);
            const QString otherText = name.isEmpty() ? shownOther : name + QStringLiteral(" (") + shownOther + QLatin1Char(')');
            const QString ownText = a->GetLanguageTextForParamGroup(ActiveGroupID()) + QStringLiteral(" (") + field->text() + QLatin1Char(')');
            QString msg = RuleToText(r.FRuleOperator);
            msg.replace(QLatin1String("%0:s"), ownText).replace(QLatin1String("%1:s"), otherText);
            msg.replace(QLatin1String("%s"), FCurrentSensorUnit);
            MessageBoxes::Error(msg);
            // The text is replaced after the message, which still quotes what the operator had
            // entered. As the result is false the page is not written; the operator sees the new
            // value and has to set again.
            field->setText(shownOther.replace(QLatin1Char('.'), user.decimalPoint()));
            field->setFocus();
            FCurrentControl = field;
            ok = false;
        }
    }
    // Taken from the field after the rules, so the cache gets the corrected text and not the
    // refused one. Rules of fields on other pages find it there through GetCacheValue.
    QString stored = field->text();
    if (a->Format() == QLatin1Char('F'))
        stored.replace(user.decimalPoint(), QLatin1String("."));
    FQueryList->SetCacheValue(fanKey, a->FCLName, stored);
    return ok;
}

// Checks the editable fields of the active page before a write. A field that fails its own check
// ends the method at once, while broken rules between fields are collected and the remaining
// fields still checked. Failing input is mostly corrected in place, yet the result stays false so
// that the operator confirms it by setting again.
bool Tf_EditFanParams::ValidatePage()
{
    QWidget *page = ActivePage();
    if (!page)
        return false;
    const QLocale user = QLocale();
    const QString sep = user.decimalPoint();
    bool pageOk = true;
    for (QObject *o : page->children()) {
        auto *e = qobject_cast<QLineEdit *>(o);
        TFCLAttributEntry *a = AttributeOf(e);
        // isEnabled is also false for a child of a disabled page, so this method has to run while
        // the page stack is still enabled.
        if (!e || !a || e->isReadOnly() || !e->isEnabled() || !e->isVisible())
            continue;
        if (a->ReadAllowed && !TFanQueryList::HoldsWritableValue(e))
            continue; // not written (QueueSetCommands), so not checked
        bool failed = false;
        try {
            if (a->FCLName == QLatin1String("SENSOR_UNIT")) {
                // The unit is cut to 12 characters. An empty unit becomes a single blank, because
                // queueEditValue refuses an empty text.
                e->setText(e->text().left(12));
                if (e->text().isEmpty())
                    e->setText(QStringLiteral(" "));
            }
            const QChar f = a->Format();
            const QString letters = QStringLiteral("EFILMSVZ");
            // These format letters mark the numeric checks. A field with another format goes
            // straight to the rules.
            if (!f.isNull() && letters.contains(f)) {
                const QString label = a->GetLanguageTextForControl(e);
                QString text = e->text();
                if (text.trimmed().isEmpty()) {
                    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Eingabe fehlt: ") + e->objectName());
                    MessageBoxes::Error(tr("You need to enter something!"));
                    failed = true;
                } else if ((f == QLatin1Char('I') || f == QLatin1Char('L') || f == QLatin1Char('M')) && text.contains(sep)) {
                    MessageBoxes::Error(tr("Value for \"%1\" must be a \r\nnumber without decimal places!").arg(a->GetLanguageTextForParamGroup(ActiveGroupID())));
                    // "12,5" becomes "12" under a comma locale, and the check still fails, so the
                    // shortened number is not written before the operator has seen it.
                    e->setText(text.left(text.indexOf(sep)));
                    failed = true;
                } else {
                    if ((f == QLatin1Char('E') || f == QLatin1Char('S')) && text.contains(sep) && text.size() - text.indexOf(sep) - 1 > 2) {
                        MessageBoxes::Error(tr("Value for %0:s must not contain more than %1:d decimal places!")
                                                .replace(QLatin1String("%0:s"), label)
                                                .replace(QLatin1String("%1:d"), QStringLiteral("2")));
                        // Extra decimals are cut but do not fail the check. In "1,2345" four
                        // digits follow the separator, so "1,23" remains, and the range is tested
                        // with that text.
                        text = text.left(text.indexOf(sep) + 3);
                        e->setText(text);
                    }
                    bool ok = false;
                    const float v = user.toFloat(text.trimmed(), &ok);
                    if (!ok) {
                        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ausnahme bei Eingabeprüfung: '%1' ist kein gültiger Gleitkommawert").arg(text));
                    } else if ((v < a->min || v > a->max) && a->min != -999999.0f && a->max != -999999.0f) {
                        const QString lo = FloatToTextTrimmed(2, a->min), hi = FloatToTextTrimmed(2, a->max);
                        MessageBoxes::Error(tr("Value for \"%3\" needs to be between %1 and %2!").arg(lo, hi, label));
                        const float limit = v < a->min ? a->min : a->max;
                        e->setText(f == QLatin1Char('F') ? user.toString(double(limit)) : FloatToTextTrimmed(2, limit));
                        failed = true;
                    } else if (!a->ZeroAllowed && v == 0.0f) {
                        MessageBoxes::Error(tr("Value of %0:s must be greater than %1:s!").replace(QLatin1String("%0:s"), label).replace(QLatin1String("%1:s"), QStringLiteral("0")));
                        e->clear();
                        failed = true;
                    }
                }
            }
            if (!failed && !CheckFieldRules(e)) {
                pageOk = false;
                FCurrentControl = e;
            }
        } catch (...) {
        }
        if (failed) {
            FCurrentControl = e;
            // Posted instead of focusing here, so that the focus is set after the caller has
            // finished its own clean-up. FCurrentControl names the field.
            VentiqMessage::Post(VentiqMessage::Type(wm_setvalidationfocus), 0, this);
            return false;
        }
    }
    if (!pageOk)
        VentiqMessage::Post(VentiqMessage::Type(wm_setvalidationfocus), 0, this);
    return pageOk;
}

// Appends the lines for one fan, built from the values on the shown page, to those already queued;
// the caller clears the list before the first fan. False means a value was refused, and the caller
// then drops the lines queued so far.
bool Tf_EditFanParams::QueueSetCommands(int interfaceID, const QString &fanAddress, bool multipleFans)
{
    FNewAddress.clear();
    QWidget *page = ActivePage();
    // Marks where this fan's lines begin, so that the test for a needed reset and the reordering
    // leave the fans queued before it alone.
    const size_t firstLine = size_t(FSetList->Count());
    for (QObject *o : page->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        TFCLAttributEntry *a = AttributeOf(w);
        // The page itself is disabled while a write runs: only the control's
        // own state counts.
        if (!w || !a || qobject_cast<QLabel *>(w) || w->testAttribute(Qt::WA_ForceDisabled) || !a->WriteAllowed || w->isHidden())
            continue;
        // A value the fan did not give (its read failed or has not come) and
        // the user did not enter is no value: it is not written.
        if (a->ReadAllowed && !TFanQueryList::HoldsWritableValue(w)) {
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Nicht gelesener Wert wird nicht geschrieben: ") + w->objectName());
            continue;
        }
        const QString label = a->GetLanguageTextForControl(w);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (!queueEditValue(e, a, label, interfaceID, fanAddress))
                return false;
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
            queueCheckBoxValue(c, a, label, interfaceID, fanAddress);
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // The entry's data is the address of a TFixParamEntry stored as a number, so these
            // entries must live as long as the combo box. Its FFCLName is sent, not the displayed
            // text. With no entry selected the whole write is refused.
            const auto *fp = cb->currentIndex() < 0 ? nullptr : reinterpret_cast<const TFixParamEntry *>(cb->currentData().value<quintptr>());
            if (!fp)
                return refuseSetValue(cb, label);
            FSetList->AddQuery(setLine(a, interfaceID, fanAddress, fp->FFCLName), fanAddress, label, interfaceID);
        }
    }
    if (FSetList->Count() == 0)
        JvProgress->hide();
    // A fan that gets no line gets no reset either: nothing was written
    // that the reset would make take effect.
    if (size_t(FSetList->Count()) > firstLine && !FSetList->IsSetValueOnly(multipleFans)) {
        FSetList->AddQuery(QStringLiteral("SET(%1:%2, RESET);").arg(interfaceID).arg(fanAddress), fanAddress, tr("Reset"), interfaceID);
        FSetList->ReorderSetvalueCommands(FNewAddress, interfaceID, firstLine);
    }
    return true;
}

// The template must contain "%s" twice, first for the fan, then for the value: each search takes
// the first one left. With interface 2, address 15 and value ON, a template such as "SET(%s,
// X=%s);" becomes "SET(2:15, X=ON);".
QString Tf_EditFanParams::setLine(const TFCLAttributEntry *a, int interfaceID, const QString &fanAddress, const QString &value)
{
    QString line = a->FCLSetQuery;
    line.replace(line.indexOf(QLatin1String("%s")), 2, QString::number(interfaceID) + QLatin1Char(':') + fanAddress);
    line.replace(line.indexOf(QLatin1String("%s")), 2, value);
    return line;
}

bool Tf_EditFanParams::refuseSetValue(QWidget *control, const QString &label)
{
    MessageBoxes::Error(tr("Invalid value for %1. \r\nSet operation will be aborted.").arg(label));
    restoreCursor();
    UpdateActions(true);
    // The pages are enabled before the focus is set, as a control on a disabled page reports
    // itself disabled and would be passed over. The result is always false, so callers can return
    // it directly.
    PC_Einstellungen->setEnabled(true);
    if (control->isEnabled() && control->isVisible())
        control->setFocus();
    return false;
}

bool Tf_EditFanParams::queueEditValue(QLineEdit *e, TFCLAttributEntry *a, const QString &label, int interfaceID, const QString &fanAddress)
{
    // A read-only field is skipped and not refused, so true lets the queueing go on with the next
    // control.
    if (e->isReadOnly())
        return true;
    QString value = e->text();
    const QChar f = a->Format();
    // Blanks alone are accepted just for a field without a number format or with format T; an
    // empty text is refused for any format.
    if (value.isEmpty() || (!a->NumberFormat.isEmpty() && f != QLatin1Char('T') && value.trimmed().isEmpty()))
        return refuseSetValue(e, label);
    if (f == QLatin1Char('E') || f == QLatin1Char('F') || f == QLatin1Char('S') || f == QLatin1Char('Z')) {
        const int p = value.indexOf(QLocale().decimalPoint());
        // The fan's lines use a decimal point: "12,5" typed under a comma locale goes out as
        // "12.5".
        if (p >= 0)
            value.replace(p, QLocale().decimalPoint().size(), QLatin1String("."));
    }
    if (a->FCLName == QLatin1String("SENSOR_UNIT")) {
        // These characters could end the quoted text, the bracket or the whole command early, so a
        // unit containing one is refused.
        if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char(')')) || value.contains(QLatin1Char(';')))
            return refuseSetValue(e, label);
        bool known = false;
        const QStringList lines = SensorUnitLines(interfaceID, fanAddress, value, stackOfInterface(interfaceID), &known);
        if (!known)
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekanntes Busprotokoll"));
        for (const QString &l : lines)
            FSetList->AddQuery(l, fanAddress, label, interfaceID);
        return true;
    }
    if (!ValueFitsLine(value))
        return refuseSetValue(e, label);
    // Carried on from field to field: each written value is applied to the address found so far,
    // so FNewAddress holds the result of the whole page at the end.
    FNewAddress = TrackAddress(a->FCLName, value, FNewAddress);
    FSetList->AddQuery(setLine(a, interfaceID, fanAddress, value), fanAddress, label, interfaceID);
    return true;
}

void Tf_EditFanParams::queueCheckBoxValue(QCheckBox *c, TFCLAttributEntry *a, const QString &label, int interfaceID, const QString &fanAddress)
{
    // The question comes up just for a ticked box whose command contains SAVE_SET_VALUE on a
    // device without bit 4 in its subfamily. Both flags are cleared at the start of a write, so
    // writing to ten fans asks once. After a "No" the box is unticked and the line goes out with
    // OFF.
    if (!(FDeviceEntry->FProtocolSubfamily & 4) && c->isChecked() && a->FCLSetQuery.contains(QLatin1String("SAVE_SET_VALUE"))) {
        if (!FSaveSetValueToEEPROMWarning) {
            FSaveSetValueToEEPROMWarning = true;
            FSaveSetValueToEEPROM = MessageBoxes::Show(MessageBoxes::Kind::Warning,
                                                       tr("Please disable \"Save set value to EEPROM\" if you \r\nintend to send new set values in "
                                                          "short intervals,\r\nbecause the maximum number of write cycles is limited.\r\nReally "
                                                          "enable this function?"),
                                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                                    == QMessageBox::Yes;
        }
        if (!FSaveSetValueToEEPROM)
            c->setChecked(false);
    }
    FSetList->AddQuery(setLine(a, interfaceID, fanAddress, c->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF")), fanAddress, label,
                       interfaceID);
}

void Tf_EditFanParams::b_setzenClick()
{
    if (!FActivefan || refusedWithoutCommunication())
        return;
    const int group = ActiveGroupID();
    // The backup and password pages have their own procedures and do not go through the queueing
    // of page fields.
    if (group == kGroupBackupRestore) {
        FDatasetAdrRead = false;
        TimerDataSetTimeout->start();
        StartDatasetOperation();
        return;
    }
    if (group == kGroupRFIDPassword) {
        WriteRFIDPassword();
        return;
    }
    if (writeShownPage(false))
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("nach initialem SendQueries"));
}

void Tf_EditFanParams::b_SetAllClick()
{
    if (lb_Fan->count() <= 1) {
        b_setzenClick();
        return;
    }
    if (!FActivefan || refusedWithoutCommunication())
        return;
    if (ActiveGroupID() == kGroupBackupRestore) {
        StartDatasetOperation();
        return;
    }
    writeShownPage(true);
}

// Runs a write up to the sending: check, lock, pause the reading, queue, send. True does not mean
// that the fan has accepted the values; the outcome arrives later through UpdateProgressBar, which
// also ends the write.
bool Tf_EditFanParams::writeShownPage(bool allFans)
{
    setStatusText(tr("Writing..."));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorChanged = true;
    UpdateActions(false);
    // Checked before the page stack is disabled. In the other order each field would count as
    // disabled, be skipped by ValidatePage, and the page would pass unchecked.
    if (!ValidatePage()) {
        restoreCursor();
        UpdateActions(true);
        setStatusText(tr(kHelpHint.toUtf8().constData()));
        return false;
    }
    PC_Einstellungen->setEnabled(false);
    beginWrite();
    // QueueSetCommands only appends, so lines left from an earlier command have to go first.
    FSetList->ClearQueries();
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    FSetTabNumber = PC_Einstellungen->currentIndex();
    JvProgress->setValue(0);
    JvProgress->show();
    // Reset once per write and not per fan, so that the EEPROM question is asked at most once for
    // all listed fans.
    FSaveSetValueToEEPROMWarning = false;
    FSaveSetValueToEEPROM = false;
    if (!(allFans ? queueSetCommandsOfListedFans() : QueueSetCommands(FActivefan->FanInterfaceID, FPhysFanAddr, false))) {
        // Lines queued before the refused value are dropped too, so no part of the page is sent.
        // refuseSetValue has already restored the cursor, the actions and the page; what remains
        // is the progress bar and the paused reading.
        FSetList->ClearQueries();
        JvProgress->hide();
        endWrite();
        return false;
    }
    if (FSetList->Count() == 0) {
        // No field holds a value the fan gave or the user entered: no line
        // goes out, so no answer would ever end the write. The page stays
        // usable and the operator is told.
        JvProgress->hide();
        restoreCursor();
        UpdateActions(true);
        PC_Einstellungen->setEnabled(true);
        endWrite();
        setStatusText(tr("Nothing was written: no field holds a value read from the fan or entered."));
        return false;
    }
    try {
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    return true;
}

bool Tf_EditFanParams::queueSetCommandsOfListedFans()
{
    // The address the shown fan takes is the one followed afterwards.
    QString activeNewAddress;
    for (int i = 0; i < lb_Fan->count(); ++i) {
        auto *fan = fanOfRow(lb_Fan->item(i));
        if (!fan)
            continue;
        if (!QueueSetCommands(fan->FanInterfaceID, fan->FanAdress, true))
            return false;
        // QueueSetCommands clears FNewAddress at its start, so the shown fan's result must be
        // saved before the next fan is queued.
        if (fan == FActivefan)
            activeNewAddress = FNewAddress;
    }
    FNewAddress = activeNewAddress;
    return true;
}

void Tf_EditFanParams::tb_resetClick()
{
    if (!FActivefan || refusedWithoutCommunication())
        return;
    FSetList->ClearQueries();
    FSetTabNumber = PC_Einstellungen->currentIndex();
    FSetList->AddQuery(QStringLiteral("SET(%1:%2, RESET_FULL);").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr), FPhysFanAddr, tr("Reset"),
                       FActivefan->FanInterfaceID);
    try {
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    // The flag is needed just during this call, since QueuePageQueries decides at once which set
    // values it queues. Without it, filled set-value fields would keep showing the values from
    // before the reset.
    FReadSetValues = true;
    QueuePageQueries(true);
    FReadSetValues = false;
}

void Tf_EditFanParams::tb_resetallClick()
{
    if (refusedWithoutCommunication())
        return;
    FSetList->ClearQueries();
    FSetTabNumber = PC_Einstellungen->currentIndex();
    try {
        for (int i = 0; i < lb_Fan->count(); ++i) {
            auto *fan = fanOfRow(lb_Fan->item(i));
            if (fan)
                FSetList->AddQuery(QStringLiteral("SET(%1, RESET_FULL);").arg(fan->FanAdress), fan->FanAdress, tr("Reset"), fan->FanInterfaceID);
        }
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ausnahme bei Alle Reset: ") + QString::fromUtf8(ex.what()));
    }
    FReadSetValues = true;
    // Just the shown fan's page is read again. Another fan is read in full when it is selected,
    // because lb_FanClick sets FFirstRead.
    QueuePageQueries(true);
    FReadSetValues = false;
}

// Below 100 percent just the bar moves. At 100 the write is over: failures are listed or success
// is shown, and then a new address is stored, a data set operation continued or the page read
// again.
void Tf_EditFanParams::UpdateProgressBar(int percent)
{
    if (percent < 100) {
        JvProgress->setValue(percent);
        return;
    }
    setStatusText(tr(kHelpHint.toUtf8().constData()));
    JvProgress->hide();
    JvProgress->setValue(0);
    FSetList->FOnUpdateProgress = nullptr;
    FWriting = false;
    TSetErrorRec rec;
    bool failures = false;
    if (FSetList->GetFirstError(rec)) {
        failures = true;
        if (!FFehlerliste)
            FFehlerliste = new TEditFehlerliste(this);
        FFehlerliste->Clear();
        do {
            QString logical;
            // The failure record carries the bus address; the title shown in the fan list is
            // looked up for it and stays empty when no listed fan has that address.
            for (int i = 0; i < lb_Fan->count(); ++i)
                if (auto *fan = fanOfRow(lb_Fan->item(i));
                    fan && fan->FanAdress == rec.FanAddress)
                    logical = lb_Fan->item(i)->text();
            FFehlerliste->FehlerAusgeben(logical, rec.FanAddress, interfaceAddress(rec.InterfaceID), rec.Attribute, rec.Error);
        } while (FSetList->GetNextError(rec));
        FFehlerliste->exec();
    } else {
        // The operator sees that the write went through (failures have
        // their list above).
        setStatusText(tr("Settings set without failures."));
        StatusText->setStyleSheet(QStringLiteral("QLabel { color: #006000; font-weight: bold; }"));
        // The label is the timer's context, so nothing runs once it is destroyed. The text is
        // reset only if it still is the success message: a "Writing..." from another write started
        // within the 8 seconds stays.
        QTimer::singleShot(kSuccessShownMs, StatusText, [this] {
            StatusText->setStyleSheet(QString());
            if (StatusText->text() == tr("Settings set without failures."))
                setStatusText(tr(kHelpHint.toUtf8().constData()));
        });
    }
    const int group = ActiveGroupID();
    if (!FNewAddress.isEmpty() && FNewAddress != FPhysFanAddr && group != kGroupBackupRestore) {
        // The new address is stored before the posted message changes the page, so that the next
        // reading already goes to it.
        storeNewAddress();
        restoreCursor();
        VentiqMessage::Post(VentiqMessage::Type(wm_changetab), 0, this);
        return;
    }
    // After a data set command without failures the operation goes on with its read step and the
    // wait cursor stays. With failures the method continues below and ends like an ordinary write.
    if (group == kGroupBackupRestore && !failures) {
        DoDataSetReadOperation();
        return;
    }
    restoreCursor();
    readShownPageAgain(false);
}

void Tf_EditFanParams::beginWrite()
{
    // The reading of the page stops while the write goes out, so that the
    // SET lines do not queue behind it on the bus.
    FWriting = true;
    // FWriting is already set at this point: should emptying the list lead to
    // AttributesReadFinished, that method returns without queueing another round.
    FQueryList->ClearQueries();
    sendCancel();
}

void Tf_EditFanParams::endWrite()
{
    // An abandoned write: the reading goes on.
    FWriting = false;
    // Just the display-only values are read, so that the input which led to the abandoned write
    // stays in the fields for correction.
    QueuePageQueries(false);
}

void Tf_EditFanParams::storeNewAddress()
{
    if (!FActivefan)
        return;
    // The tree finds the fan under its new address at once: the answers of
    // the next reads come from there.
    if (TStructureTreeController *tree = FData->Tree())
        tree->SetFanAddress(FActivefan, FNewAddress);
    else
        FActivefan->FanAdress = FNewAddress;
    // The node, this copy and the stored fan data have to agree on the address. If UpdateFan fails
    // this is logged, and the dialog still goes on with the new address, where the fan now
    // answers.
    FPhysFanAddr = FNewAddress;
    l_physadr_einstellungen->setText(FNewAddress + QStringLiteral(" @ ") + interfaceAddress(FActivefan->FanInterfaceID));
    int32_t r = 0;
    try {
        OleCheck(FData->Com()->UpdateFan(FActivefan->ID, FNewAddress, FActivefan->FanDeviceTypeID, FActivefan->FanInterfaceID, FActivefan->Title,
                                         FActivefan->FanSoftware, r),
                 "UpdateFan");
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    // Cleared last, because the steps above use it. A value left here would make a later write
    // look like another change of address.
    FNewAddress.clear();
}

void Tf_EditFanParams::operatingModeSelect(QComboBox *combo)
{
    TFCLAttributEntry *a = AttributeOf(combo);
    if (!a || !combo->isEnabled())
        return;
    static const QStringList modes = {QStringLiteral("OPERATING_MODE1"), QStringLiteral("OPERATING_MODE2"), QStringLiteral("OPERATING_MODE_P1"),
                                      QStringLiteral("OPERATING_MODE_P2")};
    // Without a selected entry the data converts to 0 and the pointer is null, which the condition
    // below tests. The warning does not undo the choice.
    const auto *fp = reinterpret_cast<const TFixParamEntry *>(combo->currentData().value<quintptr>());
    if (modes.contains(a->FCLName) && fp && fp->FFCLName == QLatin1String("CLOSED_LOOP_SPEED_CONTROL"))
        MessageBoxes::Warning(tr("Operation mode has been changed to \r\nclosed loop speed control. If it was\r\nclosed loop sensor control "
                                 "previously\r\nP- and I-factor might be inappropriate now."));
}

// --- log file ----------------------------------------------------------------

QStringList Tf_EditFanParams::LogActivePage(const QString &sep) const
{
    QStringList lines;
    const int group = ActiveGroupID();
    if (group == kGroupFailureMemory) {
        lines << lv_error->headerItem()->text(0) + sep + lv_error->headerItem()->text(1);
        for (int i = 0; i < lv_error->topLevelItemCount(); ++i)
            if (!lv_error->topLevelItem(i)->text(1).isEmpty())
                lines << lv_error->topLevelItem(i)->text(0) + sep + lv_error->topLevelItem(i)->text(1);
        return lines;
    }
    if (group == kGroupBackupRestore) {
        lines << QString() + sep + TFanQueryList::NotAvailableText() + sep + TFanQueryList::NotAvailableText();
        return lines;
    }
    TGroupDefinition *g = FGroupTree->FindGroup(group);
    // A fixed page other than the two handled above has no attribute lines to log. The exception
    // ends in SaveLog, which passes its text on as the reason.
    if (g && !g->IsDynamicGroup())
        throw std::runtime_error("Unknown gui control encountered");
    const QString groupText = g ? g->FLanguageText : TFanQueryList::NotAvailableText();
    for (QObject *o : ActivePage()->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        TFCLAttributEntry *a = AttributeOf(w);
        // Labels belong to attributes as well and would give a second line for the same value.
        // Controls that are not visible are left out, so the log matches what the operator sees.
        if (!w || !a || qobject_cast<QLabel *>(w) || !w->isVisible())
            continue;
        QString value;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            value = e->text();
        else if (auto *cb = qobject_cast<QComboBox *>(w))
            value = cb->currentText();
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            value = c->isChecked() ? tr("Enabled/Yes") : tr("Disabled/No");
        else
            throw std::runtime_error("Unknown gui control encountered");
        lines << groupText + sep + a->GetLanguageTextForControl(w) + sep + value;
    }
    return lines;
}

// The whole text is built in memory first, and the file is truncated only afterwards. If the page
// cannot be logged, an existing file therefore stays as it was.
bool Tf_EditFanParams::SaveLog(const QString &fileName, bool textFilter, bool append, QString *error) const
{
    try {
        const QString sep = textFilter ? QString(CsvText::ListSeparator()) : QStringLiteral(",");
        QString text;
        if (append) {
            QFile old(fileName);
            if (old.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = old.readAll();
                // Appending rewrites the file as a whole. A file starting with the byte-order mark
                // is read as UTF-16 after skipping those 2 bytes, another one as UTF-8, so an
                // older UTF-8 log comes out in UTF-16LE.
                if (bytes.startsWith("\xFF\xFE"))
                    text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
                else
                    text = QString::fromUtf8(bytes);
            }
        }
        for (const QString &l : LogActivePage(sep))
            text += l + QStringLiteral("\r\n");
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(f.errorString().toStdString());
        QByteArray out("\xFF\xFE", 2);
        for (QChar c : text) {
            // The low byte goes first whatever the byte order of the machine: "A" (0x0041) is
            // written as 41 00, matching the mark FF FE.
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        if (f.write(out) != out.size())
            throw std::runtime_error(f.errorString().toStdString());
        return true;
    } catch (const std::exception &ex) {
        if (error)
            *error = QString::fromUtf8(ex.what());
        return false;
    }
}

void Tf_EditFanParams::tb_SaveFanProtocolClick()
{
    QString filter;
    const QString file = QFileDialog::getSaveFileName(this, tr("Log fan settings"), TData::DialogStart(QStringLiteral("fanlog")),
                                                      tr("Text file (*.txt);;CSV file (*.csv)"), &filter);
    if (file.isEmpty())
        return;
    TData::RememberDialogFolder(QStringLiteral("fanlog"), file);
    bool append = false;
    if (QFile::exists(file)) {
        // Yes overwrites, No appends, and Cancel, which is also the default, leaves the file
        // untouched.
        const auto answer = MessageBoxes::Show(MessageBoxes::Kind::Question,
                                               tr("Selected file already exists.\r\nDo you want to overwrite it (\"yes\")\r\nor add to it (\"no\")?\r\nSelect "
                                                  "\"cancel\" to stop this operation."),
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        append = answer == QMessageBox::No;
    }
    QString error;
    // The chosen filter, not the file's extension, selects the separator: the CSV filter gives a
    // comma, the text filter the list separator of CsvText.
    if (!SaveLog(file, !filter.contains(QLatin1String("csv")), append, &error))
        MessageBoxes::Error(tr("Saving fan settings to log file\r\n%1 \r\nfailed. Reason: \r\n%2").arg(file, error));
}

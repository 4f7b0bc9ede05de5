// The pages of the parameter dialog: the designed pages (failure memory,
// backup/restore, RFID password) with their work, and the attribute
// controls laid out as lines on the pages of their groups.

#include "ventiq/editors/EditFanParams.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/editors/EditFanParamsParts.h"
#include "ventiq/editors/EditorIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace EditFanParamsParts;

// ---------------------------------------------------------------------------
// The designed pages

void Tf_EditFanParams::buildFailureListPage()
{
    // Created without a parent; the stack takes ownership when the page is added at the end.
    ts_Fehlerliste = new QWidget;
    ts_Fehlerliste->setObjectName(QStringLiteral("ts_Fehlerliste"));
    ts_Fehlerliste->setProperty("tag", kGroupFailureMemory);
    auto *fl = new QVBoxLayout(ts_Fehlerliste);
    fl->addWidget(new QLabel(tr("Contents of failure memory"), ts_Fehlerliste));
    // One list shared by the failure attributes: createAttributeControls enters it as their
    // control instead of making a new widget, so it must stay on this page when the other controls
    // are put away.
    lv_error = new QTreeWidget(ts_Fehlerliste);
    lv_error->setObjectName(QStringLiteral("lv_error"));
    lv_error->setRootIsDecorated(false);
    lv_error->setHeaderLabels({tr("Time"), tr("Failure")});
    fl->addWidget(lv_error);
    PC_Einstellungen->addWidget(ts_Fehlerliste);
}

void Tf_EditFanParams::buildDatasetPage()
{
    ts_Dataset = new QWidget;
    ts_Dataset->setObjectName(QStringLiteral("ts_Dataset"));
    // The page carries its group's number as a dynamic property, as the other two designed pages
    // do.
    ts_Dataset->setProperty("tag", kGroupBackupRestore);
    auto *dl = new QVBoxLayout(ts_Dataset);
    auto *dtext = new QLabel(tr("Here you can save or restore the configuration of the fan, depending on your permissions. The backup is stored within the fan."),
                             ts_Dataset);
    dtext->setWordWrap(true);
    dl->addWidget(dtext);
    auto *dwarn = new QLabel(tr("Warning: devices with MODBUS Lite firmware (applies to variants with add on module as well) may perform a backup or "
                                "restore operation only at standstill."),
                             ts_Dataset);
    dwarn->setWordWrap(true);
    dl->addWidget(dwarn);
    dl->addWidget(new QLabel(tr("Select action"), ts_Dataset));
    // Left empty here. fillDatasetActions fills it, and its items hold addresses of commands
    // allocated there, so the items must not be removed in any way that skips the deletion of
    // those commands.
    cb_datasetaction = new QComboBox(ts_Dataset);
    cb_datasetaction->setObjectName(QStringLiteral("cb_datasetaction"));
    HelpKey::SetTopic(cb_datasetaction, 1244);
    dl->addWidget(cb_datasetaction);
    l_statuscaption = new QLabel(tr("Status:"), ts_Dataset);
    l_status = new QLabel(ts_Dataset);
    l_status->setObjectName(QStringLiteral("l_status"));
    dl->addWidget(l_statuscaption);
    dl->addWidget(l_status);
    dl->addStretch();
    PC_Einstellungen->addWidget(ts_Dataset);
}

void Tf_EditFanParams::buildRFIDPasswordPage()
{
    ts_RFIDPassword = new QWidget;
    ts_RFIDPassword->setObjectName(QStringLiteral("ts_RFIDPassword"));
    ts_RFIDPassword->setProperty("tag", kGroupRFIDPassword);
    auto *rl = new QVBoxLayout(ts_RFIDPassword);
    auto *title = new QLabel(QStringLiteral("<b>") + tr("RFID write password") + QStringLiteral("</b>"), ts_RFIDPassword);
    rl->addWidget(title);
    auto *rtext = new QLabel(tr("Set the password used for allowing write access to the fan via RFID using Kolibra."), ts_RFIDPassword);
    rtext->setWordWrap(true);
    rl->addWidget(rtext);
    rl->addWidget(new QLabel(tr("Password"), ts_RFIDPassword));
    tf_Password = new QLineEdit(ts_RFIDPassword);
    tf_Password->setObjectName(QStringLiteral("tf_Password"));
    HelpKey::SetTopic(tf_Password, 1704);
    tf_Password->setEchoMode(QLineEdit::Password);
    rl->addWidget(tf_Password);
    rl->addWidget(new QLabel(tr("Confirm password"), ts_RFIDPassword));
    tf_PasswordConfirmation = new QLineEdit(ts_RFIDPassword);
    tf_PasswordConfirmation->setObjectName(QStringLiteral("tf_PasswordConfirmation"));
    HelpKey::SetTopic(tf_PasswordConfirmation, 1704);
    tf_PasswordConfirmation->setEchoMode(QLineEdit::Password);
    rl->addWidget(tf_PasswordConfirmation);
    i_PasswordWarning = new QLabel(QStringLiteral("⚠"), ts_RFIDPassword);
    i_PasswordWarning->setObjectName(QStringLiteral("i_PasswordWarning"));
    l_RFIDPasswordWarning = new QLabel(ts_RFIDPassword);
    l_RFIDPasswordWarning->setObjectName(QStringLiteral("l_RFIDPasswordWarning"));
    l_RFIDPasswordWarning->setWordWrap(true);
    rl->addWidget(i_PasswordWarning);
    rl->addWidget(l_RFIDPasswordWarning);
    // Sign and text belong together: showRFIDPasswordWarning switches both, and they stay hidden
    // until the state of the password is known.
    i_PasswordWarning->hide();
    l_RFIDPasswordWarning->hide();
    b_PasswordReset = new QPushButton(tr("Rese&t to ruvo-marvo default value"), ts_RFIDPassword);
    b_PasswordReset->setObjectName(QStringLiteral("b_PasswordReset"));
    rl->addWidget(b_PasswordReset);
    rl->addStretch();
    PC_Einstellungen->addWidget(ts_RFIDPassword);
    for (QLineEdit *e : {tf_Password, tf_PasswordConfirmation})
        e->installEventFilter(this);
    // Fills both fields alike, so that the comparison in WriteRFIDPassword succeeds. The fan keeps
    // its password until that method runs.
    connect(b_PasswordReset, &QPushButton::clicked, this, [this] {
        tf_Password->setText(TRFIDPasswordHandler::GetDefaultPassword());
        tf_PasswordConfirmation->setText(TRFIDPasswordHandler::GetDefaultPassword());
    });
}

// --- attribute controls and the lines of the pages ------------------------

void Tf_EditFanParams::createAttributeLabels(TFCLAttributEntry *a)
{
    // Labels are made once per attribute and then reused. A later call merely takes them off their
    // pages, back into the hidden store, ready for the next layout.
    if (!a->DisplayLabelList.isEmpty()) {
        for (const TControlEntry &c : a->DisplayLabelList)
            if (c.Control)
                c.Control->setParent(p_invisible);
        return;
    }
    for (const auto &g : a->GroupEntries) {
        // A group entry without text still gets a place in the list, because LayoutPageLines pairs
        // label and group entry by index. With three entries, the second without text, the list is
        // label, empty, label.
        if (g.FLanguageText.isEmpty()) {
            a->DisplayLabelList.append({nullptr, nullptr});
            continue;
        }
        auto *l = new QLabel(g.FLanguageText, p_invisible);
        l->setObjectName(QStringLiteral("l_") + a->FCLName + QString::number(g.FGroupID));
        l->setFixedWidth(225);
        SetAttributeOf(l, a);
        a->DisplayLabelList.append({l, g.FTabSheet});
    }
}

// Gives the attribute one control per group entry, in the same order, so that the index links
// group entry, label and control. The kind of control follows from the attribute's type and number
// format. Like the labels, the controls start in the hidden store and are placed by
// LayoutPageLines.
void Tf_EditFanParams::createAttributeControls(TFCLAttributEntry *a)
{
    if (!a->DisplayControls.isEmpty()) {
        // The controls exist already and just go back to the hidden store. The failure list is
        // left out: it would vanish from its own page. Empty places have no control to move.
        for (const TControlEntry &c : a->DisplayControls)
            if (c.Control && c.Control != lv_error) {
                c.Control->setFixedWidth(180);
                c.Control->setParent(p_invisible);
            }
        return;
    }
    // Read once, when the controls are made. LayoutPageLines sets the write state again at each
    // layout, together with the rule of the group entry.
    const bool mayWrite = a->WriteAllowed;
    auto common = [&](QWidget *w) {
        SetAttributeOf(w, a);
        HelpKey::SetTopic(w, a->HelpID);
        // The parameter's place on its page: its section names it.
        HelpKey::SetAnchor(w, a->FCLName);
        // Users with the debug right see the attribute's query as tool tip.
        if (FData->Authorization.HasReadPermission(kRightDebugData))
            w->setToolTip(a->FCLGetQuery);
    };
    // Used by two branches of the type choice below. A field that may not be written is read-only
    // rather than disabled, so its text can still be marked and copied; the button colour shows
    // the difference.
    auto edits = [&] {
        for (const auto &g : a->GroupEntries) {
            auto *e = new QLineEdit(p_invisible);
            e->setObjectName(QStringLiteral("tf_") + a->FCLName + QString::number(g.FGroupID));
            e->setFixedWidth(180);
            common(e);
            e->installEventFilter(this);
            if (!mayWrite) {
                e->setReadOnly(true);
                setBase(e, buttonFace());
            }
            a->DisplayControls.append({e, g.FTabSheet});
        }
    };
    // Types 0, 1 and from 12 on get line edits; 2 and 10 get a check box with number format "C",
    // otherwise a list. Type 7 goes to the failure list, as does type 6 with ERROR in its name and
    // type 9 whose first sort number reaches kSortIDNoPageLine. Whatever is left, such as 3 or a
    // type 6 with another name, gets line edits.
    const int t = a->FAttributeType;
    if (t == 0 || t == 1 || t >= 12) {
        edits();
    } else if (t == 2 || t == 10) {
        if (a->NumberFormat == QLatin1String("C")) {
            for (const auto &g : a->GroupEntries) {
                auto *c = new QCheckBox(p_invisible);
                c->setObjectName(QStringLiteral("c_") + a->FCLName + QString::number(g.FGroupID));
                common(c);
                c->setEnabled(mayWrite);
                // clicked comes from the user, not from setChecked, so a value that the program
                // fills in is not marked as the user's.
                connect(c, &QCheckBox::clicked, this, [c] { TFanQueryList::MarkUserValue(c); });
                a->DisplayControls.append({c, g.FTabSheet});
            }
        } else {
            for (size_t i = 0; i < a->GroupEntries.size(); ++i) {
                const auto &g = a->GroupEntries[i];
                // The empty place entered here keeps the list in step with the group entries, so
                // the lists of the later groups keep their index.
                if (i == 0 && (a->FixParams.empty() || a->FixParams.front().FFCLName.isEmpty())) {
                    // No fixed value: no list for the first group.
                    a->DisplayControls.append({nullptr, nullptr});
                    continue;
                }
                auto *cb = new QComboBox(p_invisible);
                cb->setObjectName(QStringLiteral("cb_") + a->FCLName + QString::number(g.FGroupID));
                cb->setFixedWidth(180);
                common(cb);
                // The item data is the address of the entry inside FixParams. The loop must
                // therefore run by reference, and the container must not grow or shrink while the
                // list exists, or the stored addresses would point nowhere.
                for (const TFixParamEntry &f : a->FixParams)
                    cb->addItem(f.FLanguageText, QVariant::fromValue(reinterpret_cast<quintptr>(&f)));
                // Adding the first item selects it; without this the list would show a value that
                // nobody has read or chosen.
                cb->setCurrentIndex(-1);
                cb->setEnabled(mayWrite);
                // activated reports a choice by the user, even of the entry already shown, but no
                // change made by setCurrentIndex.
                connect(cb, &QComboBox::activated, this, [this, cb] {
                    TFanQueryList::MarkUserValue(cb);
                    operatingModeSelect(cb);
                });
                a->DisplayControls.append({cb, g.FTabSheet});
            }
        }
    } else if ((t == 6 && a->FCLName.contains(QLatin1String("ERROR"))) || t == 7
               || (t == 9 && !a->GroupEntries.empty() && a->GroupEntries.front().FSortID >= kSortIDNoPageLine)) {
        // There is a single entry here, however many group entries the attribute has.
        // LayoutPageLines passes over it, since the list has its own page.
        SetAttributeOf(lv_error, a);
        a->DisplayControls.append({lv_error, ts_Fehlerliste});
    } else {
        edits();
    }
}

void Tf_EditFanParams::BuildAttributeControls(TDeviceEntry *device)
{
    // While the controls are made, setting is blocked, also from the tool bar and the menu, which
    // click this button. Afterwards the earlier state comes back, so a button that was disabled
    // before stays disabled.
    const bool setEnabled = b_setzen->isEnabled();
    b_setzen->setEnabled(false);
    // Devices that give no time for a failure show a running number in the first column.
    lv_error->headerItem()->setText(0, device->FHasErrorTime ? tr("Time") : tr("Nr."));
    for (auto &a : device->FFCLAttribute) {
        a->TabID = 0;
        createAttributeLabels(a.get());
        createAttributeControls(a.get());
    }
    b_setzen->setEnabled(setEnabled);
}

// Works in two passes. The first walks through the attributes and collects the lines in the order
// of their sort numbers; the second hands them to their groups. A single pass would put the lines
// down in the order of the attributes. BuildAttributeControls must have run before, because labels
// and controls are just placed here, not made.
void Tf_EditFanParams::LayoutPageLines()
{
    if (!FDeviceEntry)
        return;
    struct Line
    {
        TGroupDefinition *Group;
        QWidget *Label;
        QWidget *Control;
    };
    QStringList keys;
    QList<Line> lines;
    // The running height of each group starts at the top again; otherwise a second layout would
    // begin below the first.
    for (auto &g : FGroupTree->Groups())
        g->FYPos = 16;
    const int subfamily = FDeviceEntry->FProtocolSubfamily;
    for (auto &a : FDeviceEntry->FFCLAttribute) {
        // Subfamily 0 fits every device; otherwise one common bit is enough. An attribute with 6
        // (binary 110) is shown for a device with 2, since 6 & 2 is 2, but not for one with 1,
        // where the result is 0.
        if (!(a->FProtSubfamily == 0 || (a->FProtSubfamily & subfamily) != 0) || !a->MayBeShown() || !a->ReadAllowed)
            continue;
        // Labels and group entries run in parallel; the second bound keeps the access below within
        // the list.
        for (size_t i = 0; i < a->GroupEntries.size() && int(i) < a->DisplayLabelList.size(); ++i) {
            const TFCLAttributGroupEntry &ge = a->GroupEntries[i];
            if (!MayShow(ge.FShow) || ge.FSortID >= kSortIDNoPageLine || ge.FGroupID == 0)
                continue;
            // An index beyond the list or an empty place gives no control; the line then consists
            // of its label.
            QWidget *control = int(i) < a->DisplayControls.size() ? a->DisplayControls.at(int(i)).Control.data() : nullptr;
            if (control == lv_error)
                continue;
            TGroupDefinition *group = FGroupTree->FindGroup(ge.FGroupID);
            // An unknown group costs the line its place but does not stop the layout: the entry is
            // logged, and the write state of its control is still set below.
            if (!group) {
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gruppe nicht gefunden: %1").arg(ge.FGroupID));
            } else {
                // Keys and lines grow in step: both are inserted at the same position, so a key
                // always stands at the index of its line.
                const QString key = SortKey(ge.FSortID);
                const int pos = InsertPosition(keys, key);
                keys.insert(pos, key);
                lines.insert(pos, {group, a->DisplayLabelList.at(int(i)).Control.data(), control});
                if (control)
                    control->setFixedWidth(180);
            }
            if (control) {
                // Decided per group entry: the same attribute can be open on one page and
                // read-only on another.
                const bool readOnly = ge.FShow == areadonly || ge.FShow == areadonlyrule;
                if (auto *e = qobject_cast<QLineEdit *>(control)) {
                    const bool ro = readOnly || !a->WriteAllowed;
                    e->setReadOnly(ro);
                    // Both colours are set, because the field may come from an earlier layout with
                    // the other state.
                    setBase(e, ro ? buttonFace() : windowColor());
                } else {
                    control->setEnabled(!readOnly && a->WriteAllowed);
                }
            }
        }
    }
    // A line knows its widgets but not its attribute, so the attribute is found again by the
    // control. The page is noted for the control and for the label at the same index.
    for (int i = 0; i < lines.size(); ++i) {
        lines[i].Group->AddControlLine(lines[i].Label, lines[i].Control);
        for (auto &a : FDeviceEntry->FFCLAttribute)
            for (int k = 0; k < a->DisplayControls.size(); ++k)
                if (a->DisplayControls[k].Control == lines[i].Control) {
                    a->DisplayControls[k].TabSheet = lines[i].Group->TabSheet;
                    if (k < a->DisplayLabelList.size())
                        a->DisplayLabelList[k].TabSheet = lines[i].Group->TabSheet;
                }
    }
    // The remembered page comes first, provided the stack still has that many pages: 2 counts with
    // five pages but not with two. After that comes the group meant as the first page.
    QWidget *page = nullptr;
    if (FSetTabNumber >= 0 && FSetTabNumber < PC_Einstellungen->count())
        page = PC_Einstellungen->widget(FSetTabNumber);
    else if (TGroupDefinition *g = FGroupTree->FindGroup(kGroupFirstPage))
        page = g->TabSheet;
    // A database without the first page's group: the first group's page.
    if (!page && !FGroupTree->Groups().empty())
        page = FGroupTree->Groups().front()->TabSheet;
    // The number is good for one layout; without this every later one would return to the same
    // page.
    FSetTabNumber = -1;
    if (page)
        PC_Einstellungen->setCurrentWidget(page);
    // The pages share the height of the longest one, but at least 420. A group ending at 600 gives
    // 620, one ending at 300 would need 320 and leaves 420. The scroll area takes care of what
    // does not fit the window.
    int height = 420;
    for (auto &g : FGroupTree->Groups())
        height = std::max(height, g->FYPos + 20);
    PC_Einstellungen->setFixedHeight(height);
}

// --- backup/restore ---------------------------------------------------------

void Tf_EditFanParams::fillDatasetActions()
{
    // The items hold bare addresses, which the box does not free. The commands must be deleted
    // before clear(), as their addresses are lost afterwards.
    for (int i = 0; i < cb_datasetaction->count(); ++i)
        delete reinterpret_cast<TDataSetCommand *>(cb_datasetaction->itemData(i).value<quintptr>());
    cb_datasetaction->clear();
    struct Row
    {
        int right;
        const char *text;
        const char *write;
        const char *read;
    };
    // QT_TR_NOOP just marks the texts for translation; tr() below translates them when the list is
    // filled. The %s stands for the fan's address.
    static const Row rows[] = {
        {5123, QT_TR_NOOP("Load OEM data"), "SET(%s, DATASET_CUSTOMER_RESTORE, LOAD);", "GET(%s, DATASET_CUSTOMER_RESTORE);"},
        {5124, QT_TR_NOOP("Save as OEM data"), "SET(%s, DATASET_CUSTOMER_SAVE, SAVE);", "GET(%s, DATASET_CUSTOMER_SAVE);"},
        {5125, QT_TR_NOOP("Load factory defaults"), "SET(%s, DATASET_QRV_RESTORE, LOAD);", "GET(%s, DATASET_QRV_RESTORE);"},
        {5126, QT_TR_NOOP("Save as factory defaults"), "SET(%s, DATASET_QRV_SAVE, SAVE);", "GET(%s, DATASET_QRV_SAVE);"},
    };
    // Each action has its own right, so the list can be partly filled or empty.
    for (const Row &r : rows)
        if (FData->Authorization.HasWritePermission(r.right)) {
            auto *cmd = new TDataSetCommand{QString::fromLatin1(r.write), QString::fromLatin1(r.read)};
            cb_datasetaction->addItem(tr(r.text), QVariant::fromValue(reinterpret_cast<quintptr>(cmd)));
        }
    // No action is preselected: the user has to choose one, and StartDatasetOperation refuses to
    // start before that.
    cb_datasetaction->setCurrentIndex(-1);
}

// Runs twice for a restore. The first pass asks for the address kept in the backup and returns;
// onDatasetAddressAnswer sets FDatasetAdrRead and calls this method again, and the second pass
// sends the command. Saving needs no address and is sent in the first pass.
void Tf_EditFanParams::StartDatasetOperation()
{
    if (cb_datasetaction->currentIndex() < 0) {
        MessageBoxes::Error(tr("No action has been selected!"));
        return;
    }
    const auto *cmd = reinterpret_cast<const TDataSetCommand *>(cb_datasetaction->currentData().value<quintptr>());
    // Qt stacks override cursors, so each of these calls needs its own restore; between the two
    // passes of a restore onDatasetAddressAnswer sees to it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorChanged = true;
    // DoDataSetReadOperation and DatasetOperationFinished do nothing unless this is set.
    FDatasetRunning = true;
    UpdateActions(false);
    PC_Einstellungen->setEnabled(false);
    // LayoutPageLines opens this page again, so the user finds the result where the action was
    // started.
    FSetTabNumber = PC_Einstellungen->currentIndex();
    JvProgress->setValue(0);
    JvProgress->show();
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    l_statuscaption->show();
    l_status->show();
    l_status->setStyleSheet(QStringLiteral("color: blue"));
    l_status->setText(tr("Loading or saving data..."));
    FSetList->ClearQueries();
    const int intf = FActivefan->FanInterfaceID;
    // Builds, for interface 3 and address 01, the line "GET(3:01, DEVICE_ADDRESS_OEM);". The
    // answer arrives later, through the callback, so the callers return right after asking.
    auto readAddress = [&](const char *name) {
        const QString line = QStringLiteral("GET(%1:%2, %3);").arg(intf).arg(FPhysFanAddr, QLatin1String(name));
        if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
            h->SendFCL(intf, line, TFCLAdhocAnswer::For(this, QStringLiteral("OnDatasetAddressAnswer"), [this](const QString &, TAnswerRecord &a, int &) {
                           onDatasetAddressAnswer(a);
                       }));
    };
    try {
        // The fan may come back from a restore under the address in the backup. That address has
        // to be known before the command goes out; each of the two backups has its own parameter
        // for it.
        if (cmd->FCmdWrite.contains(QLatin1String("DATASET_CUSTOMER_RESTORE")) && !FDatasetAdrRead) {
            readAddress("DEVICE_ADDRESS_OEM");
            return;
        }
        if (cmd->FCmdWrite.contains(QLatin1String("DATASET_QRV_RESTORE")) && !FDatasetAdrRead) {
            readAddress("DEVICE_ADDRESS_QRV");
            return;
        }
        QString line = cmd->FCmdWrite;
        line.replace(QLatin1String("%s"), QString::number(intf) + QLatin1Char(':') + FPhysFanAddr);
        FSetList->AddQuery(line, FPhysFanAddr, cb_datasetaction->currentText(), intf);
        FSetList->SendQueries();
        // Both restore commands contain this word, the save commands do not. FNewAddress is empty
        // if the backup holds the present address or could not be read, and then nothing needs
        // storing.
        if (cmd->FCmdWrite.contains(QLatin1String("RESTORE")) && !FNewAddress.isEmpty())
            storeNewAddress();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::onDatasetAddressAnswer(const TAnswerRecord &answer)
{
    // An empty status counts as good, just like ERR_OK; with another one the restore does not go
    // on from here.
    if (!answer.status.isEmpty() && answer.status != QLatin1String("ERR_OK"))
        return;
    FDatasetAdrRead = true;
    // The value itself can be an error text. The restore still goes on, but no new address is
    // stored, and the timer brings up a message with the reason.
    if (answer.wert.contains(QLatin1String("ERR_"))) {
        FNewAddress.clear();
        FFanAddressReadFCLError = answer.wert;
        TimerDataSetError->start();
    } else {
        // Empty means that nothing changes. With the fan at 01, a backup holding 01 gives an empty
        // text, while 05 is kept and stored after the restore.
        FNewAddress = answer.wert == FPhysFanAddr ? QString() : answer.wert;
    }
    // The second pass sets the wait cursor again, so the one from the first pass is taken back
    // before.
    restoreCursor();
    StartDatasetOperation();
}

// Asks the fan how the running operation stands, using the read counterpart of the chosen command.
// The query names the action list as its control and the backup group as its group.
void Tf_EditFanParams::DoDataSetReadOperation()
{
    if (!FDatasetRunning || !FActivefan)
        return;
    const auto *cmd = reinterpret_cast<const TDataSetCommand *>(cb_datasetaction->currentData().value<quintptr>());
    // Without a selected item the data is invalid and converts to 0, hence a null pointer.
    if (!cmd)
        return;
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    FSetList->ClearQueries();
    FQueryList->ClearQueries();
    FQueryList->AddQuery(cmd->FCmdRead, FPhysFanAddr, cb_datasetaction, FActivefan->FanInterfaceID, QString(), false, 0, kGroupBackupRestore);
    try {
        FQueryList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::DatasetOperationFinished(bool success)
{
    // The first result counts. If success has been reported and the timeout still fires, its false
    // ends here and the green text stays.
    if (!FDatasetRunning)
        return;
    FDatasetRunning = false;
    TimerDataSetTimeout->stop();
    // The fan is looked at afresh: its answers to the status reads are
    // newer than the state the looks during the operation found.
    FLostLooks = 0;
    l_statuscaption->show();
    l_status->show();
    l_status->setStyleSheet(success ? QStringLiteral("color: green") : QStringLiteral("color: red"));
    l_status->setText(success ? tr("Operation successfully finished") : tr("Operation failed!"));
    // From here on the steps of StartDatasetOperation are undone: cursor, progress bar, commands
    // and pages. Leaving one out would keep that part of the dialog locked or busy.
    restoreCursor();
    JvProgress->hide();
    UpdateActions(true);
    PC_Einstellungen->setEnabled(true);
    FQueryList->ClearQueries();
    AttributesReadFinished();
}

// --- RFID password ---------------------------------------------------------

void Tf_EditFanParams::ReadRFIDPasswordHash()
{
    if (!FActivefan)
        return;
    // Set before the query is sent, so that an answer finds its receiver.
    FQueryList->FOnRFIDPasswordHash = [this](const TAnswerRecord &a) { onRFIDPasswordHashRead(a); };
    FQueryList->ClearQueries();
    // The placeholder stays in the line, unlike in StartDatasetOperation, which fills it in before
    // adding; address and interface go along as separate arguments.
    FQueryList->AddQuery(QStringLiteral("GET(%s, RFID_APP_HASH_COMPLETE);"), FPhysFanAddr, nullptr, FActivefan->FanInterfaceID, QStringLiteral("H"), true, 0,
                         kGroupRFIDPassword);
    try {
        FQueryList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

// The text is replaced only when the warning is shown; on hiding, the old one stays in the
// invisible label.
void Tf_EditFanParams::showRFIDPasswordWarning(bool show, const QString &text)
{
    i_PasswordWarning->setVisible(show);
    l_RFIDPasswordWarning->setVisible(show);
    if (show)
        l_RFIDPasswordWarning->setText(text);
}

void Tf_EditFanParams::onRFIDPasswordHashRead(const TAnswerRecord &answer)
{
    // The checks below are static and need no object; the pointer just decides whether the answer
    // is used at all.
    if (!FRFIDPasswordHandler)
        return;
    // The fan delivers a hash, never the password, so the state is all that can be shown. A state
    // not listed leaves the present warning as it is.
    switch (TRFIDPasswordHandler::GetPasswordState(answer.wert)) {
    case pwSet: showRFIDPasswordWarning(false); break;
    case pwInitial:
        showRFIDPasswordWarning(true, tr("Your fan still uses the factory default password for allowing write access via Kolibra. We recommend changing this "
                                         "password!"));
        break;
    case pwInvalid:
        showRFIDPasswordWarning(true, tr("Your fan seems to be some sample with no proper password for allowing write access via Kolibra defined. Please "
                                         "contact ruvo-marvo for help."));
        break;
    default: break;
    }
}

// Sends the hash of the new password in two halves and then reads the hash back, so that the
// warning follows what the fan really holds.
void Tf_EditFanParams::WriteRFIDPassword()
{
    if (!FActivefan)
        return;
    // The comparison is exact, upper and lower case included.
    if (tf_Password->text() != tf_PasswordConfirmation->text()) {
        MessageBoxes::Error(tr("New password and its repetition\r\ndo not match!\r\nPlease enter password and repetition again.\r\nPay attention to the "
                               "casing of your input."));
        // The message asks for both again: they start empty.
        tf_Password->clear();
        tf_PasswordConfirmation->clear();
        tf_Password->setFocus();
        return;
    }
    // This is advice and no refusal: after the message the empty password is written like any
    // other.
    if (tf_Password->text().isEmpty())
        MessageBoxes::Warning(tr("An empty password is not recommended!"));
    // The blanks must go before the text is cut, because the halves below are counted in
    // characters.
    const QString hash = TRFIDPasswordHandler::GetPasswordHash(tf_Password->text()).remove(QLatin1Char(' '));
    const int intf = FActivefan->FanInterfaceID;
    // The old warning no longer fits; the hash read back afterwards decides whether one is shown
    // again.
    showRFIDPasswordWarning(false);
    TFCLAnswerHandler *h = TFCLAnswerHandler::Global();
    if (!h)
        return;
    // Both commands share this callback, but it acts on the second parameter alone. Reading back
    // after the first would show a hash that is half old and half new, and would be done twice.
    auto callback = TFCLAdhocAnswer::For(this, QStringLiteral("OnPasswordHashSetAnswer"), [this](const QString &, TAnswerRecord &a, int &) {
        if (a.parameter == QLatin1String("RFID_APP_HASH2"))
            ReadRFIDPasswordHash();
    });
    try {
        // Characters 0 to 19 go to the first parameter and 20 to 39 to the second, so 40
        // characters fill both. The second half must be sent last, because its answer starts the
        // reading back.
        h->SendFCL(intf, QStringLiteral("SET(%1:%2, RFID_APP_HASH1, %3);").arg(intf).arg(FPhysFanAddr, hash.left(20)), callback);
        h->SendFCL(intf, QStringLiteral("SET(%1:%2, RFID_APP_HASH2, %3);").arg(intf).arg(FPhysFanAddr, hash.mid(20, 20)), callback);
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

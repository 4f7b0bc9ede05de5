/*
 * Builds and runs a dialog with one row of controls per IO, and hands each edit to a
 * TRelaySettingsController, where it waits until it is saved. The constructor makes just the
 * frame; BuildRows creates the controller and the rows shortly after the first show, so
 * FController can be null in handlers that run earlier or after a failed load. Row controls are
 * not kept in members: handlers read column and row from the object name and the IO from the
 * "IOID" property, and RowControl searches by the same name. Relay commands go out at once through
 * setRelais, whether or not the settings are saved later.
 */
#include "ventiq/timeswitch/RelaySettingsForm.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/timeswitch/RelaySettingsTimerForm.h"
#include "ventiq/timeswitch/TimeSwitchParts.h"
#include "ventiq/timeswitch/UpTimerStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("RelaySettingsForm");

// The name of a row control: prefix, column and row ("cb_10_2").
QString cellName(const char *prefix, int column, int row)
{
    // RowControl builds the same pattern on its own, with IOID - 3 as the row, so both must change
    // together or the lookups return null.
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(column).arg(row);
}

// A row control carries the IOID of its row.
QWidget *tagged(QWidget *w, int IOID)
{
    // ioOf reads this property back under the same name.
    w->setProperty("IOID", IOID);
    return w;
}

// The list of one IO's links: takes drops only from the named control.
class TIOLinkList : public QListWidget
{
public:
    // The list never looks at the dropped data itself. onDrop has to fetch what was dragged, which
    // DropOnRow does by asking for the current tree selection.
    TIOLinkList(const QString &source, std::function<void()> onDrop, QWidget *parent)
        : QListWidget(parent)
        , FSource(source)
        , FOnDrop(std::move(onDrop))
    {
    }

protected:
    // The source is null for a drag from another application, so such drags are refused along with
    // those from other controls.
    bool accepted(const QDropEvent *e) const { return e->source() && e->source()->objectName() == FSource; }
    void dragEnterEvent(QDragEnterEvent *e) override { accepted(e) ? e->acceptProposedAction() : e->ignore(); }
    void dragMoveEvent(QDragMoveEvent *e) override { accepted(e) ? e->acceptProposedAction() : e->ignore(); }
    void dropEvent(QDropEvent *e) override
    {
        if (!accepted(e)) {
            e->ignore();
            return;
        }
        // QListWidget's own dropEvent is not called, as it would insert items from the drag data
        // beside those that FOnDrop adds.
        e->acceptProposedAction();
        FOnDrop();
    }

private:
    QString FSource;
    std::function<void()> FOnDrop;
};

// Gives -1 for a null object, but 0 for an object without the property, because an invalid
// QVariant converts to 0.
int ioOf(const QObject *o) { return o ? o->property("IOID").toInt() : -1; }
QString hintOf(IFanGroupData *d)
{
    // A fan is described by its communication path, any other node by its parent's title, which
    // tells groups with equal titles apart. A node without a parent counts as a root group.
    if (d->GetNodeType() == stFanNode)
        return d->GetFanCommunicationPath();
    if (IFanGroupData *p = d->GetParentData())
        return Tf_RelaySettings::tr("Parent group:") + QLatin1Char(' ') + p->GetTitle();
    return Tf_RelaySettings::tr("Root group");
}
// Goes over the whole list again, so it can be called after a refill as well as after single
// additions. Items without an entry keep the tooltip they have; an entry's Data must not be null.
void setHints(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        if (TFanGroupEntry *e = Tf_BasicGroupFanSelectionForm::EntryOf(list, i))
            list->item(i)->setToolTip(hintOf(e->Data));
}
} // namespace

// Hands out a reference to a static, so assigning a function here replaces exec() for every
// instance in the process. While it is empty, linkButton runs the selection dialog itself.
std::function<int(Tf_SelectGroupsAndFans *)> &Tf_RelaySettings::ExecSelection()
{
    static std::function<int(Tf_SelectGroupsAndFans *)> exec;
    return exec;
}
// Works like ExecSelection, for timerButton. The function's return value is compared with
// QDialog::Accepted, so it decides whether the switch times are taken over.
std::function<int(TIOSettingsTimerForm *)> &Tf_RelaySettings::ExecTimerForm()
{
    static std::function<int(TIOSettingsTimerForm *)> exec;
    return exec;
}

// Takes ownership of persistance, while authorization and the tree nodes stay with the caller and
// have to outlive their use here. No settings are loaded yet; that is left to BuildRows.
Tf_RelaySettings::Tf_RelaySettings(QWidget *owner, IAuthorizationInfo *authorization, std::unique_ptr<IIOSettingsPersistance> persistance,
                                   const QString &dragSourceComponentName, TGetSelectedFansFunction getSelectedFans,
                                   const QList<IFanGroupData *> &structureTreeData, bool relayboxPresent)
    : Tf_BasicGroupFanSelectionForm(owner, Qt::Dialog)
    , FAuthorization(authorization)
    , FPersistance(std::move(persistance))
    , FDragSourceComponentName(dragSourceComponentName)
    , FGetSelectedFansCallback(std::move(getSelectedFans))
    , FStructureTreeData(structureTreeData)
    , FRelayboxPresent(relayboxPresent)
{
    setObjectName(QStringLiteral("f_RelaySettings"));
    // The dialog deletes itself once it is closed, so it must be created with new, and pointers to
    // it end with close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("I/O functions"));
    setFixedSize(1000, 560);
    auto *top = new QVBoxLayout(this);
    auto *header = new QLabel(tr("Assign logical fan groups or individual fans to digital inputs for implementing day/night or summer/winter type "
                                 "scenarios. Define functions for the respective relays to let them report failures or signal execution of switch "
                                 "operations requested per digital input."),
                              this);
    header->setWordWrap(true);
    top->addWidget(header);
    l_ReadOnly = MakeReadOnlyNotice(this, tr("Read only: your user group has no write right for the I/O settings."));
    top->addWidget(l_ReadOnly);
    FScroll = new QScrollArea(this);
    FScroll->setWidgetResizable(true);
    top->addWidget(FScroll, 1);
    l_NoRelaybox = new QLabel(tr("No relaybox part no. 38217-6-0952 has been found. Functionality is reduced to timer function only."), this);
    l_NoRelaybox->setObjectName(QStringLiteral("l_NoRelaybox"));
    l_NoRelaybox->setStyleSheet(QStringLiteral("QLabel { color: #B00000; }"));
    l_NoRelaybox->setVisible(!FRelayboxPresent);
    top->addWidget(l_NoRelaybox);
    auto *buttons = new QHBoxLayout;
    b_ResetAll = new QPushButton(tr("Reset &all"), this);
    b_ResetAll->setObjectName(QStringLiteral("b_ResetAll"));
    b_ResetAll->setToolTip(tr("Clear all collective fault indications"));
    buttons->addWidget(b_ResetAll);
    AddOkCancelHelp(buttons, this, {tr("&OK"), tr("&Cancel"), tr("&Help")}, b_Ok, b_Cancel, b_Help);
    top->addLayout(buttons);
    // All four stay disabled until BuildRows knows whether a controller exists and what the user
    // may do. Until then Escape does nothing either, since it checks b_Cancel.
    for (QPushButton *b : {b_ResetAll, b_Ok, b_Cancel, b_Help})
        b->setEnabled(false);
    connect(b_Ok, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(b_Cancel, &QPushButton::clicked, this, &Tf_RelaySettings::CancelClicked);
    connect(b_Help, &QPushButton::clicked, this, [] {
        if (TData *d = TData::Data())
            ShowHelpContext(1284, d->AppDir());
    });
    // The links point at nodes of the loaded tree: a reload (another user's
    // login from the lock screen) ends the dialog unsaved before they go.
    if (TData *d = TData::Data(); d && d->Treeview)
        connect(d->Treeview->Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Strukturbaum neu geladen, Dialog ohne Speichern geschlossen"));
            if (FSelectGroupsAndFans && FSelectGroupsAndFans->isVisible())
                FSelectGroupsAndFans->reject();
            // Both lead to nodes that are about to go. DropOnRow returns early once the callback
            // is empty.
            FStructureTreeData.clear();
            FGetSelectedFansCallback = nullptr;
            close();
        });
    connect(b_ResetAll, &QPushButton::clicked, this, [this] {
        // Set mask 0 and a clear mask of the group failure relays: nothing is switched on. The
        // text has a single placeholder, which setRelais fills with the failure code.
        if (FController)
            setRelais(0, FController->GetAllGroupFailureRelays(), tr("Failure resetting all relays.\r\nFailure code: %1"));
    });
}

Tf_RelaySettings::~Tf_RelaySettings()
{
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Freigabe RelaySettings Bildschirm"));
}

void Tf_RelaySettings::showEvent(QShowEvent *e)
{
    Tf_BasicGroupFanSelectionForm::showEvent(e);
    // The delay lets the frame appear before the settings are loaded. FRowsBuilt is checked again
    // when the timer fires, because BuildRows may have been called directly or a second show may
    // have started another timer. With this as context, the call is dropped if the dialog is gone
    // by then.
    if (!FRowsBuilt)
        QTimer::singleShot(25, this, [this] {
            if (!FRowsBuilt) {
                BuildRows();
                // BuildRows enables b_ResetAll by the user's right alone. This call, where any
                // status but 0 means absent, disables it again when there is no relay box.
                if (!FRelayboxPresent)
                    RelayboxChanged(1);
            }
        });
}

// Splits at the underscores: "cb_10_2" gives column 10 and row 2, "cb_x_2" gives -1 and 2, and a
// name without underscores gives -1 for both. The prefix must therefore not contain an underscore
// itself.
void Tf_RelaySettings::ColumnAndRow(const QString &name, int &column, int &row)
{
    const QStringList parts = name.split(QLatin1Char('_'));
    bool ok = false;
    column = parts.size() > 1 ? parts[1].toInt(&ok) : -1;
    if (!ok)
        column = -1;
    // With fewer than three parts ok still holds the column's result, but row is already -1 then.
    row = parts.size() > 2 ? parts[2].toInt(&ok) : -1;
    if (!ok)
        row = -1;
}

// May be run again: an existing controller is kept together with its unsaved changes, and just the
// panel is replaced. If loading fails, the header line is still built, but without rows and with
// OK disabled, so that the user can read the message and leave.
void Tf_RelaySettings::BuildRows()
{
    const Qt::CursorShape before = ChangeScreenCursor(Qt::WaitCursor);
    if (!FController) {
        try {
            // The controller gets a bare pointer to the persistence. FPersistance is declared
            // before FController and so is destroyed after it; keep that order. If the constructor
            // throws, FController stays null.
            FController = std::make_unique<TRelaySettingsController>(FAuthorization, FPersistance.get(), FMaxInputs);
        } catch (const std::exception &ex) {
            MessageBoxes::Error(tr("Error loading IO-settings:\r\n%1").arg(QString::fromUtf8(ex.what())));
        }
    }
    // The rows are made on a hidden panel that is already the dialog's, so
    // that handlers find the row controls by name from the start.
    delete FScroll->takeWidget();
    FPanel = new QWidget;
    FScroll->setWidget(FPanel);
    FPanel->hide();
    FGrid = new QGridLayout(FPanel);
    // These are stretch factors for the 13 grid columns, so they set proportions and not pixels.
    // Heads with a span of 2 also cover the narrow column beside them, which holds a "..." button
    // or a percent sign.
    const int widths[13] = {45, 30, 140, 40, 140, 40, 75, 15, 75, 15, 210, 95, 95};
    for (int c = 0; c < 13; ++c)
        FGrid->setColumnStretch(c, widths[c]);
    auto head = [&](const QString &text, int col, int span) { FGrid->addWidget(BoldLabel(text, FPanel), 0, col, 1, span); };
    head(tr("I/O"), 0, 1);
    head(tr("On"), 1, 1);
    head(tr("Groups/Fans"), 2, 2);
    head(tr("Input function"), 4, 2);
    head(tr("Set value 1"), 6, 2);
    head(tr("Set value 2"), 8, 2);
    head(tr("Output function"), 10, 1);
    head(tr("Reset"), 11, 1);
    head(tr("Test"), 12, 1);
    if (FController)
        for (int id = 3; id <= FMaxInputs; ++id) {
            // The try is inside the loop, so a row that fails is reported and the others are still
            // built. Code that looks up row controls should therefore expect null.
            try {
                makeRow(id);
            } catch (const std::exception &ex) {
                MessageBoxes::Error(tr("Error loading IO-settings:\r\n%1").arg(QString::fromUtf8(ex.what())));
            }
        }
    FPanel->show();
    // Cancel and Help are enabled even without a controller, so the dialog can be left after a
    // failed load. OK needs a controller and at least one of the two rights.
    b_Cancel->setEnabled(true);
    b_Help->setEnabled(true);
    b_Ok->setEnabled(FController && (FController->MayChangeSettings() || FController->MayResetFaults()));
    b_ResetAll->setEnabled(FController && FController->MayResetFaults());
    l_ReadOnly->setVisible(FController && !FController->MayChangeSettings());
    // Set after a failed load too, so showing the dialog again does not repeat the attempt.
    FRowsBuilt = true;
    ChangeScreenCursor(before);
}

void Tf_RelaySettings::makeRow(int IOID)
{
    TIOSetting *s = FController->GetSettings(IOID);
    const bool may = FController->MayChangeSettings();
    makeLinkCells(IOID, s, may);
    makeInputCells(IOID, s, may);
    makeOutputCells(IOID, s, may);
    // Has to come last, because it finds the Reset and Test buttons by name and they exist only
    // after makeOutputCells.
    updateRelayButtons(IOID);
}

void Tf_RelaySettings::makeLinkCells(int IOID, TIOSetting *s, bool may)
{
    // Names count rows from 0, while grid row 0 holds the heads. IOID 3 thus becomes row 0 in the
    // names, grid row 1 on the panel and "I/O 2" in the caption.
    const int r = IOID - 3, gridRow = r + 1;
    // Six rows share the height of the scroll area under the header.
    const int rowHeight = std::max(36, (FScroll->viewport()->height() - 40) / 6 - 8);
    // The IO by its name, and what it is on the relay box.
    auto *number = new QLabel(tr("I/O %1").arg(IOID - 1), FPanel);
    number->setObjectName(cellName("l", 0, r));
    number->setToolTip(tr("Digital input %1 and relay %1 of the relay box").arg(IOID - 1));
    FGrid->addWidget(tagged(number, IOID), gridRow, 0);
    auto *on = new QCheckBox(FPanel);
    on->setObjectName(cellName("c", 1, r));
    on->setToolTip(tr("Check to use this IO"));
    // Set before the connect, because toggled also fires for changes made by code and would run
    // checkBoxChange, with its warning, while the row is being built.
    on->setChecked(s->Active());
    on->setEnabled(may);
    connect(on, &QCheckBox::toggled, this, [this, on](bool checked) { checkBoxChange(on, checked); });
    FGrid->addWidget(tagged(on, IOID), gridRow, 1);
    auto *list = new TIOLinkList(FDragSourceComponentName, [this, IOID] { DropOnRow(IOID); }, FPanel);
    list->setObjectName(cellName("lb", 2, r));
    list->setToolTip(tr("List of groups and/or fans linked with this IO"));
    list->setStyleSheet(QStringLiteral("QListWidget { background: #FFFFE1; }"));
    list->setAcceptDrops(may);
    list->setFixedHeight(rowHeight);
    AddGroupAndFanImageListBoxItem(list, s->FanGroupList);
    setHints(list);
    FGrid->addWidget(tagged(list, IOID), gridRow, 2);
    auto *links = new QPushButton(QStringLiteral("..."), FPanel);
    links->setObjectName(cellName("b", 3, r));
    links->setToolTip(tr("Manage fans and/or groups linked to this IO"));
    links->setEnabled(may);
    connect(links, &QPushButton::clicked, this, [this, IOID] { linkButton(IOID); });
    FGrid->addWidget(tagged(links, IOID), gridRow, 3);
}

void Tf_RelaySettings::makeInputCells(int IOID, TIOSetting *s, bool may)
{
    const int r = IOID - 3, gridRow = r + 1;
    auto *input = new QComboBox(FPanel);
    input->setObjectName(cellName("cb", 4, r));
    input->addItems({tr("Digital input"), tr("Timer")});
    // The enum value serves as the index, so the items must stay in the enum's order.
    // comboBoxChange relies on it too and takes index 1 as the timer.
    input->setCurrentIndex(int(s->InputFunction()));
    input->setEnabled(may);
    // activated fires just for a choice made by the user, not for setCurrentIndex.
    connect(input, &QComboBox::activated, this, [this, input] { comboBoxChange(input); });
    FGrid->addWidget(tagged(input, IOID), gridRow, 4);
    auto *timer = new QPushButton(QStringLiteral("..."), FPanel);
    timer->setObjectName(cellName("b", 5, r));
    timer->setToolTip(tr("Manage switch times for this IO"));
    // Depends on the input function and not on may, so a user without the write right can still
    // open the switch times. The form is told separately whether it may write.
    timer->setEnabled(s->InputFunction() == ifTimer);
    connect(timer, &QPushButton::clicked, this, [this, IOID] { timerButton(IOID); });
    FGrid->addWidget(tagged(timer, IOID), gridRow, 5);
    // Columns 6 and 8 hold the two set values, 7 and 9 the percent signs that belong to them.
    for (int col : {6, 8}) {
        auto *edit = new QLineEdit(QString::number(col == 6 ? s->SetValue1() : s->SetValue2()), FPanel);
        edit->setObjectName(cellName("tf", col, r));
        // Three characters are needed for 100 but also allow 999, so the length is no range check.
        // A value that the controller refuses is put back by editLeave.
        edit->setMaxLength(3);
        edit->setReadOnly(!may);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { editLeave(edit); });
        FGrid->addWidget(tagged(edit, IOID), gridRow, col);
        auto *pct = new QLabel(QStringLiteral("%"), FPanel);
        pct->setObjectName(cellName("l", col + 1, r));
        FGrid->addWidget(tagged(pct, IOID), gridRow, col + 1);
    }
}

void Tf_RelaySettings::makeOutputCells(int IOID, TIOSetting *s, bool may)
{
    const int r = IOID - 3, gridRow = r + 1;
    auto *output = new QComboBox(FPanel);
    output->setObjectName(cellName("cb", 10, r));
    fillOutputCombo(output, may && FRelayboxPresent);
    // A new combo has no index for fillOutputCombo to keep, so the stored function is selected
    // afterwards.
    output->setCurrentIndex(int(s->OutputFunction()));
    connect(output, &QComboBox::activated, this, [this, output] { comboBoxChange(output); });
    FGrid->addWidget(tagged(output, IOID), gridRow, 10);
    auto *reset = new QPushButton(tr("Reset"), FPanel);
    reset->setObjectName(cellName("b", 11, r));
    reset->setToolTip(tr("Clear collective fault indication for this group"));
    connect(reset, &QPushButton::clicked, this, [this, IOID] {
        // The relay's number is its bit: IOID 3 is relay 2 and gives 1 << 2 = 4, IOID 8 is relay 7
        // and gives 128. The arg here fills %1 with the relay number and leaves %2 for the failure
        // code that setRelais adds.
        setRelais(0, 1 << (IOID - 1), tr("Failure resetting relay %1.\r\nFailure code: %2").arg(IOID - 1));
    });
    FGrid->addWidget(tagged(reset, IOID), gridRow, 11);
    auto *test = new QPushButton(tr("Test"), FPanel);
    test->setObjectName(cellName("b", 12, r));
    test->setToolTip(tr("Activates the relay and everything connected to it so be careful!"));
    connect(test, &QPushButton::clicked, this, [this, IOID] {
        // Uses the same bit as Reset, but in the set mask. Nothing here switches the relay off
        // again after the test; that takes a Reset.
        setRelais(1 << (IOID - 1), 0, tr("Failure setting relay %1.\r\nFailure code: %2").arg(IOID - 1),
                  tr("Relay %1 successfully set").arg(IOID - 1));
    });
    FGrid->addWidget(tagged(test, IOID), gridRow, 12);
}

void Tf_RelaySettings::fillOutputCombo(QComboBox *combo, bool enabled)
{
    // Read before clear(), which loses the index. Neither the refill nor setCurrentIndex emits
    // activated, so a change of the relay box leaves the stored output function alone and sends no
    // relay command.
    const int keep = combo->currentIndex();
    combo->clear();
    combo->addItems({tr("Unused"), tr("Group failure"), tr("Confirm switch")});
    if (keep >= 0)
        combo->setCurrentIndex(keep);
    combo->setEnabled(enabled);
}

// Reset and Test share one condition: the box is present, the user may reset faults and the output
// reports group failures. FController must exist; the buttons may be missing if their row failed
// to build.
void Tf_RelaySettings::updateRelayButtons(int IOID)
{
    const TIOSetting *s = FController->GetSettings(IOID);
    const bool on = FRelayboxPresent && FController->MayResetFaults() && s->OutputFunction() == ofGroupFailure;
    if (auto *b = RowControl<QPushButton>("b", 11, IOID))
        b->setEnabled(on);
    if (auto *b = RowControl<QPushButton>("b", 12, IOID))
        b->setEnabled(on);
}

void Tf_RelaySettings::checkBoxChange(QObject *sender, bool checked)
{
    int column, row;
    ColumnAndRow(sender->objectName(), column, row);
    if (column != 1) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültiger Spaltenindex in CheckBoxChange: ") + QString::number(column));
        return;
    }
    const int IOID = ioOf(sender);
    try {
        auto *list = RowControl<QListWidget>("lb", 2, IOID);
        // This is only a warning: the IO is activated all the same, so links can be added
        // afterwards.
        if (checked && list && list->count() == 0)
            MessageBoxes::Warning(tr("You want to enable an input/output\r\nwithout assigned fans or groups."));
        FController->SetActive(IOID, checked);
    } catch (const std::exception &ex) {
        MessageBoxes::Error(tr("Error changing IO-settings value:\r\n%1").arg(QString::fromUtf8(ex.what())));
    }
}

bool Tf_RelaySettings::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o->objectName().startsWith(QLatin1String("tf_"))) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        // Keys without text, such as the arrows, always pass. Backspace, Tab, Return and Enter can
        // carry a control character as text and are therefore named one by one. Returning true
        // below swallows the key before the field sees it.
        const bool passes = t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Return
                            || k->key() == Qt::Key_Enter || (t.size() == 1 && t[0].isDigit());
        if (!passes)
            return true;
    }
    return Tf_BasicGroupFanSelectionForm::eventFilter(o, e);
}

// Takes a field's text over into the controller. It runs when editing ends and again from
// OkClicked for every value field; false tells OkClicked to keep the dialog open.
bool Tf_RelaySettings::editLeave(QLineEdit *edit)
{
    int column, row;
    ColumnAndRow(edit->objectName(), column, row);
    const int IOID = ioOf(edit);
    if (column != 6 && column != 8) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültiger Spaltenindex in EditChange: ") + QString::number(column));
        return false;
    }
    // Comes before any controller call, so a read-only field never changes a setting and never
    // blocks OK.
    if (edit->isReadOnly())
        return true;
    if (edit->text().trimmed().isEmpty()) {
        MessageBoxes::Warning(tr("You must enter a valid set value between 0-100%!"));
        edit->setFocus();
        return false;
    }
    const int value = edit->text().trimmed().toInt();
    try {
        if (column == 6)
            FController->SetSetValue1(IOID, value);
        else
            FController->SetSetValue2(IOID, value);
        return true;
    } catch (const std::exception &ex) {
        MessageBoxes::Error(tr("Error changing IO-settings value:\r\n%1").arg(QString::fromUtf8(ex.what())));
        // The value in force stays, also in the field.
        const TIOSetting *s = FController->GetSettings(IOID);
        edit->setText(QString::number(column == 6 ? s->SetValue1() : s->SetValue2()));
        return false;
    }
}

// Runs on each choice, also when the user picks the entry that was already selected, since
// activated is sent then as well.
void Tf_RelaySettings::comboBoxChange(QComboBox *combo)
{
    int column, row;
    ColumnAndRow(combo->objectName(), column, row);
    const int IOID = ioOf(combo);
    try {
        if (column == 4) {
            const TIOInputFunction f = combo->currentIndex() == 1 ? ifTimer : ifDigital;
            FController->SetInputFunction(IOID, f);
            if (auto *b = RowControl<QPushButton>("b", 5, IOID))
                b->setEnabled(f == ifTimer);
            // The input function is already set at this point, so cancelling the form leaves the
            // IO on timer with its previous switch times.
            if (f == ifTimer)
                timerButton(IOID);
        } else if (column == 10) {
            // The relay is cleared before the function changes. Afterwards Reset may be disabled,
            // as it needs the group failure function, and a relay left on could not be cleared
            // from its row. The command goes out at once and is not undone by Cancel; if it fails,
            // that is reported and the function still changes.
            setRelais(0, 1 << (IOID - 1), tr("Failure resetting relay %1.\r\nFailure code: %2").arg(IOID - 1));
            // The combo index is passed as the ID, while makeOutputCells selects the index from
            // the enum value. Item order, IDs and enum values must therefore agree.
            FController->SetOutputFunction(IOID, FPersistance->TranslateIDToOutputFunction(combo->currentIndex()));
            updateRelayButtons(IOID);
        } else {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültiger Spaltenindex in ComboBoxChange: ") + QString::number(column));
        }
    } catch (const std::exception &ex) {
        MessageBoxes::Error(tr("Error changing IO-settings value:\r\n%1").arg(QString::fromUtf8(ex.what())));
    }
}

// Sends one command that switches on the relays in setMask and off those in clearMask. A failed
// call shows the exception's text, a completed call with a result other than 0 shows failure with
// that code, and success is shown only if a text was given. The failure text must have exactly one
// placeholder left.
void Tf_RelaySettings::setRelais(int setMask, int clearMask, const QString &failure, const QString &success)
{
    TData *d = TData::Data();
    if (!d)
        return;
    // Starts at -1, so a call that leaves the result untouched counts as a failure.
    int32_t r = -1;
    try {
        OleCheck(d->Com()->SetRelais(setMask, clearMask, r), "SetRelais");
    } catch (const EOleException &ex) {
        MessageBoxes::Error(QString::fromUtf8(ex.what()));
        return;
    }
    if (r != 0)
        MessageBoxes::Error(failure.arg(r));
    else if (!success.isEmpty())
        MessageBoxes::Information(success);
}

void Tf_RelaySettings::linkButton(int IOID)
{
    const Qt::CursorShape before = ChangeScreenCursor(Qt::WaitCursor);
    FController->SaveGroupFanLinkStates(IOID);
    TIOSetting *s = FController->GetSettings(IOID);
    // The selection dialog is created once, at the first use, and kept for all rows.
    // ReloadSelectedItems is what switches it to the IO in hand and so must run on every call.
    if (!FSelectGroupsAndFans)
        FSelectGroupsAndFans = new Tf_SelectGroupsAndFans(this, s, FStructureTreeData);
    FSelectGroupsAndFans->ReloadSelectedItems(s);
    ChangeScreenCursor(before);
    if (ExecSelection())
        ExecSelection()(FSelectGroupsAndFans);
    else
        FSelectGroupsAndFans->exec();
    if (FSelectGroupsAndFans->FGUIUpdateNeeded) {
        if (auto *list = RowControl<QListWidget>("lb", 2, IOID)) {
            AddGroupAndFanImageListBoxItem(list, s->FanGroupList);
            setHints(list);
        }
    }
}

void Tf_RelaySettings::timerButton(int IOID)
{
    // Reads the fields and not the controller, so the form gets what the user sees, even if it has
    // not been taken over yet. Both fields of the row must exist.
    const int v1 = RowControl<QLineEdit>("tf", 6, IOID)->text().toInt();
    const int v2 = RowControl<QLineEdit>("tf", 8, IOID)->text().toInt();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Zeitprogramm IO %1: Sollwerte %2 / %3").arg(IOID).arg(v1).arg(v2));
    TData *d = TData::Data();
    TIOSettingsTimerForm form(this, uint16_t(v1), uint16_t(v2), FController->GetSettings(IOID)->SwitchTimes(),
                              d && d->Authorization.HasWritePermission(4018));
    const int result = ExecTimerForm() ? ExecTimerForm()(&form) : form.exec();
    // The form lives on the stack, so its switch times are fetched before it goes. Any other
    // result leaves the controller as it was.
    if (result == QDialog::Accepted)
        FController->SetSwitchTimes(IOID, form.GetSwitchTimes());
}

void Tf_RelaySettings::DropOnRow(int IOID)
{
    // The callback is empty after a reload of the tree, and the controller is missing before
    // BuildRows or after a failed load.
    if (!FGetSelectedFansCallback || !FController)
        return;
    auto *list = RowControl<QListWidget>("lb", 2, IOID);
    for (IFanGroupData *node : FGetSelectedFansCallback()) {
        // Returns the position of the link in FanGroupList, or a negative number if none was
        // added. Only added links are appended to the list on screen, which keeps refused nodes
        // out of it.
        const int index = FController->AddGroupFanLink(IOID, node, gesNew);
        if (index >= 0 && list)
            AddGroupAndFanImageListBoxItem(list, FController->GetSettings(IOID)->FanGroupList[size_t(index)].get());
    }
    if (list)
        setHints(list);
}

void Tf_RelaySettings::RelayboxChanged(int status)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("USB Relaisbox Verfügbarkeit geändert"));
    // Set before anything else, because updateRelayButtons reads it. Without a controller, only
    // this flag and the notice change, and makeOutputCells uses the flag later when it builds the
    // rows.
    FRelayboxPresent = status == 0;
    l_NoRelaybox->setVisible(!FRelayboxPresent);
    if (!FController)
        return;
    b_ResetAll->setEnabled(FRelayboxPresent && FController->MayResetFaults());
    for (int id = 3; id <= FMaxInputs; ++id) {
        updateRelayButtons(id);
        if (auto *combo = RowControl<QComboBox>("cb", 10, id))
            fillOutputCombo(combo, FRelayboxPresent && FController->MayChangeSettings());
    }
}

bool Tf_RelaySettings::event(QEvent *e)
{
    if (int(e->type()) == VentiqMessage::wm_usbchanged) {
        // Reduces WParam to its low 32 bits. The cast of the event relies on this type number
        // being used for TVentiqMessageEvent alone.
        RelayboxChanged(int(uint32_t(static_cast<TVentiqMessageEvent *>(e)->WParam)));
        return true;
    }
    return Tf_BasicGroupFanSelectionForm::event(e);
}

// Works in a fixed order: take over the fields, ask about the global timer, save, activate, then
// close. Each step that fails or is declined returns false and leaves the dialog open with the
// edits so far.
bool Tf_RelaySettings::OkClicked()
{
    if (!FController)
        return false;
    // Values typed but not yet taken over.
    for (int id = 3; id <= FMaxInputs; ++id)
        for (int col : {6, 8})
            if (auto *edit = RowControl<QLineEdit>("tf", col, id); edit && !editLeave(edit))
                return false;
    try {
        // Without changes nothing is saved or activated and the dialog just closes.
        if (FController->GetChanged()) {
            TTimerStatusManager *m = TTimerStatusManager::Instance();
            // Asked only if the global timer is running and an active IO would use its own timer.
            if (m && m->TimerStatus() == tsGlobalTimer && FController->HasActiveInputTimer()
                && !MessageBoxes::AskYes(tr("At least one IO-group is configured \r\nto use the timer. This disables the\r\nglobal timer. Save anyway?"),
                                         MessageBoxes::Kind::Warning, false))
                return false;
            if (!FController->SaveSettings())
                return false;
            // Runs after a successful save, so if activation fails the dialog stays open although
            // the settings are already stored.
            OleCheck(TData::Data()->Com()->ActivateIOSettings(), "ActivateIOSettings");
            VentiqMessage::Post(VentiqMessage::wm_reinittimersettings);
        }
    } catch (const std::exception &ex) {
        MessageBoxes::Error(tr("Error saving changed IO-settings:\r\n%1").arg(QString::fromUtf8(ex.what())));
        return false;
    }
    close();
    return true;
}

void Tf_RelaySettings::CancelClicked()
{
    // The question appears only if there are changes and the user has the right to write them. The
    // dialog closes whatever the answer is, and also after a save that failed.
    if (FController && FController->MayChangeSettings() && FController->GetChanged()
        && MessageBoxes::AskYes(tr("Settings have changed.\r\nSave changed settings now?"))) {
        try {
            FController->SaveSettings();
        } catch (const std::exception &ex) {
            MessageBoxes::Error(tr("Error saving changed IO-settings:\r\n%1").arg(QString::fromUtf8(ex.what())));
        }
    }
    close();
}

void Tf_RelaySettings::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        b_Help->click();
        return;
    }
    // Escape is Cancel (with its question), so the closing messages go out.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Until BuildRows has enabled Cancel, Escape is swallowed without effect.
        if (b_Cancel->isEnabled())
            CancelClicked();
        return;
    }
    Tf_BasicGroupFanSelectionForm::keyPressEvent(e);
}

void Tf_RelaySettings::closeEvent(QCloseEvent *e)
{
    // A close event can arrive more than once; the flag makes sure that the main window gets the
    // two messages a single time.
    if (!FClosed) {
        FClosed = true;
        delete FSelectGroupsAndFans;
        FSelectGroupsAndFans = nullptr;
        QObject *main = parentWidget();
        VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, main);
        VentiqMessage::Post(VentiqMessage::wm_relayboxrecheck, 0, main);
    }
    Tf_BasicGroupFanSelectionForm::closeEvent(e);
}

// Needs an existing TData. If the owner is no Tf_Struktur or has no tree, the dialog still opens,
// but with no nodes to link and an empty selection. Each call creates a new dialog, and the
// returned pointer is valid only until that dialog closes.
Tf_RelaySettings *ShowIOSettingsDialog(QWidget *owner, const QString &dragSourceComponentName, bool relayboxPresent)
{
    TData *d = TData::Data();
    auto *main = qobject_cast<Tf_Struktur *>(owner);
    Tf_FanStruktur *tree = main ? main->f_FanStruktur : nullptr;
    QList<IFanGroupData *> nodes;
    if (tree)
        for (TStructureTreeNodeData *n : tree->GetAllNodes())
            nodes << n;
    // The persistence and the dialog get the same node pointers, so loaded links and the selection
    // dialog refer to the same nodes.
    auto persistance = std::make_unique<TIOSettingsPersistance>(d->Com(), nodes);
    // Asks the tree at the moment of the drop, so the selection at that time counts and not the
    // one at opening. It holds a bare pointer to the tree, which must outlive the callback.
    TGetSelectedFansFunction selected = [tree]() {
        QList<IFanGroupData *> out;
        if (tree)
            for (TStructureTreeNodeData *n : tree->GetSelectedFans())
                out << n;
        return out;
    };
    auto *dlg = new Tf_RelaySettings(owner, &d->Authorization, std::move(persistance), dragSourceComponentName, selected, nodes, relayboxPresent);
    Tf_Struktur::IOSettingsWindowHandle() = dlg;
    dlg->show();
    return dlg;
}

/*
 * Runs the configuration assistant as one dialog: a state machine names the next page, ShowPage
 * puts it up and EnterPage starts that page's work. CopyChoices carries the state of the widgets
 * into the machine before a step is asked for. Presenters for the root, groups, interfaces and
 * fans work on the data and reach the dialog through structs of callbacks, which fill the trees
 * and lists. Model items hold bare pointers to row objects that the dialog owns in vectors, so
 * items must go before their rows. ExecuteSave writes the parts in a fixed order and passes
 * changed ids on to the fans.
 */
#include "ventiq/wizard/TolvaDetectWizard.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/wizard/TolvaDetectWizardInterfaceConverter.h"
#include "ventiq/wizard/TolvaDetectWizardNewGroup.h"
#include "ventiq/wizard/UpDetectWizardFanPositioning.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

static const QString kSource = QStringLiteral("TolvaDetectWizard");

namespace {
// Under this role an item carries the address of its row object as an integer. The item does not
// own the row, so a row may be freed only after its items have left the model.
constexpr int kPointerRole = Qt::UserRole + 2;

// Finds the row object behind any cell by going to column 0 of the same row. An invalid index
// gives null, and so does an untagged item, whose empty variant converts to 0. The cast is
// unchecked: T must be the type that was handed to Tag.
template <class T>
T *RowOf(const QModelIndex &index)
{
    if (!index.isValid())
        return nullptr;
    const QModelIndex first = index.sibling(index.row(), 0);
    return reinterpret_cast<T *>(first.data(kPointerRole).value<quintptr>());
}

// Counterpart of RowOf: stores the pointer and locks the cell, since its text is derived from the
// row object and an edit in place would not reach that object.
template <class T>
void Tag(QStandardItem *item, T *row)
{
    item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(row)), kPointerRole);
    item->setEditable(false);
}

QString InterfaceTypeText(const TUpDetectWizardInterfaceDataEntry &row)
{
    if (row.EntryType() == TInterfaceEntryType::TComputer)
        return QCoreApplication::translate("TTolvaDetect", "Computer");
    switch (row.InterfaceType()) {
    case TRS232: return QStringLiteral("RS232");
    // A TCP connection is named by its kind, whatever it reaches: the address
    // alone cannot tell a converter from the fan simulator.
    case TTCP: return QStringLiteral("Ethernet");
    case TBluetooth: return QStringLiteral("Bluetooth");
    case TUSB: return QStringLiteral("USB");
    }
    // Reached only by an interface type outside the cases above. The switch has no default label,
    // so a compiler can still warn when a new enum value is left out.
    return QCoreApplication::translate("TTolvaDetect", "Unknown");
}

QString InterfaceAddressText(const TUpDetectWizardInterfaceDataEntry &row)
{
    // A control computer by its address: two computers are two rows
    // "Computer" otherwise.
    if (row.EntryType() == TInterfaceEntryType::TComputer)
        return row.InterfaceAddress();
    // A Bluetooth adapter shows both parts: name X with address Y reads "X (Y)".
    if (row.InterfaceType() == TBluetooth)
        return row.BluetoothName() + QStringLiteral(" (") + row.InterfaceAddress() + QLatin1Char(')');
    return row.InterfaceAddress();
}

// The entry type is tested first, so a computer row is never taken for a simulator, whatever its
// address looks like.
bool IsSimulatorRow(const TUpDetectWizardInterfaceDataEntry &row)
{
    return row.EntryType() == TInterfaceEntryType::TInterface &&
           TUpDetectWizardInterfaceDataEntry::IsSimulatorAddress(row.InterfaceType(), row.InterfaceAddress());
}

std::unique_ptr<TInterfaceTreeDataEntry> RowFromRecord(const TInterfaceData &d, int32_t id, int32_t parentID)
{
    auto row = std::make_unique<TInterfaceTreeDataEntry>(d.EntryType, id, parentID, d.InterfaceType, d.InterfaceAdr, d.BluetoothMAC, d.StackID,
                                                         d.StackName, d.BaudrateID, d.ParityID, d.StopBits, d.Timeout);
    // The status and the temporary mark are not constructor arguments and are copied separately;
    // left out, the row would lose what the record says about both.
    row->SetStatus(d.Status);
    row->SetTemporaryAdded(d.TemporaryAdded);
    return row;
}

// Builds the cells in the order of the headings Type, Address and Bus protocol; a computer has no
// protocol, so its third cell stays empty. The items belong to the caller until they are appended
// to a model. All of them carry the row pointer.
QList<QStandardItem *> InterfaceItems(TInterfaceTreeDataEntry *row)
{
    QList<QStandardItem *> items{new QStandardItem(InterfaceTypeText(*row)), new QStandardItem(InterfaceAddressText(*row)),
                                 new QStandardItem(row->EntryType() == TInterfaceEntryType::TComputer ? QString() : row->StackName())};
    for (QStandardItem *i : items)
        Tag(i, row);
    return items;
}

// One step of the save: rError when the API raises.
TSaveResult SaveStep(const char *what, const std::function<TSaveResult()> &f)
{
    // Turns an exception into a result, so ExecuteSave can treat a raised error like a returned
    // one and still run the lines that follow the step. Only std::exception and its descendants
    // are caught.
    try {
        return f();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QLatin1String(what), e);
        return rError;
    }
}

QColor FanRowColor(TFanEntryType t)
{
    switch (t) {
    case feFound: return WindowsColor(0x008000);
    case feThisTime: return WindowsColor(0xFF0000);
    default: return QColor(Qt::black);
    }
}
} // namespace

QString DetectWizardInterfaceTypeText(const TUpDetectWizardInterfaceDataEntry &row) { return InterfaceTypeText(row); }

// Pads an address with zeros so that comparing text gives numeric order. Protocol 1: "5/7" becomes
// "005/07" and "12/34" becomes "012/34". Protocol 2: "7" becomes "007". Addresses of other
// protocols come back unchanged.
QString NormalisedFanAddress(const QString &address, int32_t protocolID)
{
    QString a = address;
    if (protocolID == 1) {
        // An address without a slash is left as it is.
        if (!a.contains(QLatin1Char('/')))
            return a;
        // Each pass moves the slash one place to the right until three characters stand before it.
        // Without a slash indexOf would stay at -1 and the loop would not end, hence the early
        // return above.
        while (a.indexOf(QLatin1Char('/')) < 3)
            a.prepend(QLatin1Char('0'));
        // With three characters before the slash, a length under six means at most one after it:
        // "005/7" has five and gets a zero at index 4, giving "005/07".
        if (a.size() < 6)
            a.insert(a.indexOf(QLatin1Char('/')) + 1, QLatin1Char('0'));
    } else if (protocolID == 2) {
        while (a.size() < 3)
            a.prepend(QLatin1Char('0'));
    }
    return a;
}

// Less-than for one column of the fan list, with columns beyond the first three falling to the fan
// type. Addresses are normalised first: under protocol 2, "9" comes before "10" because "009" is
// less than "010", while the bare texts would sort the other way round.
bool FanRowLess(const TUpDetectWizardFanListEntry &a, const TUpDetectWizardFanListEntry &b, int column)
{
    switch (column) {
    case 0: return NormalisedFanAddress(a.FFanAddress, a.FProtocolID) < NormalisedFanAddress(b.FFanAddress, b.FProtocolID);
    case 1: return a.FProtocolName.compare(b.FProtocolName, Qt::CaseInsensitive) < 0;
    case 2: return a.FInterfaceAdr.compare(b.FInterfaceAdr, Qt::CaseInsensitive) < 0;
    default: return a.FFanType.compare(b.FFanType, Qt::CaseInsensitive) < 0;
    }
}

// ---------------------------------------------------------------------------

TTolvaDetect::TTolvaDetect(QWidget *owner, TData *data)
    : QDialog(owner)
    , FData(data)
{
    setObjectName(QStringLiteral("TolvaDetect"));
    setWindowTitle(tr("Configuration assistant"));
    // No close box: minimise and maximise only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    setMinimumSize(547, 458);
    setMaximumSize(800, 800);
    resize(700, 560);
    FDelayedAction = new QTimer(this);
    // Single shot, so one click on the search button leads to one timeout and one start of a
    // search.
    FDelayedAction->setSingleShot(true);
    FDelayedAction->setInterval(50);
    BuildPages();

    // The fan list must exist before InitTimerTimer runs, because the fan presenter is given a
    // bare pointer to it and does not own it.
    FFanData = std::make_unique<TUpDetectWizardFanList>();
    FNextCaption = tr("C&ontinue");
    p_left->hide();
    pc_assistant->setCurrentWidget(FPages.value(pStart));
    b_back->setEnabled(false);
    b_next->setEnabled(false);

    // The lower part of the side pictures gives way to the brand's colour.
    if (TLoadBranding *b = FData ? FData->Branding() : nullptr; b && !b->SylvarLogo()) {
        for (QLabel *l : {i_cleanroom, i_rooftop}) {
            // The label hands out a copy, so the painted pixmap has to be set back. The painter is
            // ended first, so that nothing still draws on the pixmap when it is passed on.
            QPixmap pm = l->pixmap();
            QPainter p(&pm);
            p.fillRect(QRect(0, 328, pm.width(), pm.height() - 328), WindowsColor(0x7C695A));
            p.end();
            l->setPixmap(pm);
        }
    }
    FGroupPresenter = std::make_unique<TUpDetectWizardGroupPresenter>(GroupView());
    // The presenters for root, interfaces and fans are made by this timer after the first showing.
    // Until then their pointers are null, which is why several handlers test them; only the group
    // presenter exists from the constructor on.
    InitTimer = new QTimer(this);
    InitTimer->setSingleShot(true);
    InitTimer->setInterval(20);
    connect(InitTimer, &QTimer::timeout, this, [this] { InitTimerTimer(); });
    UpdateStartButtons();
}

// The order matters: items point to row objects without owning them, so each model is cleared
// before the vector that frees its rows. The callbacks held by the presenters capture this dialog,
// so the presenters too are released here, while its members still exist.
TTolvaDetect::~TTolvaDetect()
{
    // A late end of a device search never reaches a closed window.
    if (FData)
        FData->FOnDiscoveryEnd = nullptr;
    // The fan presenter first: it refers to the fan list and to the
    // interface presenter.
    FFanPresenter.reset();
    FWaitingInterfaces.clear();
    FSelectionModel->clear();
    FInterfaceModel->clear();
    FInterfaces.clear();
    try {
        FInterfPresenter.reset();
    } catch (...) {
    }
    FFanData.reset();
    FGroupModel->clear();
    FWaitingGroups.clear();
    FGroups.clear();
    FGroupPresenter.reset();
    FPresenter.reset();
    FFanModel->clear();
    FAutoModel->clear();
    FFans.clear();
    FStateMachine.reset();
}

// Runs an action at the edge of the event handling, where an exception must not travel on into Qt.
// A failure is logged under the given name and shown; what the action did before it threw stays
// done.
void TTolvaDetect::Guarded(const char *what, const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QLatin1String(what), e);
        MessageBoxes::Error(QString::fromUtf8(e.what()));
    }
}

void TTolvaDetect::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Qt sends a show event each time the dialog is shown, but the presenters may be made only
    // once: a second set would drop the data collected so far.
    if (!FInitDone) {
        FInitDone = true;
        InitTimer->start();
    }
}

void TTolvaDetect::InitTimerTimer()
{
    InitTimer->stop();
    Guarded("InitTimer", [this] {
        FPresenter = std::make_unique<TDetectWizardPresenter>(RootView());
        FPresenter->InitRootNodeData();
        // The interface presenter comes before the fan presenter, which receives both its pointer
        // and its stacks. If one of these constructors throws, Guarded reports it and the later
        // presenters stay null.
        FInterfPresenter = std::make_unique<TUpDetectWizardInterfacePresenter>(InterfaceView());
        FFanPresenter = std::make_unique<TUpDetectWizardFanPresenter>(FFanData.get(), FanView(), FInterfPresenter.get(),
                                                                      FData ? FData->FanDeviceTypes.get() : nullptr, FInterfPresenter->Stacks());
        // Asked again because the rule for the small fab needs the interface count, which the
        // constructor's call did not have yet.
        UpdateStartButtons();
    });
}

void TTolvaDetect::UpdateStartButtons()
{
    // Without data there are no permissions to ask, so none of the three ways into the assistant
    // is offered.
    if (!FData) {
        b_big->setEnabled(false);
        b_small->setEnabled(false);
        b_load->setEnabled(false);
        return;
    }
    const TAuthorization &a = FData->Authorization;
    const bool w1002 = a.HasWritePermission(1002), w1003 = a.HasWritePermission(1003), w1004 = a.HasWritePermission(1004),
               w1005 = a.HasWritePermission(1005);
    // The large fab needs all four write permissions together, while the small one can do with one
    // of 1002, 1004 and 1005.
    b_big->setEnabled(w1002 && w1003 && w1004 && w1005);
    const int interfaces = FInterfPresenter ? FInterfPresenter->GetInterfaceOnlyCount() : 0;
    // Until the presenter exists the small fab waits (its rule needs the count).
    b_small->setEnabled(FInterfPresenter && (w1002 || w1004 || w1005) && !(!w1002 && interfaces == 1));
    b_load->setEnabled(a.HasWritePermission(1007));
}

// ---------------------------------------------------------------------------
// Navigation

void TTolvaDetect::b_bigClick()
{
    // A fresh machine replaces the one of an earlier run together with the choices it held. Its
    // first step is taken by the Next handler below, so the first page goes through ShowPage like
    // the others.
    FStateMachine = std::make_unique<TDialogStepPosition>(dmLarge);
    p_left->show();
    i_cleanroom->show();
    i_rooftop->hide();
    b_nextClick();
    b_next->setEnabled(true);
}

void TTolvaDetect::b_smallClick()
{
    FStateMachine = std::make_unique<TDialogStepPosition>(dmSmall);
    p_left->show();
    i_cleanroom->hide();
    i_rooftop->show();
    b_nextClick();
}

void TTolvaDetect::b_loadClick()
{
    bool ok = false;
    if (FLoadCSV)
        ok = FLoadCSV(this);
    else
        MessageBoxes::Error(tr("The import of a fab from a CSV file is not available."));
    FReloadNeeded = false;
    if (ok) {
        // Must be set before accept, which ends in done and is ignored there while FMayClose is
        // false. When the import fails the dialog stays open.
        FMayClose = true;
        accept();
    }
}

// Copies what the widgets and presenters say into the state machine, which decides on the next
// page from its own fields. It has to run before a position is asked for; otherwise the machine
// decides on the choices of an earlier page.
void TTolvaDetect::CopyChoices()
{
    if (!FStateMachine)
        return;
    TDialogStepPosition &s = *FStateMachine;
    s.InterfaceCount = FInterfPresenter ? FInterfPresenter->GetInterfaceOnlyCount() : 0;
    s.ModbusInterfaceCount = FInterfPresenter ? FInterfPresenter->Data()->GetInterfaceCountForStack(2) : 0;
    // Without a current row in the selection list the machine keeps its earlier value. Stack id 2
    // is the one counted as Modbus in the line above.
    if (FSelectionModel->rowCount() > 0)
        if (TInterfaceTreeDataEntry *r = InterfaceRow(vst_InterfaceSelection->currentIndex()))
            s.ModbusInterfaceSelected = r->StackID() == 2;
    s.MultipleFanOption = rb_multiplefans->isChecked();
    s.DoNotAddFans = rb_donotadd->isChecked();
    s.AutodetectFanOption = rb_autoadressing->isChecked();
    s.AddFurtherFans = rb_addfurther->isChecked();
    s.HasNewModbusFans = FFanPresenter && FFanPresenter->ExistsNewSelfdescribingModbusFan();
}

void TTolvaDetect::b_nextClick()
{
    // The choices are refreshed before the check for the last page, so GetNextPosition below sees
    // the widgets as they are at the click.
    CopyChoices();
    if (!FStateMachine)
        return;
    if (FStateMachine->CurrentStep == pFinish) {
        // The settings are activated before the dialog closes, so if the check raises, the accept
        // below is not reached and the window stays.
        OleCheck(FData->Com()->ActivateIOSettings(), "ActivateIOSettings");
        FMayClose = true;
        accept();
        return;
    }
    // pNone means there is no way on from here, so the page and the machine stay as they are.
    if (FStateMachine->GetNextPosition() != pNone) {
        FStateMachine->StepNext();
        ShowPage();
    }
}

void TTolvaDetect::DoContinue()
{
    // Entry steps that continue at once go through the same handler as the button.
    b_nextClick();
}

void TTolvaDetect::b_backClick()
{
    CopyChoices();
    if (!FStateMachine)
        return;
    if (FStateMachine->GetPreviousPosition() != pNone) {
        FStateMachine->StepBack();
        ShowPage();
    }
    // Looked at after the step, so it covers both a machine that has just arrived at pFinish and
    // one that could not step back from it; either way the dialog ends as accepted.
    if (FStateMachine->CurrentStep == pFinish) {
        FMayClose = true;
        accept();
    }
}

// Cancels in three stages: the owner is told to log in again if interfaces were changed, a running
// collection of device features is stopped, and only then the dialog closes, provided FMayClose
// allows it. The message is posted, not sent, so the owner handles it later from its event loop.
void TTolvaDetect::b_cancelClick()
{
    if (FInterfPresenter && FInterfPresenter->Changed() && parentWidget())
        VentiqMessage::Post(VentiqMessage::wm_relogin, 0, parentWidget());
    if (FFanPresenter)
        FFanPresenter->CancelCollectMODBUSDeviceFeatures();
    if (FMayClose)
        reject();
}

void TTolvaDetect::b_helpClick()
{
    // Before a fab size is chosen there is no state machine to name a topic, so the start page has
    // its own.
    const int topic = FStateMachine ? FStateMachine->GetHelpContextID() : 371;
    ShowHelpContext(topic, FData ? FData->AppDir() : QString());
}

// Both accept and reject end here, so this one test holds the dialog open while a search runs.
// Code that wants to close must set FMayClose first.
void TTolvaDetect::done(int r)
{
    if (!FMayClose)
        return;
    QDialog::done(r);
}

void TTolvaDetect::closeEvent(QCloseEvent *e)
{
    // A close request from the window system, such as Alt+F4, arrives here. The event must be
    // ignored explicitly, because an accepted one would hide the window.
    if (!FMayClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TTolvaDetect::keyPressEvent(QKeyEvent *e)
{
    // QDialog would answer Escape with a plain reject. Going through b_cancelClick keeps the
    // relogin message and the stop of the feature collection, and a disabled Cancel button
    // disables the key as well.
    if (e->key() == Qt::Key_Escape) {
        if (b_cancel->isEnabled())
            Guarded("Escape", [this] { b_cancelClick(); });
        return;
    }
    QDialog::keyPressEvent(e);
}

void TTolvaDetect::ShowPage()
{
    const TDialogPosition page = FStateMachine->CurrentStep;
    b_next->setEnabled(FStateMachine->GetNextPosition() != pNone);
    b_back->setEnabled(FStateMachine->GetPreviousPosition() != pNone);
    // Later pages rename the button to Save or Finish, so the normal caption is restored on each
    // page before EnterPage may change it.
    b_next->setText(FNextCaption);
    // Switches off the actions of all pages at once; EnterPage then enables those its page needs.
    // A new page with actions must therefore enable them itself.
    for (QAction *a : findChildren<QAction *>())
        a->setEnabled(false);
    // The page is raised before EnterPage because entering may step on at once through DoContinue
    // and a nested ShowPage. In the other order the outer call would finally put the older page
    // back on top. For the same reason nothing follows EnterPage here.
    pc_assistant->setCurrentWidget(FPages.value(page));
    EnterPage(page);
}

void TTolvaDetect::EnterPage(TDialogPosition page)
{
    switch (page) {
    case pNone:
    case pStart:
        p_left->hide();
        b_back->setEnabled(false);
        b_next->setEnabled(false);
        b_cancel->setEnabled(true);
        break;
    case pFloorplan: {
        FPresenter->InitRootNodeData();
        // The path and its button can be used only while the groups hold a single floor plan; with
        // more than one, this page leaves them locked.
        const bool one = FGroupPresenter->HasOnlyOneFloorplan();
        tf_floorplan->setEnabled(one);
        b_floorplan->setEnabled(one);
        break;
    }
    case pInterfaceConverter: ShowConverters(); break;
    case pLogicalGroups: ShowGroupTree(gmManagement); break;
    case pSingleMultipleFanAddDecision:
        // The small fab does not offer to go on without adding fans. If that choice was already
        // made it moves to the single fan, since a hidden button would otherwise still be the one
        // CopyChoices reads.
        if (FStateMachine->DialogMode == dmSmall) {
            rb_donotadd->hide();
            if (rb_donotadd->isChecked())
                rb_singlefan->setChecked(true);
        } else {
            rb_donotadd->show();
        }
        break;
    case pMultiplefanAddDecision: break;
    case pAddToGroupSelection: ShowGroupTree(gmSelectOnly); break;
    case pAddSingleFan:
        l_nofan->hide();
        l_singleinstruction->show();
        EnterSearchPage(FPages.value(page));
        break;
    case pAddMultipleFansPreconfigured: EnterSearchPage(FPages.value(page)); break;
    // The warning is passed over when the only interface is not on stack 2. With two or more
    // interfaces it is shown whatever their stacks are.
    case pAutoaddressingWarning:
        if (FInterfPresenter->GetInterfaceOnlyCount() == 1 && FInterfPresenter->GetInterface(1).StackID != 2)
            DoContinue();
        break;
    case pAutoaddressingInterfaceSelection: FillInterfaceSelection(); break;
    // A page without a decision of its own: the test leaves its answer in CanAutoaddress, and the
    // step right after it lets the machine use that answer.
    case pAutoaddressingPossibleCheck:
        FillInterfaceSelection();
        CheckAutoaddressing();
        DoContinue();
        break;
    // Back and Next are locked while addresses are being given out. They come back through the
    // FinishedAutoaddressing callback or through a_CancelAutoaddressingExecute. The view is set up
    // first, so that rows reported by the addressing have a list to go to.
    case pAutoadressing:
        a_CancelAutoaddressing->setEnabled(true);
        b_next->setEnabled(false);
        b_back->setEnabled(false);
        FFanPresenter->InitAutoaddressView(TargetGroup());
        FFanPresenter->DoAutoaddressing();
        break;
    case pAddMultipleFansUnconfiguredInfo: break;
    case pAddMultipleFansUnconfigured:
        EnterSearchPage(FPages.value(page));
        MessageBoxes::Warning(tr("Warning: fans found will start to rotate for a few seconds!\r\nEnsure all safety measures (e.g. guard grille) "
                                 "are in place!"));
        break;
    case pAddFurtherFansDecision: break;
    // Both buttons stay off until the presenter reports its end; FanFinished then enables them and
    // steps on without a click.
    case pSelfdescribingFeatures:
        b_next->setEnabled(false);
        b_back->setEnabled(false);
        FFanPresenter->StartCollectingModbusDeviceFeatures();
        break;
    case pPresaveInfo: b_next->setText(tr("&Save")); break;
    // ExecuteSave works synchronously and returns after its last step or its first failure, so the
    // status lines are reset before it and the step to the next page comes only after it.
    case pSave:
        for (QLabel *l : l_savestatus)
            l->hide();
        b_next->setText(tr("&Save"));
        ExecuteSave();
        DoContinue();
        break;
    // The saving lies behind this page, so Cancel has nothing left to take back and is disabled.
    // Finish is enabled explicitly because ShowPage turns Next off when no further position
    // exists.
    case pFinish:
        FMayClose = true;
        FReloadNeeded = true;
        b_next->setText(tr("&Finish"));
        b_next->setEnabled(true);
        b_cancel->setEnabled(false);
        break;
    }
}

// ---------------------------------------------------------------------------
// Floor plan

TolvaDetectWizard_Intfr TTolvaDetect::RootView()
{
    // The presenter knows no widgets; it reads and writes the name and the plan through these
    // functions. They capture this dialog, so the presenter must not outlive it.
    TolvaDetectWizard_Intfr v;
    v.ShowRootName = [this](const QString &name) { tf_rootname->setText(name); };
    v.GetRootName = [this] { return tf_rootname->text(); };
    v.ShowFloorPlanFile = [this](const QString &file) {
        tf_floorplan->setText(file);
        if (file.isEmpty()) {
            i_floorplan->clear();
            return;
        }
        QImageReader reader(file);
        const QImage img = reader.read();
        if (img.isNull()) {
            // The image is read through a QImageReader rather than loaded directly into a pixmap,
            // because the reader can say why it failed.
            MessageBoxes::Warning(tr("Cannot open file %1. \r\nReason: %2").arg(file, reader.errorString()));
            return;
        }
        // The picture fits into 300 by 150 with its proportions kept: a plan of 1200 by 400 is
        // scaled by a quarter to 300 by 100.
        i_floorplan->setPixmap(QPixmap::fromImage(img.scaled(300, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    };
    v.GetFloorPlanFile = [this] { return tf_floorplan->text(); };
    return v;
}

void TTolvaDetect::b_floorplanClick()
{
    const QString file = FChoosePicture ? FChoosePicture()
                                        : QFileDialog::getOpenFileName(this, tr("Floor plan"),
                                                                       TData::DialogStart(QStringLiteral("plan"), tf_floorplan->text()),
                                                                       TData::PictureFileFilter());
    // An empty name means the choice was cancelled, and the file already shown needs no second
    // check.
    if (file.isEmpty() || file == tf_floorplan->text())
        return;
    TData::RememberDialogFolder(QStringLiteral("plan"), file);
    // The file goes into the text field first, because the presenter's view reads the plan's path
    // from that field when the root data is synchronised. A file that fails the size check is
    // taken out of the field again.
    RootView().ShowFloorPlanFile(file);
    if (FPresenter->CheckRootImageSize(file, FansExist()))
        FPresenter->SyncRootNodeData();
    else
        tf_floorplan->clear();
}

// Handles a path that was typed in. An empty field, a file that does not exist or a presenter not
// yet made leaves the root data untouched, and the picture is drawn only after the size check has
// passed.
void TTolvaDetect::tf_floorplanExit()
{
    const QString file = tf_floorplan->text();
    if (!FPresenter || file.isEmpty() || !QFile::exists(file))
        return;
    if (FPresenter->CheckRootImageSize(file, FansExist())) {
        FPresenter->SyncRootNodeData();
        RootView().ShowFloorPlanFile(file);
    }
}

// Tells the size check whether any fan is among the groups. Without a group presenter the answer
// is true, so the plan is treated as one that may already carry fans.
bool TTolvaDetect::FansExist() const
{
    if (!FGroupPresenter)
        return true;
    for (int i = 0; i < FGroupPresenter->GetCount(); ++i)
        if (FGroupPresenter->GetGroup(i).Art == TFan)
            return true;
    return false;
}

void TTolvaDetect::tf_rootnameExit()
{
    if (FPresenter)
        FPresenter->SyncRootNodeData();
}

// ---------------------------------------------------------------------------
// Groups

TolvaDetectWizardGroupFull_Intf TTolvaDetect::GroupView()
{
    // Lets the group presenter rebuild the tree and ask for a new parent without knowing the
    // widgets. SelectNewParentGroupNode answers -1 when the operator cancels or picks nothing.
    TolvaDetectWizardGroupFull_Intf v;
    v.ClearGroupTree = [this] { ClearGroupTree(); };
    v.AddGroupToTree = [this](TGroupType t, int32_t id, int32_t parent, const QString &name, const QString &address, int32_t intf,
                              const QString &intfAdr, const QString &map) { AddGroupToTree(t, id, parent, name, address, intf, intfAdr, map); };
    v.SelectNewParentGroupNode = [this](int32_t deleted) { return SelectNewParentGroupNode(deleted); };
    return v;
}

TGroupTreeDataEntry *TTolvaDetect::GroupRow(const QModelIndex &index) const { return RowOf<TGroupTreeDataEntry>(index); }

TInterfaceTreeDataEntry *TTolvaDetect::InterfaceRow(const QModelIndex &index) const { return RowOf<TInterfaceTreeDataEntry>(index); }

// The items go before the row objects, since GroupRow would otherwise read a pointer to a freed
// row while the view still shows its item.
void TTolvaDetect::ClearGroupTree()
{
    FWaitingGroups.clear();
    FGroupModel->clear();
    FGroups.clear();
}

// Adds one group or fan, in whatever order the presenter delivers them; parent id 0 means the top
// level. A row whose parent has not arrived waits: if group 7 under 3 comes first, it is kept
// aside until 3 is added and is then put in place together with rows waiting for 7.
void TTolvaDetect::AddGroupToTree(TGroupType art, int32_t id, int32_t parentID, const QString &name, const QString &fanAddress,
                                  int32_t interfaceID, const QString &interfaceAdr, const QString &mapFileName)
{
    auto row = std::make_unique<TGroupTreeDataEntry>(art, id, parentID, name, fanAddress, interfaceID, interfaceAdr, mapFileName);
    QStandardItem *parent = nullptr;
    if (parentID == 0) {
        parent = FGroupModel->invisibleRootItem();
    } else {
        // Only groups can be parents. The type is compared as well as the id, so a fan that has
        // the same number as a group is not taken for it.
        for (const auto &g : FGroups)
            if (g->FNodeType == TGroup && g->FID == parentID) {
                parent = g->node;
                break;
            }
    }
    if (!parent) {
        FWaitingGroups.push_back(std::move(row));
        return;
    }
    QString intfText;
    if (art == TFan && interfaceID > 0 && FInterfPresenter) {
        // The address is looked up by id rather than taken from the arguments, so an interface
        // known to the presenter shows what it has now; for Bluetooth that is the MAC.
        const TInterfaceData d = FInterfPresenter->GetInterfaceFromID(interfaceID);
        intfText = d.InterfaceType == TBluetooth ? d.BluetoothMAC : d.InterfaceAdr;
    }
    auto *item = new QStandardItem(GroupRowText(*row, intfText));
    item->setForeground(GroupRowColor(*row));
    Tag(item, row.get());
    row->node = item;
    // The vector takes ownership, but the object itself does not move. Pointers stored in items
    // stay valid even when the vector grows.
    FGroups.push_back(std::move(row));
    parent->appendRow(item);
    if (art != TGroup)
        return;
    // Rows waiting for this group are added by recursion, which may remove further entries from
    // the same vector. The index is therefore worthless after a hit, and the search starts again
    // at 0. It ends because each hit takes out an entry whose parent is now in the tree.
    for (size_t i = 0; i < FWaitingGroups.size();) {
        if (FWaitingGroups[i]->FParentID == id) {
            std::unique_ptr<TGroupTreeDataEntry> w = std::move(FWaitingGroups[i]);
            FWaitingGroups.erase(FWaitingGroups.begin() + long(i));
            AddGroupToTree(w->FNodeType, w->FID, w->FParentID, w->FName, w->FFanAddress, w->FInterfaceID, w->FInterfaceAdr, w->FMapFileName);
            i = 0;
        } else {
            ++i;
        }
    }
}

// Asks which group takes over the contents of a deleted one. The dialog is filled by the same
// presenter through its own view, and the test it is given lets it recognise groups below a
// deleted parent.
int32_t TTolvaDetect::SelectNewParentGroupNode(int32_t deletedGroupID)
{
    TUpDetectWizardGroupPresenter *gp = FGroupPresenter.get();
    Tf_TolvaDetectWizardSelectParentGroup dlg(this, [gp](int32_t id) { return gp->HasDeletedParent(id); }, deletedGroupID);
    gp->ShowGroups(dlg.View());
    dlg.ExpandAll();
    if (dlg.exec() != QDialog::Accepted)
        return -1;
    const TUpDetectWizardGroupDataEntry *chosen = dlg.GetNewParentGroup();
    return chosen ? chosen->FID : -1;
}

void TTolvaDetect::ShowGroupTree(TGroupManagementMode mode)
{
    QWidget *panel = mode == gmManagement ? FGroupPanel : FGroupSelectPanel;
    // Both group pages share one tree, which moves to the panel of the page being shown. Qt hides
    // a widget when its parent changes, so it has to be shown again.
    if (FGroupHolder->parentWidget() != panel) {
        FGroupHolder->setParent(panel);
        panel->layout()->addWidget(FGroupHolder);
        FGroupHolder->show();
    }
    a_AddGroup->setToolTip(tr("Add one or more subgroups to selected group"));
    // The tree is filled in management mode even for the selection page. In select-only mode
    // GroupCurrentChanged would refuse a root that has subgroups and the initial focus could not
    // be set. The real mode is put in place further down.
    FGroupMode = gmManagement;
    // The root row shows the name and the plan chosen on the floor-plan page
    // of this run, not those the database held when the assistant opened.
    if (FPresenter) {
        FGroupPresenter->SetRootName(FPresenter->Data()->GetRootName());
        FGroupPresenter->SetRootFloorPlan(FPresenter->Data()->GetRootFloorPlan());
    }
    VST_Groups->setUpdatesEnabled(false);
    FGroupPresenter->ShowGroups();
    VST_Groups->setUpdatesEnabled(true);
    VST_Groups->expandAll();
    if (FGroupModel->rowCount() > 0) {
        VST_Groups->selectionModel()->setCurrentIndex(FGroupModel->index(0, 0), QItemSelectionModel::ClearAndSelect);
        VST_Groups->setFocus();
    }
    GroupFocusChanged();
    // From here on only a group without subgroups may lead on to the next page. The management
    // actions that GroupFocusChanged has just enabled are switched off again.
    if (mode == gmSelectOnly) {
        FGroupMode = gmSelectOnly;
        b_next->setEnabled(false);
        for (QAction *a : {a_AddGroup, a_DeleteGroup, a_RenameGroup})
            a->setEnabled(false);
        // A group without subgroups focused already may continue.
        if (TGroupTreeDataEntry *r = FocusedGroup(); r && !FGroupPresenter->HasSubGroups(r->FID))
            b_next->setEnabled(true);
    }
}

TGroupTreeDataEntry *TTolvaDetect::FocusedGroup() const
{
    TGroupTreeDataEntry *r = GroupRow(VST_Groups->currentIndex());
    return r && r->FNodeType == TGroup ? r : nullptr;
}

// The group that found fans go to: the focused one, or the presenter's first fan group when no
// group row has the focus.
int32_t TTolvaDetect::TargetGroup() const
{
    if (TGroupTreeDataEntry *r = FocusedGroup())
        return r->FID;
    return FGroupPresenter->GetFirstFanGroup();
}

void TTolvaDetect::GroupFocusChanged()
{
    TGroupTreeDataEntry *r = FocusedGroup();
    if (FGroupMode == gmSelectOnly) {
        b_next->setEnabled(r && !FGroupPresenter->HasSubGroups(r->FID));
        return;
    }
    if (!r)
        return;
    QStandardItem *item = r->node;
    // The first child stands for all of them: a group without children or with subgroups may take
    // more groups, one that holds fans may not. Deleting and renaming stay possible in all three
    // cases.
    if (item->rowCount() == 0) {
        a_AddGroup->setEnabled(true);
        a_DeleteGroup->setEnabled(true);
        a_RenameGroup->setEnabled(true);
        a_AddGroup->setToolTip(tr("Add one or more subgroups to selected group"));
    } else if (GroupRow(item->child(0)->index())->FNodeType == TFan) {
        a_AddGroup->setEnabled(false);
        a_DeleteGroup->setEnabled(true);
        a_RenameGroup->setEnabled(true);
        a_AddGroup->setToolTip(tr("Cannot add group(s) because selected group already contains fans"));
    } else {
        a_AddGroup->setEnabled(true);
        a_DeleteGroup->setEnabled(true);
        a_RenameGroup->setEnabled(true);
    }
}

// A fan row, or on the selection page a group with subgroups, cannot be
// chosen: the focus goes back to the row before.
void TTolvaDetect::GroupCurrentChanged(const QModelIndex &now, const QModelIndex &before)
{
    TGroupTreeDataEntry *r = GroupRow(now);
    bool refused = !r || r->FNodeType == TFan;
    if (!refused && FGroupMode == gmSelectOnly && FGroupPresenter && FGroupPresenter->HasSubGroups(r->FID))
        refused = true;
    if (refused && now.isValid()) {
        // Setting the focus back would raise the same signal and enter this handler a second time,
        // so the selection model is silenced for the moment.
        QSignalBlocker block(VST_Groups->selectionModel());
        VST_Groups->selectionModel()->setCurrentIndex(before, QItemSelectionModel::ClearAndSelect);
        return;
    }
    GroupFocusChanged();
}

void TTolvaDetect::a_AddGroupExecute()
{
    // The dialog is made on first use and then kept as a child of this window, so the fields still
    // hold the last entry and are reset before each showing.
    if (!f_NewGroup) {
        f_NewGroup = new Tf_TolvaDetectNewGroup(this, true, tr("Create new groups"));
        f_NewGroup->setObjectName(QStringLiteral("f_NewGroup"));
    }
    f_NewGroup->SetName(QString());
    f_NewGroup->tf_number->setText(QStringLiteral("1"));
    const bool ok = f_NewGroup->exec() == QDialog::Accepted;
    f_NewGroup->hide();
    if (!ok)
        return;
    // With no group in focus the new groups go under the row that was added to the tree first. An
    // empty tree offers no parent, and nothing is created.
    TGroupTreeDataEntry *parent = FocusedGroup();
    if (!parent && !FGroups.empty())
        parent = FGroups.front().get();
    if (!parent)
        return;
    FGroupPresenter->CreateNewGroups(f_NewGroup->GetName(), f_NewGroup->GetCount(), parent->FID);
    VST_Groups->expandAll();
    if (FGroupModel->rowCount() > 0)
        VST_Groups->selectionModel()->setCurrentIndex(FGroupModel->index(0, 0), QItemSelectionModel::ClearAndSelect);
    GroupFocusChanged();
}

void TTolvaDetect::a_DeleteGroupExecute()
{
    TGroupTreeDataEntry *r = FocusedGroup();
    if (!r)
        return;
    // A top-level item has no parent item, so the first row without one is the root.
    if (!r->node->parent() && r->node->row() == 0) {
        MessageBoxes::Error(tr("Root node may not be deleted!"));
        return;
    }
    // Fans found in this run still carry the old group id. The callback moves them to the group
    // that takes over; it does nothing while there is no fan presenter.
    TUpDetectWizardFanPresenter *fp = FFanPresenter.get();
    FGroupPresenter->DeleteGroup(r->FID, [fp](int32_t o, int32_t n) {
        if (fp)
            fp->ReplaceGroupID(o, n);
    });
    VST_Groups->expandAll();
    if (FGroupModel->rowCount() > 0)
        VST_Groups->selectionModel()->setCurrentIndex(FGroupModel->index(0, 0), QItemSelectionModel::ClearAndSelect);
    GroupFocusChanged();
}

void TTolvaDetect::a_RenameGroupExecute()
{
    TGroupTreeDataEntry *r = FocusedGroup();
    if (!r)
        return;
    if (!f_RenameGroup) {
        f_RenameGroup = new Tf_TolvaDetectNewGroup(this, false, tr("Rename group"));
        f_RenameGroup->setObjectName(QStringLiteral("f_RenameGroup"));
    }
    f_RenameGroup->SetName(r->FName);
    const bool ok = f_RenameGroup->exec() == QDialog::Accepted;
    f_RenameGroup->hide();
    if (!ok)
        return;
    // The id is copied because the presenter can rebuild the tree, and ClearGroupTree frees the
    // row r points to. After the rename the row is found again by its id, never through r.
    const int32_t id = r->FID;
    r->FName = f_RenameGroup->GetName();
    FGroupPresenter->RenameGroup(id, f_RenameGroup->GetName());
    VST_Groups->expandAll();
    for (const auto &g : FGroups)
        if (g->FNodeType == TGroup && g->FID == id)
            VST_Groups->selectionModel()->setCurrentIndex(g->node->index(), QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------
// Interface converters

TolvaDetectWizardInterfaces_Intf TTolvaDetect::InterfaceView()
{
    TolvaDetectWizardInterfaces_Intf v;
    v.ClearInterfaceList = [this] { ClearInterfaceList(); };
    v.AddInterfaceToList = [this](const TInterfaceData &d, int32_t id, int32_t parent) { AddInterfaceToList(d, id, parent); };
    v.SelectNewParentInterfaceNode = [this](int32_t deleted, int32_t stack) { return SelectNewParentInterfaceNode(deleted, stack); };
    // Whether an interface is in use depends on the fans stored among the groups, so the question
    // goes to the group presenter. That one exists from the constructor on and is thus there
    // before this view is used.
    v.IsInterfaceInUse = [this](int32_t id) { return FGroupPresenter->IsInterfaceInUse(id); };
    return v;
}

// The selection page's items point to the same row objects, so its model is emptied as well before
// the rows are freed. Removing rows instead of clearing keeps the column headings of the converter
// list.
void TTolvaDetect::ClearInterfaceList()
{
    FWaitingInterfaces.clear();
    FSelectionModel->clear();
    FInterfaceModel->removeRows(0, FInterfaceModel->rowCount());
    FInterfaces.clear();
}

// Builds a tree of two levels: computers at the top, and below each the interfaces whose parent id
// equals the computer's id. The row remembers its first cell as its node, to which children are
// appended.
void TTolvaDetect::AddInterfaceToList(const TInterfaceData &data, int32_t id, int32_t parentID)
{
    auto row = RowFromRecord(data, id, parentID);
    if (row->EntryType() == TInterfaceEntryType::TComputer) {
        const QList<QStandardItem *> items = InterfaceItems(row.get());
        row->node = items.first();
        FInterfaceModel->appendRow(items);
        FInterfaces.push_back(std::move(row));
        return;
    }
    // On the converter page an interface in the list is enough to go on, so Next is enabled. On
    // other pages the button keeps its state, because the list may also be refilled from there.
    b_next->setEnabled(FStateMachine && FStateMachine->CurrentStep == pInterfaceConverter ? true : b_next->isEnabled());
    for (const auto &c : FInterfaces)
        if (c->EntryType() == TInterfaceEntryType::TComputer && c->ComputerID() == parentID) {
            const QList<QStandardItem *> items = InterfaceItems(row.get());
            row->node = items.first();
            c->node->appendRow(items);
            FInterfaces.push_back(std::move(row));
            return;
        }
    FWaitingInterfaces.push_back(std::move(row));
}

// Asks for an interface that can take over the fans of a deleted one and moves the stored fans as
// soon as a choice is made. The result -1 means that nothing was chosen and nothing was moved.
int32_t TTolvaDetect::SelectNewParentInterfaceNode(int32_t deletedInterfaceID, int32_t stackID)
{
    TUpDetectWizardGroupPresenter *gp = FGroupPresenter.get();
    Tf_TolvaDetectWizardSelectParentConverter dlg(this, deletedInterfaceID, [gp](int32_t o, int32_t n) { return gp->CanMoveFansInterface(o, n); });
    FInterfPresenter->ShowInterfaces(dlg.View(), stackID);
    dlg.ExpandAll();
    if (dlg.exec() != QDialog::Accepted)
        return -1;
    const int32_t chosen = dlg.GetNewParentInterface();
    if (chosen != -1)
        gp->MoveFansInterface(deletedInterfaceID, chosen);
    return chosen;
}

void TTolvaDetect::ShowConverters()
{
    // Refreshes InterfaceCount in the state machine, which is read two lines below to decide
    // whether there is anything to remove or edit.
    CopyChoices();
    a_AddConverter->setEnabled(FInterfPresenter->IsAddingAllowed());
    const bool some = FStateMachine && FStateMachine->InterfaceCount >= 1;
    a_RemoveConverter->setEnabled(some);
    a_EditConverter->setEnabled(some);
    FInterfPresenter->ShowInterfaces();
    VST_Interfaces->expandAll();
}

// On the converter page only a real converter may be edited or replaced.
void TTolvaDetect::InterfaceFocusChanged(const QModelIndex &now)
{
    TInterfaceTreeDataEntry *r = InterfaceRow(now);
    if (FPages.value(CurrentPage()) == FPages.value(pInterfaceConverter))
        a_EditConverter->setEnabled(r && r->EntryType() == TInterfaceEntryType::TInterface && !IsSimulatorRow(*r));
}

void TTolvaDetect::a_AddConverterExecute()
{
    if (FAddConverter) {
        FAddConverter(this);
    } else {
        // The computer of the focused row, else the first computer.
        int32_t computer = 1;
        if (TInterfaceTreeDataEntry *r = InterfaceRow(VST_Interfaces->currentIndex()))
            computer = r->ComputerID();
        else
            for (const auto &r : FInterfaces)
                if (r->EntryType() == TInterfaceEntryType::TComputer) {
                    computer = r->ComputerID();
                    break;
                }
        Tf_TolvaDetectInterface dlg(this, FInterfPresenter.get(), computer);
        dlg.exec();
    }
    FInterfPresenter->ShowInterfaces();
    VST_Interfaces->expandAll();
    // A small fab works with one converter, so adding is switched off once there is one, even if
    // the presenter would allow more.
    const bool smallFull = FStateMachine && FStateMachine->DialogMode == dmSmall && FInterfPresenter->GetInterfaceOnlyCount() >= 1;
    a_AddConverter->setEnabled(FInterfPresenter->IsAddingAllowed() && !smallFull);
    // The count and the next position depend on the choices held by the machine, so they are
    // copied again after the dialog has changed the list.
    CopyChoices();
    const bool some = FStateMachine && FStateMachine->InterfaceCount >= 1;
    a_RemoveConverter->setEnabled(some);
    a_EditConverter->setEnabled(some);
    if (FStateMachine && FStateMachine->CurrentStep == pInterfaceConverter)
        b_next->setEnabled(FStateMachine->GetNextPosition() != pNone);
}

void TTolvaDetect::a_RemoveConverterExecute()
{
    const QModelIndexList selected = VST_Interfaces->selectionModel()->selectedRows();
    TInterfaceTreeDataEntry *r = InterfaceRow(VST_Interfaces->currentIndex());
    // The current row alone is not enough: it can outlast the selection, so exactly one row must
    // be selected too.
    if (selected.size() != 1 || !r) {
        MessageBoxes::Error(tr("Something has to be selected first!"));
        return;
    }
    if (r->EntryType() != TInterfaceEntryType::TInterface) {
        MessageBoxes::Error(tr("Selected entry is no interface converter!"));
        return;
    }
    // The id is copied first, because deleting can refill the list through the presenter's view
    // and free the row r points to.
    const int32_t oldID = r->InterfaceID();
    // A negative result means that no other interface could take the fans, a positive one is the
    // id of the interface that did, and 0 means no stored fan was affected.
    const int32_t taker = FInterfPresenter->DeleteInterface(oldID);
    if (taker < 0) {
        MessageBoxes::Error(tr("Deletion impossible. Cannot move the fans at \r\nthis interface to another interface!"));
        return;
    }
    if (taker > 0) {
        const TInterfaceData d = FInterfPresenter->GetInterfaceFromID(taker);
        // Fans found in this run follow the stored ones: if 4 is removed and 6 takes over, those
        // listed on 4 are rewritten to 6 with its address, or its MAC for Bluetooth.
        FFanPresenter->ReplaceInterface(oldID, taker, d.InterfaceType == TBluetooth ? d.BluetoothMAC : d.InterfaceAdr);
    } else {
        // No stored fan uses it; fans found on it in this run go with it.
        FFanData->DeleteFans(oldID);
    }
    VST_Interfaces->expandAll();
}

void TTolvaDetect::a_EditConverterExecute()
{
    const QModelIndexList selected = VST_Interfaces->selectionModel()->selectedRows();
    TInterfaceTreeDataEntry *r = InterfaceRow(VST_Interfaces->currentIndex());
    if (selected.size() != 1 || !r) {
        MessageBoxes::Error(tr("Something has to be selected first!"));
        return;
    }
    if (r->EntryType() != TInterfaceEntryType::TInterface) {
        MessageBoxes::Error(tr("Selected entry is no interface converter!"));
        return;
    }
    if (FEditConverter) {
        FEditConverter(this, r->InterfaceID());
    } else {
        Tf_TolvaDetectInterface dlg(this, FInterfPresenter.get(), r->ComputerID(), r->InterfaceID());
        // A dialog that refused at once (rights) has nothing to show.
        if (dlg.FStep != 0)
            dlg.exec();
    }
    // Refills the list so that edited values show. This frees the old rows, so r must not be used
    // from here on.
    FInterfPresenter->ShowInterfaces();
    VST_Interfaces->expandAll();
}

void TTolvaDetect::FillInterfaceSelection()
{
    // A choice already made is kept. The selection page and the check after it both call this, and
    // refilling on the second call would throw the operator's choice back to the first interface.
    if (vst_InterfaceSelection->currentIndex().isValid())
        return;
    // No rows yet means the converter page has not filled the list in this run, so it is filled
    // now. That also enables the converter actions, which are taken back unless the fab is large.
    if (FInterfaces.empty()) {
        ShowConverters();
        if (FStateMachine->DialogMode != dmLarge) {
            a_RemoveConverter->setEnabled(false);
            a_EditConverter->setEnabled(false);
        }
    }
    FSelectionModel->clear();
    FSelectionModel->setHorizontalHeaderLabels({tr("Type"), tr("Address"), tr("Bus protocol")});
    // Two passes, computers before interfaces, so each interface finds its parent whatever the
    // order in the vector. An item can belong to one model only, so new items are made here, while
    // the row objects and their nodes stay those of the converter list.
    QHash<int32_t, QStandardItem *> computers;
    for (const auto &r : FInterfaces)
        if (r->EntryType() == TInterfaceEntryType::TComputer) {
            const QList<QStandardItem *> items = InterfaceItems(r.get());
            computers.insert(r->ComputerID(), items.first());
            FSelectionModel->appendRow(items);
        }
    for (const auto &r : FInterfaces)
        if (r->EntryType() == TInterfaceEntryType::TInterface)
            if (QStandardItem *c = computers.value(r->ComputerID()))
                c->appendRow(InterfaceItems(r.get()));
    vst_InterfaceSelection->expandAll();
    // Starts with the first interface of the first computer, since a computer itself cannot be
    // addressed; with none below it, nothing is selected.
    if (FSelectionModel->rowCount() > 0 && FSelectionModel->item(0)->rowCount() > 0)
        vst_InterfaceSelection->selectionModel()->setCurrentIndex(FSelectionModel->item(0)->child(0)->index(),
                                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------------------
// Fans

TolvaDetectWizardFans TTolvaDetect::FanView()
{
    TolvaDetectWizardFans v;
    SetFanRowCallbacks(v);
    SetSearchStateCallbacks(v);
    SetFanQuestions(v);
    return v;
}

// The rows of the fan list and of the automatic addressing's list.
void TTolvaDetect::SetFanRowCallbacks(TolvaDetectWizardFans &v)
{
    v.ClearPreconfiguredFans = [this] {
        FFanModel->removeRows(0, FFanModel->rowCount());
        FFans.clear();
    };
    v.ClearAutoAddressedFans = [this] {
        FAutoModel->removeRows(0, FAutoModel->rowCount());
        FFans.clear();
    };
    v.AddFan = [this](const QString &address, const QString &protocol, const QString &intfAddress, const QString &type, int32_t intfID,
                      int32_t protocolID, TFanEntryType entryType) {
        AddFanRow(std::make_unique<TFanListDataEntry>(address, protocolID, protocol, intfID, intfAddress, type, entryType), FFanModel);
    };
    v.AddFanAutoaddress = [this](const QString &temporary, const QString &serial) {
        // At this point only the serial number and the temporary address are known. The final
        // address is filled in later by ChangeFanAutoaddress, which finds the row by its serial
        // number.
        auto row = std::make_unique<TFanListDataEntry>(serial);
        row->FTempAddress = temporary;
        AddFanRow(std::move(row), FAutoModel);
    };
    v.ChangeFanAutoaddress = [this](const QString &temporary, const QString &final, const QString &serial) {
        // The vector holds rows of both lists, so the model is compared along with the serial
        // number. Columns 1 and 2 are the temporary and the final address, as laid out in
        // AddFanRow.
        for (const auto &r : FFans)
            if (r->FSerialNumber == serial && r->node && r->node->model() == FAutoModel) {
                r->FTempAddress = temporary;
                r->FFanAddress = final;
                const int row = r->node->row();
                FAutoModel->item(row, 1)->setText(temporary);
                FAutoModel->item(row, 2)->setText(final);
            }
    };
}

// The progress of a search, its end and the state of the search page.
void TTolvaDetect::SetSearchStateCallbacks(TolvaDetectWizardFans &v)
{
    v.UpdateProgress = [this](int percent, const QString &timeLeft) {
        switch (CurrentPage()) {
        case pAddSingleFan:
        case pAddMultipleFansPreconfigured:
        case pAddMultipleFansUnconfigured:
            g_search->setValue(percent);
            // A stopped search keeps saying so; its last estimate is void.
            if (!FSearchStopped)
                l_timeleft->setText(timeLeft.isEmpty() ? QString() : tr("Estimated time left: %1").arg(timeLeft));
            break;
        case pSelfdescribingFeatures:
            g_features->setValue(percent);
            l_featurestime->setText(timeLeft.isEmpty() ? QString() : tr("Estimated time left: %1").arg(timeLeft));
            break;
        case pSave:
            g_save->setValue(percent);
            // Saving runs without returning to the event loop, so the bar is drawn at once instead
            // of waiting for a paint event.
            g_save->repaint();
            break;
        default: break;
        }
    };
    // The end of a search is guarded, so an error while the page is updated or the next step is
    // taken does not travel back into the presenter that called.
    v.Finished = [this] { Guarded("Finished", [this] { FanFinished(); }); };
    v.DisableCancelSearch = [this] { a_StopSearch->setEnabled(false); };
    v.FinishedAutoAddressSearch = [this] { l_autoprogress->setText(QStringLiteral("2/2")); };
    v.FinishedAutoaddressing = [this] {
        b_back->setEnabled(true);
        b_next->setEnabled(true);
        b_cancel->setEnabled(true);
        l_autoprogress->setText(tr("Completed"));
        l_autoprogress->setStyleSheet(QStringLiteral("color: green"));
        a_CancelAutoaddressing->setEnabled(false);
        FFanPresenter->CancelMODBUSAutoaddressing();
    };
    v.DisplayLastFanAddress = [this] {
        l_connectnext->hide();
        l_lastaddress->show();
        // Once the last address is given out, the search ends through the same handler as the Stop
        // button, with its wait cursor and its stopped mark.
        Guarded("DisplayLastFanAddress", [this] { a_StopSearchExecute(); });
    };
    v.MayConnectNext = [this] {
        l_searching->hide();
        a_StopSearch->setEnabled(true);
        a_StartSearch->setEnabled(false);
        b_next->setEnabled(false);
        b_back->setEnabled(false);
        b_cancel->setEnabled(false);
        // After the last address has been reported there is no further fan to connect, so the
        // prompt stays away. isHidden asks for the label's own flag, which does not depend on
        // whether its page is on screen.
        if (l_lastaddress->isHidden())
            l_connectnext->show();
    };
    v.SwitchToRangeSearch = [this] {
        l_searching->hide();
        l_connectnext->hide();
        // Called only when the fan panel still sits on another page. On the right page a second
        // call would reset the actions of the running search and set up the view again.
        if (QWidget *page = FPages.value(pAddMultipleFansUnconfigured); FFanPanel->parentWidget() != page && CurrentPage() == pAddMultipleFansUnconfigured)
            EnterSearchPage(page);
        FProgressPanel->show();
        g_search->show();
        FProgressPanel->repaint();
    };
    v.SwitchToInitialSearch = [this] {
        l_connectnext->show();
        l_searching->hide();
    };
}

// The questions and errors a search puts to the operator.
void TTolvaDetect::SetFanQuestions(TolvaDetectWizardFans &v)
{
    v.ChangeFanAddressQuery = [](const QString &found, const QString &future, const QString &intf) {
        return MessageBoxes::Show(MessageBoxes::Kind::Question,
                                  tr("A fan with this address is already present on the same\r\ninterface. The new fan may only be added if "
                                     "his address\r\nis changed first. Shall Ventiq do that for you?\r\nCurrent address of fan: %1\r\nFuture "
                                     "address of fan: %2\r\nInterface: %3")
                                      .arg(found, future, intf),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
    v.NoFreeAddressAvailableError = [](const QString &found, const QString &intf) {
        MessageBoxes::Error(tr("The fan cannot be added to the fab because\r\nthere is no free address available.\r\ncurrent address of the fan: "
                               "%1\r\nInterface: %2")
                                .arg(found, intf));
    };
    v.AskIfFanConnected = [this] {
        // The small fab scans up to 5 groups and the large one up to 255. Without a machine or in
        // CSV mode the number stays blank.
        const QString groups = !FStateMachine || FStateMachine->DialogMode == dmCSV
                                   ? QString()
                                   : (FStateMachine->DialogMode == dmSmall ? QStringLiteral("5") : QStringLiteral("255"));
        return MessageBoxes::Show(MessageBoxes::Kind::Question,
                                  tr("No fan found at factory default address.\r\nScan accessible address range (247 fans (MODBUS)\r\nor up to "
                                     "%1 groups (ruvoBUS))?")
                                      .arg(groups),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
    v.AskIfBroadcastSearch = [] {
        return MessageBoxes::Show(MessageBoxes::Kind::Question,
                                  tr("No fan found in free address range.\r\nYou may continue by searching via broadcast (ruvoBUS)\r\nor in the "
                                     "already used address range (MODBUS).\r\nContinue search? (requires that only a single fan is connected)"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
}

// The cells depend on the list: serial number, temporary and final address for automatic
// addressing; address, protocol, interface and type otherwise. A missing serial number is only
// displayed as not determined; the row keeps the empty text. The model owns the items, FFans the
// row.
void TTolvaDetect::AddFanRow(std::unique_ptr<TFanListDataEntry> row, QStandardItemModel *model)
{
    QList<QStandardItem *> items;
    if (model == FAutoModel) {
        items = {new QStandardItem(row->FSerialNumber.isEmpty() ? tr("Not determined") : row->FSerialNumber), new QStandardItem(row->FTempAddress),
                 new QStandardItem(row->FFanAddress)};
    } else {
        items = {new QStandardItem(row->FFanAddress), new QStandardItem(row->FProtocolName), new QStandardItem(row->FInterfaceAdr),
                 new QStandardItem(row->FFanType)};
        if (row->FEntryType != feDeleted)
            for (QStandardItem *i : items)
                i->setForeground(FanRowColor(row->FEntryType));
    }
    for (QStandardItem *i : items)
        Tag(i, row.get());
    row->node = items.first();
    model->appendRow(items);
    FFans.push_back(std::move(row));
}

void TTolvaDetect::SortFanList(int column)
{
    std::vector<TFanListDataEntry *> rows;
    // The rows of automatic addressing are in the same vector and are left out here.
    for (const auto &r : FFans)
        if (r->node && r->node->model() == FFanModel)
            rows.push_back(r.get());
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    // Descending order swaps the arguments instead of negating the result. A negated less-than
    // would be true for equal rows and break the strict ordering the sort relies on.
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](const TFanListDataEntry *a, const TFanListDataEntry *b) {
        return ascending ? FanRowLess(*a, *b, column) : FanRowLess(*b, *a, column);
    });
    // Rebuild the model in the new order; the rows keep their objects.
    QList<QList<QStandardItem *>> taken;
    // takeRow hands over the items without deleting them, so their pointers and colours survive.
    // The row number is asked anew each time, because each removal shifts the rows below it.
    for (TFanListDataEntry *r : rows)
        taken << FFanModel->takeRow(r->node->row());
    for (TFanListDataEntry *r : rows)
        for (const QList<QStandardItem *> &items : taken)
            if (items.first() == r->node)
                FFanModel->appendRow(items);
    // The header shows the order just applied, then the order is turned for the next call. The
    // turn does not depend on the column: a click on another column after an ascending sort sorts
    // descending.
    VST_Preconfigured->header()->setSortIndicator(column, FSortOrder);
    FSortOrder = ascending ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void TTolvaDetect::EnterSearchPage(QWidget *page)
{
    if (FFanPanel->parentWidget() != page) {
        FFanPanel->setParent(page);
        // The cast is unchecked and needed for the stretch argument, so a page passed in here must
        // have a QVBoxLayout.
        static_cast<QVBoxLayout *>(page->layout())->addWidget(FFanPanel, 1);
        FFanPanel->show();
    }
    FProgressPanel->show();
    g_search->hide();
    l_searching->hide();
    l_connectnext->hide();
    l_lastaddress->hide();
    a_StartSearch->setEnabled(true);
    a_RemoveFan->setEnabled(true);
    a_StopSearch->setEnabled(false);
    // Set up last, when the panel is in place and the old messages are hidden. Fans are listed for
    // the focused group, or for the first fan group.
    FFanPresenter->InitView(TargetGroup());
}

// Locks the dialog for the length of a search: only Stop stays usable, and FMayClose keeps the
// window from closing. FanFinished is the counterpart, so a control locked here must be released
// there.
void TTolvaDetect::a_StartSearchExecute()
{
    FSearchStopped = false;
    g_search->setValue(0);
    g_search->show();
    FMayClose = false;
    b_back->setEnabled(false);
    b_next->setEnabled(false);
    b_cancel->setEnabled(false);
    a_StartSearch->setEnabled(false);
    a_RemoveFan->setEnabled(false);
    a_StopSearch->setEnabled(true);
    switch (CurrentPage()) {
    case pAddSingleFan:
        l_nofan->hide();
        l_searching->setText(tr("Searching, please wait..."));
        l_searching->show();
        l_singleinstruction->show();
        break;
    case pAddMultipleFansUnconfigured:
        l_searching->setText(tr("Searching, please connect fan or click \"Stop search\" to cancel."));
        l_searching->show();
        l_connectnext->hide();
        l_lastaddress->hide();
        break;
    default: break;
    }
    // The search begins only when this timer fires. Returning to the event loop first lets the
    // label and the progress bar appear before the presenter starts work.
    FDelayedAction->start();
}

// The search of the current page, started by the delayed action.
void TTolvaDetect::StartPageSearch()
{
    // A small fab puts its fans into its first fan group; otherwise the focused group is used,
    // with -1 when no group has the focus.
    const int32_t group =
        FStateMachine->DialogMode == dmSmall ? FGroupPresenter->GetFirstFanGroup() : (FocusedGroup() ? FocusedGroup()->FID : -1);
    switch (CurrentPage()) {
    case pAddSingleFan: FFanPresenter->StartDetectBroadcastSingle(group); break;
    case pAddMultipleFansPreconfigured: FFanPresenter->StartDetectPreassigned(FStateMachine->DialogMode, group); break;
    case pAddMultipleFansUnconfigured: FFanPresenter->StartDetectMultipleInitial(FStateMachine->DialogMode, group); break;
    default: break;
    }
}

void TTolvaDetect::a_StopSearchExecute()
{
    // Override cursors form a stack. The flag lets repeated stops push one cursor only, which the
    // single restore in FanFinished then removes.
    if (!FCursorSaved) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FCursorSaved = true;
    }
    // Set before the cancel, so progress reports still coming in do not write an estimate over the
    // stopped message.
    FSearchStopped = true;
    l_timeleft->setText(tr("Search stopped"));
    FFanPresenter->CancelDetect();
    // A short local event loop lets pending events, such as the end of the search, be handled
    // before this handler returns.
    QEventLoop wait;
    QTimer::singleShot(100, &wait, &QEventLoop::quit);
    wait.exec();
}

void TTolvaDetect::a_RemoveFanExecute()
{
    // The row pointers are collected first, because each removal shifts the indexes of the
    // selection. For each fan the presenter is told while the row still holds its interface and
    // address, then the items go, and the row object last.
    std::vector<TFanListDataEntry *> gone;
    for (const QModelIndex &i : VST_Preconfigured->selectionModel()->selectedRows())
        if (TFanListDataEntry *r = RowOf<TFanListDataEntry>(i))
            gone.push_back(r);
    for (TFanListDataEntry *r : gone) {
        FFanPresenter->DeleteFan(r->FInterfaceID, r->FFanAddress);
        FFanModel->removeRow(r->node->row());
        FFans.erase(std::remove_if(FFans.begin(), FFans.end(), [r](const auto &p) { return p.get() == r; }), FFans.end());
    }
}

void TTolvaDetect::a_CancelAutoaddressingExecute()
{
    a_CancelAutoaddressing->setEnabled(false);
    FFanPresenter->CancelMODBUSAutoaddressing();
    l_autoprogress->setText(tr("Cancelled"));
    // Gives back the navigation that CheckAutoaddressing and the entry to the addressing page had
    // locked.
    b_back->setEnabled(true);
    b_next->setEnabled(true);
    b_cancel->setEnabled(true);
}

void TTolvaDetect::FanFinished()
{
    // Undoes the wait cursor only if a stop has set it; a search that ends by itself never pushed
    // one.
    if (FCursorSaved) {
        QApplication::restoreOverrideCursor();
        FCursorSaved = false;
    }
    // The same callback also reports the end of the feature collection. That page has no search
    // controls to release and steps on at once.
    if (CurrentPage() == pSelfdescribingFeatures) {
        b_next->setEnabled(true);
        b_back->setEnabled(true);
        DoContinue();
        return;
    }
    FMayClose = true;
    l_searching->hide();
    l_connectnext->hide();
    l_lastaddress->hide();
    b_back->setEnabled(true);
    b_next->setEnabled(true);
    b_cancel->setEnabled(true);
    a_StartSearch->setEnabled(true);
    a_RemoveFan->setEnabled(true);
    a_StopSearch->setEnabled(false);
    g_search->hide();
    // A search for a single fan that leaves the list empty shows the no-fan message in place of
    // the instruction.
    if (CurrentPage() == pAddSingleFan && FFanModel->rowCount() == 0) {
        l_nofan->show();
        l_searching->hide();
        l_singleinstruction->hide();
    }
}

// Leaves its answer in the machine's CanAutoaddress: false if the mode could not be started or is
// not possible, true otherwise. It only prepares the addressing; the step that follows the call
// moves on, and the addressing page does the work.
void TTolvaDetect::CheckAutoaddressing()
{
    b_next->setEnabled(false);
    l_pleasewait->show();
    TInterfaceTreeDataEntry *r = InterfaceRow(vst_InterfaceSelection->currentIndex());
    // Without a selected interface the start is asked for with -1; an exception from it counts as
    // not started, so both kinds of failure end in the same message.
    const int32_t intf = r ? r->InterfaceID() : -1;
    const int32_t group = FocusedGroup() ? FocusedGroup()->FID : FGroupPresenter->GetFirstFanGroup();
    FFanPresenter->SetFCLSend(TFCLSend());
    bool started = false;
    try {
        started = FFanPresenter->StartMODBUSAutoaddressing(intf, group);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("StartMODBUSAutoaddressing"), e);
    }
    if (!started) {
        l_pleasewait->hide();
        MessageBoxes::Error(tr("Autoaddressing mode could not be initialized properly."));
        FStateMachine->CanAutoaddress = false;
        return;
    }
    if (FFanPresenter->CheckAutoaddressingPossible()) {
        b_back->setEnabled(false);
        b_next->setEnabled(false);
        b_cancel->setEnabled(false);
        l_autoprogress->setText(QStringLiteral("1/2"));
        l_autoprogress->setStyleSheet(QStringLiteral("color: black"));
        FStateMachine->CanAutoaddress = true;
    } else {
        // The mode was started for the test, so it has to be ended again when addressing turns out
        // not to be possible.
        FFanPresenter->CancelMODBUSAutoaddressing();
        b_next->setEnabled(true);
        FStateMachine->CanAutoaddress = false;
    }
}

// ---------------------------------------------------------------------------
// Saving

int TTolvaDetect::SaveStatusImage(int step) const { return l_savestatus[step]->property("ImageIndex").toInt(); }

void TTolvaDetect::SetSaveStatus(int step, int image)
{
    // The number is kept as a property for SaveStatusImage and also picks the mark: 1 is done, 2
    // failed, 3, 4, 5 and 7 in progress, 0 and 6 waiting. It must lie between 0 and 7. The text is
    // built from the stored base text, so marks do not pile up when a step changes state.
    l_savestatus[step]->setProperty("ImageIndex", image);
    const char *marks[] = {"·", "✔", "✘", "…", "…", "…", "·", "…"};
    const QString base = l_savestatus[step]->property("BaseText").toString();
    l_savestatus[step]->setText(QString::fromUtf8(marks[image]) + QLatin1Char(' ') + base);
}

void TTolvaDetect::ReportSaveFailure(TSaveResult r)
{
    // Only these two results have a message; any other value passes silently.
    if (r == rPermission)
        MessageBoxes::Error(tr("No permission for needed functionality"));
    else if (r == rError)
        MessageBoxes::Error(tr("General error during save operation"));
}

// The status lines and the progress show before the next step runs.
void TTolvaDetect::PaintSaveProgress()
{
    repaint();
    // Pending events are handled so the window keeps up during the save, but clicks and keys are
    // held back; otherwise a second click on the button could start a step in the middle of
    // saving.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// New fans get their places on the floor plans, the root's plan being the
// one chosen in this run.
void TTolvaDetect::PlaceNewFans()
{
    FGroupPresenter->SetRootFloorPlan(FPresenter->Data()->GetRootFloorPlan());
    Guarded("AutogenerateFanPositions", [this] {
        // A mark takes at least its stored box on the screen (and never less
        // than 6 pixels), whatever width the plan view uses at the moment.
        const TGraphicsData *g = FData ? FData->DisplayProperties() : nullptr;
        // Original width 20 and current width 12 give 20; widths of 4 and 5 give the minimum of 6.
        // Without graphics data a box of 40 by 40 with a margin of 10 is assumed.
        const int width = g ? std::max({6, g->FanBoxWidthOrig, g->FanBoxWidth}) : 40;
        const int height = g ? std::max(6, g->FanBoxHeight) : 40;
        const int margin = g ? g->FanBoxMargin : 10;
        FFanPresenter->AutogenerateFanPositions(width, height, margin, *FGroupPresenter, TGrafik::Global());
    });
}

// The failed step and the ones that did not run after it are marked failed;
// the operator is told why.
void TTolvaDetect::FailSaveSteps(std::initializer_list<int> steps, TSaveResult r)
{
    for (int s : steps)
        SetSaveStatus(s, 2);
    ReportSaveFailure(r);
}

// The status lines are numbered 0 root, 1 groups, 2 fans, 3 interfaces and 4 deletions, but the
// steps run 0, 1, 3, 2, 4. Each step starts only if the one before returned rOK. On failure the
// lists passed to FailSaveSteps must name that step and all that would follow it.
void TTolvaDetect::ExecuteSave()
{
    for (int i = 0; i < 5; ++i) {
        SetSaveStatus(i, i == 0 ? 6 : 0);
        l_savestatus[i]->show();
    }
    PaintSaveProgress();
    const TSaveResult root = SaveStep("SaveData", [this] { return FPresenter->SaveData(); });
    // The places must be fixed before the fans are written further down, and they are worked out
    // with the plan of this run.
    PlaceNewFans();
    if (root != rOK) {
        FailSaveSteps({0, 1, 2, 3, 4}, root);
        return;
    }
    SetSaveStatus(0, 1);
    SetSaveStatus(1, 3);
    PaintSaveProgress();
    TUpDetectWizardFanPresenter *fp = FFanPresenter.get();
    // Saving the groups can give them other ids, and the callback carries each change over to the
    // fans, which are saved later and need the stored id. EndIDReplacement is also reached after
    // an exception, because SaveStep turns it into a result.
    FFanData->BeginIDReplacement();
    const TSaveResult groups = SaveStep("Groups", [this, fp] {
        return FGroupPresenter->SaveNewAndChanged([fp](int32_t o, int32_t n) { fp->ReplaceGroupID(o, n); });
    });
    FFanData->EndIDReplacement();
    if (groups != rOK) {
        FailSaveSteps({1, 3, 2, 4}, groups);
        return;
    }
    SetSaveStatus(1, 1);
    // Interfaces before the fans, so that fans on interfaces added in this
    // run are written with the stored interface ids.
    SetSaveStatus(3, 5);
    PaintSaveProgress();
    FFanData->BeginIDReplacement();
    const TSaveResult interfaces = SaveStep("Interfaces", [this, fp] {
        return FInterfPresenter->SaveNewAndChanged([fp](int32_t o, int32_t n) { fp->ReplaceInterfaceID(o, n); });
    });
    FFanData->EndIDReplacement();
    if (interfaces != rOK) {
        FailSaveSteps({3, 2, 4}, interfaces);
        return;
    }
    SetSaveStatus(3, 1);
    SetSaveStatus(2, 4);
    // The bar restarts at zero here; the presenter moves it through UpdateProgress, which serves
    // this bar while the save page is current.
    g_save->setValue(0);
    g_save->show();
    PaintSaveProgress();
    const TSaveResult fans = SaveStep("Fans", [fp] { return fp->SaveNewandChangedFans(); });
    g_save->hide();
    if (fans != rOK) {
        FailSaveSteps({2, 4}, fans);
        return;
    }
    SetSaveStatus(2, 1);
    SetSaveStatus(4, 7);
    g_save->show();
    PaintSaveProgress();
    // Deletions come last, so nothing is deleted if writing the new data failed. Fans go before
    // the groups and interfaces they belong to, and the first failure skips the remaining
    // deletions.
    TSaveResult deleted = SaveStep("DeletedFans", [fp] { return fp->SaveDeleted(); });
    if (deleted == rOK)
        deleted = SaveStep("DeletedGroups", [this] { return FGroupPresenter->SaveDeleted(); });
    if (deleted == rOK)
        deleted = SaveStep("DeletedInterfaces", [this] { return FInterfPresenter->SaveDeleted(); });
    g_save->hide();
    if (deleted != rOK) {
        FailSaveSteps({4}, deleted);
        return;
    }
    SetSaveStatus(4, 1);
    // Reached only when all steps have succeeded; each failure returns earlier and leaves the
    // state as it was.
    FSaveDialogState = dsFinish;
}

/*
 * Loads the zones and fans of the installation from the database into one owning list of node
 * data, shows them in the tree and keeps their states, positions and addresses up to date.
 * LoadFromDatabase fixes the order: read zones and fans, attach icon and timer settings, sort,
 * index and link parents, then fill the tree. Tree items and look-up tables hold raw pointers into
 * the list, so whatever removes a node must clear them too. Fan states run up the parent links
 * into counts per zone; remote requests look up a fan or zone and read it or send FCL lines.
 */
#include "ventiq/core/StructureTreeController.h"

#include "ventiq/core/UrlCoding.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TickClock.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/core/UpTools.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("UpReadStructureLogic");
const QString kDataSource = QStringLiteral("Data");
QString tr(const char *text) { return QCoreApplication::translate("TStructureTreeController", text); }

// Grows faster than the number of interfaces: d = 10 gives 3991 ms, d = 100 gives 79621 ms.
int64_t stepLimit(int d) { return int64_t(std::llround(std::pow(double(d), 1.3) * 200.0)); }
} // namespace

// The time allowed for all interfaces still missing together. Each one counts 10000 ms; with more
// than three interfaces in total the growing step from stepLimit applies once it is larger, which
// happens from 24 interfaces on (d = 21 gives about 10469). For example, 3 in total and 2 missing
// allow 20000 ms, while 103 in total and 2 missing allow 2 * 79621 = 159242 ms.
int64_t InterfaceWaitLimitMs(int totalInterfaces, int missing)
{
    if (missing <= 0)
        return 0;
    int64_t perInterface = 10000;
    if (totalInterfaces > 3)
        perInterface = std::max(perInterface, stepLimit(totalInterfaces - 3));
    return int64_t(missing) * perInterface;
}

// The limit itself no longer counts as waiting, so whenever this is true at least one millisecond
// is left for the timer in WaitForInterfaces.
bool InterfaceWaitGoesOn(int totalInterfaces, int missing, int64_t elapsedMs)
{
    return missing > 0 && elapsedMs < InterfaceWaitLimitMs(totalInterfaces, missing);
}

// The display settings are not owned and may be null; colours then become 0 and the fan boxes get
// no size.
TStructureTreeController::TStructureTreeController(TGraphicsData *displaySettings)
    : FDisplaySettings(displaySettings)
{
}

TStructureTreeController::~TStructureTreeController()
{
    // The tree is emptied before the node list, because its items point into the nodes that the
    // list frees.
    delete f_Wait;
    if (VST)
        VST->Clear();
    StructureTreeNodeDataList.clear();
}

// Leaves the controller as before a load. The order matters: first the scan marks, then the tree
// and the three indexes, and the owning list last, so that no pointer to a freed node remains.
// MaxGroupID is not reset here.
void TStructureTreeController::ClearAll()
{
    // The scan marks point into the nodes that go now.
    if (TData *d = TData::Data())
        if (auto *h = dynamic_cast<TFCLAnswerHandler *>(d->FCLAnswerHandler))
            h->ClearScanStateManager();
    if (VST)
        VST->Clear();
    FByAddress.clear();
    FByAddressAnyInterface.clear();
    FById.clear();
    StructureTreeNodeDataList.clear();
    FZonesStale = true; // the first change shows every zone anew
}

// Rebuilds everything from the stored configuration. The old content is gone even when the answer
// is false because no zones are stored. With initConnections the communication is started before
// the reading and waited for only after the tree stands, so the interfaces come up while zones and
// fans are read.
bool TStructureTreeController::LoadFromDatabase(bool initConnections)
{
    TData *data = TData::Data();
    IruvoMarlun *com = data->Com();
    ClearAll();

    int32_t zoneCount = 0;
    OleCheck(com->GetZonesCount(zoneCount), "GetZonesCount");
    if (zoneCount <= 0) {
        MessageBoxes::Warning(tr("No zones are present (saved) in this \r\nconfiguration yet."));
        return false;
    }

    int totalInterfaces = 0;
    int64_t t0 = 0;
    // Comes before ReadFans, which moves the progress bar of the wait window made here.
    if (initConnections)
        StartCommunication(totalInterfaces, t0);
    ReadZones(zoneCount);
    ReadFans();
    // The icon and timer settings are attached by searching the node list, so zones and fans must
    // already be in it.
    InitFanIconInfo();
    InitFanTimerSettings();
    InitTreeFromDataList();
    if (initConnections)
        FinishCommunication(totalInterfaces, t0);
    QCoreApplication::processEvents();
    // Walks the tree, so it must follow InitTreeFromDataList.
    InitAllGroupDimensions();
    return true;
}

// Opens the wait window and starts the interfaces. Both results are handed back for
// FinishCommunication: the number of interfaces to wait for and the time the wait began.
void TStructureTreeController::StartCommunication(int &totalInterfaces, int64_t &startTime)
{
    TData *data = TData::Data();
    delete f_Wait;
    f_Wait = new Tf_Wait(nullptr);
    data->ProgressWindow = f_Wait;
    // The computers and interfaces are entered into the window before the communication starts, so
    // that their reports find an entry there.
    totalInterfaces = ReadInterfacesAndComputers();
    data->FCommunicationStarted = true;
    int32_t started = 0;
    // A refused start is only logged. The load goes on, and the wait at its end is still bounded
    // by InterfaceWaitLimitMs.
    if (data->Com()->InitCommunicationInterfaces(started) < 0)
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("InitCommunicationInterfaces: ") + TMarlunLibrary::Instance().TakeErrorText());
    startTime = TickClock::Now();
    if (f_Wait) {
        f_Wait->show();
        // ConnectWaitCounter still holds the duration measured at an earlier start, if there was
        // one, and scales the bar.
        f_Wait->InitializeProgressBar(data->ConnectWaitCounter);
        f_Wait->Start();
    }
}

// Reads the zones by position, counted from 1 up to and including zoneCount. The parent is kept as
// an id only; the pointer follows in InitTreeFromDataList, since a zone may be read before its
// parent.
void TStructureTreeController::ReadZones(int32_t zoneCount)
{
    TData *data = TData::Data();
    IruvoMarlun *com = data->Com();
    const TColor32 notInit = FDisplaySettings ? FDisplaySettings->Colors().FanColorNotInit32 : 0;
    for (int32_t i = 1; i <= zoneCount; ++i) {
        ZoneEntry z;
        OleCheck(com->GetZone(i, z), "GetZone");
        auto n = std::make_unique<TStructureTreeNodeData>(notInit);
        n->NodeType = stGroupNode;
        n->FType = stGroupNode;
        n->ParentID = z.parentid;
        n->ID = n->NodeID = z.zoneid;
        n->Title = z.name;
        n->FloorPlanFileName = z.filename;
        n->TopLeftX = n->OldTopLeftX = z.topx;
        n->TopLeftY = n->OldTopLeftY = z.topy;
        n->BottomRightX = n->OldBottomRightX = z.bottomx;
        n->BottomRightY = n->OldBottomRightY = z.bottomy;
        // 12 is the state "not initialised". It lies outside the states that zones count, and
        // showZoneState replaces it at the first recomputation.
        n->SetFailureStatus(12);
        n->ImageIndex = 6;
        StructureTreeNodeDataList.push_back(std::move(n));
        // Lets the windows repaint and events run after every fifth zone; the list may be
        // incomplete when such an event is handled.
        if (i % 5 == 0)
            QCoreApplication::processEvents();
        // Keeps the highest id seen, from which InsertGroup derives the next new one.
        data->MaxGroupID = std::max(data->MaxGroupID, z.zoneid);
    }
    QCoreApplication::processEvents();
}

// The end of the wait for the interfaces: the time it took for the next
// start, the report (shown unless the login was automatic) and the window gone.
void TStructureTreeController::FinishCommunication(int totalInterfaces, int64_t startTime)
{
    TData *data = TData::Data();
    // Measured before WaitForInterfaces, so it covers the start and the reading but not the
    // remaining wait below. It is capped because the counter has only 32 bits.
    data->ConnectWaitCounter = int32_t(std::min<int64_t>(TickClock::Now() - startTime, INT32_MAX));
    if (f_Wait) {
        f_Wait->SetProgressbarToMax();
        WaitForInterfaces(totalInterfaces);
    }
    // Asked again, since the wait ran an event loop in which the window may have gone.
    if (f_Wait) {
        Tf_Wait *w = f_Wait;
        if (w->HasError()) {
            // The window was shown without blocking; it is closed first so that exec can bring it
            // up again as a modal report of the errors.
            w->close();
            if (!data->FActiveUserIsAutoLogin) {
                w->InitErrorState();
                w->exec();
            }
        } else {
            w->close();
        }
        // Both shared pointers are cleared before the delete, so nothing reaches the window
        // through them afterwards. ProgressWindow is left alone if it already points to another
        // window.
        f_Wait = nullptr;
        if (data->ProgressWindow == w)
            data->ProgressWindow = nullptr;
        delete w;
    }
}

// Sleeps in a local event loop until an interface reports or the limit runs out, then computes
// anew. The time counts from the start of this wait, not from the last report, while the limit
// shrinks with the number missing: with 3 in total it begins at 30000 ms and is 10000 ms once only
// one is missing.
void TStructureTreeController::WaitForInterfaces(int total)
{
    const int64_t t1 = TickClock::Now();
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(f_Wait, &Tf_Wait::Reported, &loop, &QEventLoop::quit);
    while (f_Wait) {
        const int missing = total - f_Wait->initschnittstellen();
        const int64_t elapsed = TickClock::Now() - t1;
        if (!InterfaceWaitGoesOn(total, missing, elapsed))
            break;
        // Starting the single-shot timer again replaces the earlier deadline, so only the
        // remainder for the current number missing applies.
        limit.start(TickClock::RealMs(InterfaceWaitLimitMs(total, missing) - elapsed));
        loop.exec();
    }
}

// Fills the interface list, the computer list and, if present, the wait window. The result counts
// all stored interfaces and is the total that WaitForInterfaces waits for.
int TStructureTreeController::ReadInterfacesAndComputers()
{
    TData *data = TData::Data();
    IruvoMarlun *com = data->Com();
    int32_t n = 0;
    OleCheck(com->GetInterfaceCount(n), "GetInterfaceCount");
    // Keeps the entries at hand so that they can be grouped under their computers below without
    // asking the database again for each computer.
    std::vector<InterfaceEntry> interfaces;
    if (!data->InterfaceList)
        data->InterfaceList = std::make_unique<TECInterfaceList>(1);
    for (int32_t i = 1; i <= n; ++i) {
        InterfaceEntry e;
        OleCheck(com->GetInterface(i, e), "GetInterface");
        interfaces.push_back(e);
        data->InterfaceList->AddOrReplace(e.interfaceID, e.interfaceadress, e.computerid, e.stackID, e.interfacetype, e.interfacename);
    }
    int32_t c = 0;
    OleCheck(com->GetComputerCount(c), "GetComputerCount");
    data->ComputerList.clear();
    for (int32_t j = 1; j <= c; ++j) {
        ComputerEntry e;
        OleCheck(com->GetComputer(j, e), "GetComputer");
        QTreeWidgetItem *node = f_Wait ? f_Wait->AddComputer(e.computerid, e.computerIP, 0) : nullptr;
        data->ComputerList.append({e.computerIP, e.computerid});
        for (const InterfaceEntry &i : interfaces) {
            if (i.computerid != e.computerid)
                continue;
            // Interfaces of type 5 show their name with the address behind it, such as "North (7)"
            // for name North and address 7; without a name, and for the other types, the address
            // stands alone.
            const QString label = i.interfacetype == 5 && !i.interfacename.isEmpty()
                                      ? i.interfacename + QStringLiteral(" (") + i.interfaceadress + QLatin1Char(')')
                                      : i.interfaceadress;
            if (f_Wait)
                f_Wait->AddInterface(node, i.interfaceID, label);
        }
    }
    if (f_Wait)
        f_Wait->UpdateTreeViewStatus();
    return n;
}

// Reads the fans one after another through a cursor: GetFanFirst sets it up, and a result other
// than 0 means there is nothing to read. The loop ends at an entry marked LastFan, at an empty
// record or at an exception.
void TStructureTreeController::ReadFans()
{
    TData *data = TData::Data();
    IruvoMarlun *com = data->Com();
    const TColor32 notInit = FDisplaySettings ? FDisplaySettings->Colors().FanColorNotInit32 : 0;
    const int32_t boxW = FDisplaySettings ? FDisplaySettings->FanBoxWidth : 0;
    const int32_t boxH = FDisplaySettings ? FDisplaySettings->FanBoxHeight : 0;
    // An exception ends the reading with a message, but the fans read so far stay in the list and
    // LoadFromDatabase carries on with them.
    try {
        int32_t first = -1;
        OleCheck(com->GetFanFirst(first), "GetFanFirst");
        if (first != 0)
            return;
        for (;;) {
            FanEntry e;
            OleCheck(com->GetFanNext(e), "GetFanNext");
            // The entry marked as last only closes the sequence and carries no fan, so it is
            // tested before anything else is taken from it.
            if (e.LastFan == 1)
                break;
            // A refused read leaves the record empty and never reaches the
            // last entry: the reading ends here instead of looping.
            if (e.fanID == 0 && e.LastFan == 0 && e.parentid == 0 && e.hwInterface == 0 && e.FanAdress.isEmpty()) {
                const QString why = TMarlunLibrary::Instance().TakeErrorText();
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("GetFanNext abgewiesen, Lesen der Ventilatoren beendet ") + why);
                MessageBoxes::Error(tr("Reading the fans was refused; the installation is shown incomplete.") +
                                    (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why));
                break;
            }
            if (f_Wait)
                f_Wait->UpdateProgressBar();
            QCoreApplication::processEvents();
            // An entry without an id, but with other content, is passed over and the reading
            // continues.
            if (e.fanID == 0)
                continue;
            auto n = std::make_unique<TStructureTreeNodeData>(notInit);
            n->NodeType = stFanNode;
            n->FType = stFanNode;
            n->ParentID = e.parentid;
            n->ID = n->NodeID = e.fanID;
            n->FanAdress = e.FanAdress;
            n->FanDeviceType = e.FanDeviceType;
            n->FanDeviceTypeID = e.FanDeviceTypeID;
            n->Title = e.FanLocation;
            n->ErrorLogSize = e.ErrorListSize;
            n->FanInterfaceID = e.hwInterface;
            n->TopLeftX = e.MapX;
            n->TopLeftY = e.MapY;
            // The database stores only the upper left corner; the lower right one follows from the
            // box size. MapX 100 with a width of 40 gives 140. ChangeFanMetrics repeats this when
            // the size changes.
            n->BottomRightX = e.MapX + boxW;
            n->BottomRightY = e.MapY + boxH;
            n->PWMColor = notInit;
            n->SetFailureStatus(12);
            n->ImageIndex = 12;
            n->FanStatusText = QStringLiteral("ERR_UNKNOWN");
            n->EditModeChangeType = QChar(0);
            n->ErrorLogHasTime = e.ErrorTime == 1;
            // If the list does not know the interface, the fan is kept, but without an interface
            // address and without features.
            if (const TECInterface *itf = data->InterfaceList ? data->InterfaceList->Read(e.hwInterface) : nullptr) {
                n->FanInterfaceAddress = itf->InterfaceType() == 5 ? itf->Name() : itf->Address();
                if (itf->StackID() == 2) {
                    FanFeatureEntry f;
                    OleCheck(com->GetFanFeatures(e.fanID, f), "GetFanFeatures");
                    n->FanProtocolVersion = f.protocolID;
                    n->MODBUSFanFeatures = f.features;
                    // Protocol 0 means that none is stored yet, so its detection is requested for
                    // this fan.
                    if (f.protocolID == 0)
                        TProtocolVersionDetect::GetInstance()->AddRequest(n->FanInterfaceID, n->FanAdress);
                }
            }
            // Fan ids count as well, so a zone made by InsertGroup gets an id above those of all
            // loaded zones and fans.
            data->MaxGroupID = std::max(data->MaxGroupID, e.fanID);
            StructureTreeNodeDataList.push_back(std::move(n));
        }
    } catch (const std::exception &x) {
        MessageBoxes::Error(QString::fromUtf8(x.what()));
    }
}

// Attaches the three stored info ids to their zones and fans. Nodes without an entry keep
// HasOwnIconInfoTexts as it was.
void TStructureTreeController::InitFanIconInfo()
{
    IruvoMarlun *com = TData::Data()->Com();
    int32_t open = 0;
    OleCheck(com->OpenFanIconInfo(open), "OpenFanIconInfo");
    if (open == 0)
        return;
    for (int guard = 0; guard < 10000000; ++guard) {
        FanIconInfoEntry e;
        OleCheck(com->GetFanIconInfo(e), "GetFanIconInfo");
        if (e.EntryType == 0 || e.EntryType == 1) {
            // Type 1 is a zone and type 0 a fan; the kind is compared along with the id. Other
            // types are read past.
            const TStructureTreeNodeType kind = e.EntryType == 1 ? stGroupNode : stFanNode;
            for (const auto &n : StructureTreeNodeDataList)
                if (n->ID == e.ID && n->NodeType == kind) {
                    n->DisplayInfoIDs = {e.infoid1, e.infoid2, e.infoid3};
                    n->HasOwnIconInfoTexts = true;
                    break;
                }
        }
        // Tested after the entry has been used, because the entry that reports the end may itself
        // carry data. The guard ends the loop if no end is ever reported.
        if (e.isEOF >= 1)
            break;
    }
}

// Attaches the timer settings to the nodes with the same id, until an entry with a negative id
// marks the end. A failed read is logged and not thrown, so the load goes on with the assignments
// made so far.
void TStructureTreeController::InitFanTimerSettings()
{
    IruvoMarlun *com = TData::Data()->Com();
    FanTimerEntry e;
    if (com->GetFirstFanTimerSettingsEntry(e) < 0) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Zeitschaltuhr-Zuordnungen nicht lesbar: ") + TMarlunLibrary::Instance().TakeErrorText());
        return;
    }
    int guard = 0;
    while (e.ID >= 0 && guard++ < 10000000) {
        for (const auto &n : StructureTreeNodeDataList)
            if (n->ID == e.ID) {
                n->TimeSwitchID = e.TimerSettingsID;
                break;
            }
        // A fresh record for each call, so that no value of the previous entry is carried over.
        e = FanTimerEntry();
        if (com->GetNextFanTimerSettings(e) < 0) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Zeitschaltuhr-Zuordnungen nicht lesbar: ") + TMarlunLibrary::Instance().TakeErrorText());
            return;
        }
    }
}

void TStructureTreeController::ClearTimerSettings()
{
    for (const auto &n : StructureTreeNodeDataList)
        n->TimeSwitchID = 0;
}

void TStructureTreeController::rebuildAddressIndex()
{
    // First entry per id and per address: filled back to front so that the
    // first in list order wins.
    FByAddress.clear();
    FByAddressAnyInterface.clear();
    FById.clear();
    for (auto it = StructureTreeNodeDataList.rbegin(); it != StructureTreeNodeDataList.rend(); ++it) {
        TStructureTreeNodeData *n = it->get();
        FById.insert(n->ID, n);
        if (n->NodeType == stFanNode) {
            FByAddress.insert({n->FanInterfaceID, n->FanAdress}, n);
            FByAddressAnyInterface.insert(n->FanAdress, n);
        }
    }
}

// Changes an address and rebuilds the indexes at once. GetFanDataByCommunicationAddress gives up
// when the index has no entry, so a fan whose address is set directly would not be found under the
// new one.
void TStructureTreeController::SetFanAddress(TStructureTreeNodeData *fan, const QString &address)
{
    if (!fan)
        return;
    fan->FanAdress = address;
    rebuildAddressIndex();
}

// Brings the list into its final order and derives indexes, parent pointers and tree from it.
// Sorting moves only the owning pointers, not the nodes, so raw pointers to nodes remain valid.
void TStructureTreeController::InitTreeFromDataList()
{
    std::stable_sort(StructureTreeNodeDataList.begin(), StructureTreeNodeDataList.end(), [](const auto &a, const auto &b) {
        if (a->NodeType != b->NodeType)
            return a->NodeType < b->NodeType;
        if (a->ParentID != b->ParentID)
            return a->ParentID < b->ParentID;
        return a->ID < b->ID;
    });
    // Must follow the sort, since the first node in list order wins in the index, and must precede
    // the linking, which looks up parents by id.
    rebuildAddressIndex();
    // Parent id 0 marks a top node. A parent id that no node has also leads to a null parent.
    for (const auto &n : StructureTreeNodeDataList)
        n->ParentNodeData = n->ParentID == 0 ? nullptr : FById.value(n->ParentID, nullptr);
    // A node stored as its own parent would make the walk up the parents run in a circle, so it is
    // cut loose.
    for (const auto &n : StructureTreeNodeDataList)
        if (n->ParentNodeData == n.get())
            n->ParentNodeData = nullptr;
    if (VST) {
        std::vector<TStructureTreeNodeData *> list;
        list.reserve(StructureTreeNodeDataList.size());
        for (const auto &n : StructureTreeNodeDataList)
            list.push_back(n.get());
        VST->Init(list);
    }
}

void TStructureTreeController::InitAllGroupDimensions()
{
    // Each zone's rectangle is the bounding box of the fans directly in it
    // (0, 0, 0, 0 without any), whether its subzones come before its fans
    // in tree order or not.
    QSet<const TStructureTreeNodeData *> started;
    for (QStandardItem *i = GetFirstNode(); i; i = GetNextNode(i)) {
        TStructureTreeNodeData *d = GetNodeData(i);
        if (!d)
            continue;
        // Resets the zone when the walk reaches it; the fans in it come later in tree order and
        // fill it.
        if (d->NodeType == stGroupNode) {
            d->TopLeftX = d->TopLeftY = d->BottomRightX = d->BottomRightY = 0;
            continue;
        }
        TStructureTreeNodeData *zone = i->parent() ? GetNodeData(i->parent()) : nullptr;
        if (!zone || zone->NodeType != stGroupNode)
            continue;
        // The first fan must set the rectangle outright: taking the minimum with the reset value 0
        // would pin the corner to 0. Fans at (100, 50)-(140, 80) and (60, 90)-(100, 120) give (60,
        // 50)-(140, 120).
        if (!started.contains(zone)) {
            started.insert(zone);
            zone->TopLeftX = d->TopLeftX;
            zone->TopLeftY = d->TopLeftY;
            zone->BottomRightX = d->BottomRightX;
            zone->BottomRightY = d->BottomRightY;
        } else {
            zone->TopLeftX = std::min(zone->TopLeftX, d->TopLeftX);
            zone->TopLeftY = std::min(zone->TopLeftY, d->TopLeftY);
            zone->BottomRightX = std::max(zone->BottomRightX, d->BottomRightX);
            zone->BottomRightY = std::max(zone->BottomRightY, d->BottomRightY);
        }
    }
}

// ---------------------------------------------------------------- look-ups

QStandardItem *TStructureTreeController::GetFirstNode() const { return VST ? VST->GetFirstNode() : nullptr; }
QStandardItem *TStructureTreeController::GetNextNode(QStandardItem *node) const { return TVirtualTree::GetNextNode(node); }
TStructureTreeNodeData *TStructureTreeController::GetNodeData(QStandardItem *node) const
{
    return VST ? VST->GetNodeData(node) : nullptr;
}

// Takes the index entry if it still carries the id, otherwise searches the list. The search also
// finds nodes whose index entry was removed or overtaken by a change of id.
TStructureTreeNodeData *TStructureTreeController::GetNodeDataForID(int32_t nodeID) const
{
    if (TStructureTreeNodeData *n = FById.value(nodeID, nullptr); n && n->ID == nodeID)
        return n;
    for (const auto &n : StructureTreeNodeDataList)
        if (n->ID == nodeID)
            return n.get();
    return nullptr;
}

// Interface 0 stands for any interface. If the index entry no longer fits its node, the list is
// searched; if there is no entry at all, the answer is null without a search.
TStructureTreeNodeData *TStructureTreeController::GetFanDataByCommunicationAddress(int32_t interfaceID, const QString &fanAddress) const
{
    // The index holds the first fan per address in list order; a hit is
    // checked against the node, since editors may change addresses.
    TStructureTreeNodeData *n = interfaceID == 0 ? FByAddressAnyInterface.value(fanAddress, nullptr)
                                                 : FByAddress.value({interfaceID, fanAddress}, nullptr);
    if (n && n->FanAdress == fanAddress && (interfaceID == 0 || n->FanInterfaceID == interfaceID))
        return n;
    if (!n)
        return nullptr;
    for (const auto &f : StructureTreeNodeDataList)
        if (f->NodeType == stFanNode && f->FanAdress == fanAddress && (interfaceID == 0 || f->FanInterfaceID == interfaceID))
            return f.get();
    return nullptr;
}

bool TStructureTreeController::IsFanGroup(QStandardItem *node) const
{
    return node && node->rowCount() > 0 && ContainsFansDirectly(node);
}

// Decides by the first child alone, without looking at the rows behind it.
bool TStructureTreeController::ContainsFansDirectly(QStandardItem *node) const
{
    if (!node || node->rowCount() == 0)
        return false;
    const TStructureTreeNodeData *d = GetNodeData(node->child(0));
    return d && d->NodeType == stFanNode;
}

// Collects the fans at every depth below the node, in tree order. The node itself is not included,
// so a fan without children gives an empty list. The previous content of childList is dropped even
// for a null node.
void TStructureTreeController::GetChildFanData(QStandardItem *node, QList<TStructureTreeNodeData *> &childList) const
{
    childList.clear();
    if (!node)
        return;
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *n) {
        for (int r = 0; r < n->rowCount(); ++r) {
            QStandardItem *c = n->child(r);
            if (TStructureTreeNodeData *d = GetNodeData(c); d && d->NodeType == stFanNode)
                childList << d;
            walk(c);
        }
    };
    walk(node);
}

void TStructureTreeController::GetChildListByNode(QStandardItem *node, QList<QStandardItem *> &childList) const
{
    childList.clear();
    if (!node)
        return;
    for (int r = 0; r < node->rowCount(); ++r)
        childList << node->child(r);
}

// Covers what lies below the first node of the tree; an empty tree gives an empty list.
QList<TFanAddress> TStructureTreeController::GetFanAddresses()
{
    QList<TFanAddress> r;
    QList<TStructureTreeNodeData *> fans;
    GetChildFanData(GetFirstNode(), fans);
    for (const TStructureTreeNodeData *f : fans)
        r.append(TFanAddress{f->FanInterfaceID, f->FanAdress});
    return r;
}

void TStructureTreeController::GetInfo(QStandardItem *node, QLabel *logicalAddress, QLabel *physicalAddress, QLabel *location,
                                       QLabel *fanDeviceType, QLabel *fanSoftwareVersion) const
{
    // Each label may be null. All are cleared first, so an unknown node or a zone leaves no text
    // of the previously shown node behind.
    for (QLabel *l : {logicalAddress, physicalAddress, location, fanDeviceType, fanSoftwareVersion})
        if (l)
            l->clear();
    const TStructureTreeNodeData *d = GetNodeData(node);
    if (!d)
        return;
    if (d->NodeType == stGroupNode) {
        if (logicalAddress)
            logicalAddress->setText(d->Title);
        return;
    }
    if (physicalAddress)
        physicalAddress->setText(d->Title);
    if (location)
        location->setText(d->FanAdress);
    if (fanDeviceType)
        fanDeviceType->setText(DeviceTypeText(d->FanDeviceType));
    if (fanSoftwareVersion)
        fanSoftwareVersion->setText(d->FanSoftware);
    // Climbs until the node whose id is the fan's ParentID is met, which need not be the direct
    // parent item, and shows its title.
    for (QStandardItem *p = node->parent(); p; p = p->parent())
        if (const TStructureTreeNodeData *pd = GetNodeData(p); pd && pd->ID == d->ParentID) {
            if (logicalAddress)
                logicalAddress->setText(pd->Title);
            break;
        }
}

// ---------------------------------------------------------------- status

namespace {
// Maps the fan states 8 to 11 to the count indexes 0 to 3; 10, the time-out, becomes 2. Anything
// else, such as 12, gives -1 and is not counted in the zones.
int32_t zoneShareOf(uint32_t fanStatus) { return fanStatus >= 8 && fanStatus <= 11 ? int32_t(fanStatus) - 8 : -1; }
} // namespace

// Sets the state of one node and passes it on to the zones. An unknown id is ignored. A status of
// -1 shows image 6 and, converted to unsigned, lies outside 8 to 11, so zoneShareOf leaves the fan
// uncounted.
void TStructureTreeController::ChangeNodeFailureStatus(int32_t id, int32_t status, bool hasBeenScanned)
{
    TStructureTreeNodeData *node = GetNodeDataForID(id);
    if (!node)
        return;
    node->ImageIndex = status == -1 ? 6 : status;
    node->SetFailureStatus(uint32_t(status));
    if (FDisplaySettings)
        node->PWMColor = FDisplaySettings->Colors().GetFanStatusColor(status, hasBeenScanned);
    TVirtualTree::UpdateItem(node);
    // Every zone shows the worst state of the fans below it. Each zone keeps
    // the count of fans per state below it, so one fan's change touches only
    // its own zones; the result is that of recomputing all zones.
    if (node->NodeType == stFanNode && !FZonesStale)
        shiftZoneShare(node, zoneShareOf(node->FailureStatus()), true);
    else
        RecomputeZoneStates();
}

// Takes the highest state with at least one fan: counts {4, 1, 2, 0} give 2 as state and image.
// Without counted fans the state is 0 and the image 6.
void TStructureTreeController::showZoneState(TStructureTreeNodeData *zone)
{
    int32_t worst = -1;
    for (int32_t s = 3; s >= 0 && worst < 0; --s)
        if (zone->FansBelowInState[size_t(s)] > 0)
            worst = s;
    zone->SetFailureStatus(uint32_t(std::max(worst, 0)));
    zone->ImageIndex = worst < 0 ? 6 : worst;
    TVirtualTree::UpdateItem(zone);
}

// Moves one fan from its old count to the new one in every zone above it. A change from state 9 to
// 10 takes one from index 1 and adds one to index 2. ZoneShare remembers what the zones have
// counted for this fan, so it must change only together with the counts.
void TStructureTreeController::shiftZoneShare(TStructureTreeNodeData *fan, int32_t share, bool showOnZones)
{
    const int32_t old = fan->ZoneShare;
    fan->ZoneShare = share;
    int guard = 0;
    // The guard ends the climb if parent links form a circle.
    for (TStructureTreeNodeData *z = fan->ParentNodeData; z && guard < 100000; z = z->ParentNodeData, ++guard) {
        if (old != share) {
            if (old >= 0)
                --z->FansBelowInState[size_t(old)];
            if (share >= 0)
                ++z->FansBelowInState[size_t(share)];
        }
        if (showOnZones)
            showZoneState(z);
    }
}

// Clears all counts and shares in a first pass of its own: the second pass adds to zones anywhere
// in the list, and a share left over would be subtracted from a count that is already 0.
void TStructureTreeController::rebuildZoneCounts()
{
    for (const auto &n : StructureTreeNodeDataList) {
        n->FansBelowInState = {0, 0, 0, 0};
        n->ZoneShare = -1;
    }
    for (const auto &f : StructureTreeNodeDataList)
        if (f->NodeType == stFanNode)
            shiftZoneShare(f.get(), zoneShareOf(f->FailureStatus()), false);
}

void TStructureTreeController::RecomputeZoneStates()
{
    rebuildZoneCounts();
    for (const auto &n : StructureTreeNodeDataList)
        if (n->NodeType == stGroupNode)
            showZoneState(n.get());
    // From here on single changes may use the quick way again.
    FZonesStale = false;
}

void TStructureTreeController::SetAllFansToCommunicationError(int32_t computerID)
{
    // A fan that had reported and can no longer be reached shows no
    // communication everywhere (tree, plan, status page, REST), with the
    // colour and the word of a time-out, until an answer of it says
    // otherwise; one that has not reported yet stays "not initialised".
    // The fans of other computers are still reached through their own
    // communication process; a fan whose interface the list does not know
    // (its computer cannot be told) is taken as one of the lost computer.
    const TECInterfaceList *interfaces = TData::Data() ? TData::Data()->InterfaceList.get() : nullptr;
    markFansWithoutCommunication([&](int32_t interfaceID) {
        const TECInterface *i = interfaces ? interfaces->Read(interfaceID) : nullptr;
        return !i || i->RID() == computerID;
    });
}

void TStructureTreeController::SetInterfaceFansToCommunicationError(int32_t interfaceID)
{
    markFansWithoutCommunication([interfaceID](int32_t fanInterface) { return fanInterface == interfaceID; });
}

// Puts the concerned fans into state 10 without moving their shares one by one; the recomputation
// at the end brings all zone counts into line in one go.
void TStructureTreeController::markFansWithoutCommunication(const std::function<bool(int32_t interfaceID)> &concerned)
{
    for (const auto &f : StructureTreeNodeDataList)
        if (f->NodeType == stFanNode && f->FailureStatus() != 12 && concerned(f->FanInterfaceID)) {
            f->SetFailureStatus(10);
            f->ImageIndex = 16;
            f->FanStatusText = QStringLiteral("ERR_TIMEOUT");
            if (FDisplaySettings)
                f->PWMColor = FDisplaySettings->Colors().GetFanStatusColor(10, f->ShowAsScanned());
            TVirtualTree::UpdateItem(f.get());
        }
    // Every zone shows the worst state of its fans as they are now: a zone
    // whose failed fan can no longer be reached shows no communication, not
    // the failure it can no longer see.
    RecomputeZoneStates();
}

void TStructureTreeController::ResetAllScannedFlags()
{
    for (const auto &n : StructureTreeNodeDataList)
        n->ScanStatus = fsUnscanned;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Wurde gescannt Status aller Ventilatoren zurückgesetzt"));
}

// Reads the counters of the first tree node and adds nothing up itself. An empty tree gives the
// default values.
TStatisticData TStructureTreeController::GetGlobalStatistics()
{
    TStatisticData s;
    if (const TStructureTreeNodeData *root = GetNodeData(GetFirstNode())) {
        s.TimeoutCounter = root->TimeoutCount();
        s.ZeroSpeedCounter = root->ZeroSpeedCount();
        s.OtherFailureCounter = root->FailureCount();
        s.WarningCounter = root->WarningCount();
    }
    return s;
}

// This reset and the three after it go over zones as well as fans, because GetGlobalStatistics and
// TryGetGroupInfo read the counters kept at the zones.
void TStructureTreeController::ResetTimeoutCounter()
{
    for (const auto &n : StructureTreeNodeDataList)
        n->ResetTimeoutCounter();
}
void TStructureTreeController::ResetZeroSpeedCounter()
{
    for (const auto &n : StructureTreeNodeDataList)
        n->ResetZeroSpeedCounter();
}
void TStructureTreeController::ResetOtherFailureCounter()
{
    for (const auto &n : StructureTreeNodeDataList)
        n->ResetOtherFailureCounter();
}
void TStructureTreeController::ResetWarningCounter()
{
    for (const auto &n : StructureTreeNodeDataList)
        n->ResetWarningsCounter();
}

// Keeps the upper left corners and moves only the lower right ones. The zone rectangles stay as
// they are until InitAllGroupDimensions runs.
void TStructureTreeController::ChangeFanMetrics(int32_t newWidth, int32_t newHeight)
{
    for (const auto &f : StructureTreeNodeDataList)
        if (f->NodeType == stFanNode) {
            f->BottomRightX = f->TopLeftX + newWidth;
            f->BottomRightY = f->TopLeftY + newHeight;
        }
}

void TStructureTreeController::InitFanWidth(int32_t width)
{
    for (const auto &f : StructureTreeNodeDataList)
        if (f->NodeType == stFanNode)
            f->BottomRightX = f->TopLeftX + width;
}

// ---------------------------------------------------------------- editing

TStructureTreeNodeData *TStructureTreeController::InsertGroup(const QString &name, const QString &floorPlanFileName,
                                                              QStandardItem *parentTreeNode)
{
    // Creates the data of a new zone under the next free id (41 as highest so far gives 42), but
    // neither a tree item nor a database entry. The returned node belongs to the list. Without a
    // valid parent nothing is made and no id is used up.
    const TStructureTreeNodeData *parent = GetNodeData(parentTreeNode);
    if (!parentTreeNode || !parent)
        return nullptr;
    TData *data = TData::Data();
    ++data->MaxGroupID;
    auto n = std::make_unique<TStructureTreeNodeData>(FDisplaySettings ? FDisplaySettings->Colors().FanColorNotInit32 : 0);
    n->ID = n->NodeID = data->MaxGroupID;
    n->NodeType = stGroupNode;
    n->FType = stGroupNode;
    n->ParentID = parent->ID;
    n->ParentNodeData = const_cast<TStructureTreeNodeData *>(parent);
    n->Title = name;
    n->FloorPlanFileName = floorPlanFileName;
    n->SetFailureStatus(12);
    n->ImageIndex = 6;
    TStructureTreeNodeData *raw = n.get();
    StructureTreeNodeDataList.push_back(std::move(n));
    // The new node is not part of the counts yet, so the next state change recomputes all zones.
    FZonesStale = true;
    if (!FById.contains(raw->ID))
        FById.insert(raw->ID, raw);
    return raw;
}

// Takes over ownership of a node made elsewhere. It is entered only in the id index, where an
// existing entry with the same id keeps its place; the address indexes are left as they are.
void TStructureTreeController::AdoptNodeData(std::unique_ptr<TStructureTreeNodeData> data)
{
    if (!data)
        return;
    TStructureTreeNodeData *raw = data.get();
    StructureTreeNodeDataList.push_back(std::move(data));
    FZonesStale = true;
    if (!FById.contains(raw->ID))
        FById.insert(raw->ID, raw);
}

// Shows a zone that already has its id, which must be above 0. Unlike InsertGroup it also makes
// the tree item, and it raises MaxGroupID so that the id is not given out again.
TStructureTreeNodeData *TStructureTreeController::AddStoredZone(int32_t id, const QString &name, QStandardItem *parentTreeNode)
{
    TStructureTreeNodeData *parent = GetNodeData(parentTreeNode);
    if (!parentTreeNode || !parent || id <= 0)
        return nullptr;
    auto n = std::make_unique<TStructureTreeNodeData>(FDisplaySettings ? FDisplaySettings->Colors().FanColorNotInit32 : 0);
    n->ID = n->NodeID = id;
    n->NodeType = stGroupNode;
    n->FType = stGroupNode;
    n->ParentID = parent->ID;
    n->ParentNodeData = parent;
    n->Title = name;
    n->SetFailureStatus(12);
    n->ImageIndex = 6;
    TStructureTreeNodeData *raw = n.get();
    AdoptNodeData(std::move(n));
    if (TData *data = TData::Data())
        data->MaxGroupID = std::max(data->MaxGroupID, id);
    auto *item = new QStandardItem(name);
    item->setEditable(false);
    // The item carries a raw pointer to the node, and the node points back to the item; DeleteNode
    // has to remove both sides.
    item->setData(QVariant::fromValue(static_cast<void *>(raw)), TVirtualTree::NodeDataRole);
    item->setData(raw->ImageIndex, TVirtualTree::ImageIndexRole);
    raw->Node = item;
    parentTreeNode->appendRow(item);
    return raw;
}

// False means that the database refused at least one entry. True also covers the cases in which
// nothing happened: no node, no tree, or the user declined.
bool TStructureTreeController::DeleteNode(QStandardItem *node, bool deleteChildrenOnly, bool showConfirmation)
{
    if (!node || !VST)
        return true;
    const QString title = VST->GetTitle(node);
    const QString text = deleteChildrenOnly ? tr("All subsequent entries of \"%1\" will be deleted.").arg(title)
                                            : tr("All subsequent entries of \"%1\" and the node itself will be deleted.").arg(title);
    if (showConfirmation &&
        MessageBoxes::Show(MessageBoxes::Kind::Information, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return true;
    // DeleteNodeFromDatabase acts only while this is set, so removing tree items at other times
    // does not touch the stored data.
    FIsDelete = true;
    FDeleteFailures.clear();
    auto free = [this](QStandardItem *n) { DeleteNodeFromDatabase(n); };
    if (deleteChildrenOnly) {
        // Removes the last row each time until none is left, so no row index goes stale.
        while (node->rowCount() > 0)
            VST->RemoveNode(node->child(node->rowCount() - 1), free);
    } else {
        VST->RemoveNode(node, free);
    }
    FIsDelete = false;
    // Restores index entries that were removed along with a deleted node although another node has
    // the same id or address, and takes the deleted fans out of the zone counts.
    rebuildAddressIndex();
    rebuildZoneCounts();
    FZonesStale = true;
    VentiqMessage::Post(VentiqMessage::wm_refreshdisplay);
    if (FDeleteFailures.isEmpty())
        return true;
    // The tree must not show as deleted what is still stored.
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Löschen verweigert: ") + FDeleteFailures.join(QStringLiteral(", ")));
    MessageBoxes::Error(tr("These entries could not be deleted:\r\n%1").arg(FDeleteFailures.join(QStringLiteral("\r\n"))));
    FDeleteFailures.clear();
    VentiqMessage::Post(VentiqMessage::wm_relogin);
    return false;
}

// Called for a tree node being removed: deletes its entry in the database, then every reference to
// its data, then the data itself.
void TStructureTreeController::DeleteNodeFromDatabase(QStandardItem *node)
{
    if (!FIsDelete)
        return;
    TStructureTreeNodeData *d = GetNodeData(node);
    if (!d)
        return;
    IruvoMarlun *com = TData::Data()->Com();
    int32_t v = 0;
    if (d->NodeType == stFanNode)
        OleCheck(com->DeleteFan(d->ID, v), "DeleteFan");
    else
        OleCheck(com->DeleteZone(d->ID, v), "DeleteZone");
    // A negative result is a refusal. The title is noted now, because the node is gone from the
    // list at the end even in this case.
    if (v < 0)
        FDeleteFailures << d->Title;
    // Children that are still in the list must not keep a pointer to the parent freed below.
    for (const auto &n : StructureTreeNodeDataList)
        if (n->ParentNodeData == d)
            n->ParentNodeData = nullptr;
    if (auto *h = dynamic_cast<TFCLAnswerHandler *>(TData::Data()->FCLAnswerHandler))
        h->ScanManager().Forget(d);
    FById.remove(d->ID);
    FByAddress.remove({d->FanInterfaceID, d->FanAdress});
    FByAddressAnyInterface.remove(d->FanAdress);
    // The index is complete again once DeleteNode has rebuilt it.
    const auto it = std::find_if(StructureTreeNodeDataList.begin(), StructureTreeNodeDataList.end(),
                                 [d](const auto &p) { return p.get() == d; });
    // Erasing frees the node, so nothing may use d after this.
    if (it != StructureTreeNodeDataList.end())
        StructureTreeNodeDataList.erase(it);
}

// ---------------------------------------------------------------- remote

bool TStructureTreeController::TryGetFanInfo(const QString &fanAddress, TFanInfo &fanInfo)
{
    try {
        const QString decoded = UrlCoding::Decode(fanAddress);
        const QStringList parts = decoded.split(QLatin1Char(':'));
        if (parts.size() != 2) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Falsche Anzahl Adressbestandteile in TryGetFanInfo. %1 statt 2").arg(parts.size()));
            return false;
        }
        bool ok = false;
        const int32_t interfaceID = parts[0].toInt(&ok);
        // Caught by the handler at the end of this method, which logs it and returns false.
        if (!ok)
            throw std::invalid_argument(("'" + parts[0] + "' is not a valid integer value").toStdString());
        const TStructureTreeNodeData *fan = GetFanDataByCommunicationAddress(interfaceID, parts[1]);
        if (!fan)
            return false;
        fanInfo.FanAddress = fanAddress;
        fanInfo.LogicalAddress = UrlCoding::Encode(fan->Title);
        // State 10 is the time-out: the last known speeds no longer count, so -1 and "na" are
        // reported in their place.
        if (fan->FailureStatus() == 10) {
            fanInfo.CurrentSpeed = fanInfo.MaxSpeed = fanInfo.SetValue = -1;
            fanInfo.HasFailure = QStringLiteral("na");
        } else {
            fanInfo.CurrentSpeed = fan->CurrentSpeedRPM;
            fanInfo.MaxSpeed = fan->MaxSpeedRPM;
            fanInfo.SetValue = fan->SetValueRPM;
            fanInfo.HasFailure = fan->FailureCount() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        }
        return true;
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kDataSource, QStringLiteral("Fehler in GetFanInfo: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Finds a zone by its NodeID among the nodes shown in the tree. It never returns null: text that
// is no number, an unknown id or the id of a fan throws, so callers need a handler.
TStructureTreeNodeData *TStructureTreeController::findGroup(const QString &groupAddress) const
{
    bool ok = false;
    const int32_t id = groupAddress.trimmed().toInt(&ok);
    if (ok)
        for (QStandardItem *i = GetFirstNode(); i; i = GetNextNode(i))
            if (TStructureTreeNodeData *d = GetNodeData(i); d && d->NodeType == stGroupNode && d->NodeID == id)
                return d;
    throw std::runtime_error(("Group ID " + groupAddress + " not found or no group").toStdString());
}

int TStructureTreeController::fanCountBelow(QStandardItem *node) const
{
    QList<TStructureTreeNodeData *> fans;
    GetChildFanData(node, fans);
    return int(fans.size());
}

bool TStructureTreeController::TryGetGroupInfo(const QString &groupAddress, TGroupInfo &groupInfo)
{
    try {
        const TStructureTreeNodeData *z = findGroup(groupAddress);
        groupInfo.GroupID = z->NodeID;
        groupInfo.LogicalName = UrlCoding::Encode(z->Title);
        groupInfo.TimeoutCount = z->TimeoutCount();
        groupInfo.ZeroSpeedCount = z->ZeroSpeedCount();
        groupInfo.OtherFailuresCount = z->FailureCount();
        // Warnings are left out of the sum: 2 time-outs, 1 zero speed, 3 other failures and 5
        // warnings give 6.
        groupInfo.ErrorSum = z->TimeoutCount() + z->ZeroSpeedCount() + z->FailureCount();
        groupInfo.WarningCount = z->WarningCount();
        groupInfo.FanCount = fanCountBelow(z->Node);
        return true;
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kDataSource, QStringLiteral("Fehler in GetGroupInfo: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Takes the address undecoded, such as "3:12" or "3:12/4", and checks its form before looking up
// the fan. True means that the command was handed over, not that the fan has taken the value.
bool TStructureTreeController::SetFanRPMSetValue(const QString &fanAddress, int32_t setValue)
{
    try {
        static const QRegularExpression busAddress(QStringLiteral("^[0-9]+(/[0-9]+)?$"));
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        const QStringList parts = fanAddress.split(QLatin1Char(':'));
        if (parts.size() != 2)
            return false;
        // At most nine digits fit into 32 bits, so the conversion cannot overflow. 0 is refused
        // because the look-up would take it as any interface.
        const int32_t interfaceID = digits.match(parts[0]).hasMatch() ? parts[0].toInt() : 0;
        if (interfaceID <= 0 || !busAddress.match(parts[1]).hasMatch()) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("SetFanRPMSetValue: ungültige Adresse abgewiesen"));
            return false;
        }
        const TStructureTreeNodeData *fan = GetFanDataByCommunicationAddress(interfaceID, parts[1]);
        if (!fan)
            return false;
        // Built from the node found, not from the text received. Interface 3, address 12 and value
        // 1500 give "SET(3:12, SET_VALUE_RPM, 1500);".
        const QString line = QStringLiteral("SET(%1:%2, SET_VALUE_RPM, %3);").arg(fan->FanInterfaceID).arg(fan->FanAdress).arg(setValue);
        OleCheck(TData::Data()->Com()->SendFCLCommand(fan->FanInterfaceID, line), "SendFCLCommand");
        return true;
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kDataSource, QStringLiteral("Fehler in SetFanRPWMSetValue: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Sends one command to each fan at any depth below the zone. A zone without fans gives true. If a
// command fails, the fans before it have already been sent theirs, the rest get none, and the
// result is false.
bool TStructureTreeController::SetGroupRPMSetValue(const QString &groupAddress, int32_t setValue)
{
    try {
        const TStructureTreeNodeData *z = findGroup(groupAddress);
        QList<TStructureTreeNodeData *> fans;
        GetChildFanData(z->Node, fans);
        for (const TStructureTreeNodeData *f : fans) {
            const QString line = QStringLiteral("SET(%1:%2, SET_VALUE_RPM, %3);").arg(f->FanInterfaceID).arg(f->FanAdress).arg(setValue);
            OleCheck(TData::Data()->Com()->SendFCLCommand(f->FanInterfaceID, line), "SendFCLCommand");
        }
        return true;
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kDataSource, QStringLiteral("Fehler in SetFanRPWMSetValue: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

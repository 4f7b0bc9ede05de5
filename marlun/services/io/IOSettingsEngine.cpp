/*
 * Queues set-value switchings for the IOs and sends them to the linked fans in small portions.
 * Init turns the stored links into lists: FFanList owns the fans, and the FFans of an IO point
 * into it. OnInputTimer and OnSwitchTimer notice a changed input or week program state and put
 * records into FIOSwitchList; OnSetvalueTimer works through them and stops itself at the end. Init
 * has to run before a switching can reach a fan. A callback may re-enter the engine, so changes to
 * the switch list raise FChangeCount, which the sender compares after its callbacks.
 */
#include "marlun/services/io/IOSettingsEngine.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/IFanCacheReader.h"
#include "marlun/model/ILogicalGroupCacheReader.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/services/io/MarlunZeitschaltuhr.h"

#include <QTimer>

#include <algorithm>

namespace
{
const QString kSource = QStringLiteral("IOSettingsEngine");
const QString kAttribute = QStringLiteral("SET_VALUE_IO");
constexpr int kSwitchTimerMs = 1000;
constexpr int kInputTimerMs = 100;
constexpr int kSetValueTimerMs = 15;

// These three are built from kSource, and objects at namespace scope are initialised from top to
// bottom within a file, so they have to stay below it.
const TMarlunLogLine info(kSource, TLogging::LevelInfo);
const TMarlunLogLine detail(kSource, TLogging::LevelDetail);
const TMarlunLogLine error(kSource, TLogging::LevelError);

// Mask bit of a one-based IO number: IO 1 gives 1, IO 3 gives 4, IO 8 gives 128. The number has to
// lie between 1 and 8, or the shift leaves the byte.
uint8_t bitOf(int32_t io) { return uint8_t(1u << (io - 1)); }
} // namespace

// ---------------------------------------------------------------------------
// Fan entry

TIOFanEntry::TIOFanEntry(int32_t ID, int32_t InterfaceID, const QString &BusStackAddress, int32_t SetValue1,
                         int32_t SetValue2)
    : FID(ID), FInterfaceID(InterfaceID), FBusStackAddress(BusStackAddress), FSetValue1(SetValue1), FSetValue2(SetValue2)
{
    // Slot i belongs to IO i + 1 and stays ofNone until AddFanEntry links the fan to that IO.
    FOutputFunction.fill(ofNone);
}

// Drops the cached failure mask as well, because FailureRelaySetMask would otherwise go on
// returning bits worked out from the old function.
void TIOFanEntry::SetOutputFunction(int index, TRelayOutputFunction value)
{
    FOutputFunction[size_t(index)] = value;
    FRelaySetMaskInit = false;
}

// Builds the mask on the first call after a change and then serves it from the cache. With group
// failure in slots 2 and 4 (IO 3 and IO 5) the result is 4 + 16 = 20.
uint8_t TIOFanEntry::FailureRelaySetMask()
{
    if (!FRelaySetMaskInit) {
        FRelaySetMask = 0;
        for (size_t i = 0; i < FOutputFunction.size(); ++i)
            if (FOutputFunction[i] == ofGroupFailure)
                FRelaySetMask |= uint8_t(1u << i);
        FRelaySetMaskInit = true;
    }
    return FRelaySetMask;
}

// ---------------------------------------------------------------------------
// Input manager

int TIOInputManager::GetTimerDefinitionIndex(TDateTime DateTime)
{
    const QDateTime dt = TManipulateDateTime::ToQDateTime(DateTime);
    // The number is one-based, so callers subtract 1 before they index the switch time text.
    return SwitchTimes::CharacterNumber(SwitchTimes::Weekday(dt.date()), dt.time().hour(), dt.time().minute());
}

// Combines day and time of day into one running number, so that two neighbouring quarters differ
// by exactly 1, also across midnight. 13:50 adds 13 * 4 + 50 / 15 = 52 + 3 = 55 to the number of
// the day's first quarter.
int32_t TIOInputManager::QuarterOf(TDateTime DateTime)
{
    const QDateTime dt = TManipulateDateTime::ToQDateTime(DateTime);
    const qint64 days = TManipulateDateTime::FromDate(dt.date());
    return int32_t(days * SwitchTimes::kPerDay + dt.time().hour() * 4 + dt.time().minute() / 15);
}

// Compares the character of the current quarter with that of the quarter the clock came from and
// reports a direction only where the two differ. A switch is remembered in the entry's
// FLastSwitchTime, so a second call in the same quarter returns -1.
int TIOInputManager::IsTimerSwitchTime(TDateTime DateTime, TDateTime Previous)
{
    TIOCacheEntry &e = *FIOSettings;
    if (e.InputFunction() != ifTimer || !e.Active())
        return -1;
    const QString io = QString::number(e.IOID());
    info(QStringLiteral("Prüfung ob Zeitschaltuhr Schalten muss. IOID: ") + io);
    const QString &s = e.SwitchTimes();
    const int k = GetTimerDefinitionIndex(DateTime);
    // Takes the one-based quarter number; any character other than '0' counts as on.
    auto state = [&](int n) { return s.at(n - 1) == QLatin1Char('0') ? 0 : 1; };
    // The quarter the clock comes from: the one before (the week starts
    // after the last quarter of the week before), or, after the clock
    // jumped, the quarter of its last reading, so that the state there and
    // the state here decide.
    int before = k == 1 ? int(s.size()) : k - 1;
    // With a last reading in quarter 1000 and a current quarter of 1005, 1001 differs from 1005,
    // so the character of quarter 1000 is compared. A Previous of 0 keeps the neighbouring
    // quarter.
    if (Previous > 0 && TIOInputManager::QuarterOf(Previous) + 1 != QuarterOf(DateTime))
        before = GetTimerDefinitionIndex(Previous);
    int result = -1;
    // before equals k when the clock moved within one quarter or by whole weeks; there is no
    // difference to act on then. If character 39 is '0' and character 40 is '1', the call in
    // quarter 40 yields 1.
    if (before != k && s.at(k - 1) != s.at(before - 1)) {
        // The same point of another week is another quarter: it switches.
        const int32_t quarter = QuarterOf(DateTime);
        if (quarter != e.FLastSwitchTime) {
            e.FLastSwitchTime = quarter;
            result = state(k);
        }
    } else {
        // Past the quarter of the last switch: the same quarter of the next
        // week switches again.
        e.FLastSwitchTime = -1;
    }
    if (result == -1)
        detail(QStringLiteral("Keine Zeitschaltuhrumschaltung nötig. IOID: ") + io);
    else
        detail(QStringLiteral("Zeitschaltuhrumschaltung in Richtung ") + QString::number(result) + QStringLiteral("IOID: ") + io);
    return result;
}

// ---------------------------------------------------------------------------
// Engine

TIOManager::TIOManager(IMarlunIOSettingsReader &IOSettings, ILogicalGroupCacheReader &Groups, IFanCacheReader &Fans,
                       TIOManagerSetRelais SetRelais, TIOManagerGetInputs GetInputs, TIOManagerIsAvailable IsAvailable,
                       TIOManagerSendFCLCommand SendFCLCommand, int32_t IOCount)
    : FIOSettings(IOSettings), FGroupReader(Groups), FFanReader(Fans), FSetRelais(std::move(SetRelais)),
      FGetInputs(std::move(GetInputs)), FIsAvailable(std::move(IsAvailable)), FSendFCLCommand(std::move(SendFCLCommand)),
      FIOCount(std::clamp(IOCount, 2, 8)), FTimeBasis(TManipulateDateTime::Create())
{
    // Position io - 1 holds IO io. The count was clamped to 2 to 8, so the two fixed IOs find
    // their places and each IO has a bit in the 8-bit masks.
    FInputList.resize(size_t(FIOCount));
    InitFixedIOs();
    for (int32_t io = 3; io <= FIOCount; ++io)
        FInputList[size_t(io - 1)] = std::make_unique<TIOInputManager>(FIOSettings.GetIOSettings(io));

    // A missing callback counts as an unavailable box, just like a non-zero result.
    OnRelaisboxAvailableChanged(FIsAvailable && FIsAvailable() == 0);

    info(QStringLiteral("InitReadInput"));
    uint8_t state = 0;
    // Baseline for OnInputTimer, which reacts only to differences from it. If the read fails, the
    // inputs count as off, and those that are on show up as changes at the first successful poll.
    FOldInputState = (FGetInputs && FGetInputs(state) == 0) ? state : 0;
    FInputTimer = std::make_unique<QTimer>();
    FInputTimer->setInterval(kInputTimerMs);
    // The handler captures this without a context object; the connection lives as long as the
    // timer, which the destructor destroys before the lists.
    QObject::connect(FInputTimer.get(), &QTimer::timeout, [this] { OnInputTimer(); });
    FInputTimer->start();
    detail(QStringLiteral("InitReadInput"));

    info(QStringLiteral("InitSetValueTimer"));
    FSetValueTimer = std::make_unique<QTimer>();
    // Only prepared here; StartSender starts it when there is something to send.
    FSetValueTimer->setInterval(kSetValueTimerMs);
    QObject::connect(FSetValueTimer.get(), &QTimer::timeout, [this] { OnSetvalueTimer(); });
    detail(QStringLiteral("TIOManager.Create"));
}

TIOManager::~TIOManager()
{
    info(QStringLiteral("Freigabe IOManager"));
    // The timers go first, so that no handler can run on lists that are half taken down.
    FTimerInputTimer.reset();
    FInputTimer.reset();
    FSetValueTimer.reset();
    // The IOs hold plain pointers to fans owned by FFanList, so these pointers are dropped before
    // their targets.
    for (auto &m : FInputList)
        if (m)
            m->FFans.clear();
    FFanList.clear();
    FInputList.clear();
    FTimeBasis->Free();
}

// Gives IO 1 and IO 2 built-in active entries that do not come from the store. The switching loops
// start at IO 3, and the week program check skips these two because their input function is
// ifDigital.
void TIOManager::InitFixedIOs()
{
    const QString empty(SwitchTimes::kLength, QLatin1Char('0'));
    FInputList[0] = std::make_unique<TIOInputManager>(
        std::make_shared<TIOCacheEntry>(1, true, 0, 0, ofNone, iotFabFailure, ifDigital, empty));
    FInputList[1] = std::make_unique<TIOInputManager>(
        std::make_shared<TIOCacheEntry>(2, true, 0, 0, ofNone, iotDCI, ifDigital, empty));
}

bool TIOManager::SenderRunning() const { return FSetValueTimer->isActive(); }
// The timer does not exist until Init has met an active IO with a week program.
bool TIOManager::SwitchTimerRunning() const { return FTimerInputTimer && FTimerInputTimer->isActive(); }

// Pointers in FFans are cleared before FFanList destroys the fans. Raising FChangeCount makes a
// sender tick that is waiting in a callback return without touching the old pointers.
void TIOManager::ClearFanList()
{
    ++FChangeCount;
    for (auto &m : FInputList)
        m->FFans.clear();
    FFanList.clear();
    detail(QStringLiteral("ClearFanList"));
}

// Starts from empty lists, so it can be repeated after settings or links have changed. It queues
// no switching itself; that is left to ReapplyInputSetValues and the timer handlers.
void TIOManager::Init()
{
    info(QStringLiteral("Init"));
    ClearFanList();
    bool anyTimer = false;
    if (FIOSettings.HasActiveIOSettings() && FIOCount > 2) {
        for (int32_t io = 3; io <= FIOCount; ++io) {
            std::shared_ptr<TIOCacheEntry> e = FIOSettings.GetIOSettings(io);
            // Bind the IO to the store's current entry, so that an IO stored
            // after the engine was made is driven too. A default entry (no
            // row, or not readable now) leaves the binding as it was.
            TIOInputManager &m = *FInputList[size_t(io - 1)];
            if (e->IOID() == io)
                m.FIOSettings = e;
            if (m.FIOSettings->Active()) {
                InitFansOfIOGroup(io, m.FIOSettings);
                anyTimer = anyTimer || m.FIOSettings->InputFunction() == ifTimer;
            }
        }
    }
    if (anyTimer) {
        if (!FTimerInputTimer) {
            FTimerInputTimer = std::make_unique<QTimer>();
            FTimerInputTimer->setInterval(kSwitchTimerMs);
            QObject::connect(FTimerInputTimer.get(), &QTimer::timeout, [this] { OnSwitchTimer(); });
            detail(QStringLiteral("InitSwitchTimer"));
        }
        FTimerInputTimer->start();
    }
    detail(QStringLiteral("Init - Anz. Ventilatoren: ") + QString::number(FFanList.size()));
}

void TIOManager::InitFansOfIOGroup(int32_t IO, const std::shared_ptr<TIOCacheEntry> &e)
{
    info(QStringLiteral("InitFansOfIOGroup - ID: ") + QString::number(IO));
    // The reader keeps the position of this walk, so nothing called in the body may begin another
    // one. A negative ID ends the loop, for the end of the list as well as for a failed read.
    for (TIOSettingsLink link = FIOSettings.GetIOSettingsLinkFirst(IO); link.ID >= 0;
         link = FIOSettings.GetIOSettingsLinkNext()) {
        if (link.LinkType == ltGroup) {
            InitFansOfSubgroups(link.ID, e);
        } else if (link.LinkType == ltFan) {
            if (const TFanCacheEntry *f = FFanReader.getFanByID(link.ID))
                AddFanEntry(*f, e);
            else
                error(QStringLiteral("Ventilator nicht gefunden: ID: ") + QString::number(link.ID) + QStringLiteral(" Typ: ") +
                      QString::number(int(link.LinkType)));
        } else {
            error(QStringLiteral("Ungültiger Linktyp: ") + QString::number(int(link.LinkType)));
        }
    }
    detail(QStringLiteral("InitFansOfOutput"));
}

void TIOManager::InitFansOfSubgroups(int32_t GroupID, const std::shared_ptr<TIOCacheEntry> &e)
{
    const QString text = QStringLiteral("InitFansOfSubgroups - ID: ") + QString::number(GroupID);
    info(text);
    const auto leaves = FGroupReader.getAllEndSubGroups(GroupID);
    // A group without end subgroups is itself the group that holds the fans; the loop below then
    // has nothing to do.
    if (leaves.empty())
        InitFansOfGroup(GroupID, e);
    for (const TLogicalGroupCacheEntry *leaf : leaves)
        InitFansOfGroup(leaf->FGroupID, e);
    detail(text);
}

void TIOManager::InitFansOfGroup(int32_t GroupID, const std::shared_ptr<TIOCacheEntry> &e)
{
    const QString text = QStringLiteral("InitFansOfGroup - ID: ") + QString::number(GroupID);
    info(text);
    if (const TFanGroupList *list = FFanReader.getFansForGroup(GroupID))
        for (const auto &node : *list)
            AddFanEntry(*node.Value, e);
    detail(text);
}

void TIOManager::AddFanEntry(const TFanCacheEntry &f, const std::shared_ptr<TIOCacheEntry> &e)
{
    // There is one entry per address, however many IOs drive the fan. Its own two set values stem
    // from the IO that added it first; the sender does not use them but takes the value from the
    // switch record.
    auto it = FFanList.find(f.FAddress);
    if (it == FFanList.end())
        it = FFanList
                 .emplace(f.FAddress, std::make_unique<TIOFanEntry>(f.FID, f.FInterfaceID, f.FAddress, e->SetValue1(),
                                                                    e->SetValue2()))
                 .first;
    TIOFanEntry *fan = it->second.get();
    const int32_t io = e->IOID();
    if (io < 1 || io > FIOCount)
        return;
    // Each IO fills its own slot of the shared entry, which lets FailureRelaySetMask combine the
    // relays of several IOs.
    fan->SetOutputFunction(io - 1, e->OutputFunction());
    FInputList[size_t(io - 1)]->FFans.push_back(fan);
}

// Appends a record with no fan served yet. The append may move the vector's contents, so
// references into FIOSwitchList do not survive this call; FChangeCount tells the sender so.
void TIOManager::AddSwitch(int32_t IOID, int32_t NewSetValue, uint8_t SetMask, uint8_t ClearMask, TIOInputFunction Kind)
{
    TIOSwitchRec r;
    r.IOID = IOID;
    r.InputFunction = Kind;
    r.NewSetValue = NewSetValue;
    r.NewRelaySetValue = SetMask;
    r.NewRelayClearValue = ClearMask;
    r.LastFanIndex = -1;
    FIOSwitchList.push_back(r);
    ++FChangeCount;
}

void TIOManager::RemoveSwitchesOfKind(TIOInputFunction Kind)
{
    std::erase_if(FIOSwitchList, [Kind](const TIOSwitchRec &r) { return r.InputFunction == Kind; });
    ++FChangeCount;
}

void TIOManager::RemoveSwitchesOfIO(int32_t IOID)
{
    std::erase_if(FIOSwitchList, [IOID](const TIOSwitchRec &r) { return r.IOID == IOID; });
    ++FChangeCount;
}

// Goes back to the first record, because removals may have shifted the positions. Records that
// stay keep LastFanIndex, so fans already served are not sent to again; a finished record with
// ofConfirmSwitch signals its relay once more on the way.
void TIOManager::StartSender()
{
    FCurrentSwitchIO = 0;
    if (!FSetValueTimer->isActive())
        FSetValueTimer->start();
}

// Works without a change having happened: a timer IO takes its state from the current quarter of
// its week program, a digital one from the last input state seen. Both kinds of pending records
// are dropped first, since the new ones replace them.
void TIOManager::ReapplyInputSetValues()
{
    RemoveSwitchesOfKind(ifDigital);
    RemoveSwitchesOfKind(ifTimer);
    info(QStringLiteral("ReapplyInputSetValues"));
    // The test clock (the wall clock while nothing is manipulated), as the
    // time-program check reads it. The state of this quarter hour goes out
    // now, so its switching point needs no second look.
    const TDateTime now = FTimeBasis->GetDateTime();
    const int index = TIOInputManager::GetTimerDefinitionIndex(now);
    FLastTimerCheckQuarter = TIOInputManager::QuarterOf(now);
    FLastTimerTick = now;
    for (int32_t io = 3; io <= FIOCount; ++io) {
        const TIOCacheEntry &e = *FInputList[size_t(io - 1)]->FIOSettings;
        if (!e.Active())
            continue;
        const uint8_t b = bitOf(io);
        bool on;
        if (e.InputFunction() == ifTimer)
            on = e.SwitchTimes().at(index - 1) != QLatin1Char('0');
        else
            on = (FOldInputState & b) != 0;
        // On means set value 2 and a set bit, off means set value 1 and a clear bit. For IO 5 that
        // is the mask pair 16, 0 when on and 0, 16 when off.
        if (on)
            AddSwitch(io, e.SetValue2(), b, 0, e.InputFunction());
        else
            AddSwitch(io, e.SetValue1(), 0, b, e.InputFunction());
    }
    StartSender();
    detail(QStringLiteral("ReapplyInputSetValues"));
}

void TIOManager::OnInputTimer()
{
    if (!FGetInputs)
        return;
    uint8_t state = 0;
    // A failed read leaves FOldInputState alone, so a short outage of the box does not look like
    // inputs going off.
    if (FGetInputs(state) != 0)
        return;
    if (state != FOldInputState)
        OnInputChanged(state);
}

void TIOManager::OnInputChanged(uint8_t NewState)
{
    RemoveSwitchesOfKind(ifDigital);
    // A bit is 1 where old and new state differ. From 4 (IO 3 on) to 20 (IO 3 and IO 5 on) the
    // result is 16, so only IO 5 is switched.
    const uint8_t changes = NewState ^ FOldInputState;
    info(QStringLiteral("OnInputChanged: neuer Zustand: ") + QString::number(NewState) + QStringLiteral(" Änderungen: ") +
         QString::number(changes));
    for (int32_t io = 3; io <= FIOCount; ++io) {
        const uint8_t b = bitOf(io);
        const TIOCacheEntry &e = *FInputList[size_t(io - 1)]->FIOSettings;
        if (!(changes & b) || !e.Active())
            continue;
        if (NewState & b)
            AddSwitch(io, e.SetValue2(), b, 0, ifDigital);
        else
            AddSwitch(io, e.SetValue1(), 0, b, ifDigital);
    }
    // Takes over the bits of inactive IOs too, so that ReapplyInputSetValues finds the right state
    // once such an IO has been activated.
    FOldInputState = NewState;
    StartSender();
    detail(QStringLiteral("OnInputChanged"));
}

void TIOManager::OnSwitchTimer()
{
    const TDateTime now = FTimeBasis->GetDateTime();
    // Saved before FLastTimerTick is overwritten below; IsTimerSwitchTime needs the earlier
    // reading to recognise a jump.
    const TDateTime previous = FLastTimerTick;
    if (now < FLastTimerTick) {
        // The clock went back: quarters already examined come again.
        detail(QStringLiteral("Uhr zurückgestellt: Schaltpunkte werden neu geprüft"));
        FLastTimerCheckQuarter = -1;
        // Without this an IO that already switched in the repeated quarter would be held back by
        // its own memory of that switch.
        for (auto &m : FInputList)
            m->FIOSettings->FLastSwitchTime = -1;
    }
    FLastTimerTick = now;
    // The first tick in a quarter hour examines its switching point, also
    // when that tick comes late (a busy thread) or the test clock jumped
    // into the quarter.
    const int32_t quarter = TIOInputManager::QuarterOf(now);
    if (quarter == FLastTimerCheckQuarter)
        return;
    info(QStringLiteral("Prüfen ob eine Zeitschaltuhr IO-Gruppe zu schalten ist"));
    FLastTimerCheckQuarter = quarter;
    for (auto &m : FInputList) {
        const TIOCacheEntry &e = *m->FIOSettings;
        if (!e.Active() || e.InputFunction() != ifTimer)
            continue;
        const int direction = m->IsTimerSwitchTime(now, previous);
        if (direction != -1)
            InitTimedSwitching(e.IOID(), direction);
    }
}

// Puts one record for the IO in the queue, Direction 1 for on and 0 for off, and restarts the
// sender at the front.
void TIOManager::InitTimedSwitching(int32_t IOID, int Direction)
{
    info(QStringLiteral("InitTimesSwitching: IOID: ") + QString::number(IOID) + QStringLiteral(" SetValueIndex: ") +
         QString::number(Direction));
    // A later switching of the same IO replaces an unfinished one, or fans could still be sent the
    // outdated value. Records of other IOs keep their progress.
    RemoveSwitchesOfIO(IOID);
    for (int32_t io = 3; io <= FIOCount; ++io) {
        const TIOCacheEntry &e = *FInputList[size_t(io - 1)]->FIOSettings;
        if (e.IOID() != IOID)
            continue;
        const uint8_t b = bitOf(io);
        if (Direction == 1)
            AddSwitch(IOID, e.SetValue2(), b, 0, ifTimer);
        else
            AddSwitch(IOID, e.SetValue1(), 0, b, ifTimer);
        break;
    }
    StartSender();
    detail(QStringLiteral("InitTimedSwitching"));
}

// Searches by the number in the entry and not by position, because an IO still bound to a default
// entry carries -1 and must not be found.
TIOInputManager *TIOManager::FindInputManager(int32_t IOID) const
{
    for (const auto &m : FInputList)
        if (m->FIOSettings->IOID() == IOID)
            return m.get();
    return nullptr;
}

// A missing callback is treated as error code 1. The result is only logged; the fans have had
// their lines by then.
void TIOManager::SignalSwitchViaRelay(const TIOSwitchRec &r)
{
    const int32_t result = FSetRelais ? FSetRelais(r.NewRelaySetValue, r.NewRelayClearValue) : 1;
    const QString masks = QStringLiteral(" Setzen: ") + QString::number(r.NewRelaySetValue) + QStringLiteral(" Löschen: ") +
                          QString::number(r.NewRelayClearValue);
    if (result == 0)
        detail(QStringLiteral("Umschaltung per Relais signalisiert: ") + masks);
    else
        error(QStringLiteral("Fehler bei Umschaltsignalisierung via Relais. Code: ") + QString::number(result) + masks);
}

// Serves up to kFansPerTick fans per tick, across record boundaries. With 5 fans in the first
// record and 45 in the second, the ticks handle 5 + 15, then 20, then the last 10 fans, after
// which the list is cleared and the timer stops.
void TIOManager::OnSetvalueTimer()
{
    int sent = 0;
    while (FCurrentSwitchIO >= 0 && size_t(FCurrentSwitchIO) < FIOSwitchList.size()) {
        TIOSwitchRec &r = FIOSwitchList[size_t(FCurrentSwitchIO)];
        TIOInputManager *m = FindInputManager(r.IOID);
        if (!m) {
            error(QStringLiteral("OnSetvalueTimer: Eintrag nicht gefunden: Index: ") + QString::number(FCurrentSwitchIO));
            ++FCurrentSwitchIO;
            continue;
        }
        const int fans = int(m->FFans.size());
        info(QStringLiteral("Abarbeitung Umschaltliste. ID: ") + QString::number(FCurrentSwitchIO) +
             QStringLiteral(" AnzFans: ") + QString::number(fans) + QStringLiteral("IO Typ: ") +
             QString::number(int(m->FIOSettings->EntryType())));
        while (r.LastFanIndex + 1 < fans && sent < kFansPerTick) {
            // Advanced before the sends, so a fan whose send throws is logged and passed over
            // instead of being tried again on every tick.
            ++r.LastFanIndex;
            // Copies: the lists may change while a line is handed on.
            const TIOFanEntry &f = *m->FFans[size_t(r.LastFanIndex)];
            const int32_t interfaceID = f.FInterfaceID;
            const QString address = f.FBusStackAddress;
            const QString value = QString::number(r.NewSetValue);
            const uint64_t changes = FChangeCount;
            try {
                FSendFCLCommand(interfaceID, QStringLiteral("CANCEL(") + address + QStringLiteral(", ") + kAttribute + QStringLiteral(");"));
                // If the engine changed during the CANCEL callback, the copied value may be
                // outdated, so the SET is held back.
                if (FChangeCount == changes)
                    FSendFCLCommand(interfaceID, QStringLiteral("SET(") + address + QStringLiteral(", ") + kAttribute +
                                                     QStringLiteral(", ") + value + QStringLiteral(");"));
            } catch (const std::exception &e) {
                Log()->SendException(kSource, QStringLiteral("Ausnahme im Umschaltvorgang: ") + QString::fromUtf8(e.what()), e);
            }
            // r and m refer into lists that may have been rebuilt during the callback; nothing of
            // them may be used after a change.
            if (FChangeCount != changes)
                return; // the change restarted the pass; the next tick goes on
            ++sent;
        }
        // An IO without fans has -1 on both sides, so its record is finished at once and its relay
        // still follows the switch.
        if (r.LastFanIndex == fans - 1) {
            // Moved on before the relay callback: if that callback restarts the pass,
            // StartSender's reset to 0 must stand.
            ++FCurrentSwitchIO;
            if (m->FIOSettings->OutputFunction() == ofConfirmSwitch) {
                // A copy, because the callback may change the list that r refers to while the
                // masks are still needed for the log.
                const TIOSwitchRec done = r;
                const uint64_t changes = FChangeCount;
                SignalSwitchViaRelay(done);
                if (FChangeCount != changes)
                    return;
            }
        }
        if (sent >= kFansPerTick)
            break;
    }
    // Clears the list only when the last record is through; finished records stay until then so
    // that positions do not shift during a pass. -1 marks the sender as idle.
    if (FCurrentSwitchIO < 0 || size_t(FCurrentSwitchIO) >= FIOSwitchList.size()) {
        FIOSwitchList.clear();
        ++FChangeCount;
        FCurrentSwitchIO = -1;
        FSetValueTimer->stop();
        detail(QStringLiteral("IOEngine: Umschaltvorgang beendet"));
    }
}

// Sets the failure relays of the IOs the fan is linked to and clears none. An address that is not
// in FFanList is ignored.
void TIOManager::SignalFanError(const QString &FanAddress)
{
    if (!FRelaisAvailable) {
        // Logged once per outage; the flag is armed again when the box is next reported as
        // unavailable.
        if (FAvailableLogMsg) {
            FAvailableLogMsg = false;
            error(QStringLiteral("Aufruf SignalFanError bei nicht vorhandener Relaisbox"));
        }
        return;
    }
    auto it = FFanList.find(FanAddress);
    if (it == FFanList.end())
        return;
    const uint8_t mask = it->second->FailureRelaySetMask();
    const int32_t result = FSetRelais ? FSetRelais(mask, 0) : 1;
    if (result != 0)
        error(QStringLiteral("Fehler beim Setzen der Relaismaske: ") + QString::number(mask) + QStringLiteral(" Fehlercode: ") +
              QString::number(result));
}

// Called by the constructor for the initial state and afterwards for changes. SignalFanError does
// not touch the relays while this state is false.
void TIOManager::OnRelaisboxAvailableChanged(bool Available)
{
    FRelaisAvailable = Available;
    info(QStringLiteral("Verfügbarkeit Relaisbox geändert auf: ") + (Available ? QStringLiteral("True") : QStringLiteral("False")));
    if (!Available)
        FAvailableLogMsg = true;
}

// Looks at the lists built by Init, so links added since then are not considered. The entry's
// activity and input function are read live.
bool TIOManager::IsFanIOTimer(const QString &FanAddress) const
{
    for (const auto &m : FInputList) {
        const TIOCacheEntry &e = *m->FIOSettings;
        if (!e.Active() || e.InputFunction() != ifTimer)
            continue;
        for (const TIOFanEntry *f : m->FFans)
            if (f->FBusStackAddress == FanAddress)
                return true;
    }
    return false;
}

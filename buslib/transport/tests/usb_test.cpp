// FTDI USB connections, the device search and the USB echo test, through a
// stand-in for the driver library that plays each device on a pseudo-terminal.
#include "buslib/transport/tests/TransportFixture.h"

#include "buslib/transport/DeviceSearch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QSerialPortInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdlib>

namespace {

// An unset variable gives an empty string rather than a failure here, so doublePath() then returns
// "/ftdi_double.so" and a test fails later, at its first open.
QString binDir()
{
    const char *dir = std::getenv("VENTIQ_BIN_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QString();
}

QString doublePath(const char *file = "ftdi_double.so")
{
    return binDir() + QLatin1Char('/') + QLatin1String(file);
}

// Whether the library of this path is loaded in the process now.
bool loaded(const QString &path)
{
    // RTLD_NOLOAD only looks for a library that is already resident and never loads one. A hit
    // still adds a reference, which the dlclose() below gives back; without it this check would
    // itself keep the driver loaded and every later check would see it.
    void *h = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Reads all 64 bytes, so the field needs no terminator, and strips the blanks that pad it. Zero
// bytes would not be stripped and would make a comparison fail.
QString text(const char (&field)[64])
{
    return QString::fromLatin1(field, 64).trimmed();
}

class UsbTest : public TransportTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TransportTest::SetUp();
        // The last argument overwrites an existing value, so a test that unset or replaced one of
        // these variables does not affect the next test.
        setenv("VENTIQ_FTDI_LIBRARY", doublePath().toLocal8Bit().constData(), 1);
        setenv("VENTIQ_FTDI_DOUBLE_CONFIG", dir.filePath(QStringLiteral("devices")).toLocal8Bit().constData(), 1);
        setenv("VENTIQ_FTDI_DOUBLE_LOG", dir.filePath(QStringLiteral("calls")).toLocal8Bit().constData(), 1);
        // Shortens the pause before a lost device is reopened. The test of the full pause unsets
        // this again.
        setenv("VENTIQ_RUVOCOM_USB_REBUILD_MS", "300", 1);
    }

    void TearDown() override
    {
        TransportTest::TearDown();
        // Checked only after the base class teardown, because several tests end with a connection
        // still open and that keeps the driver loaded.
        EXPECT_FALSE(loaded(doublePath())) << "the driver outlives shutdown_dll";
    }

    // Lines "device ..." and "fail ..." of the stand-in's device file.
    void Devices(const QStringList &lines)
    {
        QFile f(dir.filePath(QStringLiteral("devices")));
        // Each call replaces the whole file, so Devices({}) unplugs everything and a "fail" line
        // lasts only until the next call. An empty entry just leaves a blank line.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit());
    }

    // The description comes last because it contains blanks. Path and description go into one
    // arg() call, so a percent sign in the path is not taken for a placeholder. The defaults give
    // "device FT4ABCDE 1 2 <path> USB Serial Converter".
    static QString Device(const QString &serial, const TPtyPair &pty, int bus = 1, int port = 2,
                          const QString &description = QStringLiteral("USB Serial Converter"))
    {
        return QStringLiteral("device %1 %2 %3 %4 %5").arg(serial).arg(bus).arg(port).arg(pty.SlavePath(), description);
    }

    // The driver calls made so far.
    QStringList Calls() const
    {
        // A log that cannot be opened counts as no calls, so a test can ask before the driver has
        // written anything. The log is not cleared within a test; callers compare its tail or
        // remember its earlier size.
        QFile f(dir.filePath(QStringLiteral("calls")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Counts whole lines only: "open FTA" does not match a line "open FTAB".
    int CountCalls(const QString &line) const { return int(Calls().count(line)); }

    // The address of rec is passed as the callback's context, so rec has to stay alive for as long
    // as data may be delivered on this connection.
    int32_t Open(const QString &serial, TReceiveRecorder &rec)
    {
        return init_connection(ComTypeUSB, Addr(serial), 0, &TReceiveRecorder::Callback, &rec);
    }

    QTemporaryDir dir;
};

const QString serial8 = QStringLiteral("FT4ABCDE");

} // namespace

// Each case lists one device and opens one name. A successful open must end in exactly four driver
// calls, with the defaults 9600 baud and 8 0 0, and a failed one must leave no driver loaded.
TEST_F(UsbTest, OpensBySerialNumberPassingAtMost49CharactersAndSetsTheLineAtOpen)
{
    const QString s49 = QString(49, QLatin1Char('S'));
    // Its first 49 characters equal s49. Opening s60 therefore finds the device s49, while a
    // device that is really called s60 is never matched by the shortened request.
    const QString s60 = s49 + QString(11, QLatin1Char('x'));
    struct Case { QString device; QString opened; bool found; };
    const Case cases[] = {
        {serial8, serial8, true},
        {s49, s49, true},
        {s49, s60, true},  // only the first 49 characters reach the driver
        {s60, s60, false}, // ... so a device with 60 cannot be opened
        {serial8, QStringLiteral("FT4ABCD"), false},
    };
    for (const Case &c : cases) {
        TPtyPair pty;
        Devices({Device(c.device, pty)});
        TReceiveRecorder rec;
        events->Clear();
        const int32_t handle = Open(c.opened, rec);
        if (!c.found) {
            EXPECT_EQ(0, handle) << c.opened.toStdString();
            EXPECT_TRUE(events->Has(1008, c.opened)) << events->Dump().toStdString();
            EXPECT_FALSE(loaded(doublePath())) << "driver kept without a USB connection";
            continue;
        }
        ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE) << c.opened.toStdString();
        EXPECT_TRUE(events->Has(1009, c.opened));
        // The handle keeps the name as the caller gave it, all 60 characters in the third case,
        // although the driver calls below carry only the 49 of the device.
        EXPECT_STREQ(c.opened.toLatin1().constData(), get_handle_interface(handle));
        const QString d = c.device;
        const QStringList calls = Calls();
        const QStringList expected = {QStringLiteral("open ") + d, QStringLiteral("baud ") + d + QStringLiteral(" 9600"),
                                      QStringLiteral("line ") + d + QStringLiteral(" 8 0 0"),
                                      QStringLiteral("flow ") + d + QStringLiteral(" 0 TIMEOUTS 50 50")};
        // Only the last four lines are compared, since the log still holds the calls of the
        // earlier cases.
        EXPECT_EQ(expected, calls.mid(calls.size() - 4));
        EXPECT_EQ(RC_OK, close_connection(handle));
        EXPECT_EQ(QStringLiteral("close ") + d, Calls().last());
    }
}

// Checks how receptions are cut: 600 bytes arrive as 256, 256 and 88, and exactly 256 bytes as one
// piece with no empty piece after it.
TEST_F(UsbTest, ReceptionsArriveInPiecesOf256InOrderWithTheSerialNumber)
{
    struct Case { int count; std::vector<int> sizes; };
    const Case cases[] = {{600, {256, 256, 88}}, {256, {256}}, {1, {1}}};
    TPtyPair pty;
    Devices({Device(serial8, pty)});
    TReceiveRecorder rec;
    const int32_t handle = Open(serial8, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    int seed = 0;
    for (const Case &c : cases) {
        rec.pieces.clear();
        // A new seed for each case gives different bytes, so data left over from the case before
        // would not pass as this one's.
        const QByteArray sent = PatternBytes(c.count, ++seed);
        // Everything is waiting at the device before the driver is polled.
        pty.WriteMaster(sent);
        // Without this wait a poll could catch half of the write, and the sizes of the pieces
        // would depend on timing.
        ASSERT_TRUE(pty.WaitSlavePending(c.count));
        ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= c.count; })) << c.count;
        // All bytes are in by now; the extra time lets a surplus piece show up before the sizes
        // are compared.
        Spin(60);
        EXPECT_EQ(c.sizes, rec.Sizes()) << c.count;
        EXPECT_EQ(sent, rec.All());
        for (const auto &p : rec.pieces)
            EXPECT_EQ(serial8, p.name);
    }
    // Sending goes through the driver, in calls of at most 256 bytes.
    const QByteArray request = PatternBytes(300, 9);
    EXPECT_EQ(RC_OK, send_data(handle, reinterpret_cast<const uint8_t *>(request.constData()), 300));
    EXPECT_EQ(request, pty.ReadMaster(300));
    // 300 bytes make one call of 256 and one of 44.
    EXPECT_EQ(1, CountCalls(QStringLiteral("write ") + serial8 + QStringLiteral(" 256")));
    EXPECT_EQ(1, CountCalls(QStringLiteral("write ") + serial8 + QStringLiteral(" 44")));
}

// The function takes parity, bits, stop, but the driver's line call is logged as bits, stop,
// parity: 2, 7, 2 becomes "7 2 2" and 4, 8, 0 becomes "8 0 4". An empty expected line stands for
// values that are refused without any driver call.
TEST_F(UsbTest, CommunicationParamsGoToTheDriverUnchanged)
{
    struct Case { int32_t baud; uint16_t parity, bits, stop; bool baudFails; int32_t result; QString line; };
    const Case cases[] = {
        {19200, 2, 7, 2, false, RC_OK, QStringLiteral("7 2 2")},
        {115200, 4, 8, 0, false, RC_OK, QStringLiteral("8 0 4")},
        {9600, 1, 8, 0, true, RC_INVALID_VALUE, QStringLiteral("8 0 1")},
        {9600, 5, 8, 0, false, RC_INVALID_VALUE, QString()}, // refused before the driver
        {9600, 0, 9, 0, false, RC_INVALID_VALUE, QString()},
        {9600, 0, 8, 1, false, RC_INVALID_VALUE, QString()},
    };
    TPtyPair pty;
    const QString device = Device(serial8, pty);
    Devices({device});
    TReceiveRecorder rec;
    const int32_t handle = Open(serial8, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    for (const Case &c : cases) {
        // Rewritten for every case, so the baud failure of the third one does not reach the later
        // ones.
        Devices({device, c.baudFails ? QStringLiteral("fail %1 baud").arg(serial8) : QString()});
        // Remembers the length of the log, so that only the calls made by this case are compared.
        const int before = int(Calls().size());
        EXPECT_EQ(c.result, set_communication_params(handle, c.baud, c.parity, c.bits, c.stop)) << c.baud;
        const QStringList calls = Calls().mid(before);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char('|')).toStdString();
            continue;
        }
        // Both calls are expected even when the baud rate fails: the line settings are still sent,
        // and the failure shows only in the result.
        const QStringList expected = {QStringLiteral("baud %1 %2").arg(serial8).arg(c.baud),
                                      QStringLiteral("line %1 %2").arg(serial8, c.line)};
        EXPECT_EQ(expected, calls);
    }
}

// A send on which the driver writes nothing must fail at once and close the device, while the
// reopen waits on a timer. The serial connection shows that the event loop is not blocked during
// that pause.
TEST_F(UsbTest, AWriteOfNoByteRebuildsOnATimerWhileASerialConnectionKeepsReceiving)
{
    unsetenv("VENTIQ_RUVOCOM_USB_REBUILD_MS"); // the full pause of 2,500 ms
    TPtyPair usbPty, serialPty;
    const QString device = Device(serial8, usbPty);
    Devices({device, QStringLiteral("fail %1 write0").arg(serial8)});
    TReceiveRecorder usbRec, serialRec;
    const int32_t usb = Open(serial8, usbRec);
    ASSERT_GE(usb, RUVOCOM_FIRST_HANDLE);
    // These differ from the settings made at open (9600, 8 0 0), so the calls after the reopen
    // show whether the changed values were kept.
    ASSERT_EQ(RC_OK, set_communication_params(usb, 19200, 2, 7, 2));
    const int32_t serial = init_connection(ComTypeRS232, Addr(serialPty.SlavePath()), 0, &TReceiveRecorder::Callback,
                                           &serialRec);
    ASSERT_GE(serial, RUVOCOM_FIRST_HANDLE);

    const uint8_t request[] = {1, 3, 0, 0x10};
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RC_SEND_FAILED, send_data(usb, request, 4));
    // The device is closed at once; the reopen waits for the timer.
    EXPECT_EQ(QStringLiteral("close ") + serial8, Calls().last());
    EXPECT_EQ(1, CountCalls(QStringLiteral("open ") + serial8));

    // Takes the write failure away before the reopen, so that the send after it can succeed.
    Devices({device});
    serialPty.WriteMaster("meanwhile");
    ASSERT_TRUE(SpinUntil([&] { return serialRec.All() == "meanwhile"; }));
    // Taken before the clock is read: if the clock then still shows less than 2000 ms, this count
    // is from within the pause as well. On a slow machine the pause may already be over, and the
    // check is skipped.
    const bool reopenedMeanwhile = CountCalls(QStringLiteral("open ") + serial8) > 1;
    if (clock.elapsed() < 2000) {
        EXPECT_FALSE(reopenedMeanwhile) << "reopened before the pause ended";
    }

    // Two opens: the one by the test and the one by the timer.
    ASSERT_TRUE(SpinUntil([&] { return CountCalls(QStringLiteral("open ") + serial8) == 2; }));
    // Leaves 500 ms of tolerance below the pause of 2,500 ms.
    EXPECT_GE(clock.elapsed(), 2000);
    // The recorded line settings are set again.
    const QStringList calls = Calls();
    const QStringList expected = {QStringLiteral("open ") + serial8, QStringLiteral("baud ") + serial8 + QStringLiteral(" 19200"),
                                  QStringLiteral("line ") + serial8 + QStringLiteral(" 7 2 2"),
                                  QStringLiteral("flow ") + serial8 + QStringLiteral(" 0 TIMEOUTS 50 50")};
    EXPECT_EQ(expected, calls.mid(calls.size() - 4));

    // The same handle goes on working; the caller does not have to open the connection again.
    EXPECT_EQ(RC_OK, send_data(usb, request, 4));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(request), 4), usbPty.ReadMaster(4));
    usbPty.WriteMaster("reply");
    ASSERT_TRUE(SpinUntil([&] { return usbRec.All() == "reply"; }));
}

// Here the loss is noticed without a send: the device vanishes from the list, the connection
// closes it and keeps trying to reopen it under the same handle.
TEST_F(UsbTest, AnUnpluggedConverterIsTriedAgainUntilItIsBack)
{
    TPtyPair pty;
    const QString device = Device(serial8, pty);
    Devices({device});
    TReceiveRecorder rec;
    const int32_t handle = Open(serial8, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);

    Devices({});
    ASSERT_TRUE(SpinUntil([&] { return CountCalls(QStringLiteral("close ") + serial8) == 1; }));
    // With the pause of 300 ms from SetUp there is time for about three attempts. A failed attempt
    // adds no "open" line, so the count below stays at 1.
    Spin(1000); // several failed reopens
    EXPECT_EQ(1, CountCalls(QStringLiteral("open ") + serial8));
    const uint8_t byte = 0x42;
    EXPECT_EQ(RC_SEND_FAILED, send_data(handle, &byte, 1));

    Devices({device});
    ASSERT_TRUE(SpinUntil([&] { return CountCalls(QStringLiteral("open ") + serial8) == 2; }));
    pty.WriteMaster("back");
    ASSERT_TRUE(SpinUntil([&] { return rec.All() == "back"; }));
    EXPECT_EQ(RC_OK, close_connection(handle));
}

// The driver is shared by all USB connections: the first open loads it and only the close of the
// last one unloads it. The events are counted to show that each happens once.
TEST_F(UsbTest, TheDriverIsLoadedOnceAndUnloadedWithTheLastClose)
{
    TPtyPair a, b;
    Devices({Device(QStringLiteral("FTA"), a), Device(QStringLiteral("FTB"), b)});
    TReceiveRecorder rec;
    EXPECT_FALSE(loaded(doublePath()));
    const int32_t first = Open(QStringLiteral("FTA"), rec);
    const int32_t second = Open(QStringLiteral("FTB"), rec);
    ASSERT_GE(first, RUVOCOM_FIRST_HANDLE);
    ASSERT_GE(second, RUVOCOM_FIRST_HANDLE);
    EXPECT_EQ(1, events->Count(1028));
    TComLibInfo info{};
    get_dll_info(&info);
    // The interval is reported as 30 while a USB connection exists and as 0 after the last close
    // below.
    EXPECT_EQ(30, int(info.usb_poll_interval));

    EXPECT_EQ(RC_OK, close_connection(first));
    // FTB is still open, so closing FTA must not unload the driver.
    EXPECT_TRUE(loaded(doublePath()));
    EXPECT_EQ(0, events->Count(1031));
    EXPECT_EQ(RC_OK, close_connection(second));
    EXPECT_FALSE(loaded(doublePath()));
    EXPECT_EQ(1, events->Count(1031));
    // One event for each of the two closes, against a single 1031 for the unload.
    EXPECT_EQ(2, events->Count(1011));
    get_dll_info(&info);
    EXPECT_EQ(0, int(info.usb_poll_interval));

    // A connection that cannot be opened leaves the driver unloaded.
    EXPECT_EQ(0, Open(QStringLiteral("FTC"), rec));
    EXPECT_FALSE(loaded(doublePath()));
}

// The first library does not exist, so loading fails with 1027. The second one loads, hence 1028,
// but lacks ftdi_read_data, which 1034 names; it must be unloaded again. In both cases the open
// returns 0.
TEST_F(UsbTest, AMissingDriverOrEntryPointFailsTheOpenAndTheSearch)
{
    struct Case { QString library; QList<uint32_t> events; QString missing; };
    const Case cases[] = {
        {binDir() + QStringLiteral("/no_such_ftdi_library.so"), {1027}, QString()},
        {doublePath("ftdi_double_incomplete.so"), {1028, 1034}, QStringLiteral("ftdi_read_data")},
    };
    TPtyPair pty;
    Devices({Device(serial8, pty)});
    for (const Case &c : cases) {
        setenv("VENTIQ_FTDI_LIBRARY", c.library.toLocal8Bit().constData(), 1);
        events->Clear();
        TReceiveRecorder rec;
        EXPECT_EQ(0, Open(serial8, rec)) << c.library.toStdString();
        for (uint32_t id : c.events) {
            EXPECT_TRUE(events->Has(id)) << id << "\n" << events->Dump().toStdString();
        }
        if (!c.missing.isEmpty()) {
            // Exactly one report naming the missing function.
            EXPECT_EQ(1, events->Count(1034, c.missing)) << events->Dump().toStdString();
        }
        EXPECT_TRUE(events->Has(1008, serial8));
        EXPECT_FALSE(loaded(c.library));

        tautodetect_info info{};
        // The search needs the driver too, so it fails the same way: it returns typ 0 at once and
        // leaves nothing loaded.
        get_first_device(&info, 3);
        EXPECT_EQ(0, int(info.typ));
        EXPECT_TRUE(events->Has(1033, QStringLiteral("Nichts gefunden")));
        EXPECT_FALSE(loaded(c.library));
    }
}

// Only a brace at the very start counts, and only up to the first closing one: "{A}{B}rest" keeps
// "{B}rest". A text whose brace is never closed becomes empty, and braces further on stay.
TEST_F(UsbTest, AdapterDescriptionsLoseALeadingBracedId)
{
    struct Case { const char *given; const char *listed; };
    const Case cases[] = {
        {"{4D36E972-E325}Intel Ethernet", "Intel Ethernet"},
        {"{A}{B}rest", "{B}rest"},
        {"{unclosed", ""},
        {"eth0", "eth0"},
        {"LAN {1}", "LAN {1}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromLatin1(c.listed),
                  ruvocom::TDeviceSearch::AdapterDescription(QString::fromLatin1(c.given)))
            << c.given;
}

TEST_F(UsbTest, DeviceSearchListsEachKindOnceAndEndsWithTyp0)
{
    tautodetect_info info{};
    // Filled with 'x' so that a field the call leaves untouched is noticed.
    std::memset(&info, 'x', sizeof info);
    get_next_device(&info); // before any search
    EXPECT_EQ(0, int(info.typ));
    EXPECT_EQ(QString(), text(info.adress));
    // Compared without trimming: an empty description is 64 blanks, not zero bytes.
    EXPECT_EQ(QString(64, QLatin1Char(' ')), QString::fromLatin1(info.description, 64));

    auto listAll = [](uint16_t kind) {
        std::vector<tautodetect_info> finds;
        tautodetect_info i{};
        get_first_device(&i, kind);
        // typ 0 marks the end of the list. The limit of 200 keeps the test from running forever if
        // that end never comes.
        while (i.typ != 0 && finds.size() < 200) {
            finds.push_back(i);
            get_next_device(&i);
        }
        return finds;
    };

    // Network adapters: this machine's, each with its first IPv4 address.
    QStringList adapters;
    // Builds the expected list in the system's own order. Loopback adapters and adapters without
    // an IPv4 address add nothing, and further addresses of the same adapter are ignored.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                adapters << e.ip().toString();
                break;
            }
        }
    }
    // Kinds 2 and 4 both list the adapters, and both report them as typ 2.
    for (uint16_t kind : {2, 4}) {
        QStringList listed;
        for (const auto &f : listAll(kind)) {
            EXPECT_EQ(2, int(f.typ));
            EXPECT_EQ(0, int(f.location));
            listed << text(f.adress);
        }
        EXPECT_EQ(adapters, listed) << kind;
    }

    // COM ports: every serial device the system lists, once.
    QStringList ports;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts())
        if (!ports.contains(p.portName()))
            ports << p.portName();
    QStringList listedPorts;
    for (const auto &f : listAll(1)) {
        EXPECT_EQ(1, int(f.typ));
        EXPECT_EQ(QString(), text(f.description));
        listedPorts << text(f.adress);
    }
    EXPECT_EQ(ports, listedPorts);

    // FTDI devices from the driver's list; an open one the driver cannot list
    // stands in with location 65535.
    TPtyPair a, b;
    // The location is the bus number in the high byte and the port in the low one: bus 3, port 7
    // gives 0x0307, and bus 1, port 4 gives 0x0104.
    Devices({Device(QStringLiteral("FTA"), a, 3, 7, QStringLiteral("Wandler A")),
             Device(QStringLiteral("FTB"), b, 1, 4, QStringLiteral("Wandler B"))});
    struct Find { QString address; QString description; uint16_t location; };
    auto usbFinds = [&] {
        std::vector<Find> out;
        for (const auto &f : listAll(3)) {
            EXPECT_EQ(3, int(f.typ));
            out.push_back({text(f.adress), text(f.description), f.location});
        }
        return out;
    };
    std::vector<Find> finds = usbFinds();
    ASSERT_EQ(2u, finds.size());
    EXPECT_EQ(QStringLiteral("FTA"), finds[0].address);
    EXPECT_EQ(QStringLiteral("Wandler A"), finds[0].description);
    EXPECT_EQ(0x0307, finds[0].location);
    EXPECT_EQ(QStringLiteral("FTB"), finds[1].address);
    EXPECT_EQ(0x0104, finds[1].location);

    TReceiveRecorder rec;
    const int32_t handle = Open(QStringLiteral("FTB"), rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    finds = usbFinds();
    ASSERT_EQ(2u, finds.size());
    EXPECT_EQ(QStringLiteral("FTA"), finds[0].address);
    EXPECT_EQ(QStringLiteral("FTB"), finds[1].address);
    // FTB is open now, so its entry is built from the connection alone: the serial number is
    // known, the description is empty and the location is 65535.
    EXPECT_EQ(QString(), finds[1].description);
    EXPECT_EQ(65535, finds[1].location);

    // Kind 0: COM ports, then adapters, then FTDI devices.
    QStringList all;
    for (const auto &f : listAll(0))
        all << text(f.adress);
    const QStringList expectedAll = ports + adapters + QStringList{QStringLiteral("FTA"), QStringLiteral("FTB")};
    EXPECT_EQ(expectedAll, all);

    // A device whose texts cannot be read is left out; the open one still
    // stands in for itself.
    TPtyPair c;
    Devices({Device(QStringLiteral("FTA"), a, 3, 7, QStringLiteral("Wandler A")),
             Device(QStringLiteral("FTB"), b, 1, 4, QStringLiteral("Wandler B")), Device(QStringLiteral("FTC"), c),
             QStringLiteral("fail FTC strings")});
    // FTC is dropped because its texts fail, which leaves FTA from the driver and FTB as the open
    // connection.
    finds = usbFinds();
    ASSERT_EQ(2u, finds.size());
    EXPECT_EQ(QStringLiteral("FTA"), finds[0].address);
    EXPECT_EQ(QStringLiteral("FTB"), finds[1].address);
    EXPECT_EQ(65535, finds[1].location);

    // The open connection still receives after the searches.
    a.WriteMaster("x");
    b.WriteMaster("still");
    // The exact comparison also shows that the "x" written to FTA, which is not open, does not
    // reach this connection.
    ASSERT_TRUE(SpinUntil([&] { return rec.All() == "still"; }));
}

// The result is -1 when the test character comes back and 0 when it does not, and get_echo_state()
// must then return the same value. Two different characters show that the one set beforehand is
// really sent.
TEST_F(UsbTest, EchoTestSeesTheTestCharacterComingBack)
{
    struct Case { bool echoes; uint8_t testChar; };
    const Case cases[] = {{true, 'A'}, {false, 'A'}, {true, 0x55}};
    for (const Case &c : cases) {
        TPtyPair pty;
        Devices({Device(serial8, pty)});
        TReceiveRecorder rec;
        set_test_char(c.testChar);
        const int32_t handle = Open(serial8, rec);
        ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
        {
            // Lives only in this block, so it is gone before the test itself writes to the same
            // terminal below.
            TEchoPeer peer(pty.Master(), c.echoes);
            EXPECT_EQ(c.echoes ? -1 : 0, has_echo(handle)) << c.echoes;
            EXPECT_EQ(c.echoes ? -1 : 0, get_echo_state(handle));
            ASSERT_TRUE(SpinUntil([&] { return peer.Received().size() >= 1; }));
            EXPECT_EQ(QByteArray(1, char(c.testChar)), peer.Received());
        }
        // The echoed character is not delivered; receptions go on.
        pty.WriteMaster("after");
        ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= 5; }));
        // Gives a late echo time to arrive; delivered to the callback, it would make the data
        // longer than "after".
        Spin(60);
        EXPECT_EQ(QByteArray("after"), rec.All());
        EXPECT_EQ(RC_OK, close_connection(handle));
    }
}

// Closing from within the callback must stop delivery at once. It is run with the closed
// connection as the only one, where the driver has to go as well, and with a second one that must
// keep working.
TEST_F(UsbTest, AReceiveCallbackMayCloseItsOwnConnection)
{
    struct Case { bool last; };
    for (const Case c : {Case{true}, Case{false}}) {
        TPtyPair pty, other;
        Devices({Device(serial8, pty), Device(QStringLiteral("FTOTHER"), other)});
        TReceiveRecorder rec, otherRec;
        const int32_t keep = c.last ? 0 : Open(QStringLiteral("FTOTHER"), otherRec);
        const int32_t handle = Open(serial8, rec);
        ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
        // Runs on every piece. The 600 bytes would make three, so a delivery after the close would
        // also call close_connection() a second time, on a dead handle.
        rec.onPiece = [&] { EXPECT_EQ(RC_OK, close_connection(handle)); };
        pty.WriteMaster(PatternBytes(600));
        ASSERT_TRUE(SpinUntil([&] { return !rec.pieces.empty(); }));
        Spin(100);
        EXPECT_EQ(1u, rec.pieces.size()) << "delivered after the close";
        EXPECT_EQ(0, check_handle(handle));
        // The driver is unloaded exactly when no other USB connection is left.
        EXPECT_EQ(c.last, !loaded(doublePath()));
        if (!c.last) {
            other.WriteMaster("on");
            ASSERT_TRUE(SpinUntil([&] { return otherRec.All() == "on"; }));
            EXPECT_EQ(RC_OK, close_connection(keep));
        }
    }
}

TEST_F(UsbTest, TheInstalledDriverHasEveryEntryPoint)
{
    // Only finds out whether the library is installed. It is closed again, so that the load under
    // test is the one made by the search.
    void *probe = dlopen("libftdi1.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!probe)
        GTEST_SKIP() << "libftdi1 is not installed";
    dlclose(probe);
    unsetenv("VENTIQ_FTDI_LIBRARY");
    tautodetect_info info{};
    get_first_device(&info, 3); // no FTDI device on this machine
    EXPECT_TRUE(events->Has(1028));
    // No 1034 means that no function was missing from the installed library.
    EXPECT_FALSE(events->Has(1034)) << events->Dump().toStdString();
    TReceiveRecorder rec;
    EXPECT_EQ(0, Open(QStringLiteral("NOSUCHDEVICE"), rec));
    EXPECT_TRUE(events->Has(1008, QStringLiteral("NOSUCHDEVICE")));
}

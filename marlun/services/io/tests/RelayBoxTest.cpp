// The relay box wrapper against the stand-in driver library (the box is
// hardware), with USB events fed by the test.

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/services/io/USBDetect.h"
#include "marlun/services/io/USBRelaisbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

class FedSource : public TUSBEventSource
{
public:
    void Feed(const char *action, const char *devtype)
    {
        if (Deliver)
            Deliver(QString::fromLatin1(action), QString::fromLatin1(devtype));
    }
};

// The stand-in's controls, reached through the same loaded copy the wrapper uses.
struct Double
{
    explicit Double(const QString &name)
    {
        handle = dlopen(QFile::encodeName(binDir() + QLatin1Char('/') + name).constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~Double()
    {
        if (handle)
            dlclose(handle);
    }
    template <class F> F fn(const char *name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    void reset() { fn<void (*)()>("relaydouble_reset")(); }
    void plugged(int on) { fn<void (*)(int)>("relaydouble_set_plugged")(on); }
    void inputs(uint8_t v) { fn<void (*)(uint8_t)>("relaydouble_set_inputs")(v); }
    void relaysTo(uint8_t v) { fn<void (*)(uint8_t)>("relaydouble_set_relays")(v); }
    uint8_t relays() { return fn<uint8_t (*)()>("relaydouble_relays")(); }
    void failNext(uint32_t c) { fn<void (*)(uint32_t)>("relaydouble_fail_next")(c); }
    int writes() { return fn<int (*)()>("relaydouble_writes")(); }
    int readbacks() { return fn<int (*)()>("relaydouble_readbacks")(); }

    void *handle = nullptr;
};

class RelayBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TComponentUSB::SetSourceFactory([this] {
            auto s = std::make_unique<FedSource>();
            source = s.get();
            return s;
        });
        useDriver(QStringLiteral("relaydouble.so"));
        dbl.reset();
    }
    void TearDown() override
    {
        TAdvantechUSB4761::FreeInstance();
        TComponentUSB::SetSourceFactory({});
    }
    void useDriver(const QString &name)
    {
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(RelayDriverSetting),
                                    name.isEmpty() ? QString() : binDir() + QLatin1Char('/') + name));
    }
    TAdvantechUSB4761 &box() { return TAdvantechUSB4761::GetInstance(); }

    Double dbl{QStringLiteral("relaydouble.so")};
    FedSource *source = nullptr;
};

TEST_F(RelayBox, ProbeResults)
{
    EXPECT_EQ(box().IsAvailable(), 0);
    EXPECT_FALSE(box().DriverLoaded()); // a found box is left closed, the driver unloaded
    TAdvantechUSB4761::FreeInstance();

    dbl.plugged(0);
    EXPECT_EQ(box().IsAvailable(), -2);
    TAdvantechUSB4761::FreeInstance();

    useDriver(QStringLiteral("no-such-driver.so"));
    EXPECT_EQ(box().IsAvailable(), -1);
    uint8_t status = 7;
    EXPECT_NE(box().GetRelais(status), 0);
    EXPECT_EQ(status, 7); // untouched: nothing was read
    EXPECT_EQ(box().OpenDevice(), 1);
}

TEST_F(RelayBox, MasksAndTheCachedState)
{
    struct Case {
        uint8_t state, set, clear, expected;
        bool writes;
    } cases[] = {
        {0, 1, 0, 1, true},   {1, 1, 0, 1, false},  // unchanged: nothing written
        {0, 3, 1, 2, true},                         // the clear mask wins
        {0xFF, 0, 0x81, 0x7E, true}, {5, 0, 0, 5, false},
    };
    for (const Case &c : cases) {
        TAdvantechUSB4761::FreeInstance();
        dbl.reset();
        dbl.relaysTo(c.state);
        const int before = dbl.writes();
        EXPECT_EQ(box().SetRelais(c.set, c.clear), 0);
        EXPECT_EQ(dbl.relays(), c.expected);
        EXPECT_EQ(box().FRelaisStatus, c.expected);
        EXPECT_EQ(dbl.writes() - before, c.writes ? 1 : 0) << int(c.state) << " " << int(c.set) << " " << int(c.clear);
    }
    // After a read the state comes from the cache.
    uint8_t status = 0;
    const int reads = dbl.readbacks();
    EXPECT_EQ(box().GetRelais(status), 0);
    EXPECT_EQ(box().GetRelais(status), 0);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(dbl.readbacks(), reads);
}

TEST_F(RelayBox, DriverCodesAreJudgedAsUnsigned)
{
    // 0xA0000000 is no error: the write counts.
    dbl.failNext(0); // nothing pending
    ASSERT_EQ(box().SetRelais(0, 0), 0); // opens the device, reads the state
    dbl.failNext(0xA0000000u);
    EXPECT_EQ(box().SetRelais(4, 0), 0);
    EXPECT_EQ(box().FRelaisStatus, 4);
    // An error code on a read forgets the device; the next access opens it again.
    uint8_t inputs = 9;
    dbl.inputs(0x30);
    dbl.failNext(0xE0000010u);
    EXPECT_EQ(box().GetInput(inputs), int32_t(0xE0000010u));
    EXPECT_EQ(inputs, 0);
    EXPECT_FALSE(box().DeviceOpen());
    EXPECT_EQ(box().GetInput(inputs), 0);
    EXPECT_EQ(inputs, 0x30);
    EXPECT_TRUE(box().DeviceOpen());
    // A failing write leaves the cache to be read again.
    uint8_t cached = 0;
    ASSERT_EQ(box().GetRelais(cached), 0);
    dbl.failNext(0xE0000011u);
    EXPECT_EQ(box().SetRelais(8, 0), int32_t(0xE0000011u));
    EXPECT_EQ(box().SetRelais(8, 0), 0);
    EXPECT_EQ(dbl.relays(), 12);
    EXPECT_EQ(box().CloseDevice(), 0);
    EXPECT_EQ(box().CloseDevice(), 1);
}

TEST_F(RelayBox, UnplugAndReplugThroughUSBEvents)
{
    std::vector<int32_t> heard;
    box().FOnUSBChange = [&](int32_t status) { heard.push_back(status); };
    ASSERT_EQ(box().SetRelais(1, 0), 0);

    dbl.plugged(0);
    ASSERT_NE(source, nullptr);
    source->Feed("remove", "usb_device");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0], 0);
    uint8_t inputs = 0, relays = 9;
    EXPECT_EQ(box().GetInput(inputs), 1);
    EXPECT_EQ(box().SetRelais(2, 0), 1);
    EXPECT_FALSE(box().FLogMissingBox); // warned once
    EXPECT_NE(box().GetRelais(relays), 0);

    // Events of other kinds do nothing.
    source->Feed("change", "usb_device");
    source->Feed("add", "usb_interface");
    EXPECT_EQ(heard.size(), 1u);

    dbl.plugged(1);
    source->Feed("add", "usb_device");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], 0);
    EXPECT_TRUE(box().FLogMissingBox);
    dbl.inputs(0x24);
    EXPECT_EQ(box().GetInput(inputs), 0);
    EXPECT_EQ(inputs, 0x24);
    // Any other device plugged in also probes and reports.
    source->Feed("add", "usb_device");
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2], 0);
}

TEST_F(RelayBox, ADriverWithoutTheInputReadStaysUsable)
{
    useDriver(QStringLiteral("relaydouble_noinput.so"));
    Double other(QStringLiteral("relaydouble_noinput.so"));
    other.reset();
    ASSERT_EQ(box().IsAvailable(), 0);
    uint8_t inputs = 3;
    EXPECT_EQ(box().GetInput(inputs), int32_t(TAdvantechUSB4761Base::kRaised));
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(box().SetRelais(1, 0), 0);
    EXPECT_EQ(other.relays(), 1);
}

// A site without a relay box has no driver and names none in the settings:
// one information line says so and why, at every probe after it nothing, and
// no error. A driver the site names and that does not load stays an error.
TEST_F(RelayBox, AMissingDriverThatNoSettingNamesIsNoError)
{
    ASSERT_TRUE(Settings::Remove(Settings::Scope::System, QLatin1String(RelayDriverSetting)));
    EXPECT_EQ(box().IsAvailable(), -1);
    uint8_t inputs = 0;
    EXPECT_EQ(box().GetInput(inputs), 1);
    ASSERT_NE(source, nullptr);
    source->Feed("add", "usb_device"); // probes again
    EXPECT_EQ(box().IsAvailable(), -1);
    TAdvantechUSB4761::FreeInstance();
    EXPECT_EQ(box().IsAvailable(), -1); // a new box in the same process

    useDriver(QStringLiteral("no-such-driver.so"));
    TAdvantechUSB4761::FreeInstance();
    EXPECT_EQ(box().IsAvailable(), -1);

    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=RelayBox.AMissingDriverThatNoSettingNamesIsNoError"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        const QStringList said = lines.filter(QStringLiteral("kein Treiber installiert (biodaq.so"));
        ASSERT_EQ(said.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("INFO"))) << said[0].toStdString();
        const QStringList errors = lines.filter(QStringLiteral("FEHLER"));
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("IsAvailable Treiber nicht ladbar"))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("no-such-driver.so"))) << errors[0].toStdString();
    }
}

// The udev monitor on this machine opens and listens (a machine without a
// udev daemon simply never reports).
TEST(USBDetect, TheUdevMonitorListens)
{
    TComponentUSB usb(TComponentUSB::MakeUdevSource());
    EXPECT_TRUE(usb.Listening());
    int events = 0;
    usb.OnUSBArrival = [&](TComponentUSB *sender, bool attached) {
        EXPECT_EQ(sender, &usb);
        EXPECT_TRUE(attached);
        ++events;
    };
    usb.HandleEvent(QStringLiteral("add"), QStringLiteral("usb_device"));
    usb.HandleEvent(QStringLiteral("bind"), QStringLiteral("usb_device"));
    EXPECT_EQ(events, 1);
    usb.OnUSBArrival = nullptr;
    usb.HandleEvent(QStringLiteral("add"), QStringLiteral("usb_device")); // no handler: nothing
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(config.path() + QStringLiteral("/user")).constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

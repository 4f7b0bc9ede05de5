// Loading a protocol library by its stored stack name, binding its exports,
// and the fixed text arrays of the library boundary.

#include "dravik/fcl/tests/InterpreterFixture.h"

#include <QTemporaryDir>

TEST(BusstackApi, StoredNamesMapToKnownLibrariesOnly)
{
    // The last part of the path decides, split at either kind of slash, with case and the endings
    // .dll and .so ignored. It must match a known name in full, so modbus2 is refused, and a path
    // that ends in a separator leaves no name at all.
    const struct {
        const char *stored;
        const char *file;
    } cases[] = {
        {"modbus.dll", "modbus.so"},
        {"Modbus.DLL", "modbus.so"},
        {"C:\\Programme\\Ventiq\\Modbus.dll", "modbus.so"},
        {"/opt/x/ruvobusv3.dll", "ruvobusv3.so"},
        {"ruvobusv3", "ruvobusv3.so"},
        {"RUVOBUSV3.so", "ruvobusv3.so"},
        {"evil.dll", ""},
        {"../../tmp/modbus2.dll", ""},
        {"", ""},
        {"modbus.dll\\", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(busstack::LibraryFileForStackName(QString::fromLatin1(c.stored)), QString::fromLatin1(c.file))
            << c.stored;
}

TEST(BusstackApi, CompleteModbusLibraryBindsEverythingIncludingCrashSwitches)
{
    // The folder in the stored name plays no part; the file is loaded from the fixture's temporary
    // folder.
    TestBus bus(QStringLiteral("D:\\any\\folder\\MODBUS.dll"));
    ASSERT_EQ(bus.loadResult, 0);
    const tbusstackapi &a = bus.api;
    EXPECT_NE(a.dllhandle, nullptr);
    for (const void *p : {(void *)a.init_dll, (void *)a.shutdown_dll, (void *)a.get_dll_info, (void *)a.closeConnection,
                          (void *)a.createConnection, (void *)a.createConnectionEx, (void *)a.send,
                          (void *)a.get_first_device, (void *)a.get_next_device, (void *)a.BluetoothPair,
                          (void *)a.pre_set_com_params, (void *)a.pre_set_adapter_name,
                          (void *)a.enablebuscrashdetection, (void *)a.disablebuscrashdetection})
        EXPECT_NE(p, nullptr);
}

TEST(BusstackApi, OtherLibrariesLeaveTheCrashSwitchesUnbound)
{
    // This loads the same testbus.so as the modbus test, so the library's name, not its exports,
    // decides whether the crash switches are bound.
    TestBus bus(QStringLiteral("ruvobusv3.dll"));
    ASSERT_EQ(bus.loadResult, 0);
    EXPECT_NE(bus.api.send, nullptr);
    EXPECT_EQ(bus.api.enablebuscrashdetection, nullptr);
    EXPECT_EQ(bus.api.disablebuscrashdetection, nullptr);
}

TEST(BusstackApi, MissingExportGives201AndKeepsTheLibraryLoaded)
{
    TestBus bus(QStringLiteral("ruvobusv3.dll"), QStringLiteral("testbus_nobt.so"));
    EXPECT_EQ(bus.loadResult, 201);
    EXPECT_NE(bus.api.dllhandle, nullptr);
    EXPECT_EQ(bus.api.BluetoothPair, nullptr);
    EXPECT_NE(bus.api.send, nullptr);
    EXPECT_NE(bus.api.pre_set_adapter_name, nullptr); // lookups go on after the missing one
    // Unloading by hand clears the handle and the pointers, so the second unload in the fixture's
    // destructor finds nothing to free.
    EXPECT_EQ(UnloadBusstack(bus.api), 0);
    EXPECT_EQ(bus.api.dllhandle, nullptr);
    EXPECT_EQ(bus.api.send, nullptr);
}

TEST(BusstackApi, UnloadableFileAndUnknownNameGive200)
{
    // No TestBus is made here, so the application has to be created explicitly.
    TestApp();
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("modbus.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file name is a known one, so 200 comes from the failed load and not from the name check.
    junk.write("not a shared library");
    junk.close();
    tbusstackapi api;
    EXPECT_EQ(LoadBusstack(QStringLiteral("modbus.dll"), api, dir.path()), 200);
    EXPECT_EQ(api.dllhandle, nullptr);
    EXPECT_EQ(LoadBusstack(QStringLiteral("ruvobusv3.dll"), api, dir.path()), 200); // no such file

    // A name that is not a protocol library is refused even when the file exists.
    QFile::copy(QDir(BinDir()).filePath(QStringLiteral("testbus.so")), dir.filePath(QStringLiteral("testbus.so")));
    EXPECT_EQ(LoadBusstack(QStringLiteral("testbus.dll"), api, dir.path()), 200);
    EXPECT_EQ(LoadBusstack(dir.filePath(QStringLiteral("testbus.so")), api, dir.path()), 200);
    EXPECT_EQ(api.dllhandle, nullptr);
    EXPECT_EQ(UnloadBusstack(api), 0); // nothing loaded: nothing to free
}

TEST(BusstackApi, TextArrays)
{
    TAddress a;
    StringToAddress(QString(70, QLatin1Char('x')), a);
    // A full array has no terminator, hence the explicit length; 70 characters are cut to 64.
    EXPECT_EQ(std::string(a, sizeof a), std::string(64, 'x'));

    // Char arrays follow each other without padding, so guard starts right behind the 64
    // characters and an uncut copy of 70 would overwrite its first 6.
    struct Guarded {
        TAddress a;
        char guard[8];
    } g;
    std::memset(g.guard, 'G', sizeof g.guard);
    StringToAddress(QString(70, QLatin1Char('y')), g.a);
    EXPECT_EQ(std::string(g.guard, 8), std::string(8, 'G'));

    StringToAddress(QStringLiteral("COM4"), a);
    EXPECT_EQ(std::string(a, 4), "COM4");
    // 4 characters and 60 blanks fill the 64; AddressToString drops the blanks again.
    EXPECT_EQ(std::string(a + 4, 60), std::string(60, ' '));
    EXPECT_EQ(AddressToString(a), QStringLiteral("COM4"));

    TAnswer t;
    StringToAnswer(QStringLiteral("  Größe\t"), t);
    // Index 4 is the ö, after two blanks, G and r. The leading blanks are stored as they are; only
    // reading back trims both ends, the tab included.
    EXPECT_EQ(uint8_t(t[4]), 0xF6); // Windows-1252 at the boundary
    EXPECT_EQ(AnswerToString(t), QStringLiteral("Größe"));
}

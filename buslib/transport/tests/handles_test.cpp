// Handle numbering, limits, refusals and the close path.
#include "buslib/transport/tests/TransportFixture.h"

namespace {

class HandlesTest : public TransportTest
{
protected:
    // A serial connection to a port that does not exist still gets a handle.
    int32_t Serial(int n)
    {
        return init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ%1").arg(n)), 0, nullptr, nullptr);
    }
    // TCP connections to distinct loopback hosts on a port nothing listens on.
    int32_t Tcp(int n)
    {
        return init_connection(ComTypeTCP, Addr(QStringLiteral("127.0.%1.%2").arg(n / 200).arg(n % 200 + 1)),
                               closedPort, nullptr, nullptr);
    }
    void SetUp() override
    {
        TransportTest::SetUp();
        closedPort = FreeTcpPort();
    }
    uint16_t closedPort = 0;
};

} // namespace

TEST_F(HandlesTest, NumbersStartAt100AndFollowTheHighestOpenHandle)
{
    EXPECT_EQ(100, Serial(0));
    EXPECT_EQ(101, Serial(1));
    EXPECT_EQ(102, Serial(2));
    EXPECT_EQ(RC_OK, close_connection(101));
    EXPECT_EQ(103, Serial(3));
    // A freed number below the highest is not reused.
    EXPECT_EQ(RC_OK, close_connection(103));
    EXPECT_EQ(103, Serial(4));
    for (int32_t h : {100, 102, 103})
        EXPECT_EQ(RC_OK, close_connection(h));
    EXPECT_EQ(100, Serial(5));
    // The handle argument carries the handle in its low 16 bits.
    EXPECT_EQ(-1, check_handle(100 + 0x10000));
}

TEST_F(HandlesTest, PerTypeAndTotalLimits)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_GE(Serial(i), RUVOCOM_FIRST_HANDLE) << i;
    EXPECT_EQ(RC_TOO_MANY_OF_TYPE, Serial(20));
    EXPECT_TRUE(events->Has(1007, QStringLiteral("Maximale Anzahl Verbindungen dieses Types überschritten")));

    for (int i = 0; i < 80; ++i)
        ASSERT_GE(Tcp(i), RUVOCOM_FIRST_HANDLE) << i;
    EXPECT_EQ(RC_TOO_MANY_HANDLES, Tcp(80));
    EXPECT_TRUE(events->Has(1007, QStringLiteral("Maximalzahl möglicher Handles überschritten")));
    // A name in use is refused as such, even with the table full.
    EXPECT_EQ(RC_DUPLICATE_NAME, Serial(3));
    EXPECT_TRUE(events->Has(1007, QStringLiteral("Doppeltbenutzung ist nicht erlaubt")));

    // 19 serial and 81 TCP: the serial type has room, the table has not.
    EXPECT_EQ(RC_OK, close_connection(100));
    ASSERT_GE(Tcp(80), RUVOCOM_FIRST_HANDLE);
    EXPECT_EQ(RC_TOO_MANY_HANDLES, Serial(0));
}

TEST_F(HandlesTest, SameNameTwiceIsRefused)
{
    const int32_t first = init_connection(ComTypeRS232, Addr(QStringLiteral("COM3")), 0, nullptr, nullptr);
    ASSERT_GE(first, RUVOCOM_FIRST_HANDLE);
    EXPECT_EQ(RC_DUPLICATE_NAME, init_connection(ComTypeRS232, Addr(QStringLiteral("  COM3  ")), 0, nullptr, nullptr));
    // The comparison is exact: another case is another name.
    EXPECT_GE(init_connection(ComTypeRS232, Addr(QStringLiteral("com3")), 0, nullptr, nullptr), RUVOCOM_FIRST_HANDLE);
    EXPECT_STREQ("\\\\.\\COM3", get_handle_interface(first));
    EXPECT_EQ(-1, check_handle(first));
}

TEST_F(HandlesTest, TypesThatOpenNothingGiveZero)
{
    struct Case { int32_t type; const char *name; };
    const Case cases[] = {{ComTypeUDP, "10.0.0.9"}, {0, "x0"}, {6, "x6"}, {-1, "xm1"}, {ComTypeUSB, "FT1234"}};
    for (const Case &c : cases) {
        events->Clear();
        EXPECT_EQ(0, init_connection(c.type, Addr(QString::fromLatin1(c.name)), 0, nullptr, nullptr)) << c.type;
        EXPECT_TRUE(events->Has(1008, QString::fromLatin1(c.name))) << c.type;
    }
    // The USB driver is missing here.
    EXPECT_TRUE(events->Has(1027));
    for (int32_t h : {0, 1, 50, 99})
        EXPECT_EQ(0, check_handle(h)) << h;
}

TEST_F(HandlesTest, UnknownHandlesGiveTheirCodes)
{
    EXPECT_EQ(RC_INVALID_HANDLE, close_connection(99));
    ASSERT_TRUE(events->Has(1019, QStringLiteral("99")));
    EXPECT_EQ(buslib::EventWarning, events->With(1019).at(0).type);
    EXPECT_EQ(RC_INVALID_HANDLE, close_connection(100));
    EXPECT_EQ(RC_INVALID_HANDLE, init_tcp_eventchannel(100, nullptr, nullptr));
    EXPECT_EQ(RC_INVALID_HANDLE, init_tcp_eventchannel(7, nullptr, nullptr));
    EXPECT_STREQ("", get_handle_interface(100));
    EXPECT_STREQ("", get_handle_interface(-1));
    EXPECT_EQ(0, has_echo(100));

    // A serial handle has no TCP socket.
    const int32_t serial = Serial(0);
    EXPECT_EQ(RC_INVALID_HANDLE, init_tcp_eventchannel(serial, nullptr, nullptr));
}

TEST_F(HandlesTest, CloseLogsTheName)
{
    const int32_t h = Serial(7);
    EXPECT_EQ(RC_OK, close_connection(h));
    EXPECT_TRUE(events->Has(1011, QStringLiteral("\\\\.\\ttyVENTIQ7")));
    EXPECT_EQ(0, check_handle(h));
}

TEST(HandlesUninitialised, ExportsAnswerWithoutALibrary)
{
    // No init: nothing to close, no handle to write to.
    const uint8_t b = 0;
    EXPECT_EQ(RC_OK, close_connection(100));
    EXPECT_EQ(RC_INVALID_HANDLE, send_data(100, &b, 1));
    EXPECT_EQ(RC_INVALID_HANDLE, set_communication_params(100, 9600, 0, 8, 0));
    EXPECT_EQ(RC_INVALID_HANDLE, init_tcp_eventchannel(100, nullptr, nullptr));
    EXPECT_EQ(0, has_echo(100));
    EXPECT_EQ(0, check_handle(100));
    shutdown_dll();
}

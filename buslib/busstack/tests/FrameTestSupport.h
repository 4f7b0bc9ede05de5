#pragma once
// In-process fixture for a protocol's request building and reply cutting:
// one connection object of the protocol class named "COMTEST", never opened
// (Send builds the request, the transport refuses it), with replies fed to
// its receive path as the transport would deliver them.

#include "buslib/busstack/BusStackLibrary.h"
#include "buslib/busstack/BusStackTemplate.h"
#include "buslib/busstack/tests/ProtocolTestSupport.h"
#include "buslib/common/EventCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace prototest {

template <class TConnection, buslib::TBusStackLibrary &(*Library)()>
class TFrameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        App();
        Library().InitDll();
    }

    void SetUp() override
    {
        buslib::TConnectionParams p;
        p.ComType = 1;
        p.Name = QStringLiteral("COMTEST");
        p.Callback = &TReplyRecorder::Callback;
        p.CallbackObject = &rec;
        connection = std::make_unique<TConnection>(Library(), p);
    }

    // The request as built (Send's transport result is not looked at here).
    QString Request(const char *device, const char *text)
    {
        connection->Send(QString::fromLatin1(device), QString::fromLatin1(text));
        return Hex(connection->LastRequest());
    }

    void Receive(const QByteArray &b)
    {
        connection->DataReceived(reinterpret_cast<const uint8_t *>(b.constData()), int32_t(b.size()));
    }

    buslib::TEventCapture events;
    TReplyRecorder rec;
    std::unique_ptr<TConnection> connection;
};

} // namespace prototest

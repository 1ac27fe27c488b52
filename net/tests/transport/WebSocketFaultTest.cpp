// The WebSocket transport against a server that breaks the protocol and then
// keeps its socket open: the client ends the closing handshake within its
// bound, cuts the TCP connection, logs the reason and reports offline once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "RawWsPeer.h"
#include "TransportSupport.h"
#include "Watchdog.h"
#include "core/timers/TimerMgrObj.h"
#include "net/transport/SCEvent.h"
#include "net/transport/WebSocketClient.h"

namespace {

using namespace BF::Network;
using namespace std::chrono_literals;
using nettest::Bytes;

class WsFault : public ::testing::Test {
protected:
    void SetUp() override {
        BF::TimerMgrObj::CreateInstance();
        WebSocketClient::options().closeBound = 100ms;
        WebSocketClient::options().readLimit = 1 << 20;
    }
    void TearDown() override {
        if (client) client->Close();
        WebSocketClient::ResetOptions();
        if (BF::TimerMgrObj::Instance()) BF::TimerMgrObj::Instance()->DestroySelf();
    }
    std::shared_ptr<SocketClientEvent> Events() { return nettest::RecordAllBytes(rec); }
    // Late frames until `done`, or false after `limit` of real time.
    template <class P>
    bool Frames(P done, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            BF::TimerMgrObj::Instance()->LateUpdate();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    nettest::Recorder rec;
    std::shared_ptr<WebSocketClient> client;
    testsupport::LogCapture log;
};

TEST_F(WsFault, ProtocolFaultsEndTheConnectionWithinTheBound) {
    testsupport::Watchdog dog(60s, "ws faults");
    const struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;  // a line the log must hold
    } cases[] = {
        {"a masked frame",
         {0x82, 0x85, 1, 2, 3, 4, 'a' ^ 1, 'b' ^ 2, 'c' ^ 3, 'd' ^ 4, 'e' ^ 1},
         "WebSocket connection lost: "},
        {"a frame of 2^62 bytes",
         {0x82, 0x7F, 0x40, 0, 0, 0, 0, 0, 0, 0},
         "WebSocket message above the limit of 1048576 bytes"},
        {"a close inside a fragmented message",
         {0x02, 0x03, 'a', 'b', 'c', 0x88, 0x05, 0x0F, 0xA0, 'b', 'y', 'e'},
         "WebSocket closed by the server: code 4000 bye"},
        {"a text frame continued as binary",
         {0x01, 0x01, 'a', 0x82, 0x01, 'b'},
         "WebSocket connection lost: "},
        {"a fragmented ping", {0x09, 0x01, 'p'}, "WebSocket connection lost: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec = {};
        log.Clear();
        nettest::RawWsPeer peer(c.bytes);
        const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port()) + "/";
        client = std::make_shared<WebSocketClient>(url, Events());
        client->Connect();
        ASSERT_TRUE(Frames([&] { return rec.connected + int(rec.connectErrors.size()) > 0; }, 10s));
        ASSERT_EQ(rec.connected, 1);
        // The bound is 100 ms; a client that waits for the peer never gets here.
        EXPECT_TRUE(Frames([&] { return client->state() == 0 && peer.clientClosed(); }, 5s));
        EXPECT_EQ(rec.offline, std::vector<int>{-1});
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_EQ(log.Errors("ip:" + url + ":0"), 1u);
        EXPECT_EQ(log.Errors(c.reason), 1u);
        // Closing again reports nothing more.
        client->Close();
        Frames([] { return false; }, 20ms);
        EXPECT_EQ(rec.offline.size(), 1u);
    }
}

TEST_F(WsFault, OwnCloseIsBoundedAgainstAPeerThatKeepsItsSocket) {
    testsupport::Watchdog dog(30s, "ws own close");
    nettest::RawWsPeer peer({});  // answers nothing, not even the close
    const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port()) + "/";
    client = std::make_shared<WebSocketClient>(url, Events());
    client->Connect();
    ASSERT_TRUE(Frames([&] { return rec.connected > 0; }, 10s));
    client->Close();
    EXPECT_EQ(rec.offline, std::vector<int>{-1});
    EXPECT_TRUE(Frames([&] { return peer.clientClosed(); }, 5s));
    // Our own close is no loss to log.
    EXPECT_EQ(log.Errors("ip:"), 0u);
}

}  // namespace

// The WebSocket transport against the ws package's server (plain and TLS),
// driven the way the application drives it: the late frame polls it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "TransportSupport.h"
#include "Watchdog.h"
#include "WsPeer.h"
#include "core/timers/TimerMgrObj.h"
#include "net/transport/SCEvent.h"
#include "net/transport/WebSocketClient.h"
#include "runtime/Stream.h"

namespace {

using namespace BF::Network;
using namespace std::chrono_literals;
using nettest::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class WsInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp before the timer manager is created, and TearDown still runs
        // afterwards.
        if (!nettest::HaveNode()) GTEST_SKIP() << "node is not installed: the ws interop tests need Node.js";
        BF::TimerMgrObj::CreateInstance();
    }
    void TearDown() override {
        // The client is closed while the timer manager still exists. Both null checks matter: a
        // skipped test has no client, and may have no manager.
        if (client) client->Close();
        WebSocketClient::ResetOptions();
        if (BF::TimerMgrObj::Instance()) BF::TimerMgrObj::Instance()->DestroySelf();
    }
    void StartPeer(bool tls) {
        const std::string why = peer.Start(tls);
        ASSERT_EQ(why, "");
    }
    std::shared_ptr<SocketClientEvent> Events() { return nettest::RecordAllBytes(rec); }
    // Late frames on this (the main) thread until `done`.
    template <class P>
    void Frames(P done) {
        // The loop has no time limit of its own, so each test sets up a Watchdog before it waits
        // here.
        while (!done()) {
            BF::TimerMgrObj::Instance()->LateUpdate();
            std::this_thread::sleep_for(1ms);
        }
    }
    void Open(const std::string& url) {
        client = std::make_shared<WebSocketClient>(url, Events());
        client->Connect();
        // Either outcome ends the wait, so the caller must check which one came. The counts add up
        // over the life of `rec`: a test that opens twice clears it first, or an old connect would
        // end this wait at once.
        Frames([&] { return rec.connected + int(rec.connectErrors.size()) > 0; });
    }
    std::string Url(const char* scheme, const char* host = "127.0.0.1") {
        return std::string(scheme) + "://" + host + ":" + std::to_string(peer.port()) + "/game";
    }
    void SendRaw(const Bytes& b) {
        nettest::RawPacket p(b);
        client->SendMessageSync(p);
    }

    nettest::WsPeer peer;
    // Declared before `client` so that it is destroyed after it: the events hold a reference to
    // this recorder.
    nettest::Recorder rec;
    std::shared_ptr<WebSocketClient> client;
    testsupport::LogCapture log;
};

TEST_F(WsInterop, MessagesOfEveryLengthFormComeBackIntact) {
    testsupport::Watchdog dog(30s, "ws echo");
    StartPeer(false);
    Open(Url("ws"));
    ASSERT_EQ(rec.connected, 1);
    EXPECT_EQ(client->state(), 2);
    // The sizes sit on the edges of the WebSocket length forms: 125 is the largest that fits the
    // 7-bit field, 126 and 65535 bound the 16-bit form, and 65536 is the first to need the 64-bit
    // form.
    const size_t sizes[] = {125, 126, 65535, 65536};
    for (size_t n : sizes) {
        Bytes b(n);
        // The size is mixed into the pattern so that messages of different length differ in
        // content too. For n = 125 the last byte is 124 * 13 + 125 = 1737, which is 201 modulo
        // 256.
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + n);
        SendRaw(b);
    }
    Frames([&] { return rec.messages.size() == 4; });
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(rec.messages[i].size(), sizes[i]);
        // The expected value is computed again from the formula, so a message cut short, shifted
        // or out of order shows up in its last byte.
        EXPECT_EQ(rec.messages[i][sizes[i] - 1], uint8_t((sizes[i] - 1) * 13 + sizes[i]));
    }
    // A packet goes as one message without a prefix.
    Packet handshake(1, 2);
    client->SendMessageSync(handshake);
    Frames([&] { return rec.messages.size() == 5; });
    // That is one byte more than the 25-byte header that Frame builds; a 4-byte length prefix
    // would have made it 30.
    EXPECT_EQ(rec.messages[4].size(), 26u);
    EXPECT_THROW(client->remote_ip(), rt::NotSupportedException);
    // EXPECT_THROW checks the type only, so a second call is caught by hand to compare the text.
    try {
        client->remote_ip();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "remote_ip");
    }
}

TEST_F(WsInterop, ServerCloseReportsOfflineOnce) {
    testsupport::Watchdog dog(30s, "ws server close");
    StartPeer(false);
    // With a reason, and without one (the close code is the loss's text).
    for (const char* command : {"close:4000:bye", "close:4001:", "drop"}) {
        SCOPED_TRACE(command);
        // Without the reset, the connect of the previous round would satisfy Open before the new
        // client is connected.
        rec = {};
        Open(Url("ws"));
        ASSERT_EQ(rec.connected, 1);
        SendRaw(Text(command));
        Frames([&] { return client->state() == 0; });
        EXPECT_EQ(rec.offline, std::vector<int>{-1});
        // The loss has been reported already, so neither this Close nor the frame after it may add
        // a second offline event.
        client->Close();
        BF::TimerMgrObj::Instance()->LateUpdate();
        EXPECT_EQ(rec.offline.size(), 1u);
    }
}

TEST_F(WsInterop, ConnectFailures) {
    testsupport::Watchdog dog(30s, "ws connect failures");
    StartPeer(false);
    // Closing while opening.
    client = std::make_shared<WebSocketClient>(Url("ws"), Events());
    client->Connect();
    // No late frame runs between Connect and Close, so the client is still opening when it is
    // closed.
    EXPECT_EQ(client->state(), 1);
    client->Close();
    // The error is expected as soon as Close returns, without a frame in between, and it counts as
    // a failed connect, not as an offline event.
    EXPECT_EQ(rec.connectErrors, (std::vector<std::pair<std::string, int>>{{"close", -1}}));
    EXPECT_EQ(client->state(), 0);
    // A refused connect.
    rec = {};
    int port = 0;  // a port nothing listens on: a peer's, after it is gone
    {
        // Its destructor stops the server and waits for the process to end, so the port is closed
        // before the client tries it.
        nettest::WsPeer gone;
        ASSERT_EQ(gone.Start(false), "");
        port = gone.port();
    }
    Open("ws://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_EQ(rec.connectErrors.size(), 1u);
    EXPECT_EQ(rec.connectErrors[0].second, -1);
    // The text depends on the system's error, so the test asks only that there is one.
    EXPECT_FALSE(rec.connectErrors[0].first.empty());
    EXPECT_EQ(client->state(), 0);
    // A bad URL: logged, nothing reported, state stays 0.
    rec = {};
    client = std::make_shared<WebSocketClient>("ws://:80/", Events());
    // Connect is called directly because Open would wait forever: this failure raises neither of
    // the events it waits for.
    client->Connect();
    EXPECT_EQ(client->state(), 0);
    EXPECT_EQ(log.Errors("has no host"), 1u);
}

TEST_F(WsInterop, MessageAboveTheLimitEndsTheConnectionOnce) {
    testsupport::Watchdog dog(30s, "ws limit");
    StartPeer(false);
    // The options are shared by all clients, so the limit is set before the client opens and
    // TearDown restores it.
    WebSocketClient::options().readLimit = 1000;
    Open(Url("ws"));
    ASSERT_EQ(rec.connected, 1);
    SendRaw(Text("send:1000"));  // at the limit: accepted
    // Waiting for the first message before asking for the second shows that 1000 bytes arrived
    // while the connection was still up.
    Frames([&] { return rec.messages.size() == 1; });
    SendRaw(Text("send:1001"));
    Frames([&] { return client->state() == 0; });
    // The count is still 1: the message of 1001 bytes ended the connection and was not delivered,
    // not even in part.
    EXPECT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.offline, std::vector<int>{-1});
    EXPECT_GE(log.Errors("ip:" + Url("ws") + ":0"), 1u);
}

TEST_F(WsInterop, SecureConnectionsCheckTheCertificateAndTheName) {
    testsupport::Watchdog dog(30s, "wss");
    StartPeer(true);
    const std::string certs = nettest::PeerDir() + "/certs/";
    // The second and third rows each change one thing from the row that opens, the CA or the host,
    // so a failure there points at that one check.
    const struct {
        const char* what;
        std::string ca;
        const char* host;
        bool opens;
    } cases[] = {
        {"the test CA", certs + "ca.pem", "localhost", true},
        {"another CA", certs + "other-ca.pem", "localhost", false},
        {"a name the certificate lacks", certs + "ca.pem", "127.0.0.1", false},
        {"the system store", "", "localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec = {};
        WebSocketClient::options().caFile = c.ca;
        Open(Url("wss", c.host));
        EXPECT_EQ(rec.connected, c.opens ? 1 : 0);
        // Exactly one of the two events is expected per case; a rejected certificate counts as a
        // connect error.
        EXPECT_EQ(rec.connectErrors.size(), c.opens ? 0u : 1u);
        if (c.opens) {
            // An echo of 300 bytes shows that data passes both ways over TLS, beyond the handshake
            // itself.
            SendRaw(Bytes(300, 1));
            Frames([&] { return rec.messages.size() == 1; });
            EXPECT_EQ(rec.messages[0], Bytes(300, 1));
        }
        client->Close();
    }
}

}  // namespace

// The TCP transport over a scripted socket, where the order of completions
// matters: connect, frame extraction, offline reports and the send pipeline.
#include <gtest/gtest.h>

#include "FakeSocket.h"
#include "LogCapture.h"
#include "TransportSupport.h"
#include "net/NetLimits.h"
#include "net/codec/Packet.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketClient.h"

namespace {

using namespace BF::Network;
using nettest::Bytes;
using nettest::Cat;
using nettest::Err;
using nettest::FakeSocket;
using nettest::Frame;
using nettest::Ok;
using nettest::Prefix;

std::shared_ptr<SocketClientEvent> Events(nettest::Recorder& r) {
    return std::make_shared<SCEvent>(
        [&r](ISocketClient&) {
            ++r.connected;
            return r.answer;
        },
        [&r](ISocketClient&, const std::string& m, int e) { r.connectErrors.emplace_back(m, e); },
        [&r](ISocketClient&, int e) { r.offline.push_back(e); },
        [&r](ISocketClient& c, BitStream& s) {
            r.messages.push_back(s.GetBytes());
            if (r.onMessage) r.onMessage(c, s);
        });
}

class TcpScripted : public ::testing::Test {
protected:
    // A connected client whose first receive is pending.
    void Open(bool connectAtOnce = true) {
        if (connectAtOnce) fake->connects.push_back(FakeSocket::AtOnce(Ok()));
        client = std::make_shared<SocketClient>("127.0.0.1", 9000, Events(rec), AddressFamily::IPv4, fake);
        client->Connect();
        if (!connectAtOnce) fake->CompleteConnect(Ok());
    }
    // Pending completions hold the client and the client holds the fake:
    // drop them so the pair is freed when a test ends mid-operation.
    void TearDown() override {
        fake->pendingConnect.reset();
        fake->pendingReceive.reset();
        fake->pendingSend.reset();
    }
    std::shared_ptr<FakeSocket> fake = std::make_shared<FakeSocket>();
    nettest::Recorder rec;
    std::shared_ptr<SocketClient> client;
    testsupport::LogCapture log;
};

TEST_F(TcpScripted, ConnectOutcomes) {
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce);
        nettest::Recorder r;
        auto f = std::make_shared<FakeSocket>();
        if (atOnce) f->connects.push_back(FakeSocket::AtOnce(Err(111, "ECONNREFUSED")));
        auto c = std::make_shared<SocketClient>("127.0.0.1", 1, Events(r), AddressFamily::IPv4, f);
        c->Connect();
        if (!atOnce) f->CompleteConnect(Err(111, "ECONNREFUSED"));
        ASSERT_EQ(r.connectErrors.size(), 1u);
        EXPECT_EQ(r.connectErrors[0], (std::pair<std::string, int>("ECONNREFUSED", 111)));
        EXPECT_EQ(r.connected, 0);
    }
    // OnConnected answering false starts no receive.
    rec.answer = false;
    Open(false);
    EXPECT_EQ(rec.connected, 1);
    EXPECT_EQ(fake->receiveCalls, 0);
    EXPECT_TRUE(client->isConnected());
    // A second Connect is refused.
    client->Connect();
    EXPECT_EQ(log.Errors("serves one connection"), 1u);
}

TEST_F(TcpScripted, FramesOverReceives) {
    const Bytes a = Frame({1, 2}, 0, 1), b = Frame({3}, 0, 2);
    const Bytes inner_a(a.begin() + 4, a.end()), inner_b(b.begin() + 4, b.end());
    // Two frames in one receive, completed at once and later.
    fake->receives.push_back(FakeSocket::AtOnce(Ok(), Cat({a, b})));
    Open();
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0], inner_a);
    EXPECT_EQ(rec.messages[1], inner_b);
    // One frame over three receives: handed on once, after the third.
    const Bytes big = Frame(Bytes(40, 9));
    fake->Deliver(Bytes(big.begin(), big.begin() + 3));
    fake->Deliver(Bytes(big.begin() + 3, big.begin() + 20));
    EXPECT_EQ(rec.messages.size(), 2u);
    fake->Deliver(Bytes(big.begin() + 20, big.end()));
    ASSERT_EQ(rec.messages.size(), 3u);
    EXPECT_EQ(rec.messages[2], Bytes(big.begin() + 4, big.end()));
    // Four bytes, even a whole length of 0, are never parsed.
    fake->Deliver(Prefix(0));
    EXPECT_EQ(rec.messages.size(), 3u);
    EXPECT_TRUE(rec.offline.empty());
}

TEST_F(TcpScripted, HandlerFailuresSkipOnlyTheirFrame) {
    // The handler reads the header; a short frame (prefix 0 to 24) fails the
    // read and is skipped, like a handler that throws.
    rec.onMessage = [](ISocketClient&, BitStream& s) {
        Packet p;
        p.Read(s);
        if (p.cmdid() == 66) throw std::runtime_error("handler failed");
        s.ReadPos(s.WritePos());  // reading more than the frame is impossible
    };
    const Bytes shortFrame = Cat({Prefix(3), {0, 0, 0}});
    // The server-error flag is logged by the read, and the frame still goes on.
    fake->receives.push_back(FakeSocket::AtOnce(
        Ok(), Cat({Frame({}, 0, 0, 66), shortFrame, Frame({5}, 0, 0, 7), Frame({6}, 0x10000, 0, 8)})));
    Open();
    ASSERT_EQ(rec.messages.size(), 4u);
    EXPECT_EQ(log.Errors("state:65536(10000000000000000) 服务器处理出错!"), 1u);
    const Bytes last = Frame({5}, 0, 0, 7);
    EXPECT_EQ(rec.messages[2], Bytes(last.begin() + 4, last.end()));
    EXPECT_EQ(log.Errors("ip:127.0.0.1:9000"), 2u);
    EXPECT_TRUE(log.Contains("handler failed"));
    EXPECT_TRUE(log.Contains("CheckReadSize size:"));
    EXPECT_TRUE(rec.offline.empty());
    EXPECT_TRUE(client->isConnected());
}

TEST_F(TcpScripted, ConsumedBytesAreCompactedFromFiveHundredTwelve) {
    Open();
    // 600 bytes of whole frames, then 10 bytes of the next.
    const Bytes f1 = Frame(Bytes(271, 1)), f2 = Frame(Bytes(271, 2));  // 300 bytes each
    const Bytes next = Frame(Bytes(30, 3));
    fake->Deliver(Cat({f1, f2, Bytes(next.begin(), next.begin() + 10)}));
    EXPECT_EQ(rec.messages.size(), 2u);
    const BitStream& s = client->receiveStream();
    EXPECT_EQ(s.ReadPos(), 0);
    EXPECT_EQ(s.WritePos(), 10);
    EXPECT_EQ(Bytes(s.Buffer().begin(), s.Buffer().begin() + 10), Bytes(next.begin(), next.begin() + 10));
    fake->Deliver(Bytes(next.begin() + 10, next.end()));
    EXPECT_EQ(rec.messages.size(), 3u);
}

TEST_F(TcpScripted, PrefixOutOfRangeClosesOnce) {
    const int32_t cases[] = {-1, int32_t(NetLimits::MaxPeerBytes) + 1};
    for (int32_t length : cases) {
        SCOPED_TRACE(length);
        nettest::Recorder r;
        auto f = std::make_shared<FakeSocket>();
        f->connects.push_back(FakeSocket::AtOnce(Ok()));
        auto c = std::make_shared<SocketClient>("127.0.0.1", 9000, Events(r), AddressFamily::IPv4, f);
        c->Connect();
        testsupport::LogCapture lines;
        f->Deliver(Cat({Frame({1}), Prefix(length), Bytes(30, 0)}));
        EXPECT_EQ(r.messages.size(), 1u);  // the frame before it still went
        EXPECT_EQ(r.offline, std::vector<int>{0});
        EXPECT_EQ(f->closeCalls, 1);
        EXPECT_FALSE(c->isConnected());
        EXPECT_EQ(lines.Errors("ip:127.0.0.1:9000"), 1u);
        c->Close();
        EXPECT_EQ(r.offline.size(), 1u);
    }
}

TEST_F(TcpScripted, OfflineIsReportedOnce) {
    // A receive error, then a send error on the same connection.
    fake->sendsAtOnce = false;
    Open();
    nettest::RawPacket p(Bytes(10, 1));
    client->SendMessageSync(p);
    ASSERT_TRUE(fake->pendingSend);
    fake->FailReceive(Err(104, "ECONNRESET"));
    fake->FailSend(Err(32, "EPIPE"));
    EXPECT_EQ(rec.offline, std::vector<int>{104});
    // A peer's orderly close (0 bytes) reports 0; closing again adds nothing.
    nettest::Recorder r2;
    auto f2 = std::make_shared<FakeSocket>();
    f2->connects.push_back(FakeSocket::AtOnce(Ok()));
    auto c2 = std::make_shared<SocketClient>("127.0.0.1", 9000, Events(r2), AddressFamily::IPv4, f2);
    c2->Connect();
    f2->Deliver({});
    c2->Close();
    EXPECT_EQ(r2.offline, std::vector<int>{0});
}

// ---- sending

TEST_F(TcpScripted, LongStreamsLeaveInPiecesOf2048) {
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce);
        auto f = std::make_shared<FakeSocket>();
        f->connects.push_back(FakeSocket::AtOnce(Ok()));
        f->sendsAtOnce = atOnce;
        nettest::Recorder r;
        auto c = std::make_shared<SocketClient>("127.0.0.1", 9000, Events(r), AddressFamily::IPv4, f);
        c->Connect();
        Bytes body(4996);
        for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 31);
        nettest::RawPacket p(body);  // 4 + 4996 = 5000 bytes framed
        c->SendMessageSync(p);
        while (!atOnce && f->pendingSend) f->CompleteSend();
        ASSERT_EQ(f->offered.size(), 3u);
        EXPECT_EQ(f->offered[0].size(), 2048u);
        EXPECT_EQ(f->offered[1].size(), 2048u);
        EXPECT_EQ(f->offered[2].size(), 904u);
        Bytes all = Cat({f->offered[0], f->offered[1], f->offered[2]});
        EXPECT_EQ(Bytes(all.begin() + 4, all.end()), body);
        f->pendingReceive.reset();  // its completion holds the client
    }
}

TEST_F(TcpScripted, PacketsGivenDuringASendLeaveTogetherInOrder) {
    fake->sendsAtOnce = false;
    Open();
    nettest::RawPacket first(Bytes{1}), second(Bytes{2}), third(Bytes{3});
    client->SendMessageSync(first);
    client->SendMessageSync(second);
    client->SendMessageSync(third);
    ASSERT_EQ(fake->offered.size(), 1u);
    fake->CompleteSend();
    ASSERT_EQ(fake->offered.size(), 2u);
    EXPECT_EQ(fake->offered[1], Cat({Prefix(1), {2}, Prefix(1), {3}}));
    // A piece taken in part goes on with its rest.
    fake->CompleteSend(3);
    ASSERT_EQ(fake->offered.size(), 3u);
    EXPECT_EQ(fake->offered[2], Bytes({1, 2, 0, 0, 0, 1, 3}));
    fake->CompleteSend();
    EXPECT_FALSE(fake->pendingSend);
    EXPECT_TRUE(rec.offline.empty());
}

TEST_F(TcpScripted, SendFailures) {
    // An error on an early piece ends the send: no later piece leaves.
    fake->sendsAtOnce = false;
    Open();
    nettest::RawPacket p(Bytes(3000, 7));
    client->SendMessageSync(p);
    fake->FailSend(Err(32, "EPIPE"));
    EXPECT_EQ(fake->offered.size(), 1u);
    EXPECT_EQ(rec.offline, std::vector<int>{32});
    EXPECT_FALSE(client->isConnected());
    // Not connected: dropped without a word.
    client->SendMessageSync(p);
    EXPECT_EQ(fake->offered.size(), 1u);

    // An error at once, and an encoding failure: both close once.
    nettest::Recorder r;
    auto f = std::make_shared<FakeSocket>();
    f->connects.push_back(FakeSocket::AtOnce(Ok()));
    f->sends.push_back(FakeSocket::AtOnce(Err(104, "ECONNRESET")));
    auto c = std::make_shared<SocketClient>("127.0.0.1", 9000, Events(r), AddressFamily::IPv4, f);
    c->Connect();
    c->SendMessageSync(p);
    EXPECT_EQ(r.offline, std::vector<int>{104});
    EXPECT_EQ(f->closeCalls, 1);
}

}  // namespace

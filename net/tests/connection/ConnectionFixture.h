/*
 * Runs a LoginSocket against a transport held in memory, so that a test decides when the server
 * accepts, answers or drops the connection. The factory set by the ConnectionTest constructor
 * gives the socket a FakeTransport for each connect; what the socket sends is kept there for
 * Parse, and answers built by ServerPacket go in through Receive. Transport events reach the
 * socket at once, while work queued for the main thread waits for Step, which moves the clock and
 * runs one frame. A test therefore connects first, raises events on Last, and steps before it
 * checks results or offlines.
 */
#pragma once
// The connection's tests: an application with its network services over a
// manual clock, and a scripted transport whose events the test raises.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../codec/CodecFixture.h"
#include "../transport/TransportSupport.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/IGetTime.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgr.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/Md5.h"
#include "engine/files/AppFolders.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtoDescribe.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/QuickLZ.h"
#include "net/connection/LoginSocket.h"
#include "net/connection/NetDispatcher.h"
#include "net/connection/NetMgr.h"
#include "net/connection/ShieldProto.h"
#include "net/transport/BitStream.h"

namespace nettest {

// Ids of the handshake and the modules in these tests.
inline constexpr int16_t SystemModule = 1, Md5Cmd = 1, RequestCmd = 2, AccountModule = 2, GameModule = 7;

// A transport whose events the test raises. Close reports offline once
// when it was connected, as the WebSocket transport does.
class FakeTransport final : public BF::Network::ISocketClient {
public:
    explicit FakeTransport(std::shared_ptr<BF::Network::SocketClientEvent> events) : events_(std::move(events)) {}

    std::shared_ptr<BF::Network::SocketClientEvent> mDispatcher() const override { return events_; }
    // Replacing the receiver cuts the transport off from its former owner: events raised later go
    // to the new object. The handshake tests read it back to see that a failed transport was
    // abandoned.
    void mDispatcher(std::shared_ptr<BF::Network::SocketClientEvent> e) override { events_ = std::move(e); }
    std::string remote_ip() const override { return "127.0.0.1"; }
    std::string mAddress() const override { return "127.0.0.1"; }
    int mPort() const override { return 9000; }
    const rt::Object& user_token() const override { return token_; }
    void user_token(rt::Object v) override { token_ = std::move(v); }
    void SendMessageSync(BF::Network::IPacket& packet) override {
        // Packets sent while offline vanish without an error, and failSends has no effect then
        // because this check comes first.
        if (!connected) return;
        if (failSends) throw std::runtime_error("send failed");
        BF::Network::BitStream s(64);
        // Without the length prefix the stored bytes begin at the header, which the offsets in
        // Parse rely on.
        packet.WriteNoLength(s);
        sent.push_back(s.GetBytes());
    }
    bool isConnected() const override { return connected; }
    // Connecting is just counted; the transport stays unconnected until the test calls
    // RaiseConnected.
    void Connect() override { ++connects; }
    void Close() override {
        ++closes;
        if (!connected) return;
        // Cleared before the report, so a handler that calls Close again returns early above and
        // causes no second offline event.
        connected = false;
        events_->OnOffline(*this, -1);
    }

    // ---- the test's side
    bool failSends = false;  // SendMessageSync throws
    bool RaiseConnected() {
        // Set before the event because the socket sends its first handshake packet from inside
        // OnConnected, and SendMessageSync would drop it otherwise.
        connected = true;
        return events_->OnConnected(*this);
    }
    void RaiseConnectError() { events_->OnConnectedError(*this, "ECONNREFUSED", 111); }
    // Unlike Close, this doesn't look at connected, so a test can report offline before a
    // connection exists or twice in a row.
    void RaiseOffline() {
        connected = false;
        events_->OnOffline(*this, 104);
    }
    // One packet (header and body, no prefix), as a transport hands it on:
    // what the handler throws is logged and the packet skipped.
    void Receive(const Bytes& packet) {
        BF::Network::BitStream s = BF::Network::BitStream::CreateReader(packet);
        try {
            events_->OnRecMessage(*this, s);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }

    bool connected = false;
    int connects = 0;
    int closes = 0;
    std::vector<Bytes> sent;  // header and body of each packet sent

private:
    std::shared_ptr<BF::Network::SocketClientEvent> events_;
    rt::Object token_;
};

// The header fields of a sent packet and its body.
struct Sent {
    int16_t module = 0, cmd = 0;
    int64_t sn = 0;
    bool compressed = false;
    Bytes body;
};
// Reads the fixed header: flags at byte 1, serial number at 5, command at 21, module at 23. The
// body is kept as sent, still compressed if that flag is set.
inline Sent Parse(const Bytes& p) {
    Sent s;
    // Reads n bytes with the highest first, so 01 02 gives 0x102. A packet that is too short makes
    // at() throw.
    auto be = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | p.at(at + size_t(i));
        return v;
    };
    s.compressed = (be(1, 4) & 2u) != 0;
    s.sn = int64_t(be(5, 8));
    s.cmd = int16_t(be(21, 2));
    s.module = int16_t(be(23, 2));
    // The reads above reach byte 24 and would have thrown on a shorter packet, so begin() + 25 is
    // within range or at the end.
    s.body.assign(p.begin() + 25, p.end());
    return s;
}

// The codec's bytes of a value.
inline Bytes Encode(const rt::Object& value) {
    int length = 0;
    std::span<const uint8_t> bytes = BF::Network::ProtocolHelper::SerializeObject(value, length);
    // Just the first length bytes belong to the value; they are copied because the span doesn't
    // own them.
    return Bytes(bytes.begin(), bytes.begin() + length);
}

class ConnectionTest : public enginetest::EngineTest {
protected:
    ConnectionTest() {
        // The process id keeps test programs running side by side out of each other's files.
        // Removing the folder first matters too: a description cached earlier would turn a cold
        // connect into a digest request.
        root = std::filesystem::temp_directory_path() / ("net_connection_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        engine::AppFolders::SetRoot(root.string());
        Install();
        description = DescriptionBytes();
        digest = BF::Md5::MD5Encode(description, 0, int(description.size()));

        BF::TimeReal::SetFrameSource([this] {
            // The clock counts 10,000,000 ticks a second, so 5,000,000 ticks become 0.5. The
            // division is done in double to lose precision just once, at the final narrowing.
            const float now = float(double(clock.NowTicks()) / 1e7);
            return BF::FrameTimes{0.1f, 0.1f, now};
        });
        BF::TimeReal::Update();
        app = std::make_unique<BF::App>();
        // Timers read the same manual clock, so a ten second timeout passes in one Step without
        // waiting.
        app->mainTimer(std::make_shared<BF::TimerMgr>(
            std::make_shared<BF::TimeGet>([this] { return clock.NowTicks(); })));
        app->mainDispatcher(std::make_shared<BF::MsgDispatcher>());
        BF::TimerMgrObj::CreateInstance();
        app->frameMgr(BF::TimerMgrObj::Instance());
        dispatcher = std::make_shared<BF::Network::NetDispatcher>();
        app->netDispatcher(dispatcher);
        mgr = std::make_shared<BF::Network::NetMgr>(dispatcher);
        app->netMgr(mgr);
        login = std::make_shared<BF::Network::LoginSocket>(mgr, dispatcher);
        app->socket(login);
        login->SystemModule_MODULE(SystemModule);
        login->SystemModule_MD5_DESCRIPTION(Md5Cmd);
        login->SystemModule_REQUEST_DESCRIPTION(RequestCmd);
        login->AccountModule_MODULE(AccountModule);
        login->OnNetOffline([this] { ++offlines; });
        mgr->OnRecMessage = [](BF::Network::NetMgr::IHandler& h, BF::Network::Packet& p) { h.Invoke(p); };
        BF::Network::LoginSocket::SetTransportFactory(
            [this](const std::string& url, std::shared_ptr<BF::Network::SocketClientEvent> events) {
                urls.push_back(url);
                auto t = std::make_shared<FakeTransport>(std::move(events));
                transports.push_back(t);
                return t;
            });
    }
    ~ConnectionTest() override {
        // Closing comes first, while the application and its dispatcher still exist. The factory
        // and the frame source capture this fixture, and the shield sets are static, so they are
        // reset before the next test can meet them.
        login->Close();
        BF::Network::LoginSocket::SetTransportFactory({});
        BF::Network::ShieldProto::Protos().clear();
        BF::Network::ShieldProto::Modules().clear();
        app.reset();
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimeReal::SetFrameSource({});
        engine::AppFolders::SetRoot("");
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root, ec);
    }

    // One frame of the application after `seconds`.
    void Step(double seconds = 0.1) {
        // Time moves before the update, so a timer that ends within this step can fire in it. A
        // long step is still a single frame: Step(20) calls Update once.
        clock.Advance(seconds);
        BF::TimeReal::Update();
        app->Update();
        app->LateUpdate();
    }
    // Needs an earlier connect that created a transport; back() on an empty vector is undefined.
    FakeTransport& Last() { return *transports.back(); }

    void Connect(float timeout = 10) {
        login->Connect("127.0.0.1:9000", timeout, [this](bool ok) { results.push_back(ok); });
    }
    // A cold connect through the whole handshake, up to Connected.
    void ConnectToConnected() {
        Connect();
        FinishHandshake();
    }
    // From Connecting to Connected.
    void FinishHandshake() {
        // A failing ASSERT leaves this helper but not the test that called it, which then goes on
        // with an unfinished connection.
        ASSERT_TRUE(Last().RaiseConnected());
        // A cold start asks for the description, a later one for its digest.
        if (Parse(Last().sent.back()).cmd == Md5Cmd)
            Last().Receive(ServerPacket(SystemModule, Md5Cmd, 0, Encode(rt::Object(digest))));
        else
            Last().Receive(ServerPacket(SystemModule, RequestCmd, 0, description));
        Step();
        ASSERT_EQ(login->state(), BF::Network::LoginState::Connected);
        // Drops the result and the packets of the handshake, so tests see just what follows it.
        results.clear();
        Last().sent.clear();
    }
    // A packet from the server; bodies of 512 bytes and more compressed.
    static Bytes ServerPacket(int16_t module, int16_t cmd, int64_t sn, const Bytes& body, int32_t flags = 0) {
        if (body.size() < 512) return nettest::Frame(body, flags, sn, cmd, module, false);
        BF::Network::QuickLZ qlz;
        std::vector<uint8_t> out;
        auto r = qlz.Compress(body, out);
        // The buffer can be larger than the compressed data; without the cut, leftover bytes would
        // be sent as part of the body.
        out.resize(r.size);
        // Flag 2 marks the body as compressed, the bit that Parse tests. A body of 511 bytes goes
        // plain, one of 512 takes this path.
        return nettest::Frame(out, flags | 2, sn, cmd, module, false);
    }

    std::filesystem::path root;
    Bytes description;
    std::string digest;
    testsupport::LogCapture log;
    std::unique_ptr<BF::App> app;
    std::shared_ptr<BF::Network::NetDispatcher> dispatcher;
    std::shared_ptr<BF::Network::NetMgr> mgr;
    std::shared_ptr<BF::Network::LoginSocket> login;
    std::vector<std::shared_ptr<FakeTransport>> transports;
    std::vector<std::string> urls;
    std::vector<bool> results;
    int offlines = 0;
};

}  // namespace nettest

// The connection against the in-process game server on loopback: TCP,
// WebSocket and WebSocket over TLS, a mebibyte reply, requests sent from
// the main thread while the I/O thread runs the handshake, and the
// server's faults. Threaded: each test runs under a watchdog.
#include <chrono>
#include <thread>

#include "ConnectionFixture.h"
#include "Watchdog.h"
#include "devserver/GameServer.h"
#include "net/transport/WebSocketClient.h"

namespace nettest {
namespace {

using BF::Network::LoginSocket;
using BF::Network::LoginState;
using json = nlohmann::json;

devserver::GameCatalogue Catalogue() {
    devserver::GameCatalogue c;
    c.systemModule = SystemModule;
    c.md5Command = Md5Cmd;
    c.requestCommand = RequestCmd;
    c.accountModule = AccountModule;
    c.enums.push_back({ColorCode, "com.game.proto.Color", {"Red", "Green", "Blue"}});
    c.types.push_back({PointCode, "com.game.proto.Point", {"x", "y"}});
    c.types.push_back({MsgCode, "com.game.proto.Msg",
                       {"a", "s", "list", "pt", "color", "l", "u", "d", "when", "map", "bytes", "small", "u16"}});
    return c;
}

devserver::GameRule Rule(int16_t module, int16_t cmd) {
    devserver::GameRule r;
    r.module = module;
    r.cmd = cmd;
    return r;
}

// A handler of pushed points.
class PointHandler final : public BF::Network::NetMgr::IHandler {
public:
    const rt::Type* type() const override { return rt::TypeOf<rt::Ref<Point>>(); }
    void Invoke(BF::Network::IPacket& packet) override {
        auto p = packet.obj().As<rt::Ref<Point>>();
        xs.push_back(p ? p->x : -1);
    }
    std::vector<int32_t> xs;
};

class Loopback : public ConnectionTest {
protected:
    Loopback() {
        LoginSocket::SetTransportFactory({});
        BF::Network::WebSocketClient::options().caFile = std::string(DURU_SOURCE_DIR) + "/tests/peers/ws/certs/ca.pem";
        devserver::GameOptions o;
        o.catalogue = Catalogue();
        o.certFile = std::string(DURU_SOURCE_DIR) + "/tests/peers/ws/certs/server.pem";
        o.keyFile = std::string(DURU_SOURCE_DIR) + "/tests/peers/ws/certs/server.key";
        o.keepValues = true;
        o.idleSeconds = 60;
        o.log = [](const std::string&) {};
        server = std::make_unique<devserver::GameServer>(std::move(o));
        started = server->Start();
    }
    ~Loopback() override {
        login->Close();
        server->Stop();
        BF::Network::WebSocketClient::ResetOptions();
    }

    // Frames without advancing the clock until `done`, at most `ms`
    // milliseconds of real time.
    bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
        for (int i = 0; i < ms; ++i) {
            Step(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Frames without advancing the clock for about `ms` milliseconds.
    void Settle(int ms) {
        for (int i = 0; i < ms; ++i) {
            Step(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool ConnectTo(const std::string& url) {
        login->Connect(url, 30, [this](bool ok) { results.push_back(ok); });
        return WaitUntil([this] { return !results.empty(); }) && results == std::vector<bool>{true} &&
               login->state() == LoginState::Connected;
    }
    // A request for a point; the reply's x, or -1 for none, into `got`.
    void RequestPoint(std::vector<int32_t>& got, int16_t cmd = 5, rt::Object body = rt::Object(int32_t(1))) {
        login->SendRequest(AccountModule, cmd, body, rt::TypeOf<rt::Ref<Point>>(), [&got](const rt::Object& o) {
            auto p = o.As<rt::Ref<Point>>();
            got.push_back(p ? p->x : -1);
        });
    }

    std::unique_ptr<devserver::GameServer> server;
    bool started = false;
};

TEST_F(Loopback, RequestsRepliesAndPushesOverEachTransport) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "loopback transports");
    ASSERT_TRUE(started);
    ASSERT_NE(server->wssPort(), 0);
    devserver::GameRule r = Rule(AccountModule, 5);
    r.reply = json{{"$type", "Point"}, {"x", 7}, {"y", 8}};
    r.pushes.push_back({AccountModule, 6, json{{"$type", "Point"}, {"x", 9}}, false});
    server->AddRule(r);
    auto pushes = std::make_shared<PointHandler>();
    mgr->Reg(AccountModule, 6, pushes);

    const std::pair<const char*, std::string> transports[] = {
        {"tcp", server->tcpAddress()}, {"ws", server->wsUrl()}, {"wss", server->wssUrl()}};
    for (const auto& [name, url] : transports) {
        SCOPED_TRACE(name);
        results.clear();
        pushes->xs.clear();
        ASSERT_TRUE(ConnectTo(url));
        std::vector<int32_t> got;
        RequestPoint(got);
        ASSERT_TRUE(WaitUntil([&] { return got.size() == 1 && pushes->xs.size() == 1; }));
        EXPECT_EQ(got, std::vector<int32_t>{7});
        EXPECT_EQ(pushes->xs, std::vector<int32_t>{9});
        EXPECT_EQ(mgr->rpcHandlerCount(), 0);
        login->Close();
    }
    // The first connect saved the description; the later ones only asked its digest.
    EXPECT_EQ(server->Requests(SystemModule, RequestCmd).size(), 1u);
    EXPECT_EQ(server->Requests(SystemModule, Md5Cmd).size(), 2u);
}

TEST_F(Loopback, AMebibyteReplyArrivesWhole) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "mebibyte reply");
    ASSERT_TRUE(started);
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919 % 26));
    devserver::GameRule r = Rule(AccountModule, 5);
    r.reply = json(big);
    server->AddRule(r);
    for (const std::string& url : {server->tcpAddress(), server->wsUrl()}) {
        SCOPED_TRACE(url);
        results.clear();
        ASSERT_TRUE(ConnectTo(url));
        std::string reply;
        login->SendRequest(AccountModule, 5, {}, rt::TypeOf<std::string>(),
                           [&reply](const rt::Object& o) { reply = o.ToString(); });
        ASSERT_TRUE(WaitUntil([&] { return !reply.empty(); }));
        EXPECT_TRUE(reply == big);
        login->Close();
    }
}

// Base values encode without the description, so the main thread may send
// them while the I/O thread fetches it (the digest differs from the cache,
// so the I/O thread frames its own request meanwhile). Every packet
// reaches the server whole and in order.
TEST_F(Loopback, RequestsFromTheMainThreadDuringTheHandshakeArriveIntact) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "requests during the handshake");
    ASSERT_TRUE(started);
    Bytes stale = description;
    stale.push_back(0);
    ASSERT_TRUE(BF::Network::ProtoDescribe::Save(stale, 0, int(stale.size())));
    devserver::GameRule quiet = Rule(AccountModule, 5);
    quiet.fault = devserver::GameFault::NoReply;  // a reply now would arrive inside the handshake
    server->AddRule(quiet);
    // The description comes a moment late, so the main thread has the
    // handshake's span to send in.
    devserver::GameRule slow = Rule(SystemModule, RequestCmd);
    slow.delayMs = 300;
    server->AddRule(slow);

    login->Connect(server->tcpAddress(), 30, [this](bool ok) { results.push_back(ok); });
    std::vector<std::string> texts;
    int sent = 0;
    for (int i = 0; i < 100000 && results.empty(); ++i) {
        if (login->state() == LoginState::SyncProto && sent < 400) {
            std::string text(size_t(40 + sent % 900), char('a' + sent % 26));  // some compressed
            texts.push_back(text);
            login->SendRequest(AccountModule, 5, rt::Object(text), nullptr, [](const rt::Object&) {});
            ++sent;
        } else {
            std::this_thread::yield();
        }
        Step(0);
    }
    ASSERT_TRUE(WaitUntil([this] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    ASSERT_GT(sent, 0);
    ASSERT_TRUE(WaitUntil([&] { return server->Requests(AccountModule, 5).size() == size_t(sent); }));
    const auto requests = server->Requests(AccountModule, 5);
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(requests[i].decoded) << i;
        EXPECT_EQ(requests[i].sn, int64_t(i) + 2);
        EXPECT_EQ(requests[i].value, json(texts[i]));
    }
    const auto asks = server->Requests(SystemModule, RequestCmd);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_TRUE(asks[0].decoded);
    login->Close();
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);
}

// The server's faults: each reaches its error path, none hangs past the
// connect timer or leaves a pending record after Close.
TEST_F(Loopback, ServerFaultsReachTheClientsErrorPaths) {
    testsupport::Watchdog dog(std::chrono::seconds(120), "server faults");
    ASSERT_TRUE(started);
    using devserver::GameFault;
    struct Case {
        const char* name;
        GameFault fault;
        bool inHandshake;   // the rule answers the handshake's description request
        int connects;       // the connect result (-1: either; then nothing more is asked)
        const char* log;    // a text that must be logged ("" none)
        int32_t reply;      // the reply's x (-1: null), or 0 when none arrives
        bool offline;       // the connection is lost
    };
    const Case cases[] = {
        {"close in the handshake", GameFault::Close, true, false, "", 0, false},
        {"reset in the handshake", GameFault::Reset, true, false, "", 0, false},
        {"wrong command in the handshake", GameFault::WrongCommand, true, false, "协议描述信息同步过程中", 0, false},
        {"damaged description", GameFault::DamagedQuickLZ, true, false, "", 0, false},
        // A push right behind the description meets the handshake or the
        // connection, as the main thread's step comes first or not.
        {"early push", GameFault::EarlyPush, true, -1, "", 0, false},
        {"split frames", GameFault::Split, false, true, "", 7, false},
        {"coalesced frames", GameFault::Coalesce, false, true, "", 7, false},
        {"unknown serial", GameFault::UnknownSerial, false, true, "查找处理回调失败!", 0, false},
        {"close after the reply", GameFault::CloseAfter, false, true, "", 7, true},
        {"close for the reply", GameFault::Close, false, true, "", 0, true},
        {"reset", GameFault::Reset, false, true, "", 0, true},
        {"bad prefix", GameFault::BadPrefix, false, true, "", 0, true},
        {"damaged body", GameFault::DamagedQuickLZ, false, true, "damaged", 0, false},
        {"unknown codes", GameFault::UnknownCodes, false, true, "DeserializeObject", -1, false},
        {"wrong command (the serial routes it)", GameFault::WrongCommand, false, true, "", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearRules();
        std::error_code ec;
        std::filesystem::remove(BF::Network::ProtoDescribe::Path(), ec);  // the handshake asks the description
        devserver::GameRule r = c.inHandshake ? Rule(SystemModule, RequestCmd) : Rule(AccountModule, 5);
        r.fault = c.fault;
        if (!c.inHandshake) r.reply = json{{"$type", "Point"}, {"x", 7}};
        if (c.fault == GameFault::EarlyPush) r.pushes.push_back({AccountModule, 6, json{{"$type", "Point"}, {"x", 2}}, false});
        server->AddRule(r);
        results.clear();
        offlines = 0;
        log.Clear();

        login->Connect(server->tcpAddress(), 5, [this](bool ok) { results.push_back(ok); });
        // The result comes by the connect timer at the latest.
        for (int i = 0; i < 20 && results.empty(); ++i)
            if (!WaitUntil([this] { return !results.empty(); }, 100)) Step(0.5);
        ASSERT_EQ(results.size(), 1u);
        if (c.connects >= 0) {
            EXPECT_EQ(results[0], c.connects == 1);
        }
        std::vector<int32_t> got;
        if (c.connects == 1) {
            RequestPoint(got);
            // Everything expected, then a moment for what must not come.
            WaitUntil([&] {
                return (!c.reply || !got.empty()) && (!c.offline || offlines > 0) && (!*c.log || log.Contains(c.log));
            });
            Settle(100);
            EXPECT_EQ(got, c.reply ? std::vector<int32_t>{c.reply} : std::vector<int32_t>{});
            EXPECT_EQ(offlines, c.offline ? 1 : 0);
        }
        if (*c.log) {
            EXPECT_TRUE(log.Contains(c.log));
        }
        login->Close();
        EXPECT_EQ(mgr->rpcHandlerCount(), 0);
        EXPECT_EQ(login->state(), LoginState::Null);
    }
}

// Silence and a missing reply are found by the watchdog, 15 s after the
// last request, and go the offline way.
TEST_F(Loopback, SilenceIsFoundByTheWatchdog) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "silence");
    ASSERT_TRUE(started);
    for (auto fault : {devserver::GameFault::NoReply, devserver::GameFault::Silence}) {
        SCOPED_TRACE(devserver::GameFaultName(fault));
        server->ClearRules();
        devserver::GameRule r = Rule(AccountModule, 5);
        r.fault = fault;
        server->AddRule(r);
        results.clear();
        offlines = 0;
        log.Clear();
        ASSERT_TRUE(ConnectTo(server->tcpAddress()));
        std::vector<int32_t> got;
        RequestPoint(got);
        for (int s = 0; s < 14; ++s) Step(1);
        EXPECT_EQ(log.Errors("触发掉线处理"), 0u);
        Step(1.5);
        EXPECT_EQ(log.Errors("触发掉线处理"), 1u);
        ASSERT_TRUE(WaitUntil([this] { return offlines == 1; }));
        EXPECT_TRUE(got.empty());
        login->Close();
        EXPECT_EQ(mgr->rpcHandlerCount(), 0);
    }
}

}  // namespace
}  // namespace nettest

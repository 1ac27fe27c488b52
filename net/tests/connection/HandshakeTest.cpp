// The connection's states, the handshake and the description cache, over a
// scripted transport.
#include <fstream>

#include "ConnectionFixture.h"
#include "runtime/Exception.h"

namespace nettest {
namespace {

using BF::Network::LoginState;

// Uses the fixture unchanged; each test starts with an empty folder, so its first connect asks for
// the whole description.
class Handshake : public ConnectionTest {};

TEST_F(Handshake, ColdConnectReachesConnectedWithTheWatchdogAndSavesTheCache) {
    Connect();
    EXPECT_EQ(login->state(), LoginState::Connecting);
    EXPECT_EQ(urls, std::vector<std::string>{"127.0.0.1:9000"});
    EXPECT_EQ(Last().connects, 1);

    ASSERT_TRUE(Last().RaiseConnected());
    EXPECT_EQ(login->state(), LoginState::SyncProto);
    ASSERT_EQ(Last().sent.size(), 1u);
    const Sent ask = Parse(Last().sent[0]);
    EXPECT_EQ(ask.module, SystemModule);
    EXPECT_EQ(ask.cmd, RequestCmd);  // no cache yet: the whole description
    EXPECT_EQ(ask.sn, 0);

    // The description is loaded during this call, but the change to Connected and the callback
    // wait for the next frame.
    Last().Receive(ServerPacket(SystemModule, RequestCmd, 0, description));
    EXPECT_TRUE(BF::Network::ProtoDescribe::Has());
    EXPECT_EQ(login->state(), LoginState::SyncProto);  // until the main thread's step
    EXPECT_FALSE(login->check_timeout_frame());
    Step();
    EXPECT_EQ(login->state(), LoginState::Connected);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(login->check_timeout_frame());
    // Reading the cache back shows that the handshake stored the received bytes along with their
    // digest, which a later connect relies on.
    std::vector<uint8_t> cached;
    std::string cachedDigest;
    ASSERT_TRUE(BF::Network::ProtoDescribe::GetCurrent(cached, cachedDigest));
    EXPECT_EQ(cached, description);
    EXPECT_EQ(cachedDigest, digest);

    // The timer was cancelled: nothing more comes.
    Step(20);
    // Twenty seconds is past the default timeout of ten, so a timer still running would have added
    // a false.
    EXPECT_EQ(results, std::vector<bool>{true});
}

// Every way a connect fails before Connected: the state, the one result,
// the offline action.
TEST_F(Handshake, FailuresBeforeConnected) {
    struct Case {
        const char* name;
        std::function<void(FakeTransport&)> fail;
        int offlines;
    };
    // The last number is how often the offline action runs: a refused connect doesn't run it,
    // while an offline report does, even if the connection was not up yet.
    const Case cases[] = {
        {"connect error", [](FakeTransport& t) { t.RaiseConnectError(); }, 0},
        {"offline while connecting", [](FakeTransport& t) { t.RaiseOffline(); }, 1},
        {"offline in the handshake",
         [](FakeTransport& t) {
             ASSERT_TRUE(t.RaiseConnected());
             t.RaiseOffline();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        offlines = 0;
        Connect();
        c.fail(Last());
        Step();
        EXPECT_EQ(login->state(), LoginState::ConnectError);
        EXPECT_EQ(results, std::vector<bool>{false});
        EXPECT_EQ(offlines, c.offlines);
        // A failed attempt lets go of its transport and redirects its events, so that late ones
        // can't reach the next attempt.
        EXPECT_EQ(login->socket(), nullptr);
        EXPECT_EQ(Last().mDispatcher(), BF::Network::LoginSocket::SCE());  // abandoned
        // Later events of the abandoned transport go nowhere; the timer finds the result given.
        Last().RaiseOffline();
        Step(20);
        EXPECT_EQ(results, std::vector<bool>{false});
        EXPECT_EQ(offlines, c.offlines);
        // ConnectError lasts until Close, and Connect is accepted in the Null state alone, so the
        // next case depends on this.
        login->Close();
        EXPECT_EQ(login->state(), LoginState::Null);
    }
}

TEST_F(Handshake, OfflineAfterConnectedKeepsTheStateAndRunsOnNetOfflineOnce) {
    ConnectToConnected();
    FakeTransport& t = Last();
    t.RaiseOffline();
    EXPECT_EQ(offlines, 0);  // delivered on the main thread
    Step();
    EXPECT_EQ(offlines, 1);
    // Losing the line doesn't change the state; isOffline is what tells a lost connection from a
    // live one.
    EXPECT_EQ(login->state(), LoginState::Connected);
    EXPECT_TRUE(login->isOffline());
    EXPECT_TRUE(results.empty());
    // The fake transport passes this second report on, so it is the socket that has to ignore it.
    t.RaiseOffline();
    Step();
    EXPECT_EQ(offlines, 1);
}

TEST_F(Handshake, ConnectOutsideNullIsRefused) {
    Connect();
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
    try {
        Connect();
        FAIL() << "no error";
    } catch (const rt::Exception& e) {
        EXPECT_STREQ(e.what(), "Connect is not State.Null!");
    }
    // The refusal comes before the factory is asked, so the attempt under way keeps its transport.
    EXPECT_EQ(transports.size(), 1u);
    EXPECT_EQ(login->state(), LoginState::Connecting);
}

TEST_F(Handshake, AnotherCommandInTheHandshakeLogsAndCloses) {
    Connect();
    ASSERT_TRUE(Last().RaiseConnected());
    // A game packet arrives while the socket still waits for the description, without which the
    // handshake can't end.
    Last().Receive(ServerPacket(GameModule, 9, 0, Encode(rt::Object(int32_t(5)))));
    EXPECT_EQ(log.Errors("协议描述信息同步过程中，接收到其他协议！"), 1u);
    EXPECT_EQ(log.Errors("错误:"), 1u);
    EXPECT_GE(Last().closes, 1);
    Step();
    // The close reported offline: the attempt ends.
    EXPECT_EQ(login->state(), LoginState::ConnectError);
    EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(Handshake, KickOutSwallowsOneOfflineReport) {
    ConnectToConnected();
    // The flag is used up by one offline report: that report is swallowed, isOffline stays false,
    // and the flag is reset.
    login->isKickOut(true);
    Last().RaiseOffline();
    Step();
    EXPECT_EQ(offlines, 0);
    EXPECT_FALSE(login->isKickOut());
    EXPECT_FALSE(login->isOffline());

    login->Close();
    // A fresh connection has to report its loss again. This connect takes the digest branch of
    // FinishHandshake, as the first one filled the cache.
    ConnectToConnected();
    Last().RaiseOffline();
    Step();
    EXPECT_EQ(offlines, 1);
}

TEST_F(Handshake, TheTimerAnswersFalseFirstAndALateHandshakeStillConnects) {
    Connect(5);
    Step(4);
    EXPECT_TRUE(results.empty());
    // The clock now stands at 5.5 seconds, past the timeout of 5; after the step before it stood
    // at 4.
    Step(1.5);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(login->state(), LoginState::Connecting);  // the attempt goes on
    ASSERT_TRUE(Last().RaiseConnected());
    Last().Receive(ServerPacket(SystemModule, RequestCmd, 0, description));
    Step();
    EXPECT_EQ(login->state(), LoginState::Connected);
    // The callback already had its answer, so success shows in the state and not as a second
    // result.
    EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(Handshake, AnAddressWithoutTransportEndsAsAConnectError) {
    BF::Network::LoginSocket::SetTransportFactory(
        [](const std::string&, std::shared_ptr<BF::Network::SocketClientEvent>) { return nullptr; });
    Connect();
    // The state changes within Connect itself, but the callback still waits for the next frame, as
    // with other failures.
    EXPECT_EQ(login->state(), LoginState::ConnectError);
    Step();
    EXPECT_EQ(results, std::vector<bool>{false});
    Step(20);
    EXPECT_EQ(results, std::vector<bool>{false});
}

// A late offline report of a connection that was closed and replaced
// belongs to nobody.
TEST_F(Handshake, AnOfflineReportOfAnEarlierConnectionChangesNothing) {
    ConnectToConnected();
    Last().RaiseOffline();  // queued for the main thread
    // Close and the new Connect both come before the frame that delivers the report, so it arrives
    // during a different attempt and must not end it.
    login->Close();
    Connect();
    Step();
    EXPECT_EQ(offlines, 0);
    EXPECT_EQ(login->state(), LoginState::Connecting);
    EXPECT_TRUE(results.empty());
}

// A connect closed before its timer fired: neither that timer nor a
// connect error already on its way answers anyone, and the next connect
// is not cut short by the old timer.
TEST_F(Handshake, CloseAbandonsTheConnectResultAndItsTimer) {
    Connect(5);
    login->Close();
    Connect(20);
    // Six seconds is past the first timeout of 5 but short of the second of 20, so a result here
    // could come from the old timer alone.
    Step(6);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(login->state(), LoginState::Connecting);

    Last().RaiseConnectError();  // its false is queued for the main thread
    login->Close();
    Step();
    // The clock is now past 36 seconds, beyond the second timeout too, so both timers have had
    // their chance to answer.
    Step(30);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(login->state(), LoginState::Null);
}

// ---------------------------------------------------------------------------
// The description cache

class DescriptionCache : public ConnectionTest {
protected:
    // A connect with the cache in place, up to the digest request.
    void ConnectWithCache() {
        Connect();
        ASSERT_TRUE(Last().RaiseConnected());
        ASSERT_EQ(Last().sent.size(), 1u);
        EXPECT_EQ(Parse(Last().sent[0]).cmd, Md5Cmd);
    }
};

TEST_F(DescriptionCache, ADigestInOtherLetterCaseUsesTheCache) {
    ASSERT_TRUE(BF::Network::ProtoDescribe::Save(description, 0, int(description.size())));
    ConnectWithCache();
    std::string upper = digest;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // A digest made of digits alone would look the same in upper case, and the test would prove
    // nothing.
    ASSERT_NE(upper, digest);
    Last().Receive(ServerPacket(SystemModule, Md5Cmd, 0, Encode(rt::Object(upper))));
    Step();
    EXPECT_EQ(login->state(), LoginState::Connected);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(Last().sent.size(), 1u);  // no second exchange
}

TEST_F(DescriptionCache, AnotherDigestOrADamagedCacheAsksForTheWholeDescription) {
    const struct {
        const char* name;
        bool damage;
        std::string reply;
    } cases[] = {
        {"other digest", false, std::string(32, 'a')},
        {"damaged file", true, digest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BF::Network::ProtoDescribe::Save(description, 0, int(description.size())));
        if (c.damage) {
            // Opening for both reading and writing keeps the content. One byte near the end is
            // overwritten, so the file keeps its size and just its content is wrong.
            std::fstream f(BF::Network::ProtoDescribe::Path(), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(-3, std::ios::end);
            f.put('\x55');
        }
        results.clear();
        ConnectWithCache();
        Last().Receive(ServerPacket(SystemModule, Md5Cmd, 0, Encode(rt::Object(c.reply))));
        // Damage doesn't prevent the digest request, which ConnectWithCache has checked; the
        // second packet is the fallback to the whole description.
        ASSERT_EQ(Last().sent.size(), 2u);
        EXPECT_EQ(Parse(Last().sent[1]).cmd, RequestCmd);
        EXPECT_EQ(login->state(), LoginState::SyncProto);
        Last().Receive(ServerPacket(SystemModule, RequestCmd, 0, description));
        Step();
        EXPECT_EQ(login->state(), LoginState::Connected);
        EXPECT_EQ(results, std::vector<bool>{true});
        login->Close();
    }
}

TEST_F(DescriptionCache, ADescriptionThatDoesNotLoadLeavesTheTimerToAnswer) {
    Connect(5);
    ASSERT_TRUE(Last().RaiseConnected());
    Bytes broken = description;
    // Half a description can't be loaded: the error is logged, but the socket neither closes nor
    // answers and stays in SyncProto.
    broken.resize(broken.size() / 2);
    Last().Receive(ServerPacket(SystemModule, RequestCmd, 0, broken));
    Step();
    EXPECT_EQ(login->state(), LoginState::SyncProto);
    EXPECT_TRUE(results.empty());
    EXPECT_GE(log.count(), 1u);
    // Brings the clock to 6.1 seconds, past the timeout of 5, so the caller does get a false in
    // the end.
    Step(6);
    EXPECT_EQ(results, std::vector<bool>{false});
}

}  // namespace
}  // namespace nettest

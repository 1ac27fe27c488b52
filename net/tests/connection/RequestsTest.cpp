// Requests and routing: serials, the module gate, handlers by module and
// command, delivery on the main thread; and the request watchdog.
#include "ConnectionFixture.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace nettest {
namespace {

using BF::Network::LoginState;
using BF::Network::NetMgr;

// Handlers called by reflection.
class Receiver : public rt::Instance {
public:
    // Counts calls that carry no message, by OnNone and also by OnTwo, where a rise would show
    // that a handler with two parameters had been called after all.
    int none = 0;
    std::vector<int32_t> xs;
    void OnNone() { ++none; }
    // A null point is recorded as -1, so a call with null can be told from no call.
    void OnPoint(rt::Ref<Point> p) { xs.push_back(p ? p->x : -1); }
    void OnTwo(int32_t, int32_t) { ++none; }
    // Static because OnHot runs without a Receiver. It therefore outlives each test, and the
    // fixture's constructor clears it.
    static inline std::vector<int32_t> hot;
    static void OnHot(rt::Ref<Point> p) { hot.push_back(p ? p->x : -1); }
};

// Registers Receiver for reflection once per process: the static local runs the lambda on the
// first call, and later calls return the kept type. A repeated registration per test is avoided
// this way.
const rt::Type* ReceiverType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("NetConnectionTests");
        rt::Class<Receiver>(m, "TQ.NetTest.Receiver")
            .Method("OnNone", &Receiver::OnNone)
            .Method("OnPoint", &Receiver::OnPoint)
            .Method("OnTwo", &Receiver::OnTwo)
            .StaticMethod("OnHot", &Receiver::OnHot);
        auto r = rt::Registry::Instance().Add(std::move(m));
        // EXPECT and not ASSERT, because ASSERT returns void and would not compile in a lambda
        // that returns a value.
        EXPECT_TRUE(r) << r.error;
        return rt::TypeOf<rt::Ref<Receiver>>();
    }();
    return type;
}

rt::Ref<Point> MakePoint(int32_t x) {
    auto p = rt::New<Point>();
    p->x = x;
    return p;
}

class Requests : public ConnectionTest {
protected:
    Requests() {
        ReceiverType();
        receiver = rt::New<Receiver>();
        Receiver::hot.clear();
    }
    const rt::MethodInfo* Method(const char* name) { return ReceiverType()->GetMethod(name); }
    // A request to the account module (open before the gate) for a point.
    void Request(std::vector<int32_t>& got, int16_t module = AccountModule, int16_t cmd = 5) {
        // The callback holds `got` by reference, so the caller's vector must live as long as the
        // request can still be answered. A null reply is stored as -1, which keeps it apart from
        // no reply.
        login->SendRequest(module, cmd, rt::Object(int32_t(1)), rt::TypeOf<rt::Ref<Point>>(),
                           [&got](const rt::Object& o) {
                               auto p = o.As<rt::Ref<Point>>();
                               got.push_back(p ? p->x : -1);
                           });
    }
    // `sn` decides the route: the serial of a pending request reaches that request's callback,
    // while 0 marks a packet that answers no request and goes to the handler registered for its
    // module and command.
    Bytes PointReply(int16_t module, int16_t cmd, int64_t sn, int32_t x) {
        return ServerPacket(module, cmd, sn, Encode(rt::Object(MakePoint(x))));
    }
    rt::Ref<Receiver> receiver;
};

// A reply is matched by its serial alone. The two are received in reverse, 3 with x 30 and then 2
// with x 20, so `got` ends as 30, 20. Nothing runs inside Receive; the callbacks wait for the Step
// on the main thread.
TEST_F(Requests, SerialsStartAtTwoAndAgainAfterDestroy) {
    ConnectToConnected();
    std::vector<int32_t> got;
    Request(got);
    Request(got);
    ASSERT_EQ(Last().sent.size(), 2u);
    EXPECT_EQ(Parse(Last().sent[0]).sn, 2);
    EXPECT_EQ(Parse(Last().sent[1]).sn, 3);
    EXPECT_EQ(mgr->rpcHandlerCount(), 2);
    EXPECT_FLOAT_EQ(login->last_send_timer(), BF::TimeReal::realtimeSinceStartup());

    // Replies in any order reach their own callbacks, on the main thread.
    Last().Receive(PointReply(AccountModule, 5, 3, 30));
    Last().Receive(PointReply(AccountModule, 5, 2, 20));
    EXPECT_TRUE(got.empty());
    Step();
    EXPECT_EQ(got, (std::vector<int32_t>{30, 20}));
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);

    // Destroy puts the serial counter back but leaves the connection usable, so the next request
    // goes out on the same transport with serial 2 again.
    mgr->Destroy();
    Request(got);
    EXPECT_EQ(Parse(Last().sent.back()).sn, 2);
}

TEST_F(Requests, TheGateDropsOtherModulesUntilTheModulesAreReady) {
    ConnectToConnected();
    mgr->Reg(GameModule, 3, rt::Object(receiver), Method("OnPoint"));
    log.Clear();
    // The handler is registered, so only the closed gate can stop this packet. It is lost and not
    // kept: after the gate opens, the handler sees a single 7, from the second packet.
    Last().Receive(PointReply(GameModule, 3, 0, 7));
    Step();
    EXPECT_TRUE(receiver->xs.empty());
    EXPECT_EQ(log.count(), 0u);  // silently

    std::vector<int32_t> got;
    // An outgoing request is refused before anything is recorded or sent. Unlike the incoming
    // packet it is logged, since the caller will get no reply.
    Request(got, GameModule, 4);
    EXPECT_EQ(log.Errors("模块未初始完成，就开始请求模块数据!"), 1u);
    EXPECT_TRUE(Last().sent.empty());
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);

    // Opens the gate; from here the same module may both receive and send.
    login->isInitModelDataEnd(true);
    Last().Receive(PointReply(GameModule, 3, 0, 7));
    Request(got, GameModule, 4);
    Step();
    EXPECT_EQ(receiver->xs, std::vector<int32_t>{7});
    EXPECT_EQ(Last().sent.size(), 1u);
}

TEST_F(Requests, WithoutAConnectionNothingIsSent) {
    std::vector<int32_t> got;
    // No transport exists at this point. The request must not leave a pending record, which the
    // watchdog would later take for a missing reply.
    Request(got);
    EXPECT_EQ(log.Errors("SendRequest module:"), 1u);
    EXPECT_EQ(log.Errors(" is dis!"), 1u);
    login->Send(AccountModule, 6, rt::Object(int32_t(1)));
    EXPECT_EQ(log.Errors("without a connection"), 1u);
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);

    Connect();  // a transport that is not connected yet
    Request(got);
    login->Send(AccountModule, 6, rt::Object(int32_t(1)));
    // The log is not cleared in this test, so the counts add up: one entry from the case without a
    // transport and one from the transport that is still connecting.
    EXPECT_EQ(log.Errors(" is dis!"), 2u);
    EXPECT_EQ(log.Errors("without a connection"), 2u);
    EXPECT_TRUE(Last().sent.empty());

    FinishHandshake();
    login->Send(AccountModule, 6, rt::Object(int32_t(1)));
    ASSERT_EQ(Last().sent.size(), 1u);
    // Send expects no reply, so it takes no serial from the counter and goes out with 0. It is
    // also the only packet sent, which shows that the refused ones were not queued for later.
    EXPECT_EQ(Parse(Last().sent[0]).sn, 0);
}

TEST_F(Requests, AnUnknownSerialIsLoggedAndGoesToTheModuleHandler) {
    ConnectToConnected();
    mgr->Reg(AccountModule, 8, rt::Object(receiver), Method("OnPoint"));
    // Serial 99 was never given out. The failed lookup is logged, and the packet then falls
    // through to the handler for module and command, so the point with x 5 still arrives.
    Last().Receive(PointReply(AccountModule, 8, 99, 5));
    Step();
    EXPECT_EQ(log.Errors("sn:99 module:"), 1u);
    EXPECT_EQ(log.Errors("查找处理回调失败!"), 1u);
    EXPECT_EQ(receiver->xs, std::vector<int32_t>{5});
}

TEST_F(Requests, WithoutAHandlerThePacketIsDroppedUndecoded) {
    ConnectToConnected();
    // These bytes are no valid encoding, so decoding them would log a DeserializeObject error. Its
    // absence shows that the handler is looked up before the body is decoded.
    Last().Receive(ServerPacket(AccountModule, 9, 0, Bytes{0xFE, 0xFE, 0xFE}));
    Step();
    EXPECT_EQ(log.Errors("cmdid:9 not find handler!"), 1u);
    EXPECT_EQ(log.Errors("DeserializeObject"), 0u);
}

TEST_F(Requests, RegKeepsTheFirstAndRegHotReplaces) {
    ConnectToConnected();
    auto other = rt::New<Receiver>();
    mgr->Reg(AccountModule, 8, rt::Object(receiver), Method("OnPoint"));
    // The second Reg for the same command is logged and ignored, so `other` must stay empty.
    mgr->Reg(AccountModule, 8, rt::Object(other), Method("OnPoint"));
    EXPECT_EQ(log.Errors("cmdid:8 repate!"), 1u);
    Last().Receive(PointReply(AccountModule, 8, 0, 1));
    Step();
    EXPECT_EQ(receiver->xs, std::vector<int32_t>{1});
    EXPECT_TRUE(other->xs.empty());

    // RegHot takes over the command without an error. It is given a static method and no receiver,
    // and the earlier receiver gets nothing more.
    mgr->RegHot(AccountModule, 8, Method("OnHot"));
    Last().Receive(PointReply(AccountModule, 8, 0, 2));
    Step();
    EXPECT_EQ(receiver->xs, std::vector<int32_t>{1});
    EXPECT_EQ(Receiver::hot, std::vector<int32_t>{2});
}

TEST_F(Requests, AThrowingCallbackIsLoggedAndDeliveryGoesOn) {
    ConnectToConnected();
    // This request has serial 2 and the next one 3. Both replies are delivered in the same Step,
    // so the second result shows that the exception did not end the drain.
    login->SendRequest(AccountModule, 5, {}, rt::TypeOf<rt::Ref<Point>>(),
                       [](const rt::Object&) { throw std::runtime_error("boom"); });
    std::vector<int32_t> got;
    Request(got);
    Last().Receive(PointReply(AccountModule, 5, 2, 1));
    Last().Receive(PointReply(AccountModule, 5, 3, 2));
    Step();
    EXPECT_EQ(log.Errors("handler invoke error!"), 1u);
    EXPECT_EQ(log.Errors("module:"), 1u);
    EXPECT_EQ(got, std::vector<int32_t>{2});
}

TEST_F(Requests, MethodHandlersByTheirParameters) {
    ConnectToConnected();
    const struct {
        const char* method;
        int16_t cmd;
        int none;                // calls without the message
        std::vector<int32_t> xs; // messages received
        size_t errors;           // logged at registration and at delivery
    } cases[] = {
        {"OnNone", 11, 1, {}, 0},
        {"OnPoint", 12, 0, {4}, 0},
        {"OnTwo", 13, 0, {}, 2},
    };
    // Each command receives a point with x 4. OnNone is called without it and OnPoint gets it
    // decoded. OnTwo fits neither form: it is refused at registration, and the packet then finds
    // no handler, which makes its two errors.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        receiver->none = 0;
        receiver->xs.clear();
        log.Clear();
        mgr->Reg(AccountModule, c.cmd, rt::Object(receiver), Method(c.method));
        Last().Receive(PointReply(AccountModule, c.cmd, 0, 4));
        Step();
        EXPECT_EQ(receiver->none, c.none);
        EXPECT_EQ(receiver->xs, c.xs);
        EXPECT_EQ(log.Errors(), c.errors);
    }
    // The log is cleared for each case, so this sees only the entries of the last one; OnTwo has
    // to stay last.
    EXPECT_EQ(log.Errors("parameters:2!"), 1u);
}

TEST_F(Requests, ARequestBodyOfMoreThan512BytesGoesCompressedAndReplyOfAMebibyteArrives) {
    ConnectToConnected();
    // 600 characters put the encoded body over the 512 byte limit from which a request is
    // compressed.
    std::string big(600, 'x');
    std::string reply;
    login->SendRequest(AccountModule, 5, rt::Object(big), rt::TypeOf<std::string>(),
                       [&reply](const rt::Object& o) { reply = o.ToString(); });
    const Sent sent = Parse(Last().sent.at(0));
    EXPECT_TRUE(sent.compressed);
    std::string mebibyte(1 << 20, '\0');
    // Each letter is 15 places on from the one before, modulo 26: a, p, e and so on. The pattern
    // repeats only after 26 bytes, so a lost or shifted piece shows unless its length is a
    // multiple of 26.
    for (size_t i = 0; i < mebibyte.size(); ++i) mebibyte[i] = char('a' + (i * 7919 % 26));
    Last().Receive(ServerPacket(AccountModule, 5, 2, Encode(rt::Object(mebibyte))));
    Step();
    // The size is compared first and the content through EXPECT_TRUE, so a failure does not print
    // two strings of a mebibyte.
    EXPECT_EQ(reply.size(), mebibyte.size());
    EXPECT_TRUE(reply == mebibyte);
}

TEST_F(Requests, ADamagedCompressedBodyIsLoggedAndDropped) {
    ConnectToConnected();
    mgr->Reg(AccountModule, 8, rt::Object(receiver), Method("OnPoint"));
    // 700 bytes is over the compression limit, so the packet carries a compressed block that can
    // be damaged.
    Bytes body(700, 0x41);
    Bytes packet = ServerPacket(AccountModule, 8, 0, body);
    packet[25 + 5] ^= 0xFF;  // inside the block
    packet.resize(packet.size() - 4);
    Last().Receive(packet);
    Step();
    // Only a lower bound, as the number of entries depends on where decoding fails. What matters
    // is that the handler is not called and that one bad body does not end the connection.
    EXPECT_GE(log.count(), 1u);
    EXPECT_TRUE(receiver->xs.empty());
    EXPECT_EQ(login->state(), LoginState::Connected);
}

TEST_F(Requests, APausingCallbackLeavesTheRestForLaterFramesInOrder) {
    ConnectToConnected();
    std::vector<int> order;
    // The four requests take the serials 2 to 5, so the replies below call them back in the order
    // 0 to 3. The second one pauses the dispatcher from inside the drain.
    for (int i = 0; i < 4; ++i)
        login->SendRequest(AccountModule, 5, {}, nullptr, [this, &order, i](const rt::Object&) {
            order.push_back(i);
            if (i == 1) dispatcher->isStopMessage = true;
        });
    for (int64_t sn = 2; sn <= 5; ++sn) Last().Receive(ServerPacket(AccountModule, 5, sn, {}));
    Step();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    // While the pause lasts a frame delivers nothing, and the two waiting replies are neither lost
    // nor reordered.
    Step();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    dispatcher->isStopMessage = false;
    Step();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// ---------------------------------------------------------------------------
// The watchdog: 15 s counted from the last request added.

class RequestWatchdog : public Requests {};

TEST_F(RequestWatchdog, ARequestEveryTenSecondsNeverFiresAndSilenceAfterTheLastDoes) {
    ConnectToConnected();
    std::vector<int32_t> got;
    // A minute passes with no reply at all, but each new request starts the 15 s again, so the
    // count never gets beyond 10 s.
    for (int i = 0; i < 6; ++i) {
        Request(got);  // never answered
        for (int s = 0; s < 10; ++s) Step(1);
    }
    EXPECT_EQ(log.Errors("触发掉线处理"), 0u);
    EXPECT_EQ(offlines, 0);
    EXPECT_EQ(mgr->rpcHandlerCount(), 6);

    // The last request was 10 s ago: 5 more seconds.
    for (int s = 0; s < 4; ++s) Step(1);
    EXPECT_EQ(log.Errors("触发掉线处理"), 0u);
    // 10 s from the loop, 4 s above and 1.05 s here make 15.05 s, just over the limit.
    Step(1.05);
    EXPECT_EQ(log.Errors("前端发送协议请求，超时间未接收到服务器返回，可能网络有问题，触发掉线处理!"), 1u);
    // The report counts all six unanswered requests, not only the last.
    EXPECT_EQ(log.Errors("协议响应超时处理!\nRPCHandler:6\nsn:"), 1u);
    // The check switches itself off when it fires. That is why the 30 s step at the end adds no
    // second report, although the records were never answered.
    EXPECT_FALSE(login->check_timeout_frame());
    EXPECT_GE(Last().closes, 1);
    Step();
    EXPECT_EQ(offlines, 1);
    EXPECT_EQ(login->state(), LoginState::Connected);  // until Close
    Step(30);
    EXPECT_EQ(log.Errors("触发掉线处理"), 1u);
}

TEST_F(RequestWatchdog, CloseLeavesNoPendingRecordForTheNextConnection) {
    ConnectToConnected();
    std::vector<int32_t> got;
    Request(got);
    Request(got);
    EXPECT_EQ(mgr->rpcHandlerCount(), 2);
    login->Close();
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);
    EXPECT_FALSE(login->check_timeout_frame());
    ConnectToConnected();
    // 20 s is longer than the limit, so a record or a running check left over from the closed
    // connection would fire here. `got` stays empty because Close drops the callbacks without
    // calling them; a call with null would have stored -1.
    for (int s = 0; s < 20; ++s) Step(1);
    EXPECT_EQ(log.Errors("触发掉线处理"), 0u);
    EXPECT_EQ(offlines, 0);
    EXPECT_TRUE(got.empty());
}

TEST_F(RequestWatchdog, ARequestWhoseSendThrowsLeavesNoPendingRecord) {
    ConnectToConnected();
    Last().failSends = true;
    std::vector<int32_t> got;
    // The exception reaches the caller, and the pending record must be gone by then. Otherwise the
    // 20 s below would end a working connection over a request that was never sent.
    EXPECT_ANY_THROW(Request(got));
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);
    Last().failSends = false;
    for (int s = 0; s < 20; ++s) Step(1);
    EXPECT_EQ(log.Errors("触发掉线处理"), 0u);
    EXPECT_EQ(offlines, 0);
}

}  // namespace
}  // namespace nettest

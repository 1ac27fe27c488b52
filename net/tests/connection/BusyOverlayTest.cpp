// Requests and the busy overlay of the UI root: raised per request as the
// shield sets say, lowered by its reply, by Release and by Close.
#include "ConnectionFixture.h"
#include "UIRootFixture.h"
#include "ui/panels/Waiting.h"

namespace nettest {
namespace {

using BF::Network::NetMgr;
using BF::Network::ShieldProto;

class BusyOverlay : public ConnectionTest {
protected:
    BusyOverlay() : ui(false) {
        ui.ui->waiting = rt::New<BF::Waiting>();
        ui.Start();
        app->uiSystem(engine::Handle<BF::UISystem>(ui.ui.get()));
    }
    ~BusyOverlay() override { app->uiSystem(nullptr); }
    int Count() { return ui.ui->Waiting()->count; }
    void Request(int16_t module, int16_t cmd) {
        login->SendRequest(module, cmd, {}, nullptr, [](const rt::Object&) {});
    }

    uitest::UIRoot ui;
};

TEST_F(BusyOverlay, TheShieldSetsChooseWhichRequestsRaiseIt) {
    ConnectToConnected();
    login->isInitModelDataEnd(true);
    const struct {
        const char* name;
        std::function<void()> shield;
        bool raises;
    } cases[] = {
        {"both sets empty", [] {}, true},
        {"its module shielded", [] { ShieldProto::Modules().insert(GameModule); }, false},
        {"its command shielded", [] { ShieldProto::Protos().insert(NetMgr::Combine(GameModule, 3)); }, false},
        {"another command shielded", [] { ShieldProto::Protos().insert(NetMgr::Combine(GameModule, 4)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShieldProto::Modules().clear();
        ShieldProto::Protos().clear();
        c.shield();
        const int64_t sn = mgr->lastSN() + 1;
        Request(GameModule, 3);
        EXPECT_EQ(Count(), c.raises ? 1 : 0);
        Last().Receive(ServerPacket(GameModule, 3, sn, {}));
        Step();
        EXPECT_EQ(Count(), 0);
    }
}

TEST_F(BusyOverlay, ReleaseAndCloseLowerItOnceForEachRequestThatRaisedIt) {
    ConnectToConnected();
    login->isInitModelDataEnd(true);
    ShieldProto::Modules().insert(AccountModule);
    Request(GameModule, 3);
    Request(GameModule, 3);
    Request(AccountModule, 3);  // shielded
    EXPECT_EQ(Count(), 2);
    mgr->Release();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);

    Request(GameModule, 3);
    Request(GameModule, 3);
    // A reply already routed when the connection closes still lowers its own wait.
    Last().Receive(ServerPacket(GameModule, 3, mgr->lastSN(), {}));
    login->Close();
    EXPECT_EQ(Count(), 1);
    Step();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(log.Errors("Waiting count:"), 0u);
}

// A routed reply that the delivery queue drops before it runs still
// lowers the wait its request raised.
TEST_F(BusyOverlay, ARoutedReplyDroppedByTheQueueStillLowersIt) {
    ConnectToConnected();
    login->isInitModelDataEnd(true);
    const struct {
        const char* name;
        void (BF::Network::NetDispatcher::*drop)();
        bool drain;  // moved to the waiting list first
    } cases[] = {
        {"Release of the waiting", &BF::Network::NetDispatcher::Release, true},
        {"Destroy of the posted", &BF::Network::NetDispatcher::Destroy, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        login->SendRequest(GameModule, 3, {}, nullptr, [&](const rt::Object&) {
            ++calls;
            dispatcher->isStopMessage = true;  // what follows waits
        });
        Request(GameModule, 3);
        ASSERT_EQ(Count(), 2);
        Last().Receive(ServerPacket(GameModule, 3, mgr->lastSN() - 1, {}));
        Last().Receive(ServerPacket(GameModule, 3, mgr->lastSN(), {}));
        if (c.drain) Step();  // the first runs and pauses; the second waits
        EXPECT_EQ(calls, c.drain ? 1 : 0);
        (dispatcher.get()->*c.drop)();
        EXPECT_EQ(Count(), 0);
        dispatcher->isStopMessage = false;
    }
}

TEST_F(BusyOverlay, WithoutAUISystemRequestsGoOnWithoutIt) {
    app->uiSystem(nullptr);
    ConnectToConnected();
    Request(AccountModule, 3);
    Last().Receive(ServerPacket(AccountModule, 3, mgr->lastSN(), {}));
    Step();
    EXPECT_EQ(mgr->rpcHandlerCount(), 0);
    EXPECT_EQ(Count(), 0);
}

}  // namespace
}  // namespace nettest

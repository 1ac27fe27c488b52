// A server error over the scripted transport reaches the notice list on the
// screen: the packet's flag is read on the receiving side, the text crosses to
// the main thread's queue and the list shows it in a strip.
#include <gtest/gtest.h>

#include <memory>

#include "../codec/CodecFixture.h"
#include "FakeSocket.h"
#include "LogCapture.h"
#include "TransportSupport.h"
#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/layout/Text.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtoComment.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketClient.h"
#include "ui/widgets/NotifyList.h"

namespace {

using namespace BF::Network;
using nettest::FakeSocket;

// Runs the whole path on one thread: the scripted socket delivers when told to, and the queue runs
// only on Update, so each stage can be checked before the next one starts.
TEST(ServerErrorNotice, ErrorFlagOverTheTransportShowsItsTextInAStrip) {
    engine::ManualClock clock;
    engine::Player player(clock);
    testsupport::LogCapture log;
    BF::TimerMgrObj::CreateInstance();
    BF::App app;
    auto queue = std::make_shared<BF::MsgDispatcher>();
    app.mainDispatcher(queue);
    nettest::InstallWithDescription();

    engine::SceneObject* listObject = engine::SceneObject::CreateUI("NotifyList");
    auto* list = listObject->AddComponent<BF::NotifyList>();
    engine::SceneObject* itemObject = engine::SceneObject::CreateUI("Item");
    itemObject->transform()->SetParent(listObject->transform(), false);
    auto* item = itemObject->AddComponent<BF::NotifyItem>();
    // The item's parts are wired by hand, and the template is set before Init is called.
    item->canvasGroup = itemObject->AddComponent<engine::CanvasGroup>();
    item->content = itemObject->AddComponent<engine::Text>();
    list->templateItem = item;
    list->Init();

    auto fake = std::make_shared<FakeSocket>();
    // Queued before Connect, so the connection completes inside that call.
    fake->connects.push_back(FakeSocket::AtOnce(nettest::Ok()));
    // Answering true on connect starts the receive that Deliver completes below. The message
    // handler only reads the header, since Packet::Read itself logs the error and queues the
    // notice.
    auto events =
        std::make_shared<SCEvent>([](ISocketClient&) { return true; },
                                  [](ISocketClient&, const std::string&, int) {}, [](ISocketClient&, int) {},
                                  [](ISocketClient&, BitStream& s) {
                                      Packet p;
                                      p.Read(s);
                                  });
    auto client = std::make_shared<SocketClient>("127.0.0.1", 9000, events, AddressFamily::IPv4, fake);
    client->Connect();
    // Unlike a frame read directly by a Packet, this one keeps its length prefix, which the
    // transport needs to cut it out of the stream. The values are flags 0x10000, sn 9, command 2
    // and module 1.
    fake->Deliver(nettest::Frame({7}, 0x10000, 9, 2, 1));
    const std::string text = "module:Login, cmdid:2 sn:9 state:65536(10000000000000000) 服务器处理出错!";
    EXPECT_EQ(log.Errors(text), 1u);

    // The error is already logged, but the list stays hidden until the queue runs: the receiving
    // side does not touch the UI.
    EXPECT_FALSE(listObject->activeSelf());
    queue->Update();  // the main thread's turn
    EXPECT_TRUE(listObject->activeSelf());
    // The strip is checked only after this explicit late update; the queue's turn has so far just
    // activated the list.
    list->LateUpdateNow();
    ASSERT_EQ(list->Currents.size(), 1u);
    EXPECT_EQ(list->Currents[0]->content->GetText(), text);

    // Pending completions hold the client and the client holds the socket, so they are dropped to
    // let both be freed.
    fake->pendingConnect.reset();
    fake->pendingReceive.reset();
    fake->pendingSend.reset();
    client.reset();
    engine::Object::DestroyImmediate(listObject);
    // The callback, the comments and the timer instance are global and would otherwise carry over
    // into later tests.
    BF::NotifyList::SetAddText({});
    ProtoComment::Clear();
    BF::TimerMgrObj::Instance()->DestroySelf();
}

}  // namespace

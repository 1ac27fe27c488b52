// The TCP transport on real sockets over loopback, and the choice of
// transport by address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>

#include "LogCapture.h"
#include "TransportSupport.h"
#include "Watchdog.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketClient.h"
#include "net/transport/SocketFactory.h"
#include "net/transport/WebSocketClient.h"

namespace {

using namespace BF::Network;
using namespace std::chrono_literals;
using nettest::Bytes;
using tcp = boost::asio::ip::tcp;

// Events recorded under a lock, with a wait for a condition.
struct Sink {
    std::mutex m;
    std::condition_variable cv;
    nettest::Recorder r;
    bool answer = true;

    std::shared_ptr<SocketClientEvent> Events() {
        return std::make_shared<SCEvent>(
            [this](ISocketClient&) {
                Note([&] { ++r.connected; });
                return answer;
            },
            [this](ISocketClient&, const std::string& msg, int e) { Note([&] { r.connectErrors.emplace_back(msg, e); }); },
            [this](ISocketClient&, int e) { Note([&] { r.offline.push_back(e); }); },
            [this](ISocketClient&, BitStream& s) { Note([&] { r.messages.push_back(s.GetBytes()); }); });
    }
    template <class F>
    void Note(F f) {
        // Notified under the lock: a waiter that wakes may end the test and
        // destroy the sink as soon as it can take the lock.
        std::lock_guard lock(m);
        f();
        cv.notify_all();
    }
    template <class P>
    void Wait(P done) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done(r); });
    }
};

// A blocking loopback peer: accepts one connection.
struct Peer {
    boost::asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
    tcp::socket socket{io};
    int port() const { return acceptor.local_endpoint().port(); }
    void Accept() { acceptor.accept(socket); }
};

std::shared_ptr<SocketClient> Connect(Sink& sink, int port) {
    auto c = std::make_shared<SocketClient>("127.0.0.1", port, sink.Events(), AddressFamily::IPv4);
    c->Connect();
    return c;
}

TEST(TcpLoopback, RefusedConnectReportsTheErrorNameAndCode) {
    testsupport::Watchdog dog(10s, "refused connect");
    int port = 0;
    {
        Peer closed;
        port = closed.port();
    }  // nothing listens there any more
    Sink sink;
    auto c = Connect(sink, port);
    sink.Wait([](auto& r) { return !r.connectErrors.empty(); });
    EXPECT_EQ(sink.r.connectErrors[0], (std::pair<std::string, int>("ECONNREFUSED", ECONNREFUSED)));
    EXPECT_EQ(sink.r.connected, 0);
}

TEST(TcpLoopback, PeerCloseAndOwnCloseReportOfflineOnce) {
    for (bool peerCloses : {true, false}) {
        SCOPED_TRACE(peerCloses);
        testsupport::Watchdog dog(10s, "offline");
        Peer peer;
        Sink sink;
        auto c = Connect(sink, peer.port());
        peer.Accept();
        sink.Wait([](auto& r) { return r.connected == 1; });
        // A frame first, so receiving is known to run.
        const Bytes frame = nettest::Frame({1, 2, 3});
        boost::asio::write(peer.socket, boost::asio::buffer(frame));
        sink.Wait([](auto& r) { return r.messages.size() == 1; });
        if (peerCloses) peer.socket.close();
        else c->Close();
        sink.Wait([](auto& r) { return !r.offline.empty(); });
        c->Close();
        EXPECT_FALSE(c->isConnected());
        // Whatever else completes, no second report: a send on the closed
        // transport is dropped.
        nettest::RawPacket p(Bytes{1});
        c->SendMessageSync(p);
        std::lock_guard lock(sink.m);
        EXPECT_EQ(sink.r.offline.size(), 1u);
        // The peer's orderly close is no error. Our own close shuts down
        // first, so the pending receive ends either as an orderly end or
        // as aborted, whichever the socket reports first.
        if (peerCloses) {
            EXPECT_EQ(sink.r.offline[0], 0);
        }
    }
}

TEST(TcpLoopback, NoReceiveUntilOnConnectedSaysSo) {
    testsupport::Watchdog dog(10s, "no receive");
    Peer peer;
    Sink sink;
    sink.answer = false;
    auto c = Connect(sink, peer.port());
    peer.Accept();
    sink.Wait([](auto& r) { return r.connected == 1; });
    const Bytes frame = nettest::Frame({9});
    boost::asio::write(peer.socket, boost::asio::buffer(frame));
    // Sending works without receiving; the peer gets the frame whole.
    nettest::RawPacket p(Bytes(5000, 4));
    c->SendMessageSync(p);
    Bytes got(5004);
    boost::asio::read(peer.socket, boost::asio::buffer(got));
    EXPECT_EQ(Bytes(got.begin() + 4, got.end()), Bytes(5000, 4));
    {
        std::lock_guard lock(sink.m);
        EXPECT_TRUE(sink.r.messages.empty());
    }
    c->StartReceiving();
    sink.Wait([](auto& r) { return r.messages.size() == 1; });
    c->Close();
    sink.Wait([](auto& r) { return r.offline.size() == 1; });
}

TEST(SocketFactoryTest, ChoosesByAddress) {
    testsupport::LogCapture log;
    auto events = std::make_shared<EmptyEvent>();
    auto ws = SocketFactory::Create("ws://127.0.0.1:8080/game/path?x=1", events);
    ASSERT_TRUE(std::dynamic_pointer_cast<WebSocketClient>(ws));
    EXPECT_EQ(ws->mPort(), 0);
    EXPECT_EQ(ws->mAddress(), "ws://127.0.0.1:8080/game/path?x=1");

    auto tcpClient = SocketFactory::Create("10.0.0.1:8000", events);  // parsed only, never connected
    auto* sc = dynamic_cast<SocketClient*>(tcpClient.get());
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->mAddress(), "10.0.0.1");
    EXPECT_EQ(sc->mPort(), 8000);
    EXPECT_EQ(sc->family(), AddressFamily::IPv4);
    EXPECT_FALSE(sc->isConnected());
    EXPECT_EQ(log.Count(engine::LogType::Warning, "socket connect ip:10.0.0.1:8000 type:IPv4"), 1u);

    for (const char* bad : {"host", "host:", "host:abc", "host:70000", ":80", "10.0.0.1:-1"}) {
        EXPECT_EQ(SocketFactory::Create(bad, events), nullptr) << bad;
    }
    EXPECT_EQ(log.Errors("is not host:port"), 6u);
}

}  // namespace

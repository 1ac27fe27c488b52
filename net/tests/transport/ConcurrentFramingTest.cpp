// Framing on two threads at once: the main thread sends while the I/O
// thread answers every received frame, both with compressed bodies through
// the shared compression buffer. The peer checks every frame. Run it under
// the tsan preset as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <boost/asio.hpp>

#include "../codec/CodecFixture.h"
#include "TransportSupport.h"
#include "Watchdog.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/QuickLZ.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketClient.h"

namespace {

using namespace BF::Network;
using namespace std::chrono_literals;
using nettest::Bytes;
using tcp = boost::asio::ip::tcp;

// Every fifth byte, from the first, is one higher: fill 1 gives 2, 1, 1, 1, 1, 2. The two senders
// use different fills and lengths, so bytes of one in a frame of the other make the comparison
// fail.
rt::Object Body(uint8_t fill, size_t n) {
    auto a = rt::ArrayOf<uint8_t>::New(n);
    for (size_t i = 0; i < n; ++i) a.Set(i, uint8_t(fill + (i % 5 == 0 ? 1 : 0)));
    return rt::Object(a);
}

// The copy is taken while the encode lock is still held, and only the first `length` bytes belong
// to the encoding.
Bytes Encoded(const rt::Object& value) {
    std::lock_guard lock(ProtocolHelper::encodeLock());
    int length = 0;
    auto bytes = ProtocolHelper::SerializeObject(value, length);
    return Bytes(bytes.begin(), bytes.begin() + length);
}

TEST(ConcurrentFraming, MainAndIoThreadFramesStayIntact) {
    testsupport::Watchdog dog(60s, "concurrent framing");
    nettest::InstallWithDescription();
    constexpr int kPings = 200, kSends = 200;
    // The expected bodies are encoded before there is any traffic, so they cannot be affected by
    // the overlap under test.
    const Bytes fromIo = Encoded(Body(1, 700)), fromMain = Encoded(Body(2, 900));

    boost::asio::io_context io;
    // Port 0 lets the system choose a free port, which the client then reads from the acceptor.
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    // Atomic because the callback sets it while the main thread polls it.
    std::atomic<bool> connected{false};
    auto events = std::make_shared<SCEvent>(
        [&](ISocketClient&) {
            connected = true;
            return true;
        },
        nullptr, nullptr,
        [&](ISocketClient& c, BitStream&) {  // I/O thread: answer each ping
            Packet p(1, 1);
            p.obj(Body(1, 700));
            c.SendMessageSync(p);
        });
    auto client = std::make_shared<SocketClient>("127.0.0.1", acceptor.local_endpoint().port(), events,
                                                 AddressFamily::IPv4);
    client->Connect();
    tcp::socket peer(io);
    acceptor.accept(peer);
    while (!connected) std::this_thread::yield();

    // The pings come from a thread of their own, so the I/O thread is answering them while the
    // main thread runs its send loop below.
    std::thread pinger([&] {
        const Bytes ping = nettest::Frame({1});
        for (int i = 0; i < kPings; ++i) boost::asio::write(peer, boost::asio::buffer(ping));
    });
    for (int i = 0; i < kSends; ++i) {
        Packet p(2, 2);
        p.obj(Body(2, 900));
        client->SendMessageSync(p);
    }

    QuickLZ qlz;
    std::vector<uint8_t> out;
    int ioFrames = 0, mainFrames = 0;
    // The order of the two senders is not fixed, so each frame is sorted by its origin and only
    // the totals are checked at the end.
    for (int i = 0; i < kPings + kSends; ++i) {
        uint8_t prefix[4];
        boost::asio::read(peer, boost::asio::buffer(prefix));
        // The prefix is big-endian and does not count its own four bytes: 0, 0, 1, 44 means that
        // 300 bytes follow.
        const uint32_t length = uint32_t(prefix[0]) << 24 | uint32_t(prefix[1]) << 16 | uint32_t(prefix[2]) << 8 | prefix[3];
        // The header takes 25 bytes. A shorter frame would put the read of byte 24 and the subspan
        // below out of range.
        ASSERT_GE(length, 25u);
        Bytes frame(length);
        boost::asio::read(peer, boost::asio::buffer(frame));
        ASSERT_EQ(frame[4], 0x2) << "frame " << i;
        const auto r = qlz.Decompress(std::span<const uint8_t>(frame).subspan(25), out);
        ASSERT_TRUE(r) << "frame " << i;
        const Bytes body(out.begin(), out.begin() + long(r.size));
        // Byte 24 is the last of the header. The I/O thread builds Packet(1, 1) and the main
        // thread Packet(2, 2), so 1 here means an answer to a ping.
        if (frame[24] == 1) {
            EXPECT_EQ(body, fromIo);
            ++ioFrames;
        } else {
            EXPECT_EQ(body, fromMain);
            ++mainFrames;
        }
    }
    pinger.join();
    EXPECT_EQ(ioFrames, kPings);
    EXPECT_EQ(mainFrames, kSends);
    client->Close();
}

}  // namespace

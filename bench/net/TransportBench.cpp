// The TCP transport ("transport" group): framed sends over loopback beside a
// plain blocking socket pair moving the same bytes, a burst of packets
// (sends per packet, bytes per send), and frame extraction from the receive
// stream (allocations counted).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "bench/support/AllocCounter.h"
#include "core/log/Log.h"
#include "net/transport/AsioSocket.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketClient.h"

namespace {

using namespace BF::Network;
using tcp = boost::asio::ip::tcp;

// A packet of fixed bytes (prefix included by Write).
class BytesPacket final : public IPacket {
public:
    explicit BytesPacket(size_t body) : body_(body, 0x5A) {}
    int16_t moduleid() const override { return 0; }
    int16_t cmdid() const override { return 0; }
    const rt::Object& obj() const override { return obj_; }
    void obj(rt::Object) override {}
    int64_t sn() const override { return 0; }
    void sn(int64_t) override {}
    void Write(BitStream& s) override {
        // The prefix counts the body alone, not its own four bytes: a 60-byte body is announced as
        // 60 and takes 64 bytes in the stream. Extract builds its frames by the same rule.
        s.WriteInt(int32_t(__builtin_bswap32(uint32_t(body_.size()))));
        s.Write(body_);
    }
    void WriteNoLength(BitStream& s) override { s.Write(body_); }

private:
    std::vector<uint8_t> body_;
    rt::Object obj_;
};

// Counts the sends handed to the real socket.
class CountingSocket final : public IStreamSocket {
public:
    explicit CountingSocket(std::shared_ptr<IStreamSocket> inner) : inner_(std::move(inner)) {}
    // Atomic so that Burst can read them from the benchmark thread whichever thread calls
    // SendAsync.
    std::atomic<long> sends{0}, bytes{0};
    bool ConnectAsync(const std::string& a, int p, AddressFamily f, Completion d, SocketResult& r) override {
        return inner_->ConnectAsync(a, p, f, std::move(d), r);
    }
    bool ReceiveAsync(std::span<uint8_t> b, Completion d, SocketResult& r) override {
        return inner_->ReceiveAsync(b, std::move(d), r);
    }
    // Both counters go up before the inner socket sees the data. Once a reader has received a
    // byte, the send that carried it has therefore been counted, and Burst relies on that. The
    // size added is the size offered, whatever the result says later.
    bool SendAsync(std::span<const uint8_t> b, Completion d, SocketResult& r) override {
        ++sends;
        bytes += long(b.size());
        return inner_->SendAsync(b, std::move(d), r);
    }
    bool Connected() const override { return inner_->Connected(); }
    void Shutdown() override { inner_->Shutdown(); }
    void Close() override { inner_->Close(); }
    std::string RemoteAddress() const override { return inner_->RemoteAddress(); }
    int RemotePort() const override { return inner_->RemotePort(); }

private:
    std::shared_ptr<IStreamSocket> inner_;
};

// A connected pair on one machine: client is the transport under test, peer a plain socket read by
// Drain. io has to stay declared before acceptor and peer, which are constructed from it.
struct Loopback {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port, which the constructor reads back through
    // local_endpoint. The acceptor is already listening here, so a connect that arrives before
    // accept is queued.
    tcp::acceptor acceptor{io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
    tcp::socket peer{io};
    std::shared_ptr<CountingSocket> counting = std::make_shared<CountingSocket>(AsioSocket::Create());
    std::shared_ptr<SocketClient> client;
    std::atomic<bool> connected{false};

    // Connect has to come before the blocking accept, which would otherwise wait for a connection
    // nobody has started. accept can return before the client's own callback has run, so the
    // constructor then yields until connected is set and the benchmarks start with a client ready
    // to send.
    Loopback() {
        auto events = std::make_shared<SCEvent>([this](ISocketClient&) {
            connected = true;
            return false;  // sending only
        });
        client = std::make_shared<SocketClient>("127.0.0.1", acceptor.local_endpoint().port(), events,
                                                AddressFamily::IPv4, counting);
        client->Connect();
        acceptor.accept(peer);
        while (!connected) std::this_thread::yield();
    }
    ~Loopback() { client->Close(); }
    // Blocks until exactly n bytes have arrived. Each read is capped at what is still due, so n
    // cannot wrap below zero and bytes of a later round stay in the socket.
    void Drain(size_t n) {
        std::vector<uint8_t> buf(1 << 16);
        while (n > 0) n -= peer.read_some(boost::asio::buffer(buf.data(), std::min(n, buf.size())));
    }
};

constexpr int kFrames = 100000;
constexpr size_t kFrameBytes = 64;  // 4 + 60

// The reader runs beside the sender because socket buffers are finite and this many bytes (100000
// x 64 = 6,400,000 per iteration) need someone emptying them. Joining it inside the loop makes the
// measured time end at the last byte received, not at the last SendMessageSync.
void TcpFrames(benchmark::State& state) {
    Loopback lb;
    BytesPacket p(kFrameBytes - 4);
    for (auto _ : state) {
        std::thread reader([&] { lb.Drain(kFrames * kFrameBytes); });
        for (int i = 0; i < kFrames; ++i) lb.client->SendMessageSync(p);
        reader.join();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * int64_t(kFrameBytes));
}
// Real time is reported because the reader thread does part of the work, which the CPU time of the
// benchmark thread would leave out.
BENCHMARK(TcpFrames)->Name("transport/tcp_frames_64B")->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline for TcpFrames: the same count and size of frames and the same reader pattern, but
// one blocking write per frame and no transport code in between.
void PlainSocketPair(benchmark::State& state) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    for (auto _ : state) {
        std::thread reader([&] {
            std::vector<uint8_t> buf(1 << 16);
            size_t n = kFrames * kFrameBytes;
            while (n > 0) {
                // A stream socket keeps no frame boundaries, so a read may return many frames or
                // part of one. The loop therefore counts bytes, not reads.
                const ssize_t r = read(fds[1], buf.data(), std::min(n, buf.size()));
                if (r <= 0) return;
                n -= size_t(r);
            }
        });
        for (int i = 0; i < kFrames; ++i)
            if (write(fds[0], frame.data(), frame.size()) != ssize_t(frame.size())) break;
        reader.join();
    }
    close(fds[0]);
    close(fds[1]);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * int64_t(kFrameBytes));
}
BENCHMARK(PlainSocketPair)->Name("transport/plain_socket_pair_64B")->Unit(benchmark::kMillisecond)->UseRealTime();

// Shows how far the transport merges small packets into larger sends, using the counters of
// CountingSocket.
void Burst(benchmark::State& state) {
    constexpr int kPackets = 10000;
    Loopback lb;
    BytesPacket p(kFrameBytes - 4);
    long sends = 0, bytes = 0;
    for (auto _ : state) {
        // The counters run on for the life of the Loopback, so each round takes a starting value
        // and adds the difference after the join, when the whole burst has been received.
        const long s0 = lb.counting->sends, b0 = lb.counting->bytes;
        std::thread reader([&] { lb.Drain(kPackets * kFrameBytes); });
        for (int i = 0; i < kPackets; ++i) lb.client->SendMessageSync(p);
        reader.join();
        sends += lb.counting->sends - s0;
        bytes += lb.counting->bytes - b0;
    }
    // One send per packet gives 1.0 here. If 10000 packets went out in 2500 sends, this would be
    // 0.25 and bytes_per_send 640000 / 2500 = 256.
    state.counters["sends_per_packet"] = double(sends) / double(state.iterations() * kPackets);
    state.counters["bytes_per_send"] = sends ? double(bytes) / double(sends) : 0;
}
BENCHMARK(Burst)->Name("transport/burst_10k")->Unit(benchmark::kMillisecond)->UseRealTime();

// Receives that complete at once with the next chunk of a prepared stream.
class StreamSocket final : public IStreamSocket {
public:
    std::vector<uint8_t> data;
    // Read position in data. Extract sets it back to 0 to replay the same stream for a new client.
    size_t at = 0;
    bool ConnectAsync(const std::string&, int, AddressFamily, Completion, SocketResult& r) override {
        r = {};
        return false;
    }
    // Returning false means the result is already in r, so the completion is dropped unused. Once
    // the data is used up, n is 0 and the caller sees the end of the stream.
    bool ReceiveAsync(std::span<uint8_t> b, Completion, SocketResult& r) override {
        r = {};
        const size_t n = std::min(b.size(), data.size() - at);
        std::memcpy(b.data(), data.data() + at, n);
        at += n;
        r.bytes = n;
        return false;
    }
    bool SendAsync(std::span<const uint8_t>, Completion, SocketResult& r) override {
        r = {};
        return false;
    }
    bool Connected() const override { return true; }
    void Shutdown() override {}
    void Close() override {}
    std::string RemoteAddress() const override { return "127.0.0.1"; }
    int RemotePort() const override { return 1; }
};

void Extract(benchmark::State& state) {
    Log::Set(nullptr);
    const size_t frameBytes = size_t(state.range(0));
    auto socket = std::make_shared<StreamSocket>();
    // Adds whole frames up to 1 MiB: 16384 of 64 bytes or 1024 of 1024 bytes. Both sizes fill it
    // exactly.
    for (size_t total = 0; total + frameBytes <= (1u << 20); total += frameBytes) {
        const uint32_t n = uint32_t(frameBytes - 4);
        // Big-endian length of the body: a 64-byte frame has n = 60 and the prefix 00 00 00 3C.
        const uint8_t prefix[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        socket->data.insert(socket->data.end(), prefix, prefix + 4);
        socket->data.insert(socket->data.end(), n, 0x5A);
    }
    long frames = 0, allocs = 0;
    for (auto _ : state) {
        // Each iteration needs a fresh client and a rewound stream. Building them is kept out of
        // the time, and out of the allocation count because a0 is read afterwards.
        state.PauseTiming();
        socket->at = 0;
        auto events = std::make_shared<SCEvent>(nullptr, nullptr, nullptr,
                                                [&](ISocketClient&, BitStream& s) { frames += s.ReadSize() > 0; });
        auto client = std::make_shared<SocketClient>("127.0.0.1", 1, events, AddressFamily::IPv4, socket);
        state.ResumeTiming();
        const long a0 = benchsupport::g_allocs.load();
        client->Connect();  // receives the whole stream, then the 0-byte end
        allocs += benchsupport::g_allocs.load() - a0;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(socket->data.size()));
    state.counters["frames"] = double(frames) / double(state.iterations());
    // Extraction hands frames on in place; what allocates is the re-arming
    // of each 8 KiB receive (its completion), so this stays near 1 whatever
    // the frame size.
    const double receives = double(socket->data.size() / SocketClient::ReceiveChunk + 2);
    // With 8 KiB chunks the 1,048,576-byte stream counts as 128 + 2 = 130 receives, so 130
    // allocations in an iteration read as 1.
    state.counters["allocs_per_receive"] = double(allocs) / double(state.iterations()) / receives;
}
BENCHMARK(Extract)->Name("transport/extract_1MiB")->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

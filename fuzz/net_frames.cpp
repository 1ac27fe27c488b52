// TCP frame extraction, header reading and body decompression over arbitrary
// bytes split into arbitrary receives: every handed-on frame lies inside the
// receive stream, and a failure is a logged error or one offline report.
// Input: one byte giving the number of split points (up to 8), that many
// bytes of split lengths, then the stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "net/codec/Packet.h"
#include "net/codec/QuickLZ.h"
#include "net/transport/BitStream.h"
#include "net/transport/SCEvent.h"
#include "net/transport/SocketClient.h"

namespace {

using namespace BF::Network;

// Receives complete at once with the next chunk; the end of the input is the
// peer's close.
class ChunkSocket final : public IStreamSocket {
public:
    std::vector<std::span<const uint8_t>> chunks;
    size_t next = 0;
    bool closed = false;

    bool ConnectAsync(const std::string&, int, AddressFamily, Completion, SocketResult& r) override {
        r = {};
        return false;
    }
    bool ReceiveAsync(std::span<uint8_t> buffer, Completion, SocketResult& r) override {
        r = {};
        if (closed || next == chunks.size()) return false;  // 0 bytes: closed
        auto c = chunks[next];
        const size_t n = std::min(c.size(), buffer.size());
        std::copy_n(c.begin(), n, buffer.begin());
        if (n == c.size()) ++next;
        else chunks[next] = c.subspan(n);
        r.bytes = n;
        return false;
    }
    bool SendAsync(std::span<const uint8_t> b, Completion, SocketResult& r) override {
        r = {};
        r.bytes = b.size();
        return false;
    }
    bool Connected() const override { return !closed; }
    void Shutdown() override {}
    void Close() override { closed = true; }
    std::string RemoteAddress() const override { return "127.0.0.1"; }
    int RemotePort() const override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::Set(nullptr);
        return true;
    }();
    (void)quiet;
    static QuickLZ qlz;
    static std::vector<uint8_t> out;
    if (size == 0) return 0;
    const size_t splits = std::min<size_t>(data[0] & 7, size - 1);
    std::span<const uint8_t> lengths(data + 1, splits);
    std::span<const uint8_t> stream(data + 1 + splits, size - 1 - splits);

    auto socket = std::make_shared<ChunkSocket>();
    size_t at = 0;
    for (uint8_t len : lengths) {
        const size_t n = std::min<size_t>(size_t(len) * 3 + 1, stream.size() - at);
        if (n == 0) break;
        socket->chunks.push_back(stream.subspan(at, n));
        at += n;
    }
    if (at < stream.size()) socket->chunks.push_back(stream.subspan(at));

    int offline = 0;
    auto events = std::make_shared<SCEvent>(
        nullptr, nullptr, [&](ISocketClient&, int) { ++offline; },
        [&](ISocketClient&, BitStream& s) {
            fuzz::Check(s.ReadPos() >= 0 && s.ReadPos() <= s.WritePos() && s.WritePos() <= s.size());
            Packet p;
            p.Read(s);  // a short header throws, and the frame is skipped
            if (p.isCompress) {
                const auto body = s.Readable();
                const auto r = qlz.Decompress(body, out);
                if (r) fuzz::Check(r.size <= out.size());
            }
        });
    auto client = std::make_shared<SocketClient>("127.0.0.1", 1, events, AddressFamily::IPv4, socket);
    client->Connect();
    fuzz::Check(offline == 1);  // the end of the input closes the connection once
    return 0;
}

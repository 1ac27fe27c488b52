#pragma once
// Frames and packets for the transport tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/codec/Packet.h"
#include "net/transport/BitStream.h"
#include "net/transport/ISocketClient.h"
#include "net/transport/SCEvent.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// A packet whose body is given bytes (no codec).
class RawPacket final : public BF::Network::IPacket {
public:
    explicit RawPacket(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int16_t moduleid() const override { return 0; }
    int16_t cmdid() const override { return 0; }
    const rt::Object& obj() const override { return obj_; }
    void obj(rt::Object v) override { obj_ = std::move(v); }
    int64_t sn() const override { return 0; }
    void sn(int64_t) override {}
    void Write(BF::Network::BitStream& s) override {
        s.WriteInt(int32_t(__builtin_bswap32(uint32_t(bytes_.size()))));
        s.Write(bytes_);
    }
    void WriteNoLength(BF::Network::BitStream& s) override { s.Write(bytes_); }
    bool fail = false;

private:
    std::vector<uint8_t> bytes_;
    rt::Object obj_;
};

// prefix (when asked) + the 25-byte header + body.
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& body, int32_t flags = 0, int64_t sn = 0,
                                  int16_t cmd = 0, int16_t module = 0, bool prefix = true) {
    std::vector<uint8_t> out;
    auto be = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    };
    if (prefix) be(uint32_t(25 + body.size()), 4);
    out.push_back(0);
    be(uint32_t(flags), 4);
    be(uint64_t(sn), 8);
    be(0, 8);
    be(uint16_t(cmd), 2);
    be(uint16_t(module), 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A 4-byte big-endian prefix alone.
inline std::vector<uint8_t> Prefix(int32_t n) {
    const auto u = uint32_t(n);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The events of one transport, recorded.
struct Recorder {
    int connected = 0;
    std::vector<std::pair<std::string, int>> connectErrors;
    std::vector<int> offline;
    std::vector<std::vector<uint8_t>> messages;  // the readable bytes of each
    bool answer = true;                          // OnConnected's answer
    std::function<void(BF::Network::ISocketClient&, BF::Network::BitStream&)> onMessage;
};

// Events that record connects, connect errors, offline codes and the bytes
// of each message into `rec` (which must outlive the transport).
inline std::shared_ptr<BF::Network::SocketClientEvent> RecordAllBytes(Recorder& rec) {
    using BF::Network::ISocketClient;
    return std::make_shared<BF::Network::SCEvent>(
        [&rec](ISocketClient&) {
            ++rec.connected;
            return true;
        },
        [&rec](ISocketClient&, const std::string& m, int e) { rec.connectErrors.emplace_back(m, e); },
        [&rec](ISocketClient&, int e) { rec.offline.push_back(e); },
        [&rec](ISocketClient&, BF::Network::BitStream& s) { rec.messages.push_back(s.GetBytes()); });
}

}  // namespace nettest

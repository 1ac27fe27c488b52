#pragma once
// The game server's own message coder: value trees (JSON) to bodies and
// back, written from the wire format alone so that it shares no code with
// the client's codec. See GameServer.h for the forms of the value tree.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "devserver/GameServer.h"

namespace BF::Network {
class QuickLZ;
}

namespace devserver {

class GameCoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GameCoder {
public:
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxBytes = size_t(16) << 20;

    explicit GameCoder(const GameCatalogue& catalogue);
    ~GameCoder();

    // Throws GameCoderError.
    std::vector<uint8_t> Encode(const nlohmann::json& value);
    nlohmann::json Decode(const uint8_t* data, size_t size);

    // Number forms written by the varint of the wire: 0..127 in one byte,
    // else 0x80 | n and the n low bytes, most significant first.
    static void PutVarint(std::vector<uint8_t>& out, uint64_t v);

    // A value tree with the number wrappers ($int, $long, $float, $double)
    // replaced by plain numbers, for comparing.
    static nlohmann::json Plain(const nlohmann::json& v);

    BF::Network::QuickLZ& qlz() { return *qlz_; }

private:
    void Write(const nlohmann::json& v, int depth);
    void WriteString(const std::string& s, bool compress);
    void WriteInt32(int64_t v);
    void WriteInt64(int64_t v);
    void WriteObject(const nlohmann::json& v, int depth);
    void WriteEnum(const nlohmann::json& v);

    nlohmann::json Read(int depth);
    uint8_t Byte();
    uint64_t Varint(int maxBytes);
    size_t Count(size_t each);

    const GameCatalogue& catalogue_;
    std::unique_ptr<BF::Network::QuickLZ> qlz_;
    std::vector<uint8_t> out_;
    std::unordered_map<std::string, uint32_t> written_;
    uint32_t stringCount_ = 0;
    std::vector<std::string> read_;
    const uint8_t* in_ = nullptr;
    size_t size_ = 0, pos_ = 0;
};

}  // namespace devserver

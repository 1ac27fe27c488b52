#pragma once
// Writes protocol descriptions as the game server sends them: enumeration
// and type records (16-bit big-endian integers, texts as a 16-bit length and
// UTF-8 bytes), deflated into a zlib stream, then one QuickLZ level-1 block.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace devserver {

class ProtoDescriptionWriter {
public:
    // Record 0x00: code, name, the value names in ordinal order.
    ProtoDescriptionWriter& Enum(int16_t code, const std::string& name, const std::vector<std::string>& values);
    // Record 0x01: code, name, the field names in code order.
    ProtoDescriptionWriter& Type(int16_t code, const std::string& name, const std::vector<std::string>& fields);
    // Any bytes as they are (other record bytes, cut records).
    ProtoDescriptionWriter& Raw(std::span<const uint8_t> bytes);

    // The records as written.
    const std::vector<uint8_t>& Records() const noexcept { return records_; }
    // The description: QuickLZ(zlib(records)).
    std::vector<uint8_t> Build() const { return Pack(records_); }

    static std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> Compress(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> Pack(std::span<const uint8_t> records) { return Compress(Deflate(records)); }

private:
    void Short(int v);
    void Text(const std::string& text);
    std::vector<uint8_t> records_;
};

}  // namespace devserver

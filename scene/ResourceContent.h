#pragma once
// The decorations of one sector: per asset name, the placements of its
// objects in file order. DecorReader is the bounds-checked byte cursor of the
// decoration files (little-endian, varints of at most 5 bytes, texts as a
// varint length and UTF-8).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class StrKeyReader;
namespace decor {
class SectorInfo;
}

// Reads from bytes it borrows. Every read past the end raises
// rt::EndOfStreamException; a malformed varint rt::FormatError
// ("Format_Bad7BitInt32").
class DecorReader {
public:
    explicit DecorReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t ReadByte();
    int16_t ReadInt16();
    float ReadSingle();
    int32_t Read7BitEncodedInt();
    std::string ReadString();
    size_t Left() const noexcept { return bytes_.size() - pos_; }
    size_t Position() const noexcept { return pos_; }

private:
    void Need(size_t n) const;
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

class ResourceContent final : public rt::Instance {
public:
    using Positions = std::vector<engine::Vector3>;

    // Asset name and its placements, in the order the names came.
    std::vector<std::pair<std::string, Positions>> resToPosition;
    // The view that shows this content now; null when none does.
    std::shared_ptr<decor::SectorInfo> content;

    // Appends a placement under `key`, making its list on first use.
    void Add(const std::string& key, engine::Vector3 position);
    // The placements under `key`; null when it has none.
    const Positions* Find(const std::string& key) const;
    int32_t Count() const { return int32_t(resToPosition.size()); }

    // Reads one record: a varint count of kinds, each a varint index into
    // `strKey`, a varint count and that many x, y, z floats. A negative
    // count, an index outside the table, a count beyond the bytes left or a
    // name already read raises rt::FormatError; what was read before stays.
    void Reader(DecorReader& reader, const StrKeyReader& strKey);

private:
    std::unordered_map<std::string, size_t> index_;
};

}  // namespace BF

/*
 * Decodes decoration records from borrowed bytes into placement lists grouped by asset name.
 * DecorReader checks the length before it touches a byte and then moves its position, so a failed
 * check leaves the position where it was. ResourceContent keeps the lists in arrival order in
 * resToPosition, with index_ mapping a name to its slot; both have to grow together, and removing
 * or reordering slots from outside would make the index point at the wrong list.
 */
#include "scene/ResourceContent.h"

#include <bit>
#include <cstring>

#include "core/util/BinaryWRExtensions.h"
#include "resources/packs/StrKeyReader.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"

namespace BF {

void DecorReader::Need(size_t n) const {
    // Compares with what is left instead of adding to pos_, so a huge n cannot overflow the sum
    // and pass.
    if (bytes_.size() - pos_ < n) throw rt::EndOfStreamException();
}

uint8_t DecorReader::ReadByte() {
    Need(1);
    return bytes_[pos_++];
}

int16_t DecorReader::ReadInt16() {
    Need(2);
    // The low byte comes first: FE FF becomes 0xFFFE, which the signed conversion below turns into
    // -2.
    const uint16_t v = uint16_t(bytes_[pos_] | (uint16_t(bytes_[pos_ + 1]) << 8));
    pos_ += 2;
    return int16_t(v);
}

float DecorReader::ReadSingle() {
    Need(4);
    const uint32_t v = uint32_t(bytes_[pos_]) | (uint32_t(bytes_[pos_ + 1]) << 8) |
                       (uint32_t(bytes_[pos_ + 2]) << 16) | (uint32_t(bytes_[pos_ + 3]) << 24);
    pos_ += 4;
    return std::bit_cast<float>(v);
}

int32_t DecorReader::Read7BitEncodedInt() {
    return BinaryWRExtensions::Read7BitEncodedInt(*this);
}

std::string DecorReader::ReadString() {
    const int32_t n = Read7BitEncodedInt();
    // Checked before the cast, as a negative length would turn into an enormous size_t.
    if (n < 0) throw rt::FormatError("a text length is negative");
    Need(size_t(n));
    std::string s = rt::DecodeUtf8(bytes_.subspan(pos_, size_t(n)));
    pos_ += size_t(n);
    return s;
}

void ResourceContent::Add(const std::string& key, engine::Vector3 position) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        // The slot number is the size before the append on the next line, so the two statements
        // must keep this order.
        it = index_.emplace(key, resToPosition.size()).first;
        resToPosition.emplace_back(key, Positions{});
    }
    resToPosition[it->second].second.push_back(position);
}

// The pointer leads into resToPosition, so adding a new name can move the list and leave the
// pointer dangling.
const ResourceContent::Positions* ResourceContent::Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &resToPosition[it->second].second;
}

void ResourceContent::Reader(DecorReader& reader, const StrKeyReader& strKey) {
    const int32_t kinds = reader.Read7BitEncodedInt();
    // Each kind takes at least its index and its count.
    if (kinds < 0 || size_t(kinds) > reader.Left() / 2)
        throw rt::FormatError(
            rt::Format("{0} asset kinds do not fit the {1} bytes left", kinds, reader.Left()));
    for (int32_t k = 0; k < kinds; ++k) {
        const int32_t name = reader.Read7BitEncodedInt();
        if (name < 0 || size_t(name) >= strKey.list.size())
            throw rt::FormatError(
                rt::Format("name index {0} is outside the table of {1} names", name, strKey.list.size()));
        const std::string& key = strKey.list[size_t(name)];
        // Names put in earlier by Add or by a previous Reader call count as listed too, so records
        // sharing a name cannot be merged into one object.
        if (index_.count(key)) throw rt::FormatError(rt::Format("asset '{0}' is listed twice", key));
        const int32_t count = reader.Read7BitEncodedInt();
        // A placement is three 4-byte floats. With 36 bytes left, 3 placements pass and 4 are
        // refused before any memory is set aside for them.
        if (count < 0 || size_t(count) > reader.Left() / 12)
            throw rt::FormatError(rt::Format("{0} placements of '{1}' do not fit the {2} bytes left", count,
                                             key, reader.Left()));
        Positions positions(static_cast<size_t>(count));
        for (engine::Vector3& p : positions) {
            p.x = reader.ReadSingle();
            p.y = reader.ReadSingle();
            p.z = reader.ReadSingle();
        }
        // Stored after the whole list has been read, so an exception halfway through the floats
        // leaves no partial entry for this name.
        index_.emplace(key, resToPosition.size());
        resToPosition.emplace_back(key, std::move(positions));
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterResourceContent) {
    using BF::ResourceContent;
    rt::Class<ResourceContent>(m, "BF.ResourceContent")
        .Ctor<>()
        .Property("Count", &ResourceContent::Count)
        .Method("Add", &ResourceContent::Add);
}

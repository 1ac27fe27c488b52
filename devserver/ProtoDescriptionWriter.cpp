/*
 * Builds a description by appending records to one buffer in call order, through two helpers for
 * integers and texts, and offers the two compression steps as static functions. Nothing is
 * compressed until the buffer is packed, so records and raw bytes can be mixed freely before that.
 */
#include "devserver/ProtoDescriptionWriter.h"

#include <zlib.h>

#include <stdexcept>

#include "net/codec/QuickLZ.h"

namespace devserver {

// Only the low 16 bits are kept, high byte first, so a negative code goes out in two's complement:
// -2 becomes FF FE.
void ProtoDescriptionWriter::Short(int v) {
    records_.push_back(uint8_t(uint16_t(v) >> 8));
    records_.push_back(uint8_t(uint16_t(v) & 0xFF));
}

void ProtoDescriptionWriter::Text(const std::string& text) {
    // The limit is the largest signed 16-bit value, so a length never has its top bit set.
    if (text.size() > 0x7FFF) throw std::length_error("description text longer than 32767 bytes");
    Short(int(text.size()));
    records_.insert(records_.end(), text.begin(), text.end());
}

ProtoDescriptionWriter& ProtoDescriptionWriter::Enum(int16_t code, const std::string& name,
                                                     const std::vector<std::string>& values) {
    records_.push_back(0x00);
    Short(code);
    Text(name);
    Short(int(values.size()));
    for (const auto& v : values) Text(v);
    return *this;
}

ProtoDescriptionWriter& ProtoDescriptionWriter::Type(int16_t code, const std::string& name,
                                                     const std::vector<std::string>& fields) {
    records_.push_back(0x01);
    Short(code);
    Text(name);
    Short(int(fields.size()));
    for (const auto& f : fields) Text(f);
    return *this;
}

ProtoDescriptionWriter& ProtoDescriptionWriter::Raw(std::span<const uint8_t> bytes) {
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> ProtoDescriptionWriter::Deflate(std::span<const uint8_t> bytes) {
    // compressBound gives the worst-case size, so the output always fits; compress2 then
    // overwrites `size` with the real length, to which the buffer is cut.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.resize(size);
    return out;
}

std::vector<uint8_t> ProtoDescriptionWriter::Compress(std::span<const uint8_t> bytes) {
    BF::Network::QuickLZ qlz;
    std::vector<uint8_t> out;
    const auto r = qlz.Compress(bytes, out);
    if (!r) throw std::runtime_error(BF::Network::QuickLZErrorText(r.error));
    // The block's length is r.size, so the vector is set to that and carries no bytes beyond the
    // block.
    out.resize(r.size);
    return out;
}

}  // namespace devserver

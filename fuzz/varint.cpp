// Both 32-bit varint readers (and the 64-bit one) over arbitrary bytes: every
// input ends in a value, an end-of-stream error or a format error, never a
// read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"

namespace {
template <class Fn>
void Drain(std::span<const uint8_t> bytes, Fn&& read) {
    BF::ByteReader r(bytes);
    try {
        while (r.Remaining() > 0) read(r);
    } catch (const BF::EndOfStreamError&) {
    } catch (const rt::FormatError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    Drain(bytes, [](BF::ByteReader& r) { (void)::BinaryWRExtensions::Read7BitEncodedUInt(r); });
    Drain(bytes, [](BF::ByteReader& r) { (void)BF::BinaryWRExtensions::Read7BitEncodedInt(r); });
    Drain(bytes, [](BF::ByteReader& r) { (void)::BinaryWRExtensions::ReadSInt64(r); });
    // What the strict reader accepts, the tolerant one reads to the same value.
    BF::ByteReader a(bytes), b(bytes);
    try {
        while (a.Remaining() > 0) {
            const int32_t strict = BF::BinaryWRExtensions::Read7BitEncodedInt(a);
            const int32_t tolerant = ::BinaryWRExtensions::Read7BitEncodedInt(b);
            if (strict != tolerant || a.Position() != b.Position()) __builtin_trap();
        }
    } catch (const BF::EndOfStreamError&) {
    } catch (const rt::FormatError&) {
    }
    return 0;
}

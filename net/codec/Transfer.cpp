/*
 * Encodes and decodes one value at a time, resetting buffer and context first so that nothing is
 * left over from the previous call.
 */
#include "net/codec/Transfer.h"

namespace BF::Network {

Transfer::Transfer() = default;

std::span<const uint8_t> Transfer::Encode(const rt::Object& value, int& length) {
    std::lock_guard lock(encodeLock);
    defaultBuffer.Clear();
    dncode_ctx.Reset(&desc, &defaultBuffer);
    dncode_ctx.setValue(value);
    defaultBuffer.Flip();
    length = defaultBuffer.Limit();
    return defaultBuffer.Chunks().first(size_t(length));
}

rt::Object Transfer::Decode(const rt::Object& po, std::span<const uint8_t> bytes, int start, int length) {
    std::lock_guard lock(decodeLock);
    decode_buf.Reset(bytes, start, length);
    decode_ctx.Reset(&desc, &decode_buf);
    // The leading flag byte is consumed here because getValue takes it as an argument.
    const uint8_t flag = decode_buf.readByte();
    return decode_ctx.getValue(po, flag);
}

}  // namespace BF::Network

#pragma once
// The codec's two directions over one description: the encoder's buffer
// (4096 bytes at first, doubled as needed, handed out without copying) and
// context, and the decoder's context and buffer, re-pointed at each body.
// Encodes must not overlap each other, nor decodes each other: callers hold
// encodeLock or decodeLock (ProtocolHelper takes them too; they are recursive
// so a caller may hold one across framing or decoding).
#include <cstdint>
#include <mutex>
#include <span>

#include "net/codec/Description.h"
#include "net/codec/ProtocolByteBuffer.h"
#include "net/codec/Proxies.h"

namespace BF::Network {

class Transfer {
public:
    Transfer();

    void Describe(std::span<const uint8_t> bytes) { desc.Describe(bytes); }
    // The encoder's bytes: valid until the next encode.
    std::span<const uint8_t> Encode(const rt::Object& value, int& length);
    rt::Object Decode(const rt::Object& po, std::span<const uint8_t> bytes, int start, int length);

    Description desc;
    std::recursive_mutex encodeLock;
    std::recursive_mutex decodeLock;

private:
    ProtocolByteBuffer defaultBuffer{4096};
    Context dncode_ctx;
    Context decode_ctx;
    ProtocolByteBuffer decode_buf;
};

}  // namespace BF::Network

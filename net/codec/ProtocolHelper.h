#pragma once
// The codec's facade: one Transfer for the whole process.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "net/codec/Transfer.h"

namespace BF::Network {

class ProtocolHelper {
public:
    static Transfer& transfer();
    // Held by the sender across framing (and across Describe).
    static std::recursive_mutex& encodeLock() { return transfer().encodeLock; }
    // Held by the receiver across decoding (and across Describe).
    static std::recursive_mutex& decodeLock() { return transfer().decodeLock; }

    // Loads a description; takes both locks.
    static void Describe(std::span<const uint8_t> bytes);
    // Encodes into the encoder's own buffer: its first `length` bytes are the
    // message, valid until the next encode. Failures raise.
    static std::span<const uint8_t> SerializeObject(const rt::Object& value, int& length);
    // Null for a null type; a new instance of the type, answered as it is for
    // an empty body and else filled from the body. A failure logs
    // "DeserializeObject type:{0} bytes:{1}" (for a type holding a secret
    // field only "byteLength:" and the length) and the exception, and
    // answers null.
    static rt::Object DeserializeObject(const rt::Type* type, std::span<const uint8_t> bytes, int start,
                                        int length);
    // Null for the object type, else a new instance (zel::IL::Help::Create).
    static rt::Object CreateByType(const rt::Type* type);
    // "byteLength:" + length, a line break, then each byte in decimal and ','.
    static std::string ToString(std::span<const uint8_t> bytes, int start, int length);
};

}  // namespace BF::Network

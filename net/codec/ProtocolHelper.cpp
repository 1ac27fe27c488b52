/*
 * Routes every encode, decode and description load through one Transfer, which is shared by the
 * whole process. Only Describe takes the locks here; encoding and decoding rely on the caller
 * holding the matching one. DeserializeObject makes the starting instance first and lets the
 * Transfer fill it, turning standard exceptions into a log entry and a null.
 */
#include "net/codec/ProtocolHelper.h"

#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "net/codec/SecretAttribute.h"

namespace BF::Network {

Transfer& ProtocolHelper::transfer() {
    static Transfer instance;
    return instance;
}

void ProtocolHelper::Describe(std::span<const uint8_t> bytes) {
    Transfer& t = transfer();
    // Both locks are taken as one step without risk of deadlock, so no message is half coded under
    // an old description.
    std::scoped_lock lock(t.encodeLock, t.decodeLock);
    t.Describe(bytes);
}

std::span<const uint8_t> ProtocolHelper::SerializeObject(const rt::Object& value, int& length) {
    return transfer().Encode(value, length);
}

rt::Object ProtocolHelper::CreateByType(const rt::Type* type) {
    static const rt::Type* const objectType = rt::TypeOf<rt::Object>();
    if (!type || type == objectType) return {};
    return zel::IL::Help::Create(type);
}

rt::Object ProtocolHelper::DeserializeObject(const rt::Type* type, std::span<const uint8_t> bytes, int start,
                                             int length) {
    if (!type) return {};
    try {
        rt::Object po = CreateByType(type);
        if (length == 0) return po;
        return transfer().Decode(po, bytes, start, length);
    } catch (const std::exception& e) {
        // The sum is made in size_t, since start + length could overflow an int.
        const bool inRange = start >= 0 && length >= 0 && size_t(start) + size_t(length) <= bytes.size();
        const std::string body = HoldsSecret(type) || !inRange ? "byteLength:" + std::to_string(length)
                                                               : ToString(bytes, start, length);
        Log::Error("DeserializeObject type:{0} bytes:{1}", type->FullName(), body);
        Log::Exception(e);
        return {};
    }
}

std::string ProtocolHelper::ToString(std::span<const uint8_t> bytes, int start, int length) {
    std::string text = "byteLength:" + std::to_string(length) + "\n";
    if (start < 0 || length < 0 || size_t(start) + size_t(length) > bytes.size()) return text;
    // A byte takes at most four characters, as in "255,".
    text.reserve(text.size() + size_t(length) * 4);
    for (int i = 0; i < length; ++i) {
        text += std::to_string(bytes[size_t(start + i)]);
        text += ',';
    }
    return text;
}

}  // namespace BF::Network

#pragma once
// Unboxed reads and writes of the base values (numbers, bool, char, string)
// for the codecs of objects and lists: a value goes straight between the
// stream and a field's storage or a list slot, with exactly the bytes and
// checks of its base codec (Serialize<T> as BinarySerializable::Init
// registers it), but without an rt::Object in between.
//
// The raw readers below parse a value from a window of bytes as the stream's
// own readers do; they give up (false) on anything but a well-formed value
// that fits its window, and the caller then takes the stream's path, which
// raises and logs as before.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "app/host/DefaultStream.h"
#include "app/host/ITypeSerialize.h"
#include "app/host/MonoStream.h"
#include "runtime/Object.h"
#include "runtime/Utf16.h"

namespace zel::detail {

// The base value a codec handles, when it is the base codec of that value.
enum class Direct : uint8_t {
    Unknown,  // not worked out yet
    None,     // no unboxed form: go through the codec
    Int32,
    UInt32,
    SByte,
    Byte,
    Char,
    Int64,
    UInt64,
    Int16,
    UInt16,
    Float,
    Double,
    Bool,
    String,
};

// The unboxed form for values of `type` written by `codec`; None unless the
// codec is the base codec registered for that type.
Direct DirectOf(const rt::Type* type, const ITypeSerialize* codec);

// The C++ type of each form, and the runtime type of its boxed values.
template <Direct D>
struct DirectType;
#define DURU_DIRECT(D, T)          \
    template <>                    \
    struct DirectType<Direct::D> { \
        using type = T;            \
    };
DURU_DIRECT(Int32, int32_t)
DURU_DIRECT(UInt32, uint32_t)
DURU_DIRECT(SByte, int8_t)
DURU_DIRECT(Byte, uint8_t)
DURU_DIRECT(Char, char16_t)
DURU_DIRECT(Int64, int64_t)
DURU_DIRECT(UInt64, uint64_t)
DURU_DIRECT(Int16, int16_t)
DURU_DIRECT(UInt16, uint16_t)
DURU_DIRECT(Float, float)
DURU_DIRECT(Double, double)
DURU_DIRECT(Bool, bool)
DURU_DIRECT(String, std::string)
#undef DURU_DIRECT

// Reads one value as its base codec does.
template <Direct D, class S>
typename DirectType<D>::type ReadValue(S& s) {
    if constexpr (D == Direct::Int32) return s.ReadVarInt32();
    else if constexpr (D == Direct::UInt32) return s.ReadVarUInt32();
    else if constexpr (D == Direct::SByte) return s.ReadSByte();
    else if constexpr (D == Direct::Byte) return s.ReadByte();
    else if constexpr (D == Direct::Char) return s.ReadChar();
    else if constexpr (D == Direct::Int64) return s.ReadVarInt64();
    else if constexpr (D == Direct::UInt64) return s.ReadVarUInt64();
    else if constexpr (D == Direct::Int16) return s.ReadShort();
    else if constexpr (D == Direct::UInt16) return s.ReadUShort();
    else if constexpr (D == Direct::Float) return s.ReadFloat();
    else if constexpr (D == Direct::Double) return s.ReadDouble();
    else if constexpr (D == Direct::Bool) return s.ReadByte() != 0;
    else return s.ReadString();
}

// Writes one value as its base codec does.
template <Direct D, class S>
void WriteValue(const typename DirectType<D>::type& v, S& s) {
    if constexpr (D == Direct::Int32) s.WriteVarInt32(v);
    else if constexpr (D == Direct::UInt32) s.WriteVarUInt32(v);
    else if constexpr (D == Direct::SByte) s.WriteSByte(v);
    else if constexpr (D == Direct::Byte) s.WriteByte(v);
    else if constexpr (D == Direct::Char) s.WriteChar(v);
    else if constexpr (D == Direct::Int64) s.WriteVarInt64(v);
    else if constexpr (D == Direct::UInt64) s.WriteVarUInt64(v);
    else if constexpr (D == Direct::Int16) s.WriteShort(v);
    else if constexpr (D == Direct::UInt16) s.WriteUShort(v);
    else if constexpr (D == Direct::Float) s.WriteFloat(v);
    else if constexpr (D == Direct::Double) s.WriteDouble(v);
    else if constexpr (D == Direct::Bool) s.WriteByte(v ? 1 : 0);
    else s.WriteString(v);
}

// `t` itself, as an expression that depends on Tag: inside a generic lambda it
// keeps a use of `t` in a discarded `if constexpr` branch unchecked.
template <class Tag, class T>
T& DependentOn(T& t) noexcept {
    return t;
}

// Calls f(std::integral_constant<Direct, D>) for the form `d` (not Unknown or None).
template <class F>
decltype(auto) VisitDirect(Direct d, F&& f) {
    switch (d) {
#define DURU_CASE(D) \
    case Direct::D: return f(std::integral_constant<Direct, Direct::D>{});
        DURU_CASE(Int32)
        DURU_CASE(UInt32)
        DURU_CASE(SByte)
        DURU_CASE(Byte)
        DURU_CASE(Char)
        DURU_CASE(Int64)
        DURU_CASE(UInt64)
        DURU_CASE(Int16)
        DURU_CASE(UInt16)
        DURU_CASE(Float)
        DURU_CASE(Double)
        DURU_CASE(Bool)
        default: return f(std::integral_constant<Direct, Direct::String>{});
#undef DURU_CASE
    }
}

// ---------------------------------------------------------------------------
// Raw readers over [p, p + n): the value and its byte count as the stream's
// readers would give them, or false when those would raise.

// A 32-bit varint as WRStream::ReadVarUInt32 reads it: five groups, then up
// to five more bytes of a sign-extended form that are dropped.
inline bool RawVarUInt32(const uint8_t* p, int32_t n, uint32_t& v) noexcept {
    // The short forms first, unrolled.
    if (n >= 1 && p[0] < 0x80) {
        v = p[0];
        return true;
    }
    if (n >= 2 && p[1] < 0x80) {
        v = uint32_t(p[0] & 0x7F) | uint32_t(p[1]) << 7;
        return true;
    }
    if (n >= 3 && p[2] < 0x80) {
        v = uint32_t(p[0] & 0x7F) | uint32_t(p[1] & 0x7F) << 7 | uint32_t(p[2]) << 14;
        return true;
    }
    return WRStream::DecodeVarint(p, n, v) > 0;
}

// A 64-bit varint as WRStream::ReadVarUInt64 reads it.
inline bool RawVarUInt64(const uint8_t* p, int32_t n, uint64_t& v) noexcept {
    return WRStream::DecodeVarint(p, n, v) > 0;
}

// A value of the numeric forms (not String) from a window of n bytes.
template <Direct D>
bool RawValue(const uint8_t* p, int32_t n, typename DirectType<D>::type& v) noexcept {
    using T = typename DirectType<D>::type;
    if constexpr (D == Direct::Int32 || D == Direct::UInt32) {
        uint32_t u;
        if (!RawVarUInt32(p, n, u)) return false;
        v = T(u);
        return true;
    } else if constexpr (D == Direct::Int64 || D == Direct::UInt64) {
        uint64_t u;
        if (!RawVarUInt64(p, n, u)) return false;
        v = T(u);
        return true;
    } else if constexpr (D == Direct::Bool) {
        if (n < 1) return false;
        v = p[0] != 0;
        return true;
    } else {
        // Fixed-width little-endian values.
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        if (n < int32_t(sizeof(T))) return false;
        std::memcpy(&v, p, sizeof(T));
        return true;
    }
}

// The byte count WriteValue gives the value (numeric forms).
template <Direct D>
int32_t ValueSize(const typename DirectType<D>::type& v) noexcept {
    auto var64 = [](uint64_t u) {
        int32_t k = 1;
        for (; u > 0x7F; u >>= 7) ++k;
        return k;
    };
    if constexpr (D == Direct::Int32) return v >= 0 ? var64(uint64_t(v)) : 10;
    else if constexpr (D == Direct::UInt32 || D == Direct::UInt64) return var64(uint64_t(v));
    else if constexpr (D == Direct::Int64) return var64(uint64_t(v));
    else if constexpr (D == Direct::Bool) return 1;
    else return int32_t(sizeof v);
}

// A string value with its length prefix, as RLStream around WriteString
// gives it, when the text is well-formed UTF-8 (WriteString keeps it as it
// is, so the length is known first); false, with nothing written, otherwise.
template <class S>
bool WriteWellFormedString(const std::string& v, S& s) {
    const size_t n = v.size();
    if (n > 0x7FFF0000u) return false;
    bool ascii = true;
    for (char c : v) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (!ascii && !rt::IsValidUtf8(v)) return false;
    const int32_t count = int32_t(n);
    s.WriteVarInt32(WRStream::ComputeRawVarInt32Size(count) + count);
    s.WriteVarInt32(count);
    s.WriteShortBytes(reinterpret_cast<const uint8_t*>(v.data()), n);
    return true;
}

// The stream's byte buffer when it is one of the stream classes whose value
// reads and writes are WRStream's own; null for any other IStream.
inline WRIStream* PlainBytes(IStream& s) noexcept {
    const std::type_info& t = typeid(s);
    if (t == typeid(DefaultStream)) return static_cast<DefaultStream*>(&s);
    if (t == typeid(MonoStream)) return static_cast<MonoStream*>(&s);
    return nullptr;
}

}  // namespace zel::detail

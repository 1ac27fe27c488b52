/*
 * Decides whether values of a type may skip boxing, by testing the type and its codec against the
 * base values one after another.
 */
#include "app/host/SerializeDirect.h"

#include "app/host/BinarySerializable.h"
#include "app/host/Serialize.h"

namespace zel::detail {

namespace {
template <class T>
bool IsBase(const rt::Type* type, const ITypeSerialize* codec) {
    // The codec registered under the type's name is the base codec: names
    // are registered once, by BinarySerializable::Init.
    return type == rt::TypeOf<T>() && dynamic_cast<const Serialize<T>*>(codec) &&
           codec == BinarySerializable::Find(type->FullName());
}
}  // namespace

// Never gives Unknown, so a caller can keep the answer and leave Unknown for "not asked yet".
// IsBase compares the type first, so at most one test below gets as far as the cast and the lookup
// by name.
Direct DirectOf(const rt::Type* type, const ITypeSerialize* codec) {
    if (!type || !codec || (!type->IsPrimitive() && type->Kind() != rt::TypeKind::String)) return Direct::None;
    if (IsBase<int32_t>(type, codec)) return Direct::Int32;
    if (IsBase<uint32_t>(type, codec)) return Direct::UInt32;
    if (IsBase<int8_t>(type, codec)) return Direct::SByte;
    if (IsBase<uint8_t>(type, codec)) return Direct::Byte;
    if (IsBase<char16_t>(type, codec)) return Direct::Char;
    if (IsBase<int64_t>(type, codec)) return Direct::Int64;
    if (IsBase<uint64_t>(type, codec)) return Direct::UInt64;
    if (IsBase<int16_t>(type, codec)) return Direct::Int16;
    if (IsBase<uint16_t>(type, codec)) return Direct::UInt16;
    if (IsBase<float>(type, codec)) return Direct::Float;
    if (IsBase<double>(type, codec)) return Direct::Double;
    if (IsBase<bool>(type, codec)) return Direct::Bool;
    if (IsBase<std::string>(type, codec)) return Direct::String;
    return Direct::None;
}

}  // namespace zel::detail

#pragma once
// zel::ITypeSerialize: one codec of the tagged serializer (one per type full
// name, chosen by BinarySerializable::GetByType), and the kind flags written
// before every field record.
#include <cstdint>

#include "app/host/IStream.h"
#include "runtime/Object.h"

namespace zel {

namespace TypeFlags {
inline constexpr uint8_t classType = 0;
inline constexpr uint8_t intType = 1;
inline constexpr uint8_t uintType = 2;
inline constexpr uint8_t sbyteType = 3;
inline constexpr uint8_t byteType = 4;
inline constexpr uint8_t charType = 5;
inline constexpr uint8_t longType = 6;
inline constexpr uint8_t ulongType = 7;
inline constexpr uint8_t shortType = 8;
inline constexpr uint8_t ushortType = 9;
inline constexpr uint8_t floatType = 10;
inline constexpr uint8_t doubleType = 11;
inline constexpr uint8_t DateTimeType = 12;
inline constexpr uint8_t stringType = 13;
inline constexpr uint8_t boolType = 14;
inline constexpr uint8_t enumType = 15;
inline constexpr uint8_t enumStringType = 16;
inline constexpr uint8_t vector2Int = 17;
inline constexpr uint8_t vector3Int = 18;
inline constexpr uint8_t orrinObjectType = 20;
inline constexpr uint8_t kethraAgentType = 21;
inline constexpr uint8_t arrayType = 100;
inline constexpr uint8_t dicType = 101;
inline constexpr uint8_t smartType = 200;
inline constexpr uint8_t anyRefType = 201;
inline constexpr uint8_t objectType = 202;
}  // namespace TypeFlags

class ITypeSerialize {
public:
    virtual ~ITypeSerialize() = default;
    // The kind flag written before each field of this codec's type.
    virtual uint8_t typeFlag() const = 0;
    // Writes the value form of `value`.
    virtual void WriteTo(const rt::Object& value, IStream& stream) = 0;
    // Reads one value form: fills the object `value` holds, replaces it or
    // sets it to null.
    virtual void MergeFrom(rt::Object& value, IStream& stream) = 0;
    virtual bool IsEquals(const rt::Object& x, const rt::Object& y) = 0;
};

}  // namespace zel

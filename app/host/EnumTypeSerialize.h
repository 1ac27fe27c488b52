#pragma once
// Enum codecs: by 32-bit value (kind flag 15) or, for enums marked
// EnumString, by name (flag 16).
#include "app/host/ITypeSerialize.h"
#include "runtime/Type.h"

namespace zel {

class EnumTypeSerialize final : public ITypeSerialize {
public:
    explicit EnumTypeSerialize(const rt::Type* enumType) : enumType(enumType) {}
    uint8_t typeFlag() const override { return TypeFlags::enumType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
    const rt::Type* enumType;
};

class EnumStringTypeSerialize final : public ITypeSerialize {
public:
    explicit EnumStringTypeSerialize(const rt::Type* enumType) : enumType(enumType) {}
    uint8_t typeFlag() const override { return TypeFlags::enumStringType; }
    // The value's text form: its name, names joined by ", " for a flag
    // combination, the number for an unnamed value.
    void WriteTo(const rt::Object& value, IStream& stream) override;
    // A text that names nothing is logged and reads as the value 0.
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
    const rt::Type* enumType;
};

}  // namespace zel

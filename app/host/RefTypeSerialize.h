#pragma once
// Codecs of hot-instance handle fields (zel::RefType): with the hot type
// named by ILSerializable, the held instance's object form (kind flag 0, as a
// plain class field, so a field may turn from one into the other); without,
// the instance's type full name and then its value form (flag 201). An empty
// handle writes an empty value.
#include "app/host/ITypeSerialize.h"
#include "runtime/Type.h"

namespace zel {

class RefTypeSerialize final : public ITypeSerialize {
public:
    explicit RefTypeSerialize(const rt::Type* type);
    uint8_t typeFlag() const override { return TypeFlags::classType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
    const rt::Type* type;
    ITypeSerialize* typeSerialize;
};

class AnyRefTypeSerialize final : public ITypeSerialize {
public:
    static AnyRefTypeSerialize instance;
    uint8_t typeFlag() const override { return TypeFlags::anyRefType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
};

}  // namespace zel

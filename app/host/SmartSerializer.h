#pragma once
// Codecs of values whose run-time type travels with them: classes marked
// SmartAttribute (kind flag 200: the run-time type's full name, then its
// value form) and fields declared as `object` (flag 202: a type descriptor,
// then the value form).
#include <cstdint>
#include <memory>
#include <string>

#include "app/host/AnyTypeSerialize.h"
#include "app/host/ITypeSerialize.h"
#include "runtime/Type.h"

namespace zel {

class SmartSerializer final : public ITypeSerialize {
public:
    SmartSerializer(const rt::Type* baseType, std::unique_ptr<AnyTypeSerialize> baseTypeSerialize);
    uint8_t typeFlag() const override { return TypeFlags::smartType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    // An empty name leaves the value as it is; a name no type has fails.
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
    const rt::Type* baseType;
    std::unique_ptr<AnyTypeSerialize> baseTypeSerialize;
};

class ObjectSerialize final : public ITypeSerialize {
public:
    // A type descriptor, written depth first: 0 and a full name; 1 an array
    // of, 2 a list of, 3 a dictionary of (key, value); 100-110 the base types.
    struct TypeDesc {
        uint8_t flag = 0;
        std::string name;
        std::unique_ptr<TypeDesc> element1;
        std::unique_ptr<TypeDesc> element2;

        static TypeDesc Get(const rt::Type* type);
        void Write(IStream& stream) const;
        static TypeDesc Reader(IStream& stream);
        // The described type; null (logged) for a name no type has.
        const rt::Type* GetCurrentType() const;
        static uint8_t BaseTypeFlag(const rt::Type* type) noexcept;  // 0: not a base type
        static const rt::Type* FlagBaseType(uint8_t flag) noexcept;  // null: not a base code

    private:
        static TypeDesc Reader(IStream& stream, int depth);
    };

    uint8_t typeFlag() const override { return TypeFlags::objectType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
};

}  // namespace zel

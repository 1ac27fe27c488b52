#pragma once
// Codecs of arrays and generic lists (kind flag 100). The list form: 00 for
// null; else 01, the element kind flag, a varint count and each element as a
// length-prefixed value. A stored element kind that differs from the current
// element type's skips every element; a list or array of the stored length is
// filled in place, any other is replaced by a new one of that length.
#include <cstdint>

#include "app/host/ITypeSerialize.h"
#include "app/host/SerializeDirect.h"
#include "runtime/Type.h"

namespace zel {

class IListAnyType : public ITypeSerialize {
public:
    uint8_t typeFlag() const override { return TypeFlags::arrayType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
    // A new list or array holding `lenght` default elements.
    virtual rt::Object Create(int32_t lenght) = 0;

    ITypeSerialize* elementTypeSerialize = nullptr;
    // The unboxed form of the elements (None when they go through the codec).
    detail::Direct elementDirect = detail::Direct::None;

private:
    // The elements in their unboxed form straight between the bytes and the
    // list's storage; false (nothing done) when the list's storage does not
    // hold them that way.
    template <detail::Direct D>
    bool WriteDirect(rt::IList* list, detail::WRIStream& stream);
    template <detail::Direct D>
    bool MergeDirect(rt::IList* list, int32_t count, IStream& stream, detail::WRIStream& bytes);
};

class ArrayAnyType final : public IListAnyType {
public:
    explicit ArrayAnyType(const rt::Type* arrayType);
    rt::Object Create(int32_t lenght) override;

    const rt::Type* arrayType;
    const rt::Type* elementType;
};

class ListAnyType final : public IListAnyType {
public:
    explicit ListAnyType(const rt::Type* listType);
    explicit ListAnyType(const rt::FieldInfo* fieldInfo) : ListAnyType(fieldInfo->FieldType()) {}
    // Null (logged) when the list cannot be made.
    rt::Object Create(int32_t lenght) override;

    const rt::Type* listType;
    const rt::Type* elementType;
    // One default element for value-type elements; null for class elements.
    rt::Object elementDefaultValue;

private:
    void Init();
};

}  // namespace zel

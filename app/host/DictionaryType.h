#pragma once
// The codec of generic dictionaries (kind flag 101): 00 for null; else 01, a
// varint entry count, then per entry the key and the value, each as a
// length-prefixed value form of the current key and value types. Reading
// fills an existing dictionary without clearing it; a new one is made only
// when the value is null.
#include "app/host/ITypeSerialize.h"
#include "runtime/Type.h"

namespace zel {

class DictionaryType final : public ITypeSerialize {
public:
    DictionaryType(const rt::Type* type, const rt::FieldInfo* fieldInfo);

    uint8_t typeFlag() const override { return TypeFlags::dicType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;

    const rt::Type* type;
    const rt::Type* keyType = nullptr;
    const rt::Type* valueType = nullptr;
    ITypeSerialize* keyTypeSerialize = nullptr;
    ITypeSerialize* valueTypeSerialize = nullptr;

private:
    // A fresh default of the key or value type for each entry. Values and
    // strings share one made in advance (copying them copies the value or
    // shares an immutable text); class instances are made per entry.
    rt::Object NewDefault(const rt::Type* t, const rt::Object& shared) const;
    rt::Object keyDefault_, valueDefault_;
};

}  // namespace zel

#pragma once
// Engine-object codecs: engine objects (kind flag 20) as numbers into the
// MonoStream's object list, and agents (flag 21), plain classes marked
// KethraAgent that stand for the engine object in their field "orrin".
#include "app/host/ITypeSerialize.h"
#include "runtime/Type.h"

namespace zel {

class OrrinObjectSerialize final : public ITypeSerialize {
public:
    uint8_t typeFlag() const override { return TypeFlags::orrinObjectType; }
    void WriteTo(const rt::Object& value, IStream& stream) override { stream.WriteOrrinObject(value); }
    void MergeFrom(rt::Object& value, IStream& stream) override { value = stream.ReadOrrinObject(); }
    // The same object, or both null (a destroyed object is null).
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;
    // `src` when `type` can hold it, else null.
    static rt::Object To(const rt::Object& src, const rt::Type* type);
};

class KethraAgentSerialize final : public ITypeSerialize {
public:
    explicit KethraAgentSerialize(const rt::Type* type) : type(type) {}
    uint8_t typeFlag() const override { return TypeFlags::kethraAgentType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& parent, IStream& stream) override;
    // Two agents are equal when both are null or they stand for the same
    // engine object (the only thing the bytes keep of an agent).
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;

    // The engine object in the agent's field "orrin" (null when missing, logged).
    static rt::Object GetOrrinObject(const rt::Type* type, const rt::Object& value);
    // The hot instance behind an engine component, through its "refType" property.
    static rt::Object GetObject(const rt::Object& obj);
    // Stores the engine object into the agent, making the agent when there is none.
    void SetObject(rt::Object& parent, const rt::Object& obj);

    const rt::Type* type;
    const rt::FieldInfo* orrin_fieldInfo = nullptr;
};

}  // namespace zel

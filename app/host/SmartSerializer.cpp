/*
 * Two codecs write a value together with its run-time type, so that reading can rebuild an
 * instance of the same type. SmartSerializer puts the type's full name first, ObjectSerialize a
 * presence byte and then a TypeDesc tree; both then hand the value to the codec BinarySerializable
 * gives for that type, except that SmartSerializer uses the codec it owns for the base type.
 * Reading runs in the same order: type first, then a default instance if the present value does
 * not fit, then the merge. A stored null is treated differently: SmartSerializer keeps the current
 * value, ObjectSerialize clears it.
 */
#include "app/host/SmartSerializer.h"

#include "app/host/BinarySerializable.h"
#include "app/host/ILHelp.h"
#include "app/host/SerializeSupport.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace zel {

SmartSerializer::SmartSerializer(const rt::Type* baseType_, std::unique_ptr<AnyTypeSerialize> baseTypeSerialize_)
    : baseType(baseType_), baseTypeSerialize(std::move(baseTypeSerialize_)) {}

void SmartSerializer::WriteTo(const rt::Object& value, IStream& stream) {
    // A null becomes an empty name with no body, which MergeFrom takes as its signal to stop
    // reading after the name.
    if (value.IsNull()) {
        stream.WriteString({});
        return;
    }
    detail::NestingGuard nesting;
    const rt::Type* t = IL::Help::GetInstanceType(value);
    stream.WriteString(t->FullName());
    if (t == baseType) baseTypeSerialize->WriteTo(value, stream);
    else BinarySerializable::GetByType(t)->WriteTo(value, stream);
}

void SmartSerializer::MergeFrom(rt::Object& value, IStream& stream) {
    const std::string name = stream.ReadString();
    if (name.empty()) return;
    detail::NestingGuard nesting;
    const rt::Type* t = nullptr;
    // A value whose type already has the stored name is merged into in place; a null or a value of
    // another type is replaced by a fresh default, dropping what it held.
    if (value.IsNull() || value.GetType()->FullName() != name) {
        t = detail::FindType(name, true);
        if (t) value = detail::CreateDefault(t);
    } else {
        t = value.GetType();
    }
    if (!t) throw rt::ArgumentException("type:" + name + " not find!");
    if (t == baseType) baseTypeSerialize->MergeFrom(value, stream);
    else BinarySerializable::GetByType(t)->MergeFrom(value, stream);
}

bool SmartSerializer::IsEquals(const rt::Object& x, const rt::Object& y) {
    if (x.GetType() != y.GetType()) return false;
    if (x.GetType() == baseType) return baseTypeSerialize->IsEquals(x, y);
    return BinarySerializable::IsEquip(x, y);
}

// ---------------------------------------------------------------------------
// ObjectSerialize

namespace {
struct BaseCode {
    uint8_t flag;
    const rt::Type* (*type)();
};
// The codes start at 100, clear of the structural flags 0 to 3, so one byte can hold either. The
// types are given as functions, so rt::TypeOf runs at lookup and not while this table is being
// initialized.
const BaseCode kBaseCodes[] = {
    {100, [] { return rt::TypeOf<rt::Object>(); }},  {101, [] { return rt::TypeOf<char16_t>(); }},
    {102, [] { return rt::TypeOf<uint8_t>(); }},     {103, [] { return rt::TypeOf<int8_t>(); }},
    {104, [] { return rt::TypeOf<int16_t>(); }},     {105, [] { return rt::TypeOf<uint16_t>(); }},
    {106, [] { return rt::TypeOf<int32_t>(); }},     {107, [] { return rt::TypeOf<uint32_t>(); }},
    {108, [] { return rt::TypeOf<int64_t>(); }},     {109, [] { return rt::TypeOf<uint64_t>(); }},
    {110, [] { return rt::TypeOf<std::string>(); }},
};
}  // namespace

uint8_t ObjectSerialize::TypeDesc::BaseTypeFlag(const rt::Type* type) noexcept {
    for (const BaseCode& c : kBaseCodes)
        if (c.type() == type) return c.flag;
    return 0;
}

const rt::Type* ObjectSerialize::TypeDesc::FlagBaseType(uint8_t flag) noexcept {
    for (const BaseCode& c : kBaseCodes)
        if (c.flag == flag) return c.type();
    return nullptr;
}

// Builds the tree by recursion on element types. A dictionary from string to list of int32 gives
// flag 3 with children 110 and 2, the latter with child 106, which Write turns into the four bytes
// 3, 110, 2, 106. A type outside the table and the three containers, such as float, ends up as
// flag 0 with its full name.
ObjectSerialize::TypeDesc ObjectSerialize::TypeDesc::Get(const rt::Type* type) {
    TypeDesc d;
    if (!type) throw rt::NullReferenceException("no type to describe");
    if (uint8_t f = BaseTypeFlag(type)) {
        d.flag = f;
    } else if (type->IsArray()) {
        d.flag = 1;
        d.element1 = std::make_unique<TypeDesc>(Get(type->ElementType()));
    } else if (IL::Help::isListType(type)) {
        d.flag = 2;
        d.element1 = std::make_unique<TypeDesc>(Get(IL::Help::GetElementByList(type)));
    } else if (IL::Help::isDictionaryType(type)) {
        const rt::Type *k = nullptr, *v = nullptr;
        IL::Help::GetDictionaryKVType(type, nullptr, k, v);
        d.flag = 3;
        d.element1 = std::make_unique<TypeDesc>(Get(k));
        d.element2 = std::make_unique<TypeDesc>(Get(v));
    } else {
        d.flag = 0;
        d.name = type->FullName();
    }
    return d;
}

void ObjectSerialize::TypeDesc::Write(IStream& stream) const {
    stream.WriteByte(flag);
    if (flag == 0) stream.WriteString(name);
    if (element1) element1->Write(stream);
    if (element2) element2->Write(stream);
}

ObjectSerialize::TypeDesc ObjectSerialize::TypeDesc::Reader(IStream& stream) { return Reader(stream, 0); }

ObjectSerialize::TypeDesc ObjectSerialize::TypeDesc::Reader(IStream& stream, int depth) {
    // Each array or list byte in the input opens another recursive call, so the depth limit bounds
    // stack use whatever the stream holds. The outermost descriptor has depth 0.
    if (depth >= detail::kMaxDescriptorNesting)
        throw InvalidProtocolBufferException("type descriptor nested deeper than " +
                                             std::to_string(detail::kMaxDescriptorNesting));
    TypeDesc d;
    d.flag = stream.ReadByte();
    switch (d.flag) {
        case 0: d.name = stream.ReadString(); break;
        case 1:
        case 2: d.element1 = std::make_unique<TypeDesc>(Reader(stream, depth + 1)); break;
        case 3:
            d.element1 = std::make_unique<TypeDesc>(Reader(stream, depth + 1));
            d.element2 = std::make_unique<TypeDesc>(Reader(stream, depth + 1));
            break;
        default:
            // An unknown code fails at once, because the bytes after it could not be split into
            // descriptor and value.
            if (!FlagBaseType(d.flag))
                throw InvalidProtocolBufferException("type descriptor code " + std::to_string(d.flag));
    }
    return d;
}

// Relies on the shape that Get and Reader produce: flags 1 and 2 have element1, flag 3 has both
// children. One unresolved name anywhere in the tree makes the whole result null.
const rt::Type* ObjectSerialize::TypeDesc::GetCurrentType() const {
    auto& reg = rt::Registry::Instance();
    switch (flag) {
        case 0: return detail::FindType(name, false);
        case 1: {
            const rt::Type* e = element1->GetCurrentType();
            return e ? reg.ArrayOf(e) : nullptr;
        }
        case 2: {
            const rt::Type* e = element1->GetCurrentType();
            return e ? reg.ListOf(e) : nullptr;
        }
        case 3: {
            const rt::Type* k = element1->GetCurrentType();
            const rt::Type* v = element2->GetCurrentType();
            return k && v ? reg.DictionaryOf(k, v) : nullptr;
        }
        default: {
            const rt::Type* t = FlagBaseType(flag);
            if (!t) throw InvalidProtocolBufferException("type descriptor code " + std::to_string(flag));
            return t;
        }
    }
}

void ObjectSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    if (value.IsNull()) {
        stream.WriteByte(0);
        return;
    }
    detail::NestingGuard nesting;
    const rt::Type* t = IL::Help::GetInstanceType(value);
    stream.WriteByte(1);
    TypeDesc::Get(t).Write(stream);
    BinarySerializable::GetByType(t)->WriteTo(value, stream);
}

void ObjectSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    if (stream.ReadByte() == 0) {
        value = rt::Object();
        return;
    }
    detail::NestingGuard nesting;
    const rt::Type* type = TypeDesc::Reader(stream).GetCurrentType();
    if (!type) throw rt::ArgumentException("the stored value's type is not known");
    if (value.IsNull() || value.GetType() != type) value = detail::CreateDefault(type);
    BinarySerializable::GetByType(type)->MergeFrom(value, stream);
}

bool ObjectSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    // Equality needs the same exact type: an int32 5 and an int64 5 differ.
    if (x.GetType() != y.GetType()) return false;
    // Plain objects have nothing to compare; their codec is this one, so
    // asking IsEquip would come straight back here.
    if (x.GetType() == rt::TypeOf<rt::Object>()) return true;
    return BinarySerializable::IsEquip(x, y);
}

}  // namespace zel

/*
 * Passes the instance a handle holds to the codec of its type, so the handle itself leaves no
 * trace in the bytes. One codec is bound to a type at construction; the other puts the type's full
 * name ahead of the value and picks the codec on each call. Reading merges into the instance
 * already held where it can, then stores the result back in the handle.
 */
#include "app/host/RefTypeSerialize.h"

#include "app/host/BinarySerializable.h"
#include "app/host/ILHelp.h"
#include "app/host/RefType.h"
#include "app/host/SerializeSupport.h"
#include "runtime/TypeErrors.h"

namespace zel {

namespace {
rt::Ref<RefType> HandleOf(const rt::Object& value) {
    if (value.IsNull()) return {};
    return value.As<rt::Ref<RefType>>();
}
rt::Object InstanceOf(const rt::Object& value) {
    // A null box and a handle without an instance both come out as a null object, so callers need
    // one test for the two.
    rt::Ref<RefType> h = HandleOf(value);
    return h ? h->Instance() : rt::Object();
}
}  // namespace

RefTypeSerialize::RefTypeSerialize(const rt::Type* type_) : type(type_), typeSerialize(BinarySerializable::GetByType(type_)) {}

void RefTypeSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    rt::Object instance = InstanceOf(value);
    if (!instance.IsNull()) typeSerialize->WriteTo(instance, stream);
}

void RefTypeSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    rt::Ref<RefType> h = HandleOf(value);
    if (!h) {
        // Only a new handle has to be boxed into the field; an existing one is kept, so its other
        // holders see the merged instance.
        h = RefType::Create(type);
        value = rt::Object(h);
    }
    // The codec takes its value by reference and may put another object there, so the local is
    // handed back to the handle afterwards.
    rt::Object instance = h->Instance();
    typeSerialize->MergeFrom(instance, stream);
    h->SetInstance(instance);
}

bool RefTypeSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    return BinarySerializable::IsEquip(InstanceOf(x), InstanceOf(y));
}

// ---------------------------------------------------------------------------

AnyRefTypeSerialize AnyRefTypeSerialize::instance;

void AnyRefTypeSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    rt::Object inst = InstanceOf(value);
    if (inst.IsNull()) return;
    const rt::Type* t = IL::Help::GetInstanceType(inst);
    // Counts this level until the function is left, also when the inner codec throws.
    detail::NestingGuard nesting;
    stream.WriteString(t->FullName());
    BinarySerializable::GetByType(t)->WriteTo(inst, stream);
}

void AnyRefTypeSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    if (stream.ReadSize() <= 0) {
        // Drops the field's reference without emptying the handle, so other holders keep their
        // instance.
        value = rt::Object();
        return;
    }
    detail::NestingGuard nesting;
    const std::string name = stream.ReadString();
    rt::Ref<RefType> h = HandleOf(value);
    if (h && !h->Instance().IsNull()) {
        const rt::Type* t = IL::Help::GetInstanceType(h->Instance());
        // Stored under another type: a new instance of the current one, into
        // which the stored fields merge by name and kind.
        if (t->FullName() != name) h->SetInstance(IL::Help::CreateInstaince(t));
    } else {
        h = RefType::Create(name);
        value = rt::Object(h);
    }
    rt::Object inst = h->Instance();
    if (inst.IsNull()) throw rt::NullReferenceException("type:" + name + " has no instance to read into");
    // The codec follows the instance, not the stored name, since the two differ when the handle
    // already held another type.
    BinarySerializable::GetByInstance(inst)->MergeFrom(inst, stream);
    h->SetInstance(inst);
}

bool AnyRefTypeSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    return BinarySerializable::IsEquip(InstanceOf(x), InstanceOf(y));
}

}  // namespace zel

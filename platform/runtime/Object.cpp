/*
 * Implements the parts of the type-erased Object that need type information: boxing, string
 * objects, cast errors, equality, hashing and text. An Object pairs a type with a kind and a
 * payload, and the kind says which member of the payload may be read. Copied values live in a
 * ValueBox, whose storage is created, cloned and freed through the type's ValueOps. Equals and
 * Hash switch over the same type kinds and must change together, because equal objects have to
 * hash alike. Formatter<Object> applies a format spec where it has a rule for the type and
 * otherwise appends ToString.
 */
#include "runtime/Object.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <functional>
#include <new>

#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "runtime/Utf16.h"

namespace rt {

namespace detail {

// Owns `data`. The type is kept beside it so that a box can be cloned or freed without the Object
// that held it.
struct ValueBox {
    const Type* type;
    void* data;
};

// Indexes into CoreTypes(), following directly after the primitives. The order must match the
// order of that table.
enum CoreSlot : size_t { SlotObject = size_t(Prim::Count), SlotString, SlotValueType, SlotEnum };

const Type* StringType() noexcept { return CoreTypes()[SlotString]; }
const Type* ValueTypeRoot() noexcept { return CoreTypes()[SlotValueType]; }
const Type* EnumRoot() noexcept { return CoreTypes()[SlotEnum]; }

// A null `src` default-constructs the value instead of copying one. The alignment is raised to at
// least that of a pointer, and each matching delete must compute the same alignment as this new.
ValueBox* MakeBox(const Type* type, const void* src) {
    const ValueOps* ops = type->Ops();
    void* data = ::operator new(ops->size, std::align_val_t(std::max<size_t>(ops->align, alignof(void*))));
    try {
        if (src) ops->copy(data, src);
        else ops->construct(data);
    } catch (...) {
        ::operator delete(data, std::align_val_t(std::max<size_t>(ops->align, alignof(void*))));
        // The copy or construction did not finish, so there is no value to destroy; only the raw
        // storage is released before the exception goes on.
        throw;
    }
    return new ValueBox{type, data};
}
// A deep copy: the new box has its own storage and its own value.
ValueBox* CloneBox(const ValueBox* box) { return MakeBox(box->type, box->data); }
// The value is destroyed before its storage is released, and the box goes last because its type
// and data pointer are needed until then.
void FreeBox(ValueBox* box) noexcept {
    const ValueOps* ops = box->type->Ops();
    ops->destroy(box->data);
    ::operator delete(box->data, std::align_val_t(std::max<size_t>(ops->align, alignof(void*))));
    delete box;
}
void* BoxData(const ValueBox* box) noexcept { return box->data; }

// Both sides may lack a type: a null object is reported as "null", a missing target as
// "(unregistered)".
void ThrowCast(const Object& from, const Type* to) {
    std::string msg = "Unable to cast object of type '";
    msg += from.GetType() ? from.GetType()->FullName() : std::string("null");
    msg += "' to type '";
    msg += to ? to->FullName() : std::string("(unregistered)");
    msg += "'.";
    throw InvalidCastException(msg);
}
// __cxa_demangle allocates its result with malloc, hence std::free as the deleter. A name it
// cannot decode is returned as given.
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

void ThrowUnregistered(const char* what) {
    throw InvalidCastException("type is not registered: " + Demangle(what));
}
void ThrowArgCount(size_t expected, size_t given) {
    throw ArgumentException("Parameter count mismatch: expected " + std::to_string(expected) + ", given " +
                            std::to_string(given) + ".");
}
// A function-local static, so the returned reference stays valid between calls and the first use
// is thread-safe.
const std::string& EmptyString() noexcept {
    static const std::string empty;
    return empty;
}

bool IsAssignable(const Type* to, const Type* from) noexcept { return to && to->IsAssignableFrom(from); }

// __int128 holds the whole range of both int64_t and uint64_t, so a caller can compare limits
// without caring about the sign of the source type. Bool, Char and the floating-point types return
// false, and `value` is then left unchanged.
bool IntegerOf(const Object& o, __int128& value) noexcept {
    const Type* t = o.GetType();
    if (!t || o.kind() != ObjectKind::Value || !t->IsPrimitive()) return false;
    const void* b = o.InlineBytes();
    // The argument only carries the type to read. memcpy avoids alignment and aliasing trouble,
    // and the width matters: the byte 0xFF gives -1 as int8_t and 255 as uint8_t.
    auto read = [b]<class I>(I) {
        I v;
        std::memcpy(&v, b, sizeof v);
        return __int128(v);
    };
    switch (t->PrimitiveKind()) {
        case Prim::SByte: value = read(int8_t()); return true;
        case Prim::Byte: value = read(uint8_t()); return true;
        case Prim::Int16: value = read(int16_t()); return true;
        case Prim::UInt16: value = read(uint16_t()); return true;
        case Prim::Int32: value = read(int32_t()); return true;
        case Prim::UInt32: value = read(uint32_t()); return true;
        case Prim::Int64: value = read(int64_t()); return true;
        case Prim::UInt64: value = read(uint64_t()); return true;
        default: return false;
    }
}

void ThrowEnumRange(const Object& from, const Type* to) {
    throw OverflowException("Value " + from.ToString() + " was either too large or too small for enum '" +
                            (to ? to->FullName() : std::string("(unregistered)")) + "'.");
}

bool HasExternalOwner(const Type* t) noexcept { return t && t->ExternalOwner(); }

void ThrowNotExternal(const Type* t) {
    throw InvalidCastException("type " + t->FullName() + " is not owned outside the runtime; it cannot be boxed by pointer");
}

}  // namespace detail

const Type* Boxing<Object>::GetType() noexcept { return detail::CoreTypes()[detail::SlotObject]; }

// Type and kind are set only after MakeBox has succeeded, so an exception from the copy leaves `o`
// in its default state.
Object Object::FromBoxed(const Type* type, const void* src) {
    Object o;
    o.SetPayload(reinterpret_cast<uintptr_t>(detail::MakeBox(type, src)), 0);
    o.type_ = type;
    o.kind_ = ObjectKind::Boxed;
    return o;
}

Object Object::FromString(std::string s) {
    auto* box = new detail::StringBox(std::move(s));
    // Holds a count on the box while FromRef builds the object, and drops it on return.
    Ref<detail::StringBox> hold(box);
    return FromRef(detail::StringType(), box, box);
}

// Reads the external payload, so it may be called only on an object of that kind. The owner judges
// pointer and id together; a type without an owner counts as not alive.
bool Object::ExternalAlive() const noexcept {
    const IExternalOwner* owner = type_->ExternalOwner();
    return owner && owner->IsAlive(v_.ext.p, v_.ext.id);
}

// A base subobject need not start at the address of the whole object, for example with multiple
// inheritance, so the offset in bytes is added. Null means that the object is null or `as` is not
// among its bases.
void* Object::AddressOfBase(const Type* as) const noexcept {
    if (kind_ == ObjectKind::Null || !as) return nullptr;
    ptrdiff_t offset = 0;
    if (!type_->OffsetTo(as, offset)) return nullptr;
    return static_cast<char*>(RawAddress()) + offset;
}

// The test of kind and exact type is what makes the static_cast valid; a null object throws as
// well. The reference points into the counted box and must not outlive it.
const std::string& Object::StringRef() const {
    if (kind_ != ObjectKind::Ref || type_ != detail::StringType()) detail::ThrowCast(*this, detail::StringType());
    return static_cast<const detail::StringBox*>(v_.ref.rc)->value;
}

namespace {

bool IsFloat(Prim p) { return p == Prim::Single || p == Prim::Double; }

// For Single and Double only. Widening a float to double is exact, so comparing the widened values
// changes no result.
double FloatOf(const Object& o) {
    if (o.GetType()->PrimitiveKind() == Prim::Single) return o.As<float>();
    return o.As<double>();
}

// Structs without operator== compare and hash field by field, as the managed runtime does.
bool FieldsEqual(const Object& a, const Object& b) {
    // Each field is compared through Object::Equals, so nested structs recurse. The fields come
    // from the type of `a`, so both must have the same type. A struct without fields is equal to
    // any other of its type.
    for (const FieldInfo* f : a.GetType()->GetFields())
        if (!f->GetValue(a).Equals(f->GetValue(b))) return false;
    return true;
}

// One UTF-16 unit as text; a lone surrogate becomes U+FFFD.
std::string CharText(char16_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

}  // namespace

bool Object::Equals(const Object& o) const {
    // An external object can be null without having the Null kind, so IsNull is asked instead of
    // the kind. All nulls are equal to one another.
    const bool an = IsNull(), bn = o.IsNull();
    if (an || bn) return an && bn;
    // One counted object is equal to itself whatever type it was boxed as.
    if (kind_ == ObjectKind::Ref && o.kind_ == ObjectKind::Ref && v_.ref.rc == o.v_.ref.rc) return true;
    // No numeric conversion takes place: an Int32 1 and an Int64 1 are different.
    if (type_ != o.type_) return false;
    switch (type_->Kind()) {
        case TypeKind::Primitive:
            if (IsFloat(type_->PrimitiveKind())) {
                double x = FloatOf(*this), y = FloatOf(o);
                // Unlike plain ==, NaN equals NaN here, so a NaN used as a key can be found again.
                return x == y || (std::isnan(x) && std::isnan(y));
            }
            // Compares the whole payload integer and not just the bytes of the type, so whoever
            // stores a narrow value must fill the rest in one consistent way.
            return v_.i == o.v_.i;
        case TypeKind::Enum: return v_.i == o.v_.i;
        case TypeKind::String: return StringRef() == o.StringRef();
        case TypeKind::Struct: {
            const ValueOps* ops = type_->Ops();
            if (ops && ops->equals) return ops->equals(RawAddress(), o.RawAddress());
            return FieldsEqual(*this, o);
        }
        default:
            // Both parts must match: the same address with another id is a different object.
            if (kind_ == ObjectKind::External) return v_.ext.p == o.v_.ext.p && v_.ext.id == o.v_.ext.id;
            return RawAddress() == o.RawAddress();
    }
}

size_t Object::Hash() const {
    if (IsNull()) return 0;
    switch (type_->Kind()) {
        case TypeKind::Primitive:
            if (IsFloat(type_->PrimitiveKind())) {
                double x = FloatOf(*this);
                if (x == 0) x = 0;  // -0 and 0 are equal
                // Equals treats all NaNs as equal whatever their bits, so they share one hash.
                if (std::isnan(x)) return 0x7FF8;
                return std::hash<double>()(x);
            }
            return std::hash<int64_t>()(v_.i);
        case TypeKind::Enum: return std::hash<int64_t>()(v_.i);
        case TypeKind::String: return std::hash<std::string>()(StringRef());
        case TypeKind::Struct: {
            const ValueOps* ops = type_->Ops();
            if (ops && ops->hash) return ops->hash(RawAddress());
            size_t h = 0;
            // Multiplying makes the order count: field hashes 1 and 2 give 1 * 31 + 2 = 33, while
            // 2 and 1 give 63.
            for (const FieldInfo* f : type_->GetFields()) h = h * 31 + f->GetValue(*this).Hash();
            return h;
        }
        default:
            // Equals accepts one counted object under different types, where the raw address may
            // differ, so the counted object's own address is hashed.
            if (kind_ == ObjectKind::Ref) return std::hash<const void*>()(v_.ref.rc);
            // For an external object the id is left out. Two objects with one address and
            // different ids then merely collide, which a hash may do.
            return std::hash<const void*>()(RawAddress());
    }
}

std::string Object::ToString() const {
    if (kind_ == ObjectKind::Null) return {};
    // A plain null gives empty text, but an external object that has become null gives "null".
    // This has to come before the code below, which would use the object's address.
    if (kind_ == ObjectKind::External && IsNull()) return "null";
    switch (type_->Kind()) {
        case TypeKind::Primitive:
            switch (type_->PrimitiveKind()) {
                case Prim::Bool: return As<bool>() ? "True" : "False";
                case Prim::Char: return CharText(As<char16_t>());
                case Prim::Single: return rt::ToString(As<float>());
                case Prim::Double: return rt::ToString(As<double>());
                case Prim::UInt64: return std::to_string(As<uint64_t>());
                case Prim::Byte: return std::to_string(As<uint8_t>());
                case Prim::UInt16: return std::to_string(As<uint16_t>());
                case Prim::UInt32: return std::to_string(As<uint32_t>());
                case Prim::SByte: return std::to_string(As<int8_t>());
                case Prim::Int16: return std::to_string(As<int16_t>());
                case Prim::Int32: return std::to_string(As<int32_t>());
                // Int64 ends up here and prints the payload integer directly.
                default: return std::to_string(v_.i);
            }
        case TypeKind::String: return StringRef();
        case TypeKind::Enum: return type_->Enum()->ToText(v_.i);
        default: break;
    }
    // A reflected ToString goes first, but only an instance method without parameters. If it
    // returns something other than a string, the result is dropped and the next choice is tried:
    // the type's own toString operation, then the full type name.
    if (const MethodInfo* m = type_->GetMethod("ToString"); m && !m->IsStatic() && m->Parameters().empty()) {
        Object text = m->Invoke(*this, {});
        if (text.GetType() == detail::StringType()) return text.StringRef();
    }
    if (const ValueOps* ops = type_->Ops(); ops && ops->toString) return ops->toString(RawAddress());
    return type_->FullName();
}

// A spec has an effect only on non-null primitives other than Char, and on enums with "D" or "d".
// Everything else falls through to the plain text at the end.
void Formatter<Object>::Append(std::string& out, const Object& value, std::string_view spec) {
    const Type* t = value.GetType();
    if (!spec.empty() && t && !value.IsNull()) {
        if (t->IsPrimitive()) {
            switch (t->PrimitiveKind()) {
                case Prim::Bool: FormatArg(value.As<bool>()).AppendTo(out, spec); return;
                case Prim::Single: FormatArg(value.As<float>()).AppendTo(out, spec); return;
                case Prim::Double: FormatArg(value.As<double>()).AppendTo(out, spec); return;
                // Leaves the switch and reaches the plain text below, so the spec is ignored.
                case Prim::Char: break;
                case Prim::Byte:
                case Prim::UInt16:
                case Prim::UInt32:
                case Prim::UInt64: {
                    uint64_t u = 0;
                    // Copies all 8 payload bytes even for a Byte, so the bytes above a narrow
                    // value must be zero. Unsigned types have their own branch because a UInt64
                    // above the int64_t maximum would otherwise print as negative.
                    std::memcpy(&u, value.InlineBytes(), 8);
                    FormatArg(u).AppendTo(out, spec);
                    return;
                }
                default: {
                    int64_t i = 0;
                    // Each narrow type is read at its own width and then sign-extended, so an
                    // SByte of -1 is formatted as -1 and not as 255.
                    switch (t->PrimitiveKind()) {
                        case Prim::SByte: i = value.As<int8_t>(); break;
                        case Prim::Int16: i = value.As<int16_t>(); break;
                        case Prim::Int32: i = value.As<int32_t>(); break;
                        default: i = value.RawInt(); break;
                    }
                    FormatArg(i).AppendTo(out, spec);
                    return;
                }
            }
        } else if (t->IsEnum() && (spec == "D" || spec == "d")) {
            // Gives the number behind the enum value; with any other spec the value's text is
            // appended.
            out += std::to_string(value.RawInt());
            return;
        }
    }
    out += value.ToString();
}

}  // namespace rt

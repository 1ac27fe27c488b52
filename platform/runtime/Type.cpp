/*
 * Answers questions about registered types and acts on their instances: member lookup, casts
 * between a type and its bases or interfaces, enum text and numbers, attributes and default
 * values. Lookups climb the base_ chain from the most derived type, so a nearer declaration hides
 * a farther one, and properties and methods then fall back to the interfaces. Member access first
 * turns the boxed target into an address of the declaring type, then hands it to an invoker. Enum
 * values travel as int64_t whatever their underlying type, with range checks made in 128 bits.
 */
#include "runtime/Type.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace rt {

// ---------------------------------------------------------------------------
// Members

void* MemberInfo::SelfOfOther(const Object& target) const {
    // Self has already dealt with static members and with references whose type is exactly the
    // declaring one. What arrives here is null, a derived or boxed instance, or an unrelated
    // object, for which Address yields null.
    if (target.IsNull()) throw NullReferenceException();
    void* p = target.Address(declaring_);
    if (!p)
        throw ArgumentException("Object of type '" + target.GetType()->FullName() + "' is not an instance of '" +
                                declaring_->FullName() + "'.");
    return p;
}

// An attribute whose class derives from attributeType also matches, and the first in stored order
// wins. A null attributeType gives a null Object.
Object MemberInfo::GetCustomAttribute(const Type* attributeType) const {
    for (const Object& a : attrs_)
        if (attributeType && attributeType->IsAssignableFrom(a.GetType())) return a;
    return {};
}

Object PropertyInfo::GetValue(const Object& target) const {
    // Checked before the target is resolved, so a property without a getter raises this even when
    // the target is null.
    if (!getter_) throw MissingMemberException("Property '" + Name() + "' has no getter.");
    return getter_->Invoke(Self(target), nullptr, 0);
}

void PropertyInfo::SetValue(const Object& target, const Object& value) const {
    if (!setter_) throw MissingMemberException("Property '" + Name() + "' has no setter.");
    setter_->Invoke(Self(target), &value, 1);
}

// ---------------------------------------------------------------------------
// Enums

const std::string* EnumInfo::NameOf(int64_t value) const noexcept {
    // Several names may share a value; the scan in declaration order makes the first one its text
    // form. The pointer refers into entries_ and lives as long as they do.
    for (const auto& e : entries_)
        if (e.value == value) return &e.name;
    return nullptr;
}

// Keeps the low bits and reads them back with the underlying type's sign: 300 becomes 44 for Byte,
// and 200 becomes -56 for SByte. The 64-bit types keep all their bits, so a large UInt64 value
// stays a negative int64_t.
int64_t EnumInfo::Normalize(int64_t v) const noexcept {
    switch (underlying_) {
        case Prim::SByte: return int8_t(v);
        case Prim::Byte: return uint8_t(v);
        case Prim::Int16: return int16_t(v);
        case Prim::UInt16: return uint16_t(v);
        case Prim::Int32: return int32_t(v);
        case Prim::UInt32: return uint32_t(v);
        default: return v;
    }
}

// The 128-bit parameter lets negative numbers and the upper half of the UInt64 range both arrive
// with their true value, which no 64-bit type could do.
bool EnumInfo::Holds(__int128 v) const noexcept {
    switch (underlying_) {
        case Prim::SByte: return detail::Fits<int8_t>(v);
        case Prim::Byte: return detail::Fits<uint8_t>(v);
        case Prim::Int16: return detail::Fits<int16_t>(v);
        case Prim::UInt16: return detail::Fits<uint16_t>(v);
        case Prim::Int32: return detail::Fits<int32_t>(v);
        case Prim::UInt32: return detail::Fits<uint32_t>(v);
        case Prim::UInt64: return detail::Fits<uint64_t>(v);
        default: return detail::Fits<int64_t>(v);
    }
}

// An exact name wins even for a flags enum, so a named combination is not split up. With A=1, B=2,
// AB=3 and C=4, the value 6 takes C, skips AB because only bit 2 is left, takes B, and gives "B,
// C". The value 9 leaves bit 8 over and gives "9".
std::string EnumInfo::ToText(int64_t value) const {
    if (const std::string* n = NameOf(value)) return *n;
    if (!flags_ || value == 0) return std::to_string(value);
    // Largest values first, each taken when all its bits are still left.
    std::vector<const Entry*> sorted;
    // A zero entry would match any remainder, since (rest & 0) == 0, and its name would appear in
    // each combination.
    for (const auto& e : entries_)
        if (e.value != 0) sorted.push_back(&e);
    // Compared as unsigned, so an entry with the top bit set counts as the largest instead of
    // sorting last as a negative number.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry* a, const Entry* b) { return uint64_t(a->value) > uint64_t(b->value); });
    uint64_t rest = uint64_t(value);
    std::vector<const Entry*> used;
    for (const Entry* e : sorted) {
        uint64_t v = uint64_t(e->value);
        if ((rest & v) == v) {
            bool dup = false;
            for (const Entry* u : used) dup = dup || u->value == e->value;
            if (!dup) used.push_back(e);
            rest &= ~v;
        }
    }
    // Bits that no entry covers make the whole value print as a number; a partial list of names
    // would lose them.
    if (rest != 0) return std::to_string(value);
    std::string out;
    // Entries were taken from the largest down, so walking backwards lists the names in ascending
    // order of value.
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
        if (!out.empty()) out += ", ";
        out += (*it)->name;
    }
    return out;
}

namespace {

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes above
// 127 can be where char is signed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    if (!ignoreCase) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The first character decides between number and names. `value` is written only on success, so a
// caller's earlier value survives a failed parse. Names are combined with OR whether or not the
// enum is a flags enum: "A, C" with A=1 and C=4 gives 5.
bool EnumInfo::TryParse(std::string_view text, int64_t& value, bool ignoreCase) const {
    std::string_view t = Trim(text);
    if (t.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+') {
        const bool negative = t[0] == '-';
        // from_chars does not accept a leading '+', and for an unsigned target no '-' either, so
        // the sign is taken off here. A second sign, as in "+-5", then fails.
        if (negative || t[0] == '+') t.remove_prefix(1);
        uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
        // Refuses a lone sign, digits followed by other text such as "12x", and a magnitude above
        // the UInt64 range.
        if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return false;
        // In 128 bits, negating even the largest magnitude cannot overflow.
        __int128 v = negative ? -__int128(magnitude) : __int128(magnitude);
        if (!Holds(v)) return false;  // out of the underlying type's range: no wrapping
        // A UInt64 number above the Int64 range is kept as its bit pattern: 18446744073709551615
        // is stored as -1.
        value = int64_t(v);
        return true;
    }
    int64_t acc = 0;
    while (true) {
        size_t comma = t.find(',');
        // When there is no comma, substr(0, npos) yields the rest of the text, so the last name
        // needs no separate case.
        std::string_view part = Trim(t.substr(0, comma));
        const Entry* found = nullptr;
        for (const auto& e : entries_)
            if (SameName(e.name, part, ignoreCase)) {
                found = &e;
                break;
            }
        if (!found) return false;
        acc |= found->value;
        if (comma == std::string_view::npos) break;
        t.remove_prefix(comma + 1);
    }
    value = acc;
    return true;
}

int64_t EnumInfo::Parse(std::string_view text, bool ignoreCase) const {
    int64_t v = 0;
    if (!TryParse(text, v, ignoreCase)) throw ArgumentException("Requested value '" + std::string(text) + "' was not found.");
    return v;
}

// ---------------------------------------------------------------------------
// Type

Type::~Type() {
    // Frees the list nodes only, not the types they point to. `next` is read before its node is
    // deleted.
    for (const ClosedDictionary* d = dictionaries_.load(std::memory_order_acquire); d;) {
        const ClosedDictionary* next = d->next;
        delete d;
        d = next;
    }
}

std::string Type::AssemblyQualifiedName() const {
    std::string s = fullName_;
    if (module_) {
        s += ", ";
        s += module_->Name();
    }
    return s;
}

// Each baseOffset_ is the step from a type to its base, and acc sums them on the way up. If the
// base lies at 16 and declares an interface at 8, that interface is at 24. `offset` is left
// untouched when the result is false.
bool Type::OffsetTo(const Type* to, ptrdiff_t& offset) const noexcept {
    ptrdiff_t acc = 0;
    for (const Type* t = this; t; t = t->base_) {
        if (t == to) {
            offset = acc;
            return true;
        }
        for (const Iface& i : t->interfaces_)
            if (i.type == to) {
                offset = acc + i.offset;
                return true;
            }
        acc += t->baseOffset_;
    }
    // Interfaces of interfaces: look one step through each declared interface.
    acc = 0;
    for (const Type* t = this; t; t = t->base_) {
        for (const Iface& i : t->interfaces_) {
            ptrdiff_t inner = 0;
            // The recursive call searches the interface's own bases and interfaces, so deeper
            // nesting is found too; its result is relative to the interface and is added to the
            // offset that leads there.
            if (i.type && i.type->OffsetTo(to, inner)) {
                offset = acc + i.offset + inner;
                return true;
            }
        }
        acc += t->baseOffset_;
    }
    return false;
}

bool Type::IsAssignableFrom(const Type* other) const noexcept {
    if (!other) return false;
    // The root type accepts any non-null type, value types and interfaces included.
    if (other == this || kind_ == TypeKind::Object) return true;
    for (const Type* t = other->base_; t; t = t->base_)
        if (t == this) return true;
    // allInterfaces_ already contains those of the bases, so there is no need to climb the chain
    // again here.
    if (kind_ == TypeKind::Interface)
        for (const Type* i : other->allInterfaces_)
            if (i == this) return true;
    return false;
}

bool Type::IsSubclassOf(const Type* other) const noexcept {
    for (const Type* t = base_; t; t = t->base_)
        if (t == other) return true;
    return false;
}

std::vector<const FieldInfo*> Type::GetFields(bool includeStatic) const {
    std::vector<const FieldInfo*> out;
    for (const Type* t = this; t; t = t->base_)
        for (const auto& f : t->fields_)
            if (includeStatic || !f->IsStatic()) out.push_back(f.get());
    return out;
}

// Unlike properties and methods, fields are not looked up in interfaces.
const FieldInfo* Type::GetField(std::string_view name) const noexcept {
    for (const Type* t = this; t; t = t->base_)
        if (auto it = t->fieldIndex_.find(name); it != t->fieldIndex_.end()) return it->second;
    return nullptr;
}

// Properties and methods: the class chain first, then the interfaces the
// type implements (a class need not register what its interface declares).
const PropertyInfo* Type::GetProperty(std::string_view name) const noexcept {
    for (const Type* t = this; t; t = t->base_)
        if (auto it = t->propertyIndex_.find(name); it != t->propertyIndex_.end()) return it->second;
    for (const Type* i : allInterfaces_)
        if (auto it = i->propertyIndex_.find(name); it != i->propertyIndex_.end()) return it->second;
    return nullptr;
}

const MethodInfo* Type::GetMethod(std::string_view name) const noexcept {
    for (const Type* t = this; t; t = t->base_)
        if (auto it = t->methodIndex_.find(name); it != t->methodIndex_.end()) return it->second;
    for (const Type* i : allInterfaces_)
        if (auto it = i->methodIndex_.find(name); it != i->methodIndex_.end()) return it->second;
    return nullptr;
}

// Nothing is filtered out, so a method registered on both a class and its interface appears twice,
// the class's entry first.
std::vector<const MethodInfo*> Type::GetMethods(std::string_view name) const {
    std::vector<const MethodInfo*> out;
    for (const Type* t = this; t; t = t->base_)
        for (const auto& m : t->methods_)
            if (m->Name() == name) out.push_back(m.get());
    for (const Type* i : allInterfaces_)
        for (const auto& m : i->methods_)
            if (m->Name() == name) out.push_back(m.get());
    return out;
}

const ConstructorInfo* Type::GetConstructor(std::span<const Type* const> params) const noexcept {
    // The four-iterator form of std::equal also compares the lengths, so an empty `params` matches
    // only a parameterless constructor. Types are compared by pointer, without any conversion.
    for (const auto& c : ctors_)
        if (std::equal(c->Parameters().begin(), c->Parameters().end(), params.begin(), params.end()))
            return c.get();
    return nullptr;
}

std::vector<Object> Type::GetCustomAttributes(bool inherit) const {
    std::vector<Object> out(attrs_.begin(), attrs_.end());
    if (!inherit) return out;
    for (const Type* t = base_; t; t = t->base_)
        for (const Object& a : t->attrs_) {
            const Type* at = a.GetType();
            if (!at->AttributeInherited()) continue;
            bool present = false;
            // `out` is filled from the nearest type outwards, so a single-use attribute found on a
            // derived class suppresses the same one on its bases. Only the exact attribute type
            // counts as a repeat.
            if (!at->AttributeAllowMultiple())
                for (const Object& o : out) present = present || o.GetType() == at;
            if (!present) out.push_back(a);
        }
    return out;
}

Object Type::GetCustomAttribute(const Type* attributeType, bool inherit) const {
    if (!attributeType) return {};
    // The type's own attributes match even when they are not inheritable; that flag matters only
    // for those found on the bases.
    for (const Object& a : attrs_)
        if (attributeType->IsAssignableFrom(a.GetType())) return a;
    if (!inherit) return {};
    for (const Type* t = base_; t; t = t->base_)
        for (const Object& a : t->attrs_)
            if (a.GetType()->AttributeInherited() && attributeType->IsAssignableFrom(a.GetType())) return a;
    return {};
}

Object Type::Default() const {
    switch (kind_) {
        case TypeKind::Primitive: {
            Object o = Object::FromInt(this, 0);
            return o;
        }
        case TypeKind::Enum: return Object::FromInt(this, 0);
        case TypeKind::Struct:
            if (ops_ && ops_->construct) {
                if (ops_->inlineStorage) {
                    // Inline values are built in this buffer first, so inlineStorage may be set
                    // only for types that fit InlineSize and need at most 8-byte alignment.
                    alignas(8) unsigned char buf[Object::InlineSize] = {};
                    ops_->construct(buf);
                    return Object::FromInline(this, buf, ops_->size);
                }
                return Object::FromBoxed(this, nullptr);
            }
            return {};
        default: return {};
    }
}

// Cuts the number where EnumFromInteger would refuse it: 300 for a Byte enum gives 44 here and a
// range error there.
Object Type::EnumValue(int64_t value) const {
    if (!enum_) throw ArgumentException("Type '" + fullName_ + "' is not an enum.");
    return Object::FromInt(this, enum_->Normalize(value));
}

Object Type::EnumFromInteger(const Object& number) const {
    if (!enum_) throw ArgumentException("Type '" + fullName_ + "' is not an enum.");
    __int128 v = 0;
    // A boxed value that is not an integer and an integer out of range are reported as different
    // errors, so the type is tested before the range.
    if (!detail::IntegerOf(number, v)) detail::ThrowCast(number, this);
    if (!enum_->Holds(v)) detail::ThrowEnumRange(number, this);
    return Object::FromInt(this, int64_t(v));
}

int64_t EnumToInteger(const Object& value) {
    const Type* t = value.GetType();
    // A null Object has no type and is reported as "null".
    if (!t || !t->IsEnum())
        throw InvalidCastException("'" + (t ? t->FullName() : std::string("null")) + "' is not an enum value.");
    return value.RawInt();
}

// The factory comes first because closed generic types and arrays are made by it, not by a
// registered constructor. Value types come next, so a struct gives its default without needing a
// constructor entry.
Object Type::CreateInstance() const {
    if (factory_) return factory_(this);
    if (IsValueType()) return Default();
    if (IsAbstract()) return {};
    if (defaultCtor_) return defaultCtor_->Invoke({});
    return {};
}

const Type* Type::MakeArrayType() const { return Registry::Instance().ArrayOf(this); }

}  // namespace rt

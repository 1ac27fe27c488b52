#pragma once
// rt::Object, the boxed value of the runtime.
//
// [SECTION] Object: null, an inline value (numbers, bool, char, enums, small
//           registered structs), a heap box (larger structs), a counted
//           reference (strings, class instances, collections, delegates) or
//           a weak reference to an externally owned object (engine objects).
// [SECTION] Instance: the base of counted classes that know their run-time type.
// [SECTION] Boxing<T>: how each C++ type boxes, unboxes and names its Type.
//
// Values compare by value, references by identity. Copying an Object holding
// a value copies the value (a heap box is cloned); copying a reference shares it.
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/Format.h"
#include "runtime/RefCounted.h"
#include "runtime/TypeErrors.h"

namespace rt {

class Type;
class Object;

// Family of externally owned objects (the engine's): the owner keeps them alive
// and answers whether an (address, id) pair still names a live object. An
// Object holding such a reference reads as null once the owner says no.
class IExternalOwner {
public:
    virtual ~IExternalOwner() = default;
    virtual bool IsAlive(const void* object, uint32_t id) const noexcept = 0;
};

enum class ObjectKind : uint8_t { Null, Value, Ref, Boxed, External };

namespace detail {
// A heap copy of a struct too big or not trivial enough to sit inline.
struct ValueBox;
struct StringBox final : RefCounted {
    explicit StringBox(std::string v) : value(std::move(v)) {}
    std::string value;
};
const Type* StringType() noexcept;
ValueBox* CloneBox(const ValueBox* box);
void FreeBox(ValueBox* box) noexcept;
void* BoxData(const ValueBox* box) noexcept;
ValueBox* MakeBox(const Type* type, const void* src);
[[noreturn]] void ThrowCast(const Object& from, const Type* to);
[[noreturn]] void ThrowUnregistered(const char* what);
// A readable C++ type name from a typeid name ("TQ::Unit").
std::string Demangle(const char* typeidName);
}  // namespace detail

class Object {
public:
    static constexpr size_t InlineSize = 16;

    Object() noexcept = default;
    Object(std::nullptr_t) noexcept {}
    Object(const Object& o) noexcept(false) : type_(o.type_), kind_(o.kind_), v_(NoInit{}) {
        CopyPayload(o);
        Retain();
    }
    Object(Object&& o) noexcept : type_(o.type_), kind_(o.kind_), v_(NoInit{}) {
        CopyPayload(o);
        o.Forget();
    }
    Object& operator=(const Object& o) {
        if (this != &o) {
            Object copy(o);
            swap(copy);
        }
        return *this;
    }
    Object& operator=(Object&& o) noexcept {
        if (this != &o) {
            Release();
            type_ = o.type_;
            kind_ = o.kind_;
            CopyPayload(o);
            o.Forget();
        }
        return *this;
    }
    ~Object() { Release(); }

    // Boxes any value that Boxing<T> knows: Object(5), Object("text"), Object(ref).
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Object> && !std::is_same_v<std::decay_t<T>, std::nullptr_t>)
    Object(T&& v);

    // Low-level makers used by Boxing<T> and the registry.
    static Object FromInline(const Type* type, const void* bytes, size_t size) noexcept {
        Object o;
        o.type_ = type;
        o.kind_ = ObjectKind::Value;
        uint64_t w[2] = {0, 0};
        std::memcpy(w, bytes, size);
        o.SetPayload(w[0], w[1]);
        return o;
    }
    static Object FromInt(const Type* type, int64_t v) noexcept {
        Object o;
        o.type_ = type;
        o.kind_ = ObjectKind::Value;
        o.SetPayload(uint64_t(v), 0);
        return o;
    }
    // A counted reference; `p` must address the object as `type` (the class
    // whose registration describes it), `rc` its count.
    static Object FromRef(const Type* type, void* p, const RefCounted* rc) noexcept {
        Object o;
        if (!p) return o;
        o.type_ = type;
        o.kind_ = ObjectKind::Ref;
        o.SetPayload(reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(rc));
        rc->AddRefCount();
        return o;
    }
    static Object FromBoxed(const Type* type, const void* src);
    // A weak reference to an externally owned object; `type` must carry an owner.
    static Object FromExternal(const Type* type, void* p, uint32_t id) noexcept {
        Object o;
        if (!p) return o;
        o.type_ = type;
        o.kind_ = ObjectKind::External;
        o.SetPayload(reinterpret_cast<uintptr_t>(p), id);
        return o;
    }
    static Object FromString(std::string s);

    // The run-time type; null for null (a destroyed external object keeps its type).
    const Type* GetType() const noexcept { return type_; }
    ObjectKind kind() const noexcept { return kind_; }
    // True for null and for an external object its owner has destroyed.
    bool IsNull() const noexcept {
        return kind_ == ObjectKind::Null || (kind_ == ObjectKind::External && !ExternalAlive());
    }
    explicit operator bool() const noexcept { return !IsNull(); }

    template <class T>
    bool Is() const;
    // Unboxes; a mismatch raises InvalidCastException, a null value type NullReferenceException.
    template <class T>
    T As() const;
    // The text of a boxed string without copying; raises on anything else.
    const std::string& StringRef() const;

    // Address of the held value or instance, viewed as `as` (a base class or
    // interface of the run-time type); null when `as` is not one of them.
    void* Address(const Type* as) const noexcept {
        if (as == type_ && as) return RawAddress();
        return AddressOfBase(as);
    }
    void* RawAddress() const noexcept {
        switch (kind_) {
            case ObjectKind::Value: return const_cast<unsigned char*>(v_.raw);
            case ObjectKind::Ref: return v_.ref.p;
            case ObjectKind::External: return v_.ext.p;
            case ObjectKind::Boxed: return detail::BoxData(v_.box);
            default: return nullptr;
        }
    }
    const RefCounted* Counted() const noexcept { return kind_ == ObjectKind::Ref ? v_.ref.rc : nullptr; }
    uint32_t ExternalId() const noexcept { return kind_ == ObjectKind::External ? v_.ext.id : 0; }
    int64_t RawInt() const noexcept { return v_.i; }
    const void* InlineBytes() const noexcept { return v_.raw; }

    // Value equality for values and strings, identity for references.
    bool Equals(const Object& o) const;
    size_t Hash() const;
    friend bool operator==(const Object& a, const Object& b) { return a.Equals(b); }
    friend bool operator==(const Object& a, std::nullptr_t) noexcept { return a.IsNull(); }

    // The text form: numbers as the runtime writes them, enums by name,
    // strings as they are, null as "", other objects by their ToString or full name.
    std::string ToString() const;

    void swap(Object& o) noexcept {
        std::swap(type_, o.type_);
        std::swap(kind_, o.kind_);
        Words a = LoadPayload(), b = o.LoadPayload();
        StorePayload(b);
        o.StorePayload(a);
    }

private:
    bool ExternalAlive() const noexcept;
    void* AddressOfBase(const Type* as) const noexcept;
    void Retain() {
        if (kind_ == ObjectKind::Ref) v_.ref.rc->AddRefCount();
        else if (kind_ == ObjectKind::Boxed) v_.box = detail::CloneBox(v_.box);
    }
    void Release() noexcept {
        if (kind_ == ObjectKind::Ref) v_.ref.rc->ReleaseRefCount();
        else if (kind_ == ObjectKind::Boxed) detail::FreeBox(v_.box);
    }
    // The payload is written and copied as one 16-byte unit. A payload written
    // in narrower pieces (a 4-byte int, two pointers) and then read whole by a
    // move cannot be forwarded from the store buffer: every move of a freshly
    // boxed value would wait for those stores to reach the cache.
    using Words = uint64_t __attribute__((vector_size(16), aligned(8)));
    struct NoInit {};
    Words LoadPayload() const noexcept {
        Words w;
        std::memcpy(&w, v_.raw, sizeof w);
        return w;
    }
    void StorePayload(Words w) noexcept { std::memcpy(v_.raw, &w, sizeof w); }
    // Whole words: the first at offset 0, the second at 8 (little-endian, so
    // a 32-bit id in the second word lies where `ext.id` reads it).
    static_assert(std::endian::native == std::endian::little);
    void SetPayload(uint64_t lo, uint64_t hi) noexcept { StorePayload(Words{lo, hi}); }
    void CopyPayload(const Object& o) noexcept { StorePayload(o.LoadPayload()); }
    void Forget() noexcept {
        type_ = nullptr;
        kind_ = ObjectKind::Null;
    }

    const Type* type_ = nullptr;
    ObjectKind kind_ = ObjectKind::Null;
    union Payload {
        int64_t i;
        detail::ValueBox* box;
        struct {
            void* p;
            const RefCounted* rc;
        } ref;
        struct {
            void* p;
            uint32_t id;
        } ext;
        alignas(8) unsigned char raw[InlineSize];
        Payload() : raw{} {}
        explicit Payload(NoInit) {}
    } v_;
};

// Base of counted classes made through the registry or rt::New: the instance
// remembers its registered run-time type, so boxing it through a base-class
// handle keeps the exact type.
class Instance : public RefCounted {
public:
    const Type* GetType() const noexcept { return rtType_; }
    void SetRuntimeType(const Type* t) noexcept { rtType_ = t; }

private:
    const Type* rtType_ = nullptr;
};

// ---------------------------------------------------------------------------
// [SECTION] Boxing<T>

// Slot of a registered C++ type; set when its registration runs.
template <class T>
struct TypeSlot {
    static inline std::atomic<const Type*> value{nullptr};
};

enum class Prim : uint8_t { None, Bool, Char, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Single, Double, Count };

namespace detail {
const Type* const* CoreTypes() noexcept;  // indexed by Prim; builds the core module on first use
// The primitive types by Prim for the hot paths, published once the core
// module is built; until then each entry holds &g_primUnbuilt, which no
// object's type equals.
extern const char g_primUnbuilt;
extern std::atomic<const void*> g_primTypes[size_t(Prim::Count)];
// The same types, written once before they are published: only for code
// that runs after the publishing by construction (the calls of methods
// registered after it), which may read them without synchronising.
extern const Type* g_primTypesPublished[size_t(Prim::Count)];
// The type if published, else &g_primUnbuilt: an exact-type test against it
// needs no guard.
inline const void* PrimTypeOrUnbuilt(Prim p) noexcept {
    return g_primTypes[size_t(p)].load(std::memory_order_acquire);
}
inline const Type* PrimType(Prim p) noexcept {
    const void* t = PrimTypeOrUnbuilt(p);
    if (t == &g_primUnbuilt) [[unlikely]]
        return CoreTypes()[size_t(p)];
    return static_cast<const Type*>(t);
}
const Type* SlotOrFramework(const std::atomic<const Type*>& slot) noexcept;
// Pointer adjustment from the registered type of an object to one of its bases.
bool IsAssignable(const Type* to, const Type* from) noexcept;
}  // namespace detail

template <class T> struct PrimOf { static constexpr Prim value = Prim::None; };
template <> struct PrimOf<bool> { static constexpr Prim value = Prim::Bool; };
template <> struct PrimOf<char16_t> { static constexpr Prim value = Prim::Char; };
template <> struct PrimOf<int8_t> { static constexpr Prim value = Prim::SByte; };
template <> struct PrimOf<uint8_t> { static constexpr Prim value = Prim::Byte; };
template <> struct PrimOf<int16_t> { static constexpr Prim value = Prim::Int16; };
template <> struct PrimOf<uint16_t> { static constexpr Prim value = Prim::UInt16; };
template <> struct PrimOf<int32_t> { static constexpr Prim value = Prim::Int32; };
template <> struct PrimOf<uint32_t> { static constexpr Prim value = Prim::UInt32; };
template <> struct PrimOf<long> { static constexpr Prim value = Prim::Int64; };
template <> struct PrimOf<unsigned long> { static constexpr Prim value = Prim::UInt64; };
template <> struct PrimOf<long long> { static constexpr Prim value = Prim::Int64; };
template <> struct PrimOf<unsigned long long> { static constexpr Prim value = Prim::UInt64; };
template <> struct PrimOf<float> { static constexpr Prim value = Prim::Single; };
template <> struct PrimOf<double> { static constexpr Prim value = Prim::Double; };

template <class T, class = void>
struct Boxing;

// True for class types with a Boxing of their own (handles), so the struct rule
// below leaves them alone.
template <class T>
struct HasOwnBoxing : std::false_type {};
template <class T>
struct HasOwnBoxing<Ref<T>> : std::true_type {};

template <class T>
const Type* TypeOf() {
    return Boxing<std::remove_cvref_t<T>>::GetType();
}

// Numbers, bool and char: inline, exact type on unboxing (as the managed runtime does).
template <class T>
struct Boxing<T, std::enable_if_t<PrimOf<T>::value != Prim::None>> {
    static const Type* GetType() noexcept { return detail::PrimType(PrimOf<T>::value); }
    static Object Box(T v) noexcept { return Object::FromInline(GetType(), &v, sizeof v); }
    static bool Is(const Object& o) noexcept { return o.GetType() == GetType(); }
    static T Unbox(const Object& o) {
        if (o.GetType() != GetType()) {
            if (o.kind() == ObjectKind::Null) throw NullReferenceException();
            detail::ThrowCast(o, GetType());
        }
        T v;
        std::memcpy(&v, o.InlineBytes(), sizeof v);
        return v;
    }
};

namespace detail {
// The value of a boxed integer (SByte to UInt64); false for anything else.
bool IntegerOf(const Object& o, __int128& value) noexcept;
template <class I>
bool Fits(__int128 v) noexcept {
    return v >= __int128(std::numeric_limits<I>::min()) && v <= __int128(std::numeric_limits<I>::max());
}
[[noreturn]] void ThrowEnumRange(const Object& from, const Type* to);
}  // namespace detail

// Enums registered with rt::Enum<E>: inline as their 64-bit value. An enum
// also unboxes from a boxed integer whose value its underlying type holds
// (the serializer and stored data give enums as numbers); a number out of
// that range raises OverflowException.
template <class T>
struct Boxing<T, std::enable_if_t<std::is_enum_v<T>>> {
    static const Type* GetType() noexcept { return detail::SlotOrFramework(TypeSlot<T>::value); }
    static Object Box(T v) {
        const Type* t = GetType();
        if (!t) detail::ThrowUnregistered(typeid(T).name());
        return Object::FromInt(t, int64_t(v));
    }
    static bool Is(const Object& o) noexcept { return o.GetType() && o.GetType() == GetType(); }
    static T Unbox(const Object& o) {
        if (Is(o)) return static_cast<T>(o.RawInt());
        if (o.kind() == ObjectKind::Null) throw NullReferenceException();
        __int128 v = 0;
        if (!detail::IntegerOf(o, v)) detail::ThrowCast(o, GetType());
        if (!detail::Fits<std::underlying_type_t<T>>(v)) detail::ThrowEnumRange(o, GetType());
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
    }
};

template <>
struct Boxing<std::string> {
    static const Type* GetType() noexcept { return detail::StringType(); }
    static Object Box(std::string v) { return Object::FromString(std::move(v)); }
    static bool Is(const Object& o) noexcept { return o.GetType() == GetType(); }
    // Null reads as the empty text.
    static std::string Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return {};
        return o.StringRef();
    }
};
// A text that may be null: the form of message fields, where a null text
// and an empty one are different values. Its run-time type is the string
// type, so code reaching the field by name sees a string or null.
template <>
struct HasOwnBoxing<std::optional<std::string>> : std::true_type {};
template <>
struct Boxing<std::optional<std::string>> {
    static const Type* GetType() noexcept { return detail::StringType(); }
    static Object Box(const std::optional<std::string>& v) { return v ? Object::FromString(*v) : Object(); }
    static Object Box(std::optional<std::string>&& v) {
        return v ? Object::FromString(std::move(*v)) : Object();
    }
    static bool Is(const Object& o) noexcept { return o.GetType() == GetType(); }
    // Null reads as no text.
    static std::optional<std::string> Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return std::nullopt;
        return o.StringRef();
    }
};
template <>
struct Boxing<std::string_view> {
    static const Type* GetType() noexcept { return detail::StringType(); }
    static Object Box(std::string_view v) { return Object::FromString(std::string(v)); }
    static bool Is(const Object& o) noexcept { return o.GetType() == GetType(); }
    // A view of the boxed text, valid while the Object lives.
    static std::string_view Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return {};
        return o.StringRef();
    }
};
template <>
struct Boxing<const char*> {
    static const Type* GetType() noexcept { return detail::StringType(); }
    static Object Box(const char* v) { return v ? Object::FromString(v) : Object(); }
};
template <size_t N>
struct Boxing<char[N]> {
    static const Type* GetType() noexcept { return detail::StringType(); }
    static Object Box(const char* v) { return Object::FromString(v); }
};

// Counted classes: Ref<T> of any registered class.
template <class T>
struct Boxing<Ref<T>> {
    static const Type* GetType() noexcept { return detail::SlotOrFramework(TypeSlot<T>::value); }
    static Object Box(const Ref<T>& r) {
        if (!r) return {};
        if constexpr (std::is_base_of_v<Instance, T>) {
            if (const Type* t = static_cast<const Instance*>(r.get())->GetType())
                return Object::FromRef(t, dynamic_cast<void*>(const_cast<std::remove_cv_t<T>*>(r.get())), r.get());
        }
        const Type* t = GetType();
        if (!t) detail::ThrowUnregistered(typeid(T).name());
        return Object::FromRef(t, const_cast<std::remove_cv_t<T>*>(r.get()), r.get());
    }
    static bool Is(const Object& o) noexcept { return o.GetType() && detail::IsAssignable(GetType(), o.GetType()); }
    // Null unboxes to a null handle; an instance of an unrelated type raises.
    static Ref<T> Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return {};
        const Type* t = GetType();
        void* p = t ? o.Address(t) : nullptr;
        if (!p || o.kind() != ObjectKind::Ref) detail::ThrowCast(o, t);
        return Ref<T>(static_cast<T*>(p));
    }
};

namespace detail {
bool HasExternalOwner(const Type* t) noexcept;
[[noreturn]] void ThrowNotExternal(const Type* t);
}  // namespace detail

// Pointers to plain classes that are neither counted nor polymorphic and
// whose registration names an outside owner (.External): boxed as weak
// references that read as null once the owner says the object is gone
// (the application object, the runtime's own types).
template <class T>
struct Boxing<T*, std::enable_if_t<std::is_class_v<T> && !std::is_polymorphic_v<T> &&
                                   !std::is_base_of_v<RefCounted, T>>> {
    static const Type* GetType() noexcept { return detail::SlotOrFramework(TypeSlot<std::remove_cv_t<T>>::value); }
    static Object Box(T* p) {
        if (!p) return {};
        const Type* t = GetType();
        if (!t) detail::ThrowUnregistered(typeid(T).name());
        if (!detail::HasExternalOwner(t)) detail::ThrowNotExternal(t);
        return Object::FromExternal(t, const_cast<std::remove_cv_t<T>*>(p), 0);
    }
    static bool Is(const Object& o) noexcept { return o.kind() == ObjectKind::External && o.GetType() == GetType(); }
    // Null, or an object its owner has let go, unboxes to null.
    static T* Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return nullptr;
        if (!Is(o)) detail::ThrowCast(o, GetType());
        return o.IsNull() ? nullptr : static_cast<T*>(o.RawAddress());
    }
};

template <>
struct Boxing<Object> {
    static const Type* GetType() noexcept;  // System.Object
    static Object Box(const Object& o) { return o; }
    static bool Is(const Object&) noexcept { return true; }
    static Object Unbox(const Object& o) { return o; }
};

// Classes owned outside the runtime (engine objects): only their type is
// known here; their owner boxes them with Object::FromExternal.
template <class T>
struct Boxing<T, std::enable_if_t<std::is_class_v<T> && std::is_polymorphic_v<T> &&
                                  !std::is_base_of_v<RefCounted, T> && !HasOwnBoxing<T>::value>> {
    static const Type* GetType() noexcept { return detail::SlotOrFramework(TypeSlot<T>::value); }
};

// Registered structs: inline when small and trivially copyable, else a heap box.
template <class T>
struct Boxing<T, std::enable_if_t<std::is_class_v<T> && !std::is_polymorphic_v<T> && std::is_copy_constructible_v<T> &&
                                  !std::is_base_of_v<RefCounted, T> && !HasOwnBoxing<T>::value>> {
    static constexpr bool Inline = sizeof(T) <= Object::InlineSize && alignof(T) <= 8 &&
                                   std::is_trivially_copyable_v<T>;
    static const Type* GetType() noexcept { return detail::SlotOrFramework(TypeSlot<T>::value); }
    static Object Box(const T& v) {
        const Type* t = GetType();
        if (!t) detail::ThrowUnregistered(typeid(T).name());
        if constexpr (Inline) return Object::FromInline(t, &v, sizeof v);
        else return Object::FromBoxed(t, &v);
    }
    static bool Is(const Object& o) noexcept { return o.GetType() && o.GetType() == GetType(); }
    static T Unbox(const Object& o) {
        if (!Is(o)) {
            if (o.kind() == ObjectKind::Null) throw NullReferenceException();
            detail::ThrowCast(o, GetType());
        }
        return *static_cast<const T*>(o.RawAddress());
    }
    // The held value in place (for calls that take it by reference).
    static const T& Ref(const Object& o) {
        if (!Is(o)) {
            if (o.kind() == ObjectKind::Null) throw NullReferenceException();
            detail::ThrowCast(o, GetType());
        }
        return *static_cast<const T*>(o.RawAddress());
    }
};

template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Object> && !std::is_same_v<std::decay_t<T>, std::nullptr_t>)
Object::Object(T&& v) : Object(Boxing<std::remove_cvref_t<T>>::Box(std::forward<T>(v))) {}

template <class T>
bool Object::Is() const {
    return Boxing<std::remove_cvref_t<T>>::Is(*this);
}
template <class T>
T Object::As() const {
    return Boxing<std::remove_cvref_t<T>>::Unbox(*this);
}

// rt::New<T>(args): a counted instance that knows its registered type.
template <class T, class... A>
Ref<T> New(A&&... a) {
    Ref<T> r = MakeRef<T>(std::forward<A>(a)...);
    if constexpr (std::is_base_of_v<Instance, T>) r->SetRuntimeType(TypeOf<Ref<T>>());
    return r;
}

// Objects print in composite formats by their text form; numbers honour the
// format item ("{0:X2}", "{0:F2}").
template <>
struct Formatter<Object> {
    static void Append(std::string& out, const Object& value, std::string_view spec);
};

}  // namespace rt

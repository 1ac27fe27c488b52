#pragma once
// The runtime's generic containers, closed at run time from a descriptor:
// T[] (rt::Array), List<T> (rt::List) and Dictionary<K,V> (rt::Dictionary).
// Each instance keeps its elements boxed, so one C++ class serves every
// element type, and code that learns the element type only at run time (the
// serializer, the JSON mapping, the network codec) fills them through the
// erased interface. ArrayOf<T>, ListOf<T> and DictionaryOf<K,V> are typed
// handles over the same objects for C++ code and registered fields.
#include <span>
#include <unordered_map>
#include <vector>

#include "runtime/Object.h"

namespace rt {

namespace detail {
struct ObjectHash {
    size_t operator()(const Object& o) const { return o.Hash(); }
};
struct ObjectEq {
    bool operator()(const Object& a, const Object& b) const { return a.Equals(b); }
};
// A value fit for a slot of `element`: null where a reference may be null,
// the exact type for value types. Raises ArgumentException otherwise.
void CheckElement(const Type* element, const Object& value);
[[noreturn]] void ThrowIndex(size_t index, size_t count);
}  // namespace detail

// The erased list view shared by arrays and lists.
class IList : public Instance {
public:
    virtual const Type* ElementType() const noexcept = 0;
    virtual size_t Count() const noexcept = 0;
    virtual Object Get(size_t index) const = 0;  // raises IndexOutOfRangeException
    virtual void Set(size_t index, const Object& value) = 0;
};

// A fixed-length array. Elements start at the element type's default.
// Arrays of a primitive element type (numbers, bool, char) keep their
// elements packed, ElementSize() bytes each: a byte[] costs a byte per
// element and is read in place through Data(). Other arrays box each element.
class Array final : public IList {
public:
    // A length too large to address raises ArgumentOutOfRangeException.
    static Ref<Array> New(const Type* element, size_t length);
    const Type* ElementType() const noexcept override { return element_; }
    size_t Count() const noexcept override { return count_; }
    Object Get(size_t index) const override;
    void Set(size_t index, const Object& value) override;

    // Packed arrays: the bytes of the elements; null for boxed arrays.
    bool IsPacked() const noexcept { return elementSize_ != 0; }
    size_t ElementSize() const noexcept { return elementSize_; }
    const void* Data() const noexcept { return elementSize_ ? bytes_.data() : nullptr; }
    void* Data() noexcept { return elementSize_ ? bytes_.data() : nullptr; }

private:
    Array(const Type* element, size_t length);
    const Type* element_;
    size_t count_;
    size_t elementSize_ = 0;
    std::vector<unsigned char> bytes_;  // packed elements
    std::vector<Object> items_;         // boxed elements
};

// A capacity is a hint: at most ReserveLimit elements are reserved up front
// (capacities come from stored data), the rest grows as elements arrive.
inline constexpr size_t ReserveLimit = 1u << 16;

class List final : public IList {
public:
    static Ref<List> New(const Type* element, size_t capacity = 0);
    const Type* ElementType() const noexcept override { return element_; }
    size_t Count() const noexcept override { return items_.size(); }
    Object Get(size_t index) const override;
    void Set(size_t index, const Object& value) override;
    void Add(const Object& value);
    // Adds `n` copies of the value (checked once).
    void AddCopies(size_t n, const Object& value);
    void Insert(size_t index, const Object& value);
    void RemoveAt(size_t index);
    void Clear() noexcept { items_.clear(); }
    void Reserve(size_t n) { items_.reserve(n); }
    // The elements in place, for code that fills a list of a known element
    // type in bulk: whatever it stores must pass the checks Set makes.
    std::span<Object> Elements() noexcept { return items_; }

private:
    explicit List(const Type* element) : element_(element) {}
    const Type* element_;
    std::vector<Object> items_;
};

// Entries keep the order they were added in; removing one keeps the others' order.
class Dictionary final : public Instance {
public:
    struct Entry {
        Object key;
        Object value;
    };
    static Ref<Dictionary> New(const Type* key, const Type* value, size_t capacity = 0);
    const Type* KeyType() const noexcept { return key_; }
    const Type* ValueType() const noexcept { return value_; }
    size_t Count() const noexcept { return entries_.size(); }
    const Entry& At(size_t index) const { return entries_.at(index); }
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    // Adds or replaces. A null key raises ArgumentException.
    void Set(const Object& key, const Object& value);
    // Adds; an existing key raises ArgumentException.
    void Add(const Object& key, const Object& value);
    bool TryGetValue(const Object& key, Object& value) const;
    const Object& Get(const Object& key) const;  // raises for a missing key
    bool ContainsKey(const Object& key) const { return index_.count(key) != 0; }
    bool Remove(const Object& key);
    void Clear() noexcept;

private:
    Dictionary(const Type* key, const Type* value) : key_(key), value_(value) {}
    const Type* key_;
    const Type* value_;
    std::vector<Entry> entries_;
    std::unordered_map<Object, size_t, detail::ObjectHash, detail::ObjectEq> index_;
};

// The container an Object holds, checked: null when it holds none of that
// kind (or is null). Use these instead of casting an Object's address.
IList* AsIList(const Object& o) noexcept;  // an array or a list
Array* AsArray(const Object& o) noexcept;
List* AsList(const Object& o) noexcept;
Dictionary* AsDictionary(const Object& o) noexcept;

// Closed types, made once per element type and shared by every module.
const Type* ArrayTypeOf(const Type* element);
const Type* ListTypeOf(const Type* element);
const Type* DictionaryTypeOf(const Type* key, const Type* value);

// ---------------------------------------------------------------------------
// Typed handles. A default-made handle is null; New() makes an empty container.

template <class T>
class ListOf {
public:
    ListOf() = default;
    explicit ListOf(Ref<List> raw) : raw_(std::move(raw)) {}
    static ListOf New(size_t capacity = 0) { return ListOf(List::New(TypeOf<T>(), capacity)); }
    static const Type* GetType() { return ListTypeOf(TypeOf<T>()); }
    explicit operator bool() const noexcept { return bool(raw_); }
    size_t Count() const noexcept { return raw_ ? raw_->Count() : 0; }
    T operator[](size_t i) const { return Live().Get(i).template As<T>(); }
    void Set(size_t i, const T& v) { Live().Set(i, Object(v)); }
    void Add(const T& v) { Live().Add(Object(v)); }
    void Clear() { Live().Clear(); }
    const Ref<List>& Raw() const noexcept { return raw_; }

private:
    List& Live() const {
        if (!raw_) throw NullReferenceException();
        return *raw_;
    }
    Ref<List> raw_;
};

template <class T>
class ArrayOf {
    static constexpr bool Packed = PrimOf<T>::value != Prim::None;  // elements in place

public:
    ArrayOf() = default;
    explicit ArrayOf(Ref<Array> raw) : raw_(std::move(raw)) {}
    static ArrayOf New(size_t length) { return ArrayOf(Array::New(TypeOf<T>(), length)); }
    static const Type* GetType() { return ArrayTypeOf(TypeOf<T>()); }
    explicit operator bool() const noexcept { return bool(raw_); }
    size_t Count() const noexcept { return raw_ ? raw_->Count() : 0; }
    T operator[](size_t i) const {
        if constexpr (Packed) return Span()[Checked(i)];
        else return Live().Get(i).template As<T>();
    }
    void Set(size_t i, const T& v) {
        if constexpr (Packed) Span()[Checked(i)] = v;
        else Live().Set(i, Object(v));
    }
    // The elements in place (primitive element types only).
    std::span<T> Span() const
        requires Packed
    {
        Array& a = Live();
        return {static_cast<T*>(a.Data()), a.Count()};
    }
    const Ref<Array>& Raw() const noexcept { return raw_; }

private:
    size_t Checked(size_t i) const {
        if (i >= Live().Count()) detail::ThrowIndex(i, Live().Count());
        return i;
    }
    Array& Live() const {
        if (!raw_) throw NullReferenceException();
        return *raw_;
    }
    Ref<Array> raw_;
};

template <class K, class V>
class DictionaryOf {
public:
    DictionaryOf() = default;
    explicit DictionaryOf(Ref<Dictionary> raw) : raw_(std::move(raw)) {}
    static DictionaryOf New(size_t capacity = 0) {
        return DictionaryOf(Dictionary::New(TypeOf<K>(), TypeOf<V>(), capacity));
    }
    static const Type* GetType() { return DictionaryTypeOf(TypeOf<K>(), TypeOf<V>()); }
    explicit operator bool() const noexcept { return bool(raw_); }
    size_t Count() const noexcept { return raw_ ? raw_->Count() : 0; }
    void Set(const K& k, const V& v) { Live().Set(Object(k), Object(v)); }
    bool TryGetValue(const K& k, V& v) const {
        Object o;
        if (!Live().TryGetValue(Object(k), o)) return false;
        v = o.template As<V>();
        return true;
    }
    V operator[](const K& k) const { return Live().Get(Object(k)).template As<V>(); }
    const Ref<Dictionary>& Raw() const noexcept { return raw_; }

private:
    Dictionary& Live() const {
        if (!raw_) throw NullReferenceException();
        return *raw_;
    }
    Ref<Dictionary> raw_;
};

template <class T>
struct HasOwnBoxing<ListOf<T>> : std::true_type {};
template <class T>
struct HasOwnBoxing<ArrayOf<T>> : std::true_type {};
template <class K, class V>
struct HasOwnBoxing<DictionaryOf<K, V>> : std::true_type {};

namespace detail {
template <class H, class Raw>
struct HandleBoxing {
    static const Type* GetType() { return H::GetType(); }
    static Object Box(const H& h) { return h.Raw() ? Object(h.Raw()) : Object(); }
    static bool Is(const Object& o) { return o.GetType() == GetType(); }
    static H Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return H();
        if (o.GetType() != GetType()) ThrowCast(o, GetType());
        return H(Ref<Raw>(static_cast<Raw*>(o.RawAddress())));
    }
};
}  // namespace detail

template <class T>
struct Boxing<ListOf<T>> : detail::HandleBoxing<ListOf<T>, List> {};
template <class T>
struct Boxing<ArrayOf<T>> : detail::HandleBoxing<ArrayOf<T>, Array> {};
template <class K, class V>
struct Boxing<DictionaryOf<K, V>> : detail::HandleBoxing<DictionaryOf<K, V>, Dictionary> {};

}  // namespace rt

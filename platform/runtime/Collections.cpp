/*
 * Builds and edits arrays, lists and dictionaries whose element types are known only at run time.
 * The static New functions refuse a null type, construct the container and then stamp it with its
 * closed type from the registry. Writes made through Set, Add, AddCopies and Insert go through
 * CheckElement before anything is stored, so a rejected value leaves the container as it was. The
 * As... functions go the other way: they read the stamped type of an Object to decide which
 * container class it may be cast to.
 */
#include "runtime/Collections.h"

#include <algorithm>
#include <cstring>

#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace rt {

namespace detail {

// Null is settled first, because the assignability test below needs the value's own type.
void CheckElement(const Type* element, const Object& value) {
    if (value.kind() == ObjectKind::Null) {
        if (element->IsValueType())
            throw ArgumentException("The value \"null\" is not of type \"" + element->FullName() + "\".");
        return;
    }
    if (!element->IsAssignableFrom(value.GetType()))
        throw ArgumentException("The value \"" + value.ToString() + "\" is not of type \"" + element->FullName() +
                                "\" and cannot be used in this generic collection.");
}

void ThrowIndex(size_t index, size_t count) {
    throw IndexOutOfRangeException("Index " + std::to_string(index) + " was out of range (count " +
                                   std::to_string(count) + ").");
}

namespace {
// Bytes per element in packed storage. Zero means the type is not packed, and Array then keeps
// boxed Objects instead.
size_t PackedSize(const Type* element) noexcept {
    switch (element->PrimitiveKind()) {
        case Prim::Bool:
        case Prim::SByte:
        case Prim::Byte: return 1;
        case Prim::Char:
        case Prim::Int16:
        case Prim::UInt16: return 2;
        case Prim::Int32:
        case Prim::UInt32:
        case Prim::Single: return 4;
        case Prim::Int64:
        case Prim::UInt64:
        case Prim::Double: return 8;
        default: return 0;
    }
}
}  // namespace

}  // namespace detail

Array::Array(const Type* element, size_t length)
    : element_(element), count_(length), elementSize_(element->IsPrimitive() ? detail::PackedSize(element) : 0) {
    const size_t unit = elementSize_ ? elementSize_ : sizeof(Object);
    // Dividing the limit avoids computing length * unit, which could wrap to a small number and
    // pass. With a max_size of 2^63-1 and 8-byte elements, the longest length allowed is 2^60-1.
    if (length > std::vector<unsigned char>().max_size() / unit)
        throw ArgumentOutOfRangeException("array length " + std::to_string(length) + " is too large.");
    if (elementSize_) {
        bytes_.assign(length * elementSize_, 0);  // zero is every primitive's default
        return;
    }
    // The fresh slots are null, which suits reference elements. Value-type elements may not be
    // null, so the loop below gives them their default.
    items_.resize(length);
    if (element->IsValueType()) {
        Object zero = element->Default();
        for (auto& o : items_) o = zero;
    }
}

Ref<Array> Array::New(const Type* element, size_t length) {
    if (!element) throw ArgumentException("Value cannot be null. (Parameter 'elementType')");
    Ref<Array> a(new Array(element, length));
    a->SetRuntimeType(ArrayTypeOf(element));
    return a;
}

Object Array::Get(size_t index) const {
    if (index >= count_) detail::ThrowIndex(index, count_);
    // Boxes a copy of the packed bytes: index 3 of an Int32 array reads bytes 12 to 15.
    if (elementSize_) return Object::FromInline(element_, &bytes_[index * elementSize_], elementSize_);
    return items_[index];
}

void Array::Set(size_t index, const Object& value) {
    if (index >= count_) detail::ThrowIndex(index, count_);
    // Must come before the memcpy: it rules out null and foreign types, so the value's inline
    // bytes really are one element of this array.
    detail::CheckElement(element_, value);
    if (elementSize_) std::memcpy(&bytes_[index * elementSize_], value.InlineBytes(), elementSize_);
    else items_[index] = value;
}

Ref<List> List::New(const Type* element, size_t capacity) {
    if (!element) throw ArgumentException("Value cannot be null. (Parameter 'elementType')");
    Ref<List> l(new List(element));
    l->items_.reserve(std::min(capacity, ReserveLimit));
    l->SetRuntimeType(ListTypeOf(element));
    return l;
}

Object List::Get(size_t index) const {
    if (index >= items_.size()) detail::ThrowIndex(index, items_.size());
    return items_[index];
}

void List::Set(size_t index, const Object& value) {
    if (index >= items_.size()) detail::ThrowIndex(index, items_.size());
    detail::CheckElement(element_, value);
    items_[index] = value;
}

void List::Add(const Object& value) {
    detail::CheckElement(element_, value);
    items_.push_back(value);
}

void List::AddCopies(size_t n, const Object& value) {
    detail::CheckElement(element_, value);
    items_.insert(items_.end(), n, value);
}

void List::Insert(size_t index, const Object& value) {
    // An index equal to the count is allowed and appends: with 3 items, 3 is accepted and 4
    // raises.
    if (index > items_.size()) detail::ThrowIndex(index, items_.size());
    detail::CheckElement(element_, value);
    items_.insert(items_.begin() + ptrdiff_t(index), value);
}

void List::RemoveAt(size_t index) {
    if (index >= items_.size()) detail::ThrowIndex(index, items_.size());
    items_.erase(items_.begin() + ptrdiff_t(index));
}

Ref<Dictionary> Dictionary::New(const Type* key, const Type* value, size_t capacity) {
    if (!key || !value) throw ArgumentException("Value cannot be null. (Parameter 'keyType' or 'valueType')");
    Ref<Dictionary> d(new Dictionary(key, value));
    d->entries_.reserve(std::min(capacity, ReserveLimit));
    d->index_.reserve(std::min(capacity, ReserveLimit));
    d->SetRuntimeType(DictionaryTypeOf(key, value));
    return d;
}

void Dictionary::Set(const Object& key, const Object& value) {
    // CheckElement lets null through for reference key types, so null keys are refused here.
    if (key.IsNull()) throw ArgumentException("Value cannot be null. (Parameter 'key')");
    detail::CheckElement(key_, key);
    detail::CheckElement(value_, value);
    // Replacing a value keeps the entry's position and its original key object.
    if (auto it = index_.find(key); it != index_.end()) {
        entries_[it->second].value = value;
        return;
    }
    // The index maps each key to its position in entries_, so the size is read before the push
    // that fills that position.
    index_.emplace(key, entries_.size());
    entries_.push_back({key, value});
}

void Dictionary::Add(const Object& key, const Object& value) {
    // A null key skips the lookup and is left for Set to refuse.
    if (!key.IsNull() && index_.count(key))
        throw ArgumentException("An item with the same key has already been added. Key: " + key.ToString());
    Set(key, value);
}

// On a miss, the caller's value is left untouched.
bool Dictionary::TryGetValue(const Object& key, Object& value) const {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    value = entries_[it->second].value;
    return true;
}

// The reference points into entries_, so adding or removing entries can invalidate it.
const Object& Dictionary::Get(const Object& key) const {
    auto it = index_.find(key);
    if (it == index_.end())
        throw IndexOutOfRangeException("The given key '" + key.ToString() + "' was not present in the dictionary.");
    return entries_[it->second].value;
}

bool Dictionary::Remove(const Object& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + ptrdiff_t(at));
    // Entries behind the removed one moved down a place, so their positions follow. Removing B
    // from A=0, B=1, C=2 leaves A=0, C=1. This makes removal linear in the number of entries.
    for (auto& [k, i] : index_)
        if (i > at) --i;
    return true;
}

void Dictionary::Clear() noexcept {
    entries_.clear();
    index_.clear();
}

namespace {
// Closed container types are made only by the registry, and each kind holds
// exactly one C++ class, so the type decides the cast.
RefCounted* CountedOf(const Object& o) noexcept {
    return o.kind() == ObjectKind::Ref ? const_cast<RefCounted*>(o.Counted()) : nullptr;
}
const Type* ListDefinition() noexcept {
    // Looked up by name once, on first use; later calls reuse the pointer.
    static const Type* def = Registry::Instance().Core().FindType("System.Collections.Generic.List`1");
    return def;
}
const Type* DictionaryDefinition() noexcept {
    static const Type* def = Registry::Instance().Core().FindType("System.Collections.Generic.Dictionary`2");
    return def;
}
}  // namespace

Array* AsArray(const Object& o) noexcept {
    RefCounted* rc = CountedOf(o);
    // Testing rc first keeps a null Object from reaching the type dereference.
    return rc && o.GetType()->IsArray() ? static_cast<Array*>(rc) : nullptr;
}
List* AsList(const Object& o) noexcept {
    RefCounted* rc = CountedOf(o);
    // Comparing the generic definition matches a list of any element type.
    return rc && o.GetType()->GenericTypeDefinition() == ListDefinition() ? static_cast<List*>(rc) : nullptr;
}
IList* AsIList(const Object& o) noexcept {
    if (Array* a = AsArray(o)) return a;
    return AsList(o);
}
Dictionary* AsDictionary(const Object& o) noexcept {
    RefCounted* rc = CountedOf(o);
    return rc && o.GetType()->GenericTypeDefinition() == DictionaryDefinition() ? static_cast<Dictionary*>(rc)
                                                                                 : nullptr;
}

// Handle unboxing compares these types by pointer, so the same element must keep yielding the same
// Type.
const Type* ArrayTypeOf(const Type* element) { return Registry::Instance().ArrayOf(element); }
const Type* ListTypeOf(const Type* element) { return Registry::Instance().ListOf(element); }
const Type* DictionaryTypeOf(const Type* key, const Type* value) {
    return Registry::Instance().DictionaryOf(key, value);
}

}  // namespace rt

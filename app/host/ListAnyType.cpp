/*
 * Stores lists, arrays and dictionaries as a null marker, a count and length-prefixed elements,
 * and reads them back. Lists and arrays share IListAnyType's reading and writing and differ in how
 * Create makes the container; they also store the element's kind flag. The constructors pick the
 * element codecs through BinarySerializable::GetByType. For plain numbers in a plain byte stream,
 * WriteDirect and MergeDirect work on the storage itself and must keep to the same byte layout as
 * the general loops, which take over when they return false.
 */
#include "app/host/ListAnyType.h"

#include <cstring>
#include <exception>
#include <span>

#include "app/host/BinarySerializable.h"
#include "app/host/DictionaryType.h"
#include "app/host/ILHelp.h"
#include "app/host/RLStream.h"
#include "app/host/SerializeSupport.h"
#include "core/log/Log.h"
#include "runtime/TypeErrors.h"

namespace zel {

namespace {

// The elements of a list or packed array of exactly T, in place; empty
// spans when the storage is of another kind.
template <class T>
struct Storage {
    std::span<rt::Object> boxed;
    T* packed = nullptr;
    // Kept apart from the pointers because an empty list is usable storage too.
    bool ok = false;
};
// The element type must be exactly T, since the direct paths copy raw bytes. A packed array must
// also have elements of sizeof(T) bytes; anything else leaves ok false.
template <class T>
Storage<T> StorageOf(rt::IList* list) {
    Storage<T> s;
    const rt::Type* element = rt::TypeOf<T>();
    if (list->ElementType() != element) return s;
    if (auto* l = dynamic_cast<rt::List*>(list)) {
        s.boxed = l->Elements();
        s.ok = true;
    } else if (auto* a = dynamic_cast<rt::Array*>(list); a && a->IsPacked() && a->ElementSize() == sizeof(T)) {
        s.packed = static_cast<T*>(a->Data());
        s.ok = true;
    }
    return s;
}

}  // namespace

template <detail::Direct D>
bool IListAnyType::WriteDirect(rt::IList* list, detail::WRIStream& stream) {
    using T = typename detail::DirectType<D>::type;
    const Storage<T> storage = StorageOf<T>(list);
    // Nothing has been written yet, so the caller can still run its general loop without repeating
    // bytes.
    if (!storage.ok) return false;
    zel::WRStream& out = stream;
    const rt::Type* element = rt::TypeOf<T>();
    const size_t count = list->Count();
    for (size_t i = 0; i < count; ++i) {
        T v{};
        if (storage.packed) {
            v = storage.packed[i];
        } else {
            const rt::Object& e = storage.boxed[i];
            // A boxed element may be null or of another type, and its inline bytes must not be
            // copied as a T then.
            if (e.GetType() != element || e.kind() != rt::ObjectKind::Value) {
                // Not a plain value: the codec says what is wrong with it.
                RLStream length(stream);
                elementTypeSerialize->WriteTo(e, stream);
                length.Dispose();
                continue;
            }
            std::memcpy(&v, e.InlineBytes(), sizeof v);
        }
        // A number's length is known before it is written (and below 128).
        out.WriteByte(uint8_t(detail::ValueSize<D>(v)));
        detail::WriteValue<D>(v, out);
    }
    return true;
}

template <detail::Direct D>
bool IListAnyType::MergeDirect(rt::IList* list, int32_t count, IStream& stream, detail::WRIStream& bytes) {
    using T = typename detail::DirectType<D>::type;
    const Storage<T> storage = StorageOf<T>(list);
    // Returns before the read position moves, so the general loop can start at the first element.
    // The count must match because the storage below is indexed without further checks.
    if (!storage.ok || list->Count() != size_t(count)) return false;
    zel::WRStream& in = bytes;
    const uint8_t* buf = in.Buffer().data();
    // The write position ends the readable bytes. Inside an enclosing record it is lowered to that
    // record's end, so a direct read cannot run into the next one.
    const int32_t limit = in.WritePos();
    int32_t pos = in.ReadPos();
    const rt::Type* element = rt::TypeOf<T>();
    for (int32_t i = 0; i < count; ++i) {
        // The usual element: a one-byte length and a value that fills its
        // window as the codec reads it.
        if (pos < limit) {
            const int32_t length = buf[pos];
            T v{};
            // A length of 0x80 or more is not a one-byte prefix. The value must also fit before
            // the limit: with pos 10 and limit 13, two bytes follow the prefix, so length 2 passes
            // and 3 does not.
            if (length < 0x80 && length <= limit - pos - 1 && detail::RawValue<D>(buf + pos + 1, length, v)) {
                if (storage.packed) storage.packed[i] = v;
                else storage.boxed[size_t(i)] = rt::Object::FromInline(element, &v, sizeof v);
                // Steps over the prefix and the value: from pos 10 a length of 2 leads to 13.
                pos += 1 + length;
                continue;
            }
        }
        // Anything else takes the codec's way, which logs a value that fails
        // to read and raises for a length that leaves no way on.
        in.ReadPos(pos);
        rt::Object current = list->Get(size_t(i));
        RLStream::MergeFrom(*elementTypeSerialize, stream, current);
        try {
            list->Set(size_t(i), current);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        // The codec's way moved the stream itself, so the local position has to catch up.
        pos = in.ReadPos();
    }
    // Direct reads advance only the local position; without this the stream would still stand at
    // an earlier element.
    in.ReadPos(pos);
    return true;
}

// A null list is the single byte 0. Otherwise 1, the element's kind flag and the count come first,
// then each element behind its own length.
void IListAnyType::WriteTo(const rt::Object& value, IStream& stream) {
    if (value.IsNull()) {
        stream.WriteByte(0);
        return;
    }
    rt::IList* list = detail::ListOf(value);
    if (!list) throw rt::InvalidCastException("not a list: " + value.GetType()->FullName());
    detail::NestingGuard nesting;
    const size_t count = list->Count();
    stream.WriteByte(1);
    stream.WriteByte(elementTypeSerialize->typeFlag());
    stream.WriteVarInt32(int32_t(count));
    // Strings are left to the general loop, as the direct paths rely on one-byte lengths and
    // fixed-size values.
    if (elementDirect != detail::Direct::None && elementDirect != detail::Direct::String) {
        if (detail::WRIStream* bytes = detail::PlainBytes(stream)) {
            const bool done = detail::VisitDirect(elementDirect, [&](auto d) {
                constexpr detail::Direct D = decltype(d)::value;
                // Keeps the String case from being instantiated; false sends it to the general
                // loop.
                if constexpr (D == detail::Direct::String) return false;
                else return WriteDirect<D>(list, *bytes);
            });
            if (done) return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // Each element gets its own length, closed by Dispose before the next one begins. This is
        // what lets a reader skip elements whose type it does not expect.
        RLStream length(stream);
        elementTypeSerialize->WriteTo(list->Get(i), stream);
        length.Dispose();
    }
}

// Fills an existing list of the right length in place and otherwise replaces it. Elements whose
// codec differs from the stored kind are skipped.
void IListAnyType::MergeFrom(rt::Object& value, IStream& stream) {
    if (stream.ReadByte() == 0) {
        value = rt::Object();
        return;
    }
    detail::NestingGuard nesting;
    const uint8_t elementFlag = stream.ReadByte();
    // Checked before Create, so a damaged count raises instead of causing a huge allocation: 5
    // elements cannot fit in 4 readable bytes.
    const int32_t count = stream.ReadVarInt32();
    // Every element has at least its length byte.
    if (count < 0 || count > stream.ReadSize())
        throw InvalidProtocolBufferException("list of " + std::to_string(count) + " elements in " +
                                             std::to_string(stream.ReadSize()) + " bytes");
    if (elementFlag != elementTypeSerialize->typeFlag()) {
        // The value keeps what it held, but every element is stepped over so that the stream ends
        // up behind the list.
        for (int32_t i = 0; i < count; ++i) RLStream::Next(stream);
        return;
    }
    rt::IList* list = detail::ListOf(value);
    // Both loops below store by index, so the list must already have exactly count elements.
    if (!list || list->Count() != size_t(count)) {
        value = Create(count);
        list = detail::ListOf(value);
        if (!list) throw rt::NullReferenceException("the list could not be made");
    }
    if (elementDirect != detail::Direct::None && elementDirect != detail::Direct::String) {
        if (detail::WRIStream* bytes = detail::PlainBytes(stream)) {
            const bool done = detail::VisitDirect(elementDirect, [&](auto d) {
                constexpr detail::Direct D = decltype(d)::value;
                if constexpr (D == detail::Direct::String) return false;
                else return MergeDirect<D>(list, count, stream, *bytes);
            });
            if (done) return;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        // The present element goes to the codec, which can fill the object it holds instead of
        // making a new one.
        rt::Object current = list->Get(size_t(i));
        // A damaged length prefix leaves no way to the next element: it ends
        // the list (and the record holding it).
        RLStream::MergeFrom(*elementTypeSerialize, stream, current);
        // A list that refuses a value loses only that element; reading goes on with the next.
        try {
            list->Set(size_t(i), current);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

bool IListAnyType::IsEquals(const rt::Object& x, const rt::Object& y) {
    rt::IList* a = detail::ListOf(x);
    rt::IList* b = detail::ListOf(y);
    // When either side is not a list, only two nulls are equal, so null differs from an empty
    // list.
    if (!a || !b) return a == b && x.IsNull() && y.IsNull();
    if (a->Count() != b->Count()) return false;
    detail::NestingGuard nesting;
    for (size_t i = 0; i < a->Count(); ++i)
        if (!BinarySerializable::IsEquip(a->Get(i), b->Get(i))) return false;
    return true;
}

// The codec and the direct kind are chosen once here and used for every array of this type.
ArrayAnyType::ArrayAnyType(const rt::Type* arrayType_) : arrayType(arrayType_), elementType(arrayType_->ElementType()) {
    elementTypeSerialize = BinarySerializable::GetByType(elementType);
    elementDirect = detail::DirectOf(elementType, elementTypeSerialize);
}

rt::Object ArrayAnyType::Create(int32_t lenght) { return detail::MakeArray(elementType, lenght); }

ListAnyType::ListAnyType(const rt::Type* listType_)
    : listType(listType_), elementType(IL::Help::GetElementByList(listType_)) {
    if (!elementType) throw rt::ArgumentException("not a generic list: " + listType_->FullName());
    elementTypeSerialize = BinarySerializable::GetByType(elementType);
    elementDirect = detail::DirectOf(elementType, elementTypeSerialize);
    Init();
}

// Makes the value that Create copies into new lists. For reference types it stays null, so their
// codecs start from null; a failure is logged and leaves it null as well.
void ListAnyType::Init() {
    try {
        if (elementType->IsValueType()) elementDefaultValue = detail::CreateDefault(elementType);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

// Returns a list that already holds lenght default elements, because MergeFrom sets by index and
// does not append. A failure is logged and gives null, which MergeFrom turns into an exception.
rt::Object ListAnyType::Create(int32_t lenght) {
    try {
        rt::Object made = detail::MakeList(listType, lenght);
        rt::IList* list = detail::ListOf(made);
        auto* l = dynamic_cast<rt::List*>(list);
        if (!l) throw rt::InvalidCastException("not a list: " + listType->FullName());
        if (lenght > 0) l->AddCopies(size_t(lenght), elementDefaultValue);
        return made;
    } catch (...) {
        Log::Exception(std::current_exception());
        return {};
    }
}

// ---------------------------------------------------------------------------

DictionaryType::DictionaryType(const rt::Type* type_, const rt::FieldInfo* fieldInfo) : type(type_) {
    IL::Help::GetDictionaryKVType(type_, fieldInfo, keyType, valueType);
    if (!keyType || !valueType) throw rt::ArgumentException("not a generic dictionary: " + type_->FullName());
    keyTypeSerialize = BinarySerializable::GetByType(keyType);
    valueTypeSerialize = BinarySerializable::GetByType(valueType);
    // One default of these types can serve all entries. Other types need a new object per entry,
    // since a codec may fill the object it is given and entries would then share it.
    auto shareable = [](const rt::Type* t) { return t->IsValueType() || t->Kind() == rt::TypeKind::String; };
    if (shareable(keyType)) keyDefault_ = detail::CreateDefault(keyType);
    if (shareable(valueType)) valueDefault_ = detail::CreateDefault(valueType);
}

// A null shared default means that the type is not shareable or has no default, so one is created
// for this entry.
rt::Object DictionaryType::NewDefault(const rt::Type* t, const rt::Object& shared) const {
    return shared.IsNull() ? detail::CreateDefault(t) : shared;
}

void DictionaryType::WriteTo(const rt::Object& value, IStream& stream) {
    if (value.IsNull()) {
        stream.WriteByte(0);
        return;
    }
    rt::Dictionary* dict = detail::DictionaryOf(value);
    if (!dict) throw rt::InvalidCastException("not a dictionary: " + value.GetType()->FullName());
    detail::NestingGuard nesting;
    stream.WriteByte(1);
    stream.WriteVarInt32(int32_t(dict->Count()));
    for (const rt::Dictionary::Entry& e : dict->Entries()) {
        {
            // The inner scope ends the key's length window before the value's begins.
            RLStream length(stream);
            keyTypeSerialize->WriteTo(e.key, stream);
            length.Dispose();
        }
        RLStream length(stream);
        valueTypeSerialize->WriteTo(e.value, stream);
        length.Dispose();
    }
}

// Merges into an existing dictionary without clearing it, so keys that the stream does not contain
// stay.
void DictionaryType::MergeFrom(rt::Object& value, IStream& stream) {
    if (stream.ReadByte() == 0) {
        value = rt::Object();
        return;
    }
    detail::NestingGuard nesting;
    // Half the readable bytes bounds the count: 9 bytes can hold at most 4 entries.
    const int32_t count = stream.ReadVarInt32();
    // Every entry has at least its two length bytes.
    if (count < 0 || count > stream.ReadSize() / 2)
        throw InvalidProtocolBufferException("dictionary of " + std::to_string(count) + " entries in " +
                                             std::to_string(stream.ReadSize()) + " bytes");
    if (value.IsNull()) value = detail::MakeDictionary(type, count);
    rt::Dictionary* dict = detail::DictionaryOf(value);
    if (!dict) throw rt::InvalidCastException("not a dictionary: " + value.GetType()->FullName());
    for (int32_t i = 0; i < count; ++i) {
        // Key and item start from defaults, not from what the dictionary already holds under that
        // key.
        rt::Object key = NewDefault(keyType, keyDefault_);
        rt::Object item = NewDefault(valueType, valueDefault_);
        RLStream::MergeFrom(*keyTypeSerialize, stream, key);
        RLStream::MergeFrom(*valueTypeSerialize, stream, item);
        dict->Set(key, item);
    }
}

bool DictionaryType::IsEquals(const rt::Object& x, const rt::Object& y) {
    rt::Dictionary* a = detail::DictionaryOf(x);
    rt::Dictionary* b = detail::DictionaryOf(y);
    if (!a || !b) return a == b && x.IsNull() && y.IsNull();
    if (a->Count() != b->Count()) return false;
    detail::NestingGuard nesting;
    // With equal counts and unique keys, finding each key of one side in the other is enough;
    // order does not matter.
    for (const rt::Dictionary::Entry& e : a->Entries()) {
        rt::Object other;
        if (!b->TryGetValue(e.key, other)) return false;
        if (!BinarySerializable::IsEquip(e.value, other)) return false;
    }
    return true;
}

}  // namespace zel

#pragma once
// zel::BinarySerializable: the tagged binary serializer. Every field travels
// as a record of a kind flag, its name and a length-prefixed value, so bytes
// written by an earlier version of a class still read: records are matched to
// fields by name and kind, a record that no longer fits is skipped, and a
// field without a record keeps its value. Reading merges into an existing
// object and creates only what is missing.
//
// One codec per type full name, chosen by GetByType and kept until Release
// (which the hot-type registry runs whenever it is rebuilt). Main thread only.
//
// zel::MonoSerialize: the entry points of hosted components, whose bytes
// travel with a list of engine objects.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/host/DefaultStream.h"
#include "app/host/ITypeSerialize.h"
#include "app/host/MonoStream.h"
#include "runtime/Stream.h"
#include "runtime/Type.h"

namespace zel {


class BinarySerializable {
public:
    // Makes the engine-object and `object` codecs and registers the base codecs.
    static void Init();
    // Adds a codec for T (kind flag, writer, reader; the text functions are
    // accepted and not kept) under T's full name; a name already registered
    // raises rt::ArgumentException.
    template <class T>
    static void Reg(uint8_t typeFlag, void (*writeTo)(const T&, IStream&), T (*mergeFrom)(IStream&),
                    std::string (*writeToS)(const T&) = nullptr, T (*mergeFromS)(std::string_view) = nullptr);
    // Drops every codec (those of earlier hot types included) and runs Init again.
    static void Release();

    // The codec of a type; made on first use and kept under the full name.
    static ITypeSerialize* GetByType(const rt::Type* type);
    static ITypeSerialize* GetByFieldInfo(const rt::FieldInfo* field);
    static ITypeSerialize* GetByInstance(const rt::Object& obj) { return GetByType(obj.GetType()); }
    // A codec registered under the name, or null.
    static ITypeSerialize* Find(std::string_view fullName);
    static ITypeSerialize* orrinObjectSerialize();
    static ITypeSerialize* objectSerialize();

    // ---- writing (failures travel to the caller)
    // A new DefaultStream of 512 bytes holding the value form of `obj` by its run-time type.
    static DefaultStream WriteTo(const rt::Object& obj);
    static std::vector<uint8_t> WriteToBytes(const rt::Type* type, const rt::Object& obj);
    static IStream& WriteTo(const rt::Object& obj, IStream& stream);
    static IStream& WriteTo(const rt::Type* type, const rt::Object& obj, IStream& stream);

    // ---- reading (failures are logged)
    // Merges one value form into `obj` with the codec of `type`; returns the
    // possibly created, filled, replaced or nulled object. Nothing happens
    // when the stream has nothing to read.
    static rt::Object MergeFrom(const rt::Type* type, rt::Object obj, IStream& stream);
    // Merges into `obj` by its run-time type (a null `obj` raises); a
    // replacement made by the codec is not passed back.
    static void MergeFrom(const rt::Object& obj, IStream& stream);
    // A new object of `type` read from the bytes; as far as it was built when
    // an error stopped it, or null.
    static rt::Object MergeFromBytes(const rt::Type* type, std::span<const uint8_t> bytes);

    // Value comparison: true when either side is null, false for different
    // run-time types, else the codec's comparison.
    static bool IsEquip(const rt::Object& x, const rt::Object& y);

    // A reader over the rest of the reader's stream.
    static DefaultStream CreateReaderStream(rt::BinaryReader& reader);

private:
    static void Add(std::string fullName, std::unique_ptr<ITypeSerialize> codec);
};

class MonoSerialize {
public:
    // A new MonoStream of 512 bytes with a new engine-object list, holding the
    // value form of `obj`; the caller keeps its bytes and its list.
    static MonoStream WriteTo(const rt::Object& obj);
    // Merges `bytes` (with their engine objects) into `obj`; nothing for no bytes.
    static void MergeFrom(const rt::Object& obj, std::span<const uint8_t> bytes, const rt::Ref<rt::List>& objs);
};

}  // namespace zel

#include "app/host/Serialize.h"

namespace zel {
template <class T>
void BinarySerializable::Reg(uint8_t typeFlag, void (*writeTo)(const T&, IStream&), T (*mergeFrom)(IStream&),
                             std::string (*writeToS)(const T&), T (*mergeFromS)(std::string_view)) {
    const rt::Type* t = rt::TypeOf<T>();
    if (!t) throw rt::ArgumentException("an unregistered type");
    Add(t->FullName(), std::make_unique<Serialize<T>>(typeFlag, writeTo, mergeFrom, writeToS, mergeFromS));
}
}  // namespace zel

#include "app/host/BinarySerializable.h"

#include <exception>
#include <unordered_map>

#include "app/host/AnyTypeSerialize.h"
#include "app/host/DictionaryType.h"
#include "app/host/EnumTypeSerialize.h"
#include "app/host/ILHelp.h"
#include "app/host/ILSerializable.h"
#include "app/host/ListAnyType.h"
#include "app/host/OrrinObjectSerialize.h"
#include "app/host/RefType.h"
#include "app/host/RefTypeSerialize.h"
#include "app/host/SerializeAttributes.h"
#include "app/host/SerializeSupport.h"
#include "app/host/SmartSerializer.h"
#include "app/host/Str2Enum.h"
#include "core/log/Log.h"
#include "engine/math/Vector.h"
#include "runtime/DateTime.h"
#include "runtime/TypeErrors.h"

namespace zel {

namespace {

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct State {
    // Codecs by type full name, and the same codecs by type for the common lookup.
    std::unordered_map<std::string, std::unique_ptr<ITypeSerialize>, NameHash, std::equal_to<>> AllTypes;
    std::unordered_map<const rt::Type*, ITypeSerialize*> byType;
    std::unordered_map<const rt::FieldInfo*, std::unique_ptr<ITypeSerialize>> RefTypes;
    std::unique_ptr<ITypeSerialize> orrinObjectSerialize;
    std::unique_ptr<ITypeSerialize> objectSerialize;
    bool inited = false;
};

State& MakeState();
State& S() {
    static State& s = MakeState();
    return s;
}

State& MakeState() {
    static State s;
    // The hot-type registry drops every codec whenever it is rebuilt.
    IL::Help::AddReleaseHook([] { BinarySerializable::Release(); });
    IL::Help::AddReleaseHook([] { Str2Enum::Release(); });
    return s;
}

// The state with the base codecs registered (made on first use).
State& Live() {
    State& s = S();
    if (!s.inited) {
        s.inited = true;
        BinarySerializable::Init();
    }
    return s;
}

}  // namespace

void BinarySerializable::Add(std::string fullName, std::unique_ptr<ITypeSerialize> codec) {
    State& s = S();
    if (s.AllTypes.contains(fullName))
        throw rt::ArgumentException("An item with the same key has already been added. Key: " + fullName);
    s.AllTypes.emplace(std::move(fullName), std::move(codec));
}

void BinarySerializable::Init() {
    State& s = S();
    s.inited = true;
    s.orrinObjectSerialize = std::make_unique<OrrinObjectSerialize>();
    s.objectSerialize = std::make_unique<ObjectSerialize>();
    using engine::Vector2Int;
    using engine::Vector3Int;
    Reg<int32_t>(TypeFlags::intType, [](const int32_t& v, IStream& o) { o.WriteVarInt32(v); },
                 [](IStream& i) { return i.ReadVarInt32(); });
    Reg<uint32_t>(TypeFlags::uintType, [](const uint32_t& v, IStream& o) { o.WriteVarUInt32(v); },
                  [](IStream& i) { return i.ReadVarUInt32(); });
    Reg<int8_t>(TypeFlags::sbyteType, [](const int8_t& v, IStream& o) { o.WriteSByte(v); },
                [](IStream& i) { return i.ReadSByte(); });
    Reg<uint8_t>(TypeFlags::byteType, [](const uint8_t& v, IStream& o) { o.WriteByte(v); },
                 [](IStream& i) { return i.ReadByte(); });
    Reg<char16_t>(TypeFlags::charType, [](const char16_t& v, IStream& o) { o.WriteChar(v); },
                  [](IStream& i) { return i.ReadChar(); });
    Reg<int64_t>(TypeFlags::longType, [](const int64_t& v, IStream& o) { o.WriteVarInt64(v); },
                 [](IStream& i) { return i.ReadVarInt64(); });
    Reg<uint64_t>(TypeFlags::ulongType, [](const uint64_t& v, IStream& o) { o.WriteVarUInt64(v); },
                  [](IStream& i) { return i.ReadVarUInt64(); });
    Reg<int16_t>(TypeFlags::shortType, [](const int16_t& v, IStream& o) { o.WriteShort(v); },
                 [](IStream& i) { return i.ReadShort(); });
    Reg<uint16_t>(TypeFlags::ushortType, [](const uint16_t& v, IStream& o) { o.WriteUShort(v); },
                  [](IStream& i) { return i.ReadUShort(); });
    Reg<float>(TypeFlags::floatType, [](const float& v, IStream& o) { o.WriteFloat(v); },
               [](IStream& i) { return i.ReadFloat(); });
    Reg<double>(TypeFlags::doubleType, [](const double& v, IStream& o) { o.WriteDouble(v); },
                [](IStream& i) { return i.ReadDouble(); });
    Reg<rt::DateTime>(TypeFlags::DateTimeType, [](const rt::DateTime& v, IStream& o) { o.WriteLong(v.Ticks()); },
                      [](IStream& i) { return rt::DateTime(i.ReadLong()); });
    Reg<std::string>(TypeFlags::stringType, [](const std::string& v, IStream& o) { o.WriteString(v); },
                     [](IStream& i) { return i.ReadString(); });
    Reg<bool>(TypeFlags::boolType, [](const bool& v, IStream& o) { o.WriteByte(v ? 1 : 0); },
              [](IStream& i) { return i.ReadByte() != 0; });
    Reg<Vector2Int>(TypeFlags::vector2Int,
                    [](const Vector2Int& v, IStream& o) {
                        o.WriteInt32(v.x);
                        o.WriteInt32(v.y);
                    },
                    [](IStream& i) {
                        Vector2Int v;
                        v.x = i.ReadInt32();
                        v.y = i.ReadInt32();
                        return v;
                    });
    Reg<Vector3Int>(TypeFlags::vector3Int,
                    [](const Vector3Int& v, IStream& o) {
                        o.WriteInt32(v.x);
                        o.WriteInt32(v.y);
                        o.WriteInt32(v.z);
                    },
                    [](IStream& i) {
                        Vector3Int v;
                        v.x = i.ReadInt32();
                        v.y = i.ReadInt32();
                        v.z = i.ReadInt32();
                        return v;
                    });
}

void BinarySerializable::Release() {
    State& s = S();
    s.orrinObjectSerialize.reset();
    s.RefTypes.clear();
    s.byType.clear();
    s.AllTypes.clear();
    Init();
}

ITypeSerialize* BinarySerializable::orrinObjectSerialize() { return Live().orrinObjectSerialize.get(); }
ITypeSerialize* BinarySerializable::objectSerialize() { return Live().objectSerialize.get(); }

ITypeSerialize* BinarySerializable::Find(std::string_view fullName) {
    State& s = Live();
    auto it = s.AllTypes.find(fullName);
    return it == s.AllTypes.end() ? nullptr : it->second.get();
}

ITypeSerialize* BinarySerializable::GetByType(const rt::Type* type) {
    if (!type) throw rt::NullReferenceException("no type to serialize");
    State& s = Live();
    if (auto it = s.byType.find(type); it != s.byType.end()) return it->second;
    if (ITypeSerialize* known = Find(type->FullName())) {
        s.byType.emplace(type, known);
        return known;
    }
    static const rt::Type* smart = rt::TypeOf<rt::Ref<SmartAttribute>>();
    static const rt::Type* agent = rt::TypeOf<rt::Ref<KethraAgent>>();
    static const rt::Type* enumString = rt::TypeOf<rt::Ref<EnumString>>();
    ITypeSerialize* codec = nullptr;
    std::unique_ptr<ITypeSerialize> made;
    if (detail::IsEngineObjectType(type)) {
        codec = orrinObjectSerialize();
    } else if (type == rt::TypeOf<rt::Object>()) {
        codec = objectSerialize();
    } else if (type->IsEnum()) {
        if (type->IsDefined(enumString, false)) made = std::make_unique<EnumStringTypeSerialize>(type);
        else made = std::make_unique<EnumTypeSerialize>(type);
    } else if (type->IsArray()) {
        made = std::make_unique<ArrayAnyType>(type);
    } else if (IL::Help::isListType(type)) {
        made = std::make_unique<ListAnyType>(type);
    } else if (IL::Help::isDictionaryType(type)) {
        made = std::make_unique<DictionaryType>(type, nullptr);
    } else if (type->IsDefined(smart, false)) {
        made = std::make_unique<SmartSerializer>(
            type, std::make_unique<AnyTypeSerialize>(type, IL::Help::GetSerializeField(type)));
    } else if (type->IsDefined(agent, false)) {
        made = std::make_unique<KethraAgentSerialize>(type);
    } else {
        made = std::make_unique<AnyTypeSerialize>(type, IL::Help::GetSerializeField(type));
    }
    if (made) {
        // Making an element codec never comes back to this type, so the name
        // is still free; were it not, the first codec would be kept.
        auto it = s.AllTypes.try_emplace(type->FullName(), std::move(made)).first;
        codec = it->second.get();
    }
    // The shared engine-object and `object` codecs are found by type only.
    s.byType[type] = codec;
    return codec;
}

ITypeSerialize* BinarySerializable::GetByFieldInfo(const rt::FieldInfo* field) {
    if (!field) throw rt::NullReferenceException("no field to serialize");
    static const rt::Type* refType = rt::TypeOf<rt::Ref<RefType>>();
    static const rt::Type* ilSerializable = rt::TypeOf<rt::Ref<ILSerializable>>();
    if (field->FieldType() != refType) return GetByType(field->FieldType());
    State& s = Live();
    if (auto it = s.RefTypes.find(field); it != s.RefTypes.end()) return it->second.get();
    rt::Object attr = field->GetCustomAttribute(ilSerializable);
    if (attr.IsNull()) return &AnyRefTypeSerialize::instance;
    const std::string& name = attr.As<rt::Ref<ILSerializable>>()->typeName;
    const rt::Type* held = detail::FindType(name, false);
    if (!held) throw rt::ArgumentException("type:" + name + " not find!");
    auto codec = std::make_unique<RefTypeSerialize>(held);
    ITypeSerialize* p = codec.get();
    s.RefTypes.emplace(field, std::move(codec));
    return p;
}

DefaultStream BinarySerializable::WriteTo(const rt::Object& obj) {
    DefaultStream stream(512);
    GetByInstance(obj)->WriteTo(obj, stream);
    return stream;
}

std::vector<uint8_t> BinarySerializable::WriteToBytes(const rt::Type* type, const rt::Object& obj) {
    DefaultStream stream(512);
    GetByType(type)->WriteTo(obj, stream);
    return stream.GetBytes();
}

IStream& BinarySerializable::WriteTo(const rt::Object& obj, IStream& stream) {
    GetByInstance(obj)->WriteTo(obj, stream);
    return stream;
}

IStream& BinarySerializable::WriteTo(const rt::Type* type, const rt::Object& obj, IStream& stream) {
    GetByType(type)->WriteTo(obj, stream);
    return stream;
}

rt::Object BinarySerializable::MergeFrom(const rt::Type* type, rt::Object obj, IStream& stream) {
    if (stream.ReadSize() <= 0) return obj;
    try {
        GetByType(type)->MergeFrom(obj, stream);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    return obj;
}

void BinarySerializable::MergeFrom(const rt::Object& obj, IStream& stream) {
    ITypeSerialize* codec = GetByInstance(obj);
    if (stream.ReadSize() <= 0) return;
    rt::Object value = obj;
    try {
        codec->MergeFrom(value, stream);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

rt::Object BinarySerializable::MergeFromBytes(const rt::Type* type, std::span<const uint8_t> bytes) {
    rt::Object value;
    try {
        DefaultStream stream = DefaultStream::CreateReader(bytes);
        GetByType(type)->MergeFrom(value, stream);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    return value;
}

bool BinarySerializable::IsEquip(const rt::Object& x, const rt::Object& y) {
    if (x.IsNull() || y.IsNull()) return true;
    if (x.GetType() != y.GetType()) return false;
    return GetByType(x.GetType())->IsEquals(x, y);
}

DefaultStream BinarySerializable::CreateReaderStream(rt::BinaryReader& reader) {
    rt::Stream& s = reader.BaseStream();
    const int64_t left = s.Length() - s.Position();
    std::vector<uint8_t> bytes(size_t(left > 0 ? left : 0));
    size_t done = 0;
    while (done < bytes.size()) {
        const int32_t n = s.Read(std::span<uint8_t>(bytes).subspan(done));
        if (n <= 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return DefaultStream::CreateReader(std::move(bytes));
}

// ---------------------------------------------------------------------------

MonoStream MonoSerialize::WriteTo(const rt::Object& obj) {
    MonoStream stream(512, MonoStream::NewObjectList());
    BinarySerializable::WriteTo(obj, stream);
    return stream;
}

void MonoSerialize::MergeFrom(const rt::Object& obj, std::span<const uint8_t> bytes, const rt::Ref<rt::List>& objs) {
    if (bytes.empty()) return;
    MonoStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()), objs);
    stream.WritePos(stream.size());
    BinarySerializable::MergeFrom(obj, stream);
}

}  // namespace zel

/*
 * Turns the received protocol description into lookup tables and picks the codec for a flag or a
 * value. Describe unpacks the bytes in two steps and hands them to DescribeRecords, which lets
 * TypeDef::valueOf or EnumDef::valueOf read each known record. Those resolve names through
 * NetProto::Help, so its tables must be filled first. The two stores own the definitions, while
 * the maps by name, code and run-time type only point into them. Field lookups are left until a
 * field is first used and are then published to other threads through atomics.
 */
#include "net/codec/Description.h"

#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>

#include "core/log/Log.h"
#include "net/NetLimits.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/Proxies.h"
#include "net/codec/QuickLZ.h"
#include "runtime/Format.h"
#include "runtime/DateTime.h"
#include "runtime/TypeErrors.h"

namespace BF::Network {

// ---------------------------------------------------------------------------
// Fields and records

namespace {
// The unboxed form of a field: its run-time type and its storage agree.
FieldStorage StorageOf(const rt::FieldInfo& field) {
    // Both the run-time type and the C++ storage have to match. An Int32 field stored as anything
    // but int32_t stays Boxed, because unboxed access would treat its memory as the wrong type.
    const rt::Type* type = field.FieldType();
    const std::type_info& storage = field.StorageType();
    if (!type) return FieldStorage::Boxed;
    if (type->Kind() == rt::TypeKind::String) {
        if (storage == typeid(std::string)) return FieldStorage::Text;
        if (storage == typeid(std::optional<std::string>)) return FieldStorage::NullableText;
        return FieldStorage::Boxed;
    }
    if (!type->IsPrimitive()) return FieldStorage::Boxed;
    switch (type->PrimitiveKind()) {
        case rt::Prim::Int32:
            return storage == typeid(int32_t) ? FieldStorage::Int32 : FieldStorage::Boxed;
        case rt::Prim::Int64:
            return storage == typeid(int64_t) ? FieldStorage::Int64 : FieldStorage::Boxed;
        case rt::Prim::Single:
            return storage == typeid(float) ? FieldStorage::Single : FieldStorage::Boxed;
        case rt::Prim::Double:
            return storage == typeid(double) ? FieldStorage::Double : FieldStorage::Boxed;
        case rt::Prim::Bool:
            return storage == typeid(bool) ? FieldStorage::Bool : FieldStorage::Boxed;
        default:
            return FieldStorage::Boxed;
    }
}
}  // namespace

// The first type to arrive keeps the slot, and later calls change nothing. The offset is written
// before the release store, so a reader that sees its type in storageOffset also sees the matching
// offset.
void FieldDef::setStorageOffset(const rt::Type* type, ptrdiff_t offset) {
    std::lock_guard lock(lock_);
    if (offsetType_.load(std::memory_order_relaxed)) return;
    offset_ = offset;
    offsetType_.store(type, std::memory_order_release);
}

// The slow path of Init. The flag is tested again under the lock because two threads may both have
// found it unset.
const rt::FieldInfo* FieldDef::InitOnce(const rt::Type* type) {
    std::lock_guard lock(lock_);
    if (!isInit_.load(std::memory_order_relaxed)) {
        const rt::FieldInfo* field = type ? type->GetField(name) : nullptr;
        // A static or non-public field counts as missing, so Init answers null for it.
        if (field && (field->IsStatic() || !field->IsPublic())) field = nullptr;
        fieldInfo_ = field;
        storage_ = field ? StorageOf(*field) : FieldStorage::Boxed;
        // Set last, so that a reader who sees the flag also sees fieldInfo_ and storage_. It is
        // set after a failed lookup too, which makes a null answer final.
        isInit_.store(true, std::memory_order_release);
    }
    return fieldInfo_;
}

namespace {

// The length is signed, so a text holds at most 32767 bytes; the length bytes FF FF read as -1 and
// raise.
std::string ReadText(ProtocolByteBuffer& in) {
    const int16_t length = in.readShort();
    if (length < 0) throw CodecException(rt::Format("protocol description: text length {0} is negative", length));
    return in.readString(length);
}

// Leaves the position where ReadText would leave it, without building a string.
void SkipText(ProtocolByteBuffer& in) {
    const int16_t length = in.readShort();
    if (length < 0) throw CodecException(rt::Format("protocol description: text length {0} is negative", length));
    in.ReadCheck(length);
    in.Position(in.Position() + length);
}

// A count of texts (each at least its 2-byte length) that the bytes left can hold.
int16_t ReadCount(ProtocolByteBuffer& in) {
    // Bounds the count before callers reserve memory for it. With 8 bytes left a count of 4
    // passes, while 5 would need at least 10 bytes and raises.
    const int16_t count = in.readShort();
    if (count < 0 || int64_t(count) * 2 > in.Remaining())
        throw CodecException(
            rt::Format("protocol description: count {0} with {1} bytes left", count, in.Remaining()));
    return count;
}

void WriteText(ProtocolByteBuffer& out, const std::string& text) {
    // The limit is in bytes and matches ReadText: a length of 0x8000 would be read back as
    // negative.
    if (text.size() > 0x7FFF) throw CodecException("protocol description: text longer than 32767 bytes");
    out.writeShort(int16_t(text.size()));
    out.writeBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 0, int(text.size()));
}

}  // namespace

std::unique_ptr<TypeDef> TypeDef::valueOf(ProtocolByteBuffer& in) {
    // Read as signed and then widened, so the code bytes FF FF become -1 in the tables.
    const int16_t code = in.readShort();
    std::string name = ReadText(in);
    const rt::Type* type = NetProto::Help::GetByDef(name);
    // An enumeration found under a type record's name counts as unresolved.
    if (type && type->IsEnum()) type = nullptr;
    const int16_t count = ReadCount(in);
    if (!type) {
        // The field names must still be consumed, or the next record would be read from the middle
        // of this one.
        for (int i = 0; i < count; ++i) SkipText(in);
        return nullptr;
    }
    auto def = std::make_unique<TypeDef>();
    def->code = code;
    def->type = std::move(name);
    def->type_ = type;
    def->fields.reserve(size_t(count));
    for (int i = 0; i < count; ++i) def->fields.push_back(FieldDef::valueOf(i, ReadText(in)));
    return def;
}

// Builds a definition from parts the caller already has. Nothing is looked up or checked here, and
// each field's code is again its position in the list.
std::unique_ptr<TypeDef> TypeDef::valueOf(int32_t code, std::string name, const rt::Type* type,
                                          const std::vector<std::string>& fields) {
    auto def = std::make_unique<TypeDef>();
    def->code = code;
    def->type = std::move(name);
    def->type_ = type;
    for (size_t i = 0; i < fields.size(); ++i) def->fields.push_back(FieldDef::valueOf(int32_t(i), fields[i]));
    return def;
}

// A FieldDef binds to the first type it is initialised with, so each concrete type needs its own
// copies. The returned reference stays valid after the lock is released: the map holds a pointer
// to the list, and later insertions do not move the list itself.
const FieldList& TypeDef::GetFieldByType(const rt::Type* concrete) {
    std::lock_guard lock(toFieldsLock_);
    auto& slot = TypeToFields[concrete];
    if (!slot) {
        slot = std::make_unique<FieldList>();
        slot->reserve(fields.size());
        for (const auto& f : fields) slot->push_back(FieldDef::valueOf(f->code, f->name));
    }
    return *slot;
}

// The counterpart of reading a record: after the 0x01 byte, the parts come in the order
// TypeDef::valueOf takes them. The size check keeps the count from turning negative in 16 bits.
void TypeDef::describe(ProtocolByteBuffer& out) const {
    if (fields.size() > 0x7FFF) throw CodecException("protocol description: more than 32767 fields");
    out.writeByte(0x01);
    out.writeShort(int16_t(code));
    WriteText(out, type);
    out.writeShort(int16_t(fields.size()));
    for (const auto& f : fields) WriteText(out, f->name);
}

std::unique_ptr<EnumDef> EnumDef::valueOf(ProtocolByteBuffer& in) {
    const int16_t code = in.readShort();
    std::string name = ReadText(in);
    const rt::Type* type = nullptr;
    // Such names are not looked up at all, even if their last part would match a registered
    // enumeration.
    if (name.find(".service.") == std::string::npos) {
        type = NetProto::Help::GetByDef(name);
        if (type && !type->IsEnum()) type = nullptr;
    }
    const int16_t count = ReadCount(in);
    if (!type) {
        for (int i = 0; i < count; ++i) SkipText(in);
        return nullptr;
    }
    auto def = std::make_unique<EnumDef>();
    def->code = code;
    def->type = std::move(name);
    def->type_ = type;
    def->values.reserve(size_t(count));
    const auto& entries = type->Enum()->Entries();
    for (int i = 0; i < count; ++i) {
        const std::string member = ReadText(in);
        // A name the client's enumeration lacks keeps its ordinal as its value, so later ordinals
        // do not shift. If the record lists A, B, C and the client has only A = 10 and C = 30, the
        // values become 10, 1, 30.
        int64_t value = i;
        for (const auto& e : entries)
            if (e.name == member) {
                value = e.value;
                break;
            }
        def->values.push_back(type->EnumValue(value));
    }
    return def;
}

// The caller must pass the values in ordinal order, since getValue uses the ordinal as an index.
std::unique_ptr<EnumDef> EnumDef::valueOf(int32_t code, std::string name, const rt::Type* type,
                                          std::vector<rt::Object> values) {
    auto def = std::make_unique<EnumDef>();
    def->code = code;
    def->type = std::move(name);
    def->type_ = type;
    def->values = std::move(values);
    return def;
}

const rt::Object& EnumDef::getValue(int32_t ordinal) const {
    // The sign is tested before the cast to size_t. With three values, ordinals 0 to 2 pass and 3
    // raises.
    if (ordinal < 0 || size_t(ordinal) >= values.size())
        throw CodecException(rt::Format("枚举类型[{0}] 序号[{1}]无效", type, ordinal));
    return values[size_t(ordinal)];
}

// ---------------------------------------------------------------------------
// Description

Description::Description() : proxys(0xF1) {
    // A kind is used directly as the index, hence 0xF1 slots for kinds up to 0xF0. Most slots stay
    // null, and getProxy must test for that.
    proxys[Types::NULL_] = std::make_unique<NullProxy>();
    proxys[Types::NUMBER] = std::make_unique<NumberProxy>();
    proxys[Types::BOOLEAN] = std::make_unique<BooleanProxy>();
    proxys[Types::ENUM] = std::make_unique<EnumProxy>();
    proxys[Types::COLLECTION] = std::make_unique<CollectionProxy>();
    proxys[Types::DATE_TIME] = std::make_unique<DateProxy>();
    proxys[Types::BYTE_ARRAY] = std::make_unique<BytesProxy>();
    proxys[Types::MAP] = std::make_unique<MapProxy>();
    proxys[Types::ARRAY] = std::make_unique<ArrayProxy>();
    proxys[Types::STRING] = std::make_unique<StringProxy>();
    proxys[Types::OBJECT] = std::make_unique<ObjectProxy>();
}

// Defined here because the header only declares IProxy, and destroying the owned codecs needs the
// complete type.
Description::~Description() = default;

// The maps go before the stores that own what they point to. Any TypeDef or EnumDef pointer
// obtained earlier is dangling afterwards. The codecs in proxys stay.
void Description::Clear() {
    enumDefs.clear();
    enumIdxs.clear();
    enumTypes.clear();
    typeDefs.clear();
    typeIdxs.clear();
    typeTypes.clear();
    typeStore_.clear();
    enumStore_.clear();
}

size_t InflateZlib(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    // The buffer is grown but not shrunk to fit, so its size says nothing about the result;
    // callers must use the returned length.
    if (out.size() < Description::InflateStart) out.resize(Description::InflateStart);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw CodecException("protocol description: inflateInit failed");
    // Releases zlib's state on every way out, including the throws below.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&zs};
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    size_t written = 0;
    for (;;) {
        // Output is full, so make room. The size doubles from 61440 up to 15728640, and the next
        // step is capped at 16777216 instead of 31457280. Needing more room after that raises.
        if (written == out.size()) {
            if (out.size() >= NetLimits::MaxPeerBytes)
                throw CodecException(rt::Format("protocol description: inflated above {0} bytes",
                                                uint64_t(NetLimits::MaxPeerBytes)));
            out.resize(std::min(out.size() * 2, NetLimits::MaxPeerBytes));
        }
        zs.next_out = out.data() + written;
        zs.avail_out = uInt(out.size() - written);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // avail_out is the room zlib left unused at the end of the buffer, so the rest has been
        // written.
        written = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END) return written;
        // Z_BUF_ERROR means no progress was possible. With output room left, the input must have
        // run out before the stream's end; with none left, the loop goes round and grows the
        // buffer.
        if (rc == Z_BUF_ERROR && zs.avail_out != 0)
            throw CodecException("protocol description: the zlib stream is cut short");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw CodecException(rt::Format("protocol description: inflate failed ({0})", zs.msg ? zs.msg : "?"));
    }
}

void Description::Describe(std::span<const uint8_t> bytes) {
    // The old tables are dropped before unpacking, so a block that fails to decompress leaves them
    // empty.
    Clear();
    QuickLZ qlz;
    std::vector<uint8_t> block;
    const QuickLZResult r = qlz.Decompress(bytes, block);
    if (!r) throw CodecException(rt::Format("protocol description: {0}", QuickLZErrorText(r.error)));
    std::vector<uint8_t> inflated;
    // Only the first r.size bytes of the block, and below only the first n inflated bytes, are
    // content.
    const size_t n = InflateZlib({block.data(), r.size}, inflated);
    DescribeRecords({inflated.data(), n});
}

// Adds to whatever the tables hold. Without a Clear before it, a name or code from an earlier call
// counts as repeated.
void Description::DescribeRecords(std::span<const uint8_t> records) {
    if (records.size() > size_t(INT32_MAX)) throw CodecException("protocol description: too large");
    ProtocolByteBuffer in = ProtocolByteBuffer::Wrap(records);
    while (in.Remaining() > 0) {
        const uint8_t record = in.readByte();
        if (record == 0x00) {
            std::unique_ptr<EnumDef> def = EnumDef::valueOf(in);
            // An unresolved record enters no table, so its name and code do not count towards the
            // repeats below.
            if (!def) continue;
            EnumDef* e = def.get();
            // Ownership moves to the store before indexing, so the maps' pointers stay valid even
            // if a repeat raises below.
            enumStore_.push_back(std::move(def));
            if (!enumDefs.emplace(e->type, e).second)
                throw CodecException(rt::Format("protocol description: enumeration name {0} repeated", e->type));
            if (!enumIdxs.emplace(e->code, e).second)
                throw CodecException(rt::Format("protocol description: enumeration code {0} repeated", e->code));
            // Names resolve by their last part, so "a.Color" and "b.Color" can reach the same
            // type. That is only logged: both stay reachable by name and code, and lookup by type
            // keeps the first.
            if (!enumTypes.emplace(e->type_, e).second)
                Log::Exception(rt::ArgumentException("An item with the same key has already been added. Key: " +
                                                     e->type_->FullName()));
        } else if (record == 0x01) {
            std::unique_ptr<TypeDef> def = TypeDef::valueOf(in);
            if (!def) continue;
            TypeDef* t = def.get();
            typeStore_.push_back(std::move(def));
            if (!typeDefs.emplace(t->type, t).second)
                throw CodecException(rt::Format("protocol description: type name {0} repeated", t->type));
            if (!typeIdxs.emplace(t->code, t).second)
                throw CodecException(rt::Format("protocol description: type code {0} repeated", t->code));
            // As with enumerations, the first definition keeps the lookup by type, and the clash
            // is logged with both names.
            if (auto [it, added] = typeTypes.emplace(t->type_, t); !added) {
                Log::Error("SType:" + t->type + " SType1:" + it->second->type + "!");
                Log::Exception(rt::ArgumentException("An item with the same key has already been added. Key: " +
                                                     t->type_->FullName()));
            }
        }
    }
}

const TypeDef* Description::getTypeDef(int32_t code) const { return mutableTypeDef(code); }

// Not const because GetFieldByType fills a cache inside the TypeDef.
TypeDef* Description::mutableTypeDef(int32_t code) const {
    auto it = typeIdxs.find(code);
    return it == typeIdxs.end() ? nullptr : it->second;
}

const TypeDef* Description::getTypeDef(const rt::Type* type) const {
    // Matches the exact type only; a derived type is not traced back to its base.
    auto it = typeTypes.find(type);
    return it == typeTypes.end() ? nullptr : it->second;
}

const TypeDef* Description::getTypeDef(std::string_view name) const {
    auto it = typeDefs.find(name);
    return it == typeDefs.end() ? nullptr : it->second;
}

const EnumDef* Description::getEnumDef(int32_t code) const {
    auto it = enumIdxs.find(code);
    return it == enumIdxs.end() ? nullptr : it->second;
}

const EnumDef* Description::getEnumDef(const rt::Type* type) const {
    auto it = enumTypes.find(type);
    return it == enumTypes.end() ? nullptr : it->second;
}

const EnumDef* Description::getEnumDef(std::string_view name) const {
    auto it = enumDefs.find(name);
    return it == enumDefs.end() ? nullptr : it->second;
}

IProxy& Description::getProxy(uint8_t flag) const {
    const uint8_t kind = AbstractProxy::getFlagTypes(flag);
    // The size is tested before the slot is touched, as a flag byte may give a kind beyond the
    // table.
    if (kind >= proxys.size() || !proxys[kind]) throw CodecException(rt::Format("类型[{0}]无效", kind));
    return *proxys[kind];
}

IProxy& Description::getProxy(const rt::Object& value) const {
    // Must come first, since everything below depends on the value's run-time type.
    if (value.IsNull()) return *proxys[Types::NULL_];
    const rt::Type* type = value.GetType();
    switch (type->Kind()) {
        case rt::TypeKind::Primitive:
            // Integers and floating-point values share one codec. A primitive not listed leaves
            // the switch and goes on to the checks below.
            switch (type->PrimitiveKind()) {
                case rt::Prim::Int32:
                case rt::Prim::Int64:
                case rt::Prim::UInt32:
                case rt::Prim::UInt64:
                case rt::Prim::Int16:
                case rt::Prim::UInt16:
                case rt::Prim::Byte:
                case rt::Prim::Single:
                case rt::Prim::Double: return *proxys[Types::NUMBER];
                case rt::Prim::Bool: return *proxys[Types::BOOLEAN];
                default: break;
            }
            break;
        case rt::TypeKind::String: return *proxys[Types::STRING];
        case rt::TypeKind::Enum: return *proxys[Types::ENUM];
        default: break;
    }
    static const rt::Type* const dateType = rt::TypeOf<rt::DateTime>();
    if (type == dateType) return *proxys[Types::DATE_TIME];
    // Byte arrays have their own codec; arrays of any other element type take the general one.
    if (const rt::Array* array = rt::AsArray(value)) {
        static const rt::Type* const byteType = rt::TypeOf<uint8_t>();
        return array->ElementType() == byteType ? *proxys[Types::BYTE_ARRAY] : *proxys[Types::ARRAY];
    }
    // Dictionaries and lists are tested before the class check, which would otherwise send those
    // that are classes to the object codec.
    if (rt::AsDictionary(value)) return *proxys[Types::MAP];
    if (rt::AsList(value)) return *proxys[Types::COLLECTION];
    if (type->IsClass() && type->Kind() != rt::TypeKind::Array) return *proxys[Types::OBJECT];
    throw CodecException("类型[" + type->FullName() + "]无效");
}

}  // namespace BF::Network

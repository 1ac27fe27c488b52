#pragma once
// The protocol description: the server's codes and names of its message
// types, their fields in order and its enumerations, resolved to the client's
// own types through NetProto::Help.
//
// The bytes are one QuickLZ level-1 block holding a zlib stream; inflated, a
// sequence of records (16-bit big-endian integers, texts as a 16-bit length
// and UTF-8 bytes):
//   0x00 enumeration: code, name, count, count value names in ordinal order
//   0x01 type:        code, name, field count, field names (code = position)
//   anything else:    one byte passed over
//
// Describe runs while nothing is encoded or decoded (callers hold both codec
// locks); afterwards the tables are only read. FieldDef::Init and the
// per-type field lists take locks of their own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/codec/ProtocolByteBuffer.h"
#include "runtime/Exception.h"
#include "runtime/Type.h"

namespace BF::Network {

class IProxy;

// A failed encode or decode, or a damaged description, with the codec's text.
class CodecException : public rt::Exception {
public:
    using rt::Exception::Exception;
};

// How a field's value may be read and written without boxing it: the C++
// type of its storage, for the built-in codecs of numbers, booleans and
// texts; Boxed for everything else. The codec keeps a table in this order.
enum class FieldStorage : uint8_t { Boxed, Int32, Int64, Single, Double, Bool, Text, NullableText };

class FieldDef {
public:
    FieldDef(int32_t code, std::string name) : code(code), name(std::move(name)) {}
    static std::unique_ptr<FieldDef> valueOf(int32_t code, std::string name) {
        return std::make_unique<FieldDef>(code, std::move(name));
    }

    const int32_t code;
    const std::string name;

    // The public instance field of `type` with this name, looked up once:
    // the first type wins and later calls answer the same field (null when
    // that type had none). Reading or writing it on another object goes
    // through the field's checked access, so a derived type works and an
    // unrelated one raises.
    const rt::FieldInfo* Init(const rt::Type* type, const rt::Object& current) {
        if (isInit_.load(std::memory_order_acquire)) return fieldInfo_;
        return InitOnce(type);
    }
    bool isInit() const noexcept { return isInit_.load(std::memory_order_acquire); }
    const rt::FieldInfo* fieldInfo() const noexcept { return isInit() ? fieldInfo_ : nullptr; }
    // The unboxed form of the field Init found (Boxed before Init).
    FieldStorage storage() const noexcept { return isInit() ? storage_ : FieldStorage::Boxed; }

    // The distance from the start of an instance of `type` to the field's
    // storage, once one is known: the first type to ask keeps it, so the
    // common case reads the storage with no call through the field.
    bool storageOffset(const rt::Type* type, ptrdiff_t& offset) const noexcept {
        if (offsetType_.load(std::memory_order_acquire) != type) return false;
        offset = offset_;
        return true;
    }
    void setStorageOffset(const rt::Type* type, ptrdiff_t offset);

private:
    const rt::FieldInfo* InitOnce(const rt::Type* type);
    std::mutex lock_;
    std::atomic<bool> isInit_{false};
    const rt::FieldInfo* fieldInfo_ = nullptr;
    FieldStorage storage_ = FieldStorage::Boxed;
    std::atomic<const rt::Type*> offsetType_{nullptr};
    ptrdiff_t offset_ = 0;  // written once, before offsetType_
};

using FieldList = std::vector<std::unique_ptr<FieldDef>>;

class TypeDef {
public:
    int32_t code = 0;
    std::string type;                  // the described name
    FieldList fields;                  // in code order
    const rt::Type* type_ = nullptr;   // the resolved message type

    const std::string& Type() const noexcept { return type; }
    const FieldList& Fields() const noexcept { return fields; }
    const rt::Type* SType() const noexcept { return type_; }

    // Reads a type record after its record byte; null when the name names no
    // registered message type (the record is read through all the same).
    static std::unique_ptr<TypeDef> valueOf(ProtocolByteBuffer& buffer);
    static std::unique_ptr<TypeDef> valueOf(int32_t code, std::string name, const rt::Type* type,
                                            const std::vector<std::string>& fields);
    // Fresh copies of `fields` for one concrete type, made on first use.
    const FieldList& GetFieldByType(const rt::Type* concrete);
    // Writes the record: 0x01, code, name, field count, field names.
    void describe(ProtocolByteBuffer& buffer) const;

private:
    std::mutex toFieldsLock_;
    std::unordered_map<const rt::Type*, std::unique_ptr<FieldList>> TypeToFields;
};

class EnumDef {
public:
    int32_t code = 0;
    std::string type;                 // the described name
    std::vector<rt::Object> values;   // by ordinal
    const rt::Type* type_ = nullptr;  // the resolved enumeration

    const rt::Type* SType() const noexcept { return type_; }
    // Reads an enumeration record after its record byte; null when the name
    // holds ".service." or names no registered enumeration.
    static std::unique_ptr<EnumDef> valueOf(ProtocolByteBuffer& buffer);
    static std::unique_ptr<EnumDef> valueOf(int32_t code, std::string name, const rt::Type* type,
                                            std::vector<rt::Object> values);
    // values[ordinal]; an ordinal outside them raises CodecException.
    const rt::Object& getValue(int32_t ordinal) const;
};

class Description {
public:
    Description();
    ~Description();
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    // Replaces the tables by the content of a description. Damaged bytes,
    // a record cut short, or a repeated name or code raise (the tables are
    // then partly filled).
    void Describe(std::span<const uint8_t> bytes);
    // The records of an inflated description (the step after decompressing).
    void DescribeRecords(std::span<const uint8_t> records);
    void Clear();

    const TypeDef* getTypeDef(int32_t code) const;
    const TypeDef* getTypeDef(const rt::Type* type) const;
    const TypeDef* getTypeDef(std::string_view name) const;
    const EnumDef* getEnumDef(int32_t code) const;
    const EnumDef* getEnumDef(const rt::Type* type) const;
    const EnumDef* getEnumDef(std::string_view name) const;
    TypeDef* mutableTypeDef(int32_t code) const;

    size_t typeCount() const noexcept { return typeIdxs.size(); }
    size_t enumCount() const noexcept { return enumIdxs.size(); }

    // The codec for a flag's kind; an empty entry raises "类型[kind]无效".
    IProxy& getProxy(uint8_t flag) const;
    // The codec for a value to encode, by its run-time type.
    IProxy& getProxy(const rt::Object& value) const;

    static constexpr size_t InflateStart = 61440;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <class V>
    using ByName = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

    std::vector<std::unique_ptr<TypeDef>> typeStore_;
    std::vector<std::unique_ptr<EnumDef>> enumStore_;
    ByName<EnumDef*> enumDefs;
    std::unordered_map<int32_t, EnumDef*> enumIdxs;
    std::unordered_map<const rt::Type*, EnumDef*> enumTypes;
    ByName<TypeDef*> typeDefs;
    std::unordered_map<int32_t, TypeDef*> typeIdxs;
    std::unordered_map<const rt::Type*, TypeDef*> typeTypes;

public:
    // Indexed by kind (0x00 to 0xF0); null where no codec is registered.
    std::vector<std::unique_ptr<IProxy>> proxys;
};

// Inflates a zlib stream (RFC 1950) into `out`, which grows from
// Description::InflateStart up to the network limit; answers the length.
// Raises CodecException for a damaged or oversized stream.
size_t InflateZlib(std::span<const uint8_t> in, std::vector<uint8_t>& out);

}  // namespace BF::Network

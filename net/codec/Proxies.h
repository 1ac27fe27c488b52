#pragma once
// The described-object codec: one proxy per value kind, and the context one
// direction of the codec works in (its description, buffer and string table).
//
// A value is a flag byte (high nibble the kind, low three bits the signal,
// 0x08 a negative number) and a form that depends on it. Lengths and counts
// use the codec's own varint: 0..127 in one byte, else 0x80 | n and the n
// low-order bytes of the value, most significant first.
//
// Limits on what a peer can make this side do: nesting deeper than
// Context::MaxDepth fails, a count of elements, pairs or bytes above the
// bytes left fails before anything is made, and an enumeration ordinal
// outside its values or a string reference n <= 0 fails the decode.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/codec/Description.h"
#include "net/codec/ProtocolByteBuffer.h"
#include "net/codec/QuickLZ.h"
#include "runtime/Object.h"

namespace BF::Network {

namespace Types {
inline constexpr uint8_t NULL_ = 0x01;
inline constexpr uint8_t NUMBER = 0x10;
inline constexpr uint8_t BOOLEAN = 0x20;
inline constexpr uint8_t ENUM = 0x50;
inline constexpr uint8_t COLLECTION = 0x90;
inline constexpr uint8_t DATE_TIME = 0xA0;
inline constexpr uint8_t BYTE_ARRAY = 0xB0;
inline constexpr uint8_t MAP = 0xC0;
inline constexpr uint8_t ARRAY = 0xD0;
inline constexpr uint8_t STRING = 0xE0;
inline constexpr uint8_t OBJECT = 0xF0;
inline constexpr uint8_t UNKOWN = 0x00;
}  // namespace Types

// Numbered strings of one message: numbers from 1 in the order written or
// read. The encoder looks entries up by value through a hash, answering the
// number of the first equal entry, as a walk of the list would; the decoder
// only asks by number, so its entries are not hashed.
//
// An entry is a view: of the text itself when that outlives the table's use
// (a field of the object being encoded, the bytes being decoded), else of a
// copy the table keeps. The table is cleared before each message.
class RefTable {
public:
    // The number of the first equal entry, or -1.
    int32_t getKey(std::string_view value) const;
    // The number of the first entry equal to `value`; else stores `value` as
    // the next entry (a view of it when `shared`, else a copy) and answers 0.
    int32_t keyOrAdd(std::string_view value, bool shared);
    // The n-th entry; null when n exceeds the count. n <= 0 raises CodecException.
    const std::string_view* getValue(int32_t n) const;
    int32_t incrementAndGet() { return ++index; }
    // Stores the entry as the n-th (n is the next number), hashed.
    void put(int32_t n, std::string value);
    // Stores the next entry for reading by number only: a view of `value`,
    // which outlives the table's use, or a copy of an owned text.
    void append(std::string_view value);
    void append(std::string value);
    void Clear();
    int32_t count() const noexcept { return int32_t(values.size()); }

private:
    // Open addressing over the entries: a slot holds an entry's hash and its
    // number (0 when empty). Flat arrays, so a message of many strings makes
    // no allocation per string and stays within a few cache lines a lookup.
    struct Slot {
        uint32_t hash;
        uint32_t number;
    };
    size_t Find(std::string_view value, uint32_t hash) const;
    void Grow();
    void Index(uint32_t hash, int32_t n);
    std::vector<std::string_view> values;
    std::deque<std::string> owned;  // the copies that entries view
    std::vector<Slot> slots;
    std::vector<uint32_t> used;  // occupied slots, emptied by Clear
    int32_t index = 0;
};

class Context {
public:
    // Deepest nesting of values (the top value is level 0).
    static constexpr int MaxDepth = 64;

    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Decodes the value whose flag was just read; `current` is the instance
    // to fill, or null.
    rt::Object getValue(const rt::Object& current, uint8_t flag);
    // Encodes a value with its flag.
    void setValue(const rt::Object& value);

    const EnumDef* getEnumDef(int32_t code) const { return desc->getEnumDef(code); }
    const EnumDef* getEnumDef(const rt::Type* type) const { return desc->getEnumDef(type); }
    const EnumDef* getEnumDef(std::string_view name) const { return desc->getEnumDef(name); }
    const TypeDef* getTypeDef(int32_t code) const { return desc->getTypeDef(code); }
    const TypeDef* getTypeDef(const rt::Type* type) const { return desc->getTypeDef(type); }
    const TypeDef* getTypeDef(std::string_view name) const { return desc->getTypeDef(name); }
    TypeDef* mutableTypeDef(int32_t code) const { return desc->mutableTypeDef(code); }

    int32_t getStringRef(std::string_view value) const { return stringTable.getKey(value); }
    const std::string_view* getStringRef(int32_t n) const { return stringTable.getValue(n); }
    // Numbers and stores a string; answers its number.
    int32_t putStringRef(std::string value);

    // Points the context at a description and a buffer; clears the strings.
    void Reset(Description* desc, ProtocolByteBuffer* buffer);
    void Clear();
    ProtocolByteBuffer& getBuffer() { return *buffer; }
    QuickLZ& qlz() { return qlz_; }
    std::vector<uint8_t>& scratch() { return scratch_; }

    // True when the codec of a flag's kind (null, numbers, booleans, texts)
    // is the built-in one, whose values a field may take without boxing.
    bool builtIn(uint8_t kind) const noexcept {
        return kind < 0x10 ? (builtIn_ & 1) : (builtIn_ >> (kind >> 4)) & 1;
    }
    // Raises as getValue and setValue do when a value one level down would
    // be too deep.
    void CheckLeafDepth() const {
        if (depth_ > MaxDepth) TooDeep();
    }

    Description* desc = nullptr;
    RefTable stringTable;
    ProtocolByteBuffer* buffer = nullptr;

private:
    [[noreturn]] static void TooDeep();
    int depth_ = 0;
    uint32_t builtIn_ = 0;  // bit kind >> 4, and bit 0 for null
    QuickLZ qlz_;
    std::vector<uint8_t> scratch_;
};

class IProxy {
public:
    virtual ~IProxy() = default;
    virtual rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) = 0;
    virtual void setValue(Context& ctx, const rt::Object& value) = 0;
};

class AbstractProxy : public IProxy {
public:
    static constexpr uint8_t TYPE_MASK = 0xF0;
    static constexpr uint8_t SIGNAL_MASK = 0x07;
    static constexpr uint8_t NUMBER_FLAGS = 0x80;
    static constexpr uint8_t NUMBER_BITS = 0x0F;

    static uint8_t getFlagTypes(uint8_t flag) { return flag < 0x10 ? flag : uint8_t(flag & TYPE_MASK); }
    static uint8_t getFlagSignal(uint8_t flag) { return flag & SIGNAL_MASK; }

    // The varint whose first byte has been read.
    static int32_t readVarInt32(ProtocolByteBuffer& in, uint8_t first);
    static int32_t readVarInt32(ProtocolByteBuffer& in) { return readVarInt32(in, in.readByte()); }
    static int64_t readVarInt64(ProtocolByteBuffer& in, uint8_t first);
    static int64_t readVarInt64(ProtocolByteBuffer& in) { return readVarInt64(in, in.readByte()); }
    // A negative value raises "无效的变长整数值[v]".
    static void putVarInt32(ProtocolByteBuffer& out, int32_t value);
    static void putVarInt64(ProtocolByteBuffer& out, int64_t value);

    // A starting instance for a field or map value of `type`: null for value
    // types and the object type, "" for strings, an empty array for arrays,
    // else a new instance by the public parameterless constructor (none:
    // logged, null, not cached). Factories are cached per type, under a lock.
    static rt::Object CreateInstance(const rt::Type* type);
    static void ClearCreates();
};

class NullProxy final : public AbstractProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class NumberProxy final : public AbstractProxy {
public:
    static constexpr uint8_t INT32 = 1, INT64 = 2, FLOAT = 3, DOUBLE = 4;
    static constexpr uint8_t FLAG_NEVIGATE = 0x08;
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
    static void putInt32(ProtocolByteBuffer& out, int32_t v);
    static void putInt64(ProtocolByteBuffer& out, int64_t v);
};

class BooleanProxy final : public AbstractProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class EnumProxy final : public AbstractProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class DateProxy final : public AbstractProxy {
public:
    // Ticks of 1970-01-01 00:00 UTC plus the local standard offset.
    static int64_t server_local_sub();
    // Ticks a unit of the encoded dates, both ways: whole seconds.
    static constexpr int64_t TicksPerUnit = 10'000'000;
    // The local date at server_local_sub + ms milliseconds.
    static rt::Object ServerToDate(int64_t ms);
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class BytesProxy final : public AbstractProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class ArrayProxy : public AbstractProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;

protected:
    rt::Object Decode(Context& ctx, const rt::Object& current, uint8_t flag, uint8_t kind);
    void Encode(Context& ctx, const rt::Object& value, uint8_t kind);
};

class CollectionProxy final : public ArrayProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class MapProxy final : public AbstractProxy {
public:
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class StringProxy final : public AbstractProxy {
public:
    // Off by default; when on, literals longer than AutoSize UTF-8 bytes go
    // compressed (0xE2). Decoding always accepts 0xE2.
    static inline std::atomic<bool> AutoCompress{false};
    static inline std::atomic<int> AutoSize{64};
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

class ObjectProxy final : public AbstractProxy {
public:
    // Chooses per-type field lists for a decoded object; set by the
    // hot-update code before anything is decoded. Unset: always false.
    static inline std::function<bool(const rt::Object&)> isResult;
    static bool IsInterfaces(const rt::Type* type, std::string_view name);
    rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override;
    void setValue(Context& ctx, const rt::Object& value) override;
};

// A decoded value made fit for a slot of `target`: TypeHelp::Switch first,
// then the widenings that keep the value (int32 to int64, float to double,
// the same bits into an unsigned type of the same width, an integer into an
// enumeration that holds it). Anything else comes back unchanged, and the
// store then fails.
rt::Object FitValue(const rt::Object& value, const rt::Type* target);

}  // namespace BF::Network

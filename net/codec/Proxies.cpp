/*
 * Codes a message as a stream of values, each opened by a flag byte whose type bits pick the codec
 * and whose signal bits pick the form. Context::getValue finds the codec by flag and
 * Context::setValue by value; arrays, maps and objects call back into these for their parts, so
 * nesting shares one depth count. Both directions number texts alike in a RefTable, which has to
 * start empty for each message. Object fields move directly between buffer and storage where
 * possible, else through the boxed path, where FitValue adapts the decoded value to the field's
 * type.
 */
#include "net/codec/Proxies.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "app/host/ILHelp.h"
#include "app/host/TypeHelp.h"
#include "core/log/Log.h"
#include "core/util/DateProxy.h"
#include "net/NetLimits.h"
#include "net/codec/Packet.h"
#include "runtime/Collections.h"
#include "runtime/DateTime.h"
#include "runtime/Format.h"
#include "runtime/Stream.h"
#include "runtime/Utf16.h"

namespace BF::Network {

namespace {

const rt::Type* ObjectType() {
    static const rt::Type* const t = rt::TypeOf<rt::Object>();
    return t;
}

std::string TypeNameOf(const rt::Object& v) {
    return v.IsNull() || !v.GetType() ? "" : v.GetType()->FullName();
}

[[noreturn]] void KindMismatch(uint8_t kind, std::string_view typeName) {
    throw CodecException(rt::Format("类型[{0}], 不匹配[{1}]无效", kind, typeName));
}

// A count of items that take at least `each` bytes apiece must fit the bytes left.
void CheckCount(const ProtocolByteBuffer& in, int32_t count, int each) {
    // The product is taken in 64 bits because a large count times two would overflow an int. With
    // 9 bytes left, 5 map entries of at least 2 bytes each are refused (10 > 9) before anything is
    // allocated for them. Zero and negative counts pass; the callers return early on those.
    if (count > 0 && int64_t(count) * each > in.Remaining()) throw rt::EndOfStreamException();
}

}  // namespace

// ---------------------------------------------------------------------------
// RefTable

namespace {
uint32_t HashOf(std::string_view s) {
    // Cut to 32 bits to keep a slot small, so different texts can share a hash and Find has to
    // compare the text as well.
    return uint32_t(std::hash<std::string_view>{}(s));
}
}  // namespace

// Linear probing from the hash's home slot, giving either the slot that holds the text or the free
// slot where it belongs. The mask needs a non-empty table whose size is a power of two. The loop
// ends only because the adding methods keep at least half the slots free.
size_t RefTable::Find(std::string_view value, uint32_t hash) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots[i];
        // Entry numbers start at 1, which leaves 0 to mark a free slot.
        if (s.number == 0) return i;
        if (s.hash == hash && values[s.number - 1] == value) return i;
    }
}

// Starts at 64 slots and then doubles, so the size stays a power of two. A slot's place depends on
// the mask, so each entry is probed again and the list of used slots is rebuilt. Numbers and texts
// do not change, and references already written stay valid.
void RefTable::Grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot{0, 0});
    used.clear();
    for (const Slot& s : old) {
        if (s.number == 0) continue;
        const size_t i = Find(values[s.number - 1], s.hash);
        slots[i] = s;
        used.push_back(uint32_t(i));
    }
}

int32_t RefTable::getKey(std::string_view value) const {
    // Find would compute its mask from a size of zero, so a table that has never grown is answered
    // here.
    if (slots.empty()) return -1;
    const Slot& s = slots[Find(value, HashOf(value))];
    return s.number == 0 ? -1 : int32_t(s.number);
}

// Returns the number of an equal earlier text, or 0 when the text was new and has just been
// entered. For "ab", "cd", "ab" the answers are 0, 0 and 1, which tells the writer to emit two
// literals and then a reference to entry 1.
int32_t RefTable::keyOrAdd(std::string_view value, bool shared) {
    // Growing comes before the probe because it would make the found slot index stale. With 64
    // slots, the 33rd text triggers it (33 * 2 > 64).
    if ((used.size() + 1) * 2 > slots.size()) Grow();
    const uint32_t hash = HashOf(value);
    const size_t i = Find(value, hash);
    if (slots[i].number != 0) return int32_t(slots[i].number);
    const int32_t n = incrementAndGet();
    // The counter and the list of texts have to advance together, since a number is also the
    // position in that list plus one.
    if (n != int32_t(values.size()) + 1) throw CodecException(rt::Format("字符串引用[{0}]无效", n));
    if (shared) {
        values.push_back(value);
    } else {
        // The view is taken from the stored copy, not from the argument, whose memory may be gone
        // before the message ends. This needs a container that leaves its strings in place as it
        // grows.
        owned.emplace_back(value);
        values.push_back(owned.back());
    }
    slots[i] = Slot{hash, uint32_t(n)};
    used.push_back(uint32_t(i));
    return 0;
}

// A number below 1 can never be valid and raises, while one past the last entry answers null,
// which StringProxy turns into a null value. The pointer leads into the list of views and is good
// only until the next text is added.
const std::string_view* RefTable::getValue(int32_t n) const {
    if (n <= 0) throw CodecException(rt::Format("字符串引用[{0}]无效", n));
    if (size_t(n) > values.size()) return nullptr;
    return &values[size_t(n) - 1];
}

// Makes entry n findable by its text. The text must already be in the list, because Find compares
// against it.
void RefTable::Index(uint32_t hash, int32_t n) {
    const size_t i = Find(values[size_t(n) - 1], hash);
    if (slots[i].number == 0) {  // an equal earlier entry keeps its number
        slots[i] = Slot{hash, uint32_t(n)};
        used.push_back(uint32_t(i));
    }
}

void RefTable::put(int32_t n, std::string value) {
    // Entries can only be added in sequence: with three texts stored, 4 is the one number
    // accepted.
    if (n != int32_t(values.size()) + 1) throw CodecException(rt::Format("字符串引用[{0}]无效", n));
    if ((used.size() + 1) * 2 > slots.size()) Grow();
    const uint32_t hash = HashOf(value);
    owned.push_back(std::move(value));
    values.push_back(owned.back());
    Index(hash, n);
}

// The two append forms serve decoding, where texts are looked up by number alone. They skip the
// hash slots, so getKey and keyOrAdd will not find a text added this way. This form keeps only a
// view, so the bytes behind it must outlive the table's use for the message.
void RefTable::append(std::string_view value) {
    ++index;
    values.push_back(value);
}

void RefTable::append(std::string value) {
    ++index;
    owned.push_back(std::move(value));
    values.push_back(owned.back());
}

void RefTable::Clear() {
    // Only the slots in use are wiped, so the cost follows the last message's texts and not the
    // largest table ever grown. The slots stay allocated for the next message.
    for (uint32_t i : used) slots[i] = Slot{0, 0};
    used.clear();
    values.clear();
    owned.clear();
    index = 0;
}

// ---------------------------------------------------------------------------
// Context

int32_t Context::putStringRef(std::string value) {
    // The number is drawn first and put then checks that it is the next free position, so a
    // counter out of step raises instead of mislabelling a text.
    const int32_t n = stringTable.incrementAndGet();
    stringTable.put(n, std::move(value));
    return n;
}

// Prepares the context for one message: no nesting, no texts, and a fresh record of which codecs
// are the built-in ones. With a null description that record stays empty, so no value takes a
// direct path.
void Context::Reset(Description* d, ProtocolByteBuffer* b) {
    desc = d;
    buffer = b;
    depth_ = 0;
    stringTable.Clear();
    builtIn_ = 0;
    if (!d) return;
    auto is = [&](uint8_t kind, const std::type_info& builtIn) {
        const IProxy* proxy = kind < d->proxys.size() ? d->proxys[kind].get() : nullptr;
        // The exact dynamic type is compared, so a replacement codec does not count as built in
        // even when it derives from one that does. The direct field paths skip the codec object
        // and would otherwise bypass such a replacement.
        return proxy && typeid(*proxy) == builtIn;
    };
    if (is(Types::NULL_, typeid(NullProxy))) builtIn_ |= 1;
    // Each kind has one bit, placed by the upper half of its type byte.
    if (is(Types::NUMBER, typeid(NumberProxy))) builtIn_ |= 1u << (Types::NUMBER >> 4);
    if (is(Types::BOOLEAN, typeid(BooleanProxy))) builtIn_ |= 1u << (Types::BOOLEAN >> 4);
    if (is(Types::STRING, typeid(StringProxy))) builtIn_ |= 1u << (Types::STRING >> 4);
}

void Context::Clear() {
    stringTable.Clear();
    depth_ = 0;
}

void Context::TooDeep() {
    throw CodecException(rt::Format("嵌套层数超过[{0}]无效", Context::MaxDepth));
}

namespace {
// Counts one level of nesting for the lifetime of a call. The limit is checked before the count
// goes up; if the check throws, the destructor does not run and the count is still right. Once
// raised, the count comes down again even when a codec throws.
struct DepthGuard {
    int& depth;
    DepthGuard(const Context& ctx, int& d) : depth(d) {
        ctx.CheckLeafDepth();
        ++depth;
    }
    ~DepthGuard() { --depth; }
};
}  // namespace

// Entry point for each nested value. The caller has already read the flag, so the codec starts at
// the byte after it. `current` is the instance to fill, or null to let the codec make its own.
rt::Object Context::getValue(const rt::Object& current, uint8_t flag) {
    DepthGuard guard(*this, depth_);
    return desc->getProxy(flag).getValue(*this, current, flag);
}

// Here the codec is chosen from the value itself, and that codec writes its own flag byte first.
void Context::setValue(const rt::Object& value) {
    DepthGuard guard(*this, depth_);
    desc->getProxy(value).setValue(*this, value);
}

// ---------------------------------------------------------------------------
// Varints

int32_t AbstractProxy::readVarInt32(ProtocolByteBuffer& in, uint8_t first) {
    // A first byte without the marker bits is the value itself; otherwise its low bits give how
    // many bytes follow, highest first. The bytes 0x82 0x01 0x2C therefore read as 300. Four bytes
    // with the top bit set, such as 0xFFFFFFFF, come back as a negative number, which is why the
    // length readers test for less than zero.
    if ((first & NUMBER_FLAGS) == 0) return first;
    const int n = first & NUMBER_BITS;
    if (n > 4) throw CodecException(rt::Format("最大的变长整数位数[{0}], 当前位数[{1}]无效", 4, n));
    // The whole number is checked for at once, so the loop never stops halfway through one.
    if (in.Remaining() < n) throw rt::EndOfStreamException();
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | in.readByte();
    return int32_t(v);
}

int64_t AbstractProxy::readVarInt64(ProtocolByteBuffer& in, uint8_t first) {
    // Same layout as the 32-bit form with up to 8 bytes. A full 8 bytes with the top bit set gives
    // a negative result.
    if ((first & NUMBER_FLAGS) == 0) return first;
    const int n = first & NUMBER_BITS;
    if (n > 8) throw CodecException(rt::Format("最大的变长整数位数[{0}], 当前位数[{1}]无效", 8, n));
    if (in.Remaining() < n) throw rt::EndOfStreamException();
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | in.readByte();
    return int64_t(v);
}

namespace {
// Writes the shortest form readVarInt32 and readVarInt64 accept. 127 takes the single byte 0x7F;
// 128 needs 8 bits, so n is 1 and the bytes are 0x81 0x80; 300 needs 9 bits, so n is 2 and the
// bytes are 0x82 0x01 0x2C.
inline void PutVar(ProtocolByteBuffer& out, uint64_t v) {
    // Besides being the short form, this keeps zero away from the code below, where n would be 0
    // and the shift by 64 undefined.
    if (v < 0x80) {
        out.writeByte(uint8_t(v));
        return;
    }
    const int n = (std::bit_width(v) + 7) / 8;
    uint8_t bytes[9];
    bytes[0] = uint8_t(0x80 | n);
    if constexpr (std::endian::native == std::endian::little) {
        // Room for 9 bytes is asked for even when fewer are needed, because the store below always
        // writes 8 bytes after the first. Only n + 1 of them are kept by the advance, and the rest
        // is overwritten by what follows. Without that room the byte loop gives the same result.
        if (uint8_t* at = out.writeRoom(9)) {
            // The n low-order bytes, most significant first, in one store.
            const uint64_t be = __builtin_bswap64(v << (64 - 8 * n));
            at[0] = bytes[0];
            std::memcpy(at + 1, &be, 8);
            out.advance(size_t(n + 1));
            return;
        }
    }
    for (int i = 0; i < n; ++i) bytes[1 + i] = uint8_t(v >> (8 * (n - 1 - i)));
    out.append(bytes, size_t(n + 1));
}
}  // namespace

void AbstractProxy::putVarInt32(ProtocolByteBuffer& out, int32_t value) {
    // The format has no sign, and a negative number widened to 64 bits would go out as 8 bytes,
    // more than the 32-bit reader takes. NumberProxy carries the sign in its flag instead.
    if (value < 0) throw CodecException(rt::Format("无效的变长整数值[{0}]", value));
    PutVar(out, uint64_t(value));
}

void AbstractProxy::putVarInt64(ProtocolByteBuffer& out, int64_t value) {
    if (value < 0) throw CodecException(rt::Format("无效的变长整数值[{0}]", value));
    PutVar(out, uint64_t(value));
}

// ---------------------------------------------------------------------------
// Instance factories

namespace {
struct CreatesTable {
    std::mutex lock;
    std::unordered_map<const rt::Type*, rt::Object (*)(const rt::Type*)> factories;
};
CreatesTable& Creates() {
    static CreatesTable table;
    return table;
}
rt::Object MakeNull(const rt::Type*) {
    return {};
}
rt::Object MakeEmptyString(const rt::Type*) {
    return rt::Object(std::string());
}
rt::Object MakeEmptyArray(const rt::Type* t) {
    return rt::Object(rt::Array::New(t->ElementType(), 0));
}
rt::Object MakeByCtor(const rt::Type* t) {
    return t->GetDefaultConstructor()->Invoke({});
}
}  // namespace

// Makes the starting instance for a slot of the given type. Null is a normal answer: for value
// types, the object type and abstract types, the codec then decides what to build. The factory
// chosen for a type is remembered until ClearCreates.
rt::Object AbstractProxy::CreateInstance(const rt::Type* type) {
    if (!type || type->IsValueType()) return {};
    auto& table = Creates();
    rt::Object (*factory)(const rt::Type*) = nullptr;
    {
        std::lock_guard lock(table.lock);
        // Only the pointer is copied under the lock. The factory runs after it is released, since
        // a constructor that itself calls CreateInstance would otherwise block on this mutex.
        if (auto it = table.factories.find(type); it != table.factories.end()) factory = it->second;
    }
    if (!factory) {
        // The order matters: strings, the object type and arrays are settled before the
        // constructor test, so that none of them is built through a default constructor.
        if (type->Kind() == rt::TypeKind::String)
            factory = MakeEmptyString;
        else if (type == ObjectType())
            factory = MakeNull;
        else if (type->IsArray())
            factory = MakeEmptyArray;
        else if (type->IsAbstract())
            factory = MakeNull;
        else if (const rt::ConstructorInfo* c = type->GetDefaultConstructor(); c && c->IsPublic())
            factory = MakeByCtor;
        else {
            // This outcome is not remembered, so each later request for the type looks again and
            // logs again.
            Log::Error("{0} 没有无参的构造函数!", type->FullName());
            return {};
        }
        std::lock_guard lock(table.lock);
        // Two threads may both reach this for one type. They chose by the same tests, and emplace
        // keeps the entry that came first.
        table.factories.emplace(type, factory);
    }
    return factory(type);
}

void AbstractProxy::ClearCreates() {
    auto& table = Creates();
    std::lock_guard lock(table.lock);
    table.factories.clear();
}

// ---------------------------------------------------------------------------
// Fitting decoded values to slots

rt::Object FitValue(const rt::Object& value, const rt::Type* target) {
    if (value.IsNull() || !target || target == ObjectType()) return value;
    const rt::Type* from = value.GetType();
    if (from == target || target->IsAssignableFrom(from)) return value;
    rt::Object v = TypeHelp::Switch(value, target);
    if (v.GetType() == target) return v;
    // Lets a plain number fill an enumeration slot.
    if (target->IsEnum() && from->IsPrimitive()) return target->EnumFromInteger(value);
    if (!from->IsPrimitive() || !target->IsPrimitive()) return v;
    const rt::Prim f = from->PrimitiveKind(), t = target->PrimitiveKind();
    if (f == rt::Prim::Int32) {
        const int32_t i = value.As<int32_t>();
        if (t == rt::Prim::Int64) return rt::Object(int64_t(i));
        // Undoes the cast made when the number was written: 3000000000 travels as the int32
        // -1294967296 and becomes 3000000000 again here. The 64-bit case below does the same for
        // UInt64.
        if (t == rt::Prim::UInt32) return rt::Object(uint32_t(i));
        if (t == rt::Prim::Double) return rt::Object(double(i));
    } else if (f == rt::Prim::Int64) {
        if (t == rt::Prim::UInt64) return rt::Object(uint64_t(value.As<int64_t>()));
    } else if (f == rt::Prim::Single) {
        if (t == rt::Prim::Double) return rt::Object(double(value.As<float>()));
    }
    return v;
}

// ---------------------------------------------------------------------------
// Null, numbers, booleans

rt::Object NullProxy::getValue(Context&, const rt::Object&, uint8_t flag) {
    if (getFlagTypes(flag) != Types::NULL_) KindMismatch(Types::NULL_, "");
    return {};
}

void NullProxy::setValue(Context& ctx, const rt::Object&) {
    ctx.getBuffer().writeByte(Types::NULL_);
}

namespace {
// An integer's magnitude after its flag, signed as the flag says (a negative
// zero is the type's least value).
int32_t ReadInt32(ProtocolByteBuffer& in, uint8_t flag) {
    const int32_t m = AbstractProxy::readVarInt32(in);
    if (!(flag & NumberProxy::FLAG_NEVIGATE)) return m;
    // The negation is done unsigned so that it cannot overflow. A magnitude of 5 gives -5, and 0
    // stands for the least value, which has no positive counterpart in the type.
    return m == 0 ? std::numeric_limits<int32_t>::min() : int32_t(0u - uint32_t(m));
}
int64_t ReadInt64(ProtocolByteBuffer& in, uint8_t flag) {
    const int64_t m = AbstractProxy::readVarInt64(in);
    if (!(flag & NumberProxy::FLAG_NEVIGATE)) return m;
    return m == 0 ? std::numeric_limits<int64_t>::min() : int64_t(0ull - uint64_t(m));
}
}  // namespace

// The result has one of four types, whatever type the sender's field had; a byte or a short comes
// back as an int32 and is fitted by the caller.
rt::Object NumberProxy::getValue(Context& ctx, const rt::Object&, uint8_t flag) {
    if (getFlagTypes(flag) != Types::NUMBER) KindMismatch(Types::NUMBER, "");
    ProtocolByteBuffer& in = ctx.getBuffer();
    switch (getFlagSignal(flag)) {
        case INT32:
            return rt::Object(ReadInt32(in, flag));
        case INT64:
            return rt::Object(ReadInt64(in, flag));
        case FLOAT:
            return rt::Object(in.readFloat());
        case DOUBLE:
            return rt::Object(in.readDouble());
        default:
            throw CodecException(rt::Format("类型[], 无效的标记[{0}]无效", getFlagSignal(flag)));
    }
}

// The sign goes into the flag and the magnitude follows: -5 is the flag with FLAG_NEVIGATE and
// then 5. The least value is sent as magnitude 0, which no other negative number uses, and
// ReadInt32 turns it back.
void NumberProxy::putInt32(ProtocolByteBuffer& out, int32_t v) {
    if (v >= 0) {
        out.writeByte(Types::NUMBER | INT32);
        PutVar(out, uint64_t(v));
    } else {
        out.writeByte(Types::NUMBER | INT32 | FLAG_NEVIGATE);
        PutVar(out, v == std::numeric_limits<int32_t>::min() ? 0 : uint64_t(-int64_t(v)));
    }
}

void NumberProxy::putInt64(ProtocolByteBuffer& out, int64_t v) {
    if (v >= 0) {
        out.writeByte(Types::NUMBER | INT64);
        PutVar(out, uint64_t(v));
    } else {
        out.writeByte(Types::NUMBER | INT64 | FLAG_NEVIGATE);
        // The least value has to be picked out before the negation, because -v would overflow for
        // it.
        PutVar(out, v == std::numeric_limits<int64_t>::min() ? 0 : uint64_t(-v));
    }
}

// Everything up to 32 bits shares the INT32 form, so the original width is lost. Unsigned types
// are reinterpreted as signed ones of the same size, and FitValue reverses that when the slot is
// unsigned.
void NumberProxy::setValue(Context& ctx, const rt::Object& value) {
    ProtocolByteBuffer& out = ctx.getBuffer();
    switch (value.GetType()->PrimitiveKind()) {
        case rt::Prim::Byte:
            putInt32(out, value.As<uint8_t>());
            break;
        case rt::Prim::Int16:
            putInt32(out, value.As<int16_t>());
            break;
        case rt::Prim::UInt16:
            putInt32(out, value.As<uint16_t>());
            break;
        case rt::Prim::Int32:
            putInt32(out, value.As<int32_t>());
            break;
        case rt::Prim::UInt32:
            putInt32(out, int32_t(value.As<uint32_t>()));
            break;
        case rt::Prim::Int64:
            putInt64(out, value.As<int64_t>());
            break;
        case rt::Prim::UInt64:
            putInt64(out, int64_t(value.As<uint64_t>()));
            break;
        case rt::Prim::Single:
            out.writeByte(Types::NUMBER | FLOAT);
            out.writeFloat(value.As<float>());
            break;
        case rt::Prim::Double:
            out.writeByte(Types::NUMBER | DOUBLE);
            out.writeDouble(value.As<double>());
            break;
        default:
            throw CodecException("类型[" + value.GetType()->FullName() + "]无效");
    }
}

rt::Object BooleanProxy::getValue(Context&, const rt::Object&, uint8_t flag) {
    if (getFlagTypes(flag) != Types::BOOLEAN) KindMismatch(Types::BOOLEAN, "System.Boolean");
    const uint8_t signal = getFlagSignal(flag);
    // The signal bits are the value, so only 0 and 1 have a meaning.
    if (signal > 1)
        throw CodecException(rt::Format("BOOLEAN 类型[System.Boolean], 无效的标记[{0}]无效", signal));
    return rt::Object(signal == 1);
}

void BooleanProxy::setValue(Context& ctx, const rt::Object& value) {
    // The type bits with signal 1 for true and 0 for false, the two flags getValue accepts; no
    // further byte follows.
    ctx.getBuffer().writeByte(value.As<bool>() ? 0x21 : 0x20);
}

// ---------------------------------------------------------------------------
// Enumerations

rt::Object EnumProxy::getValue(Context& ctx, const rt::Object& current, uint8_t flag) {
    if (getFlagTypes(flag) != Types::ENUM) KindMismatch(Types::ENUM, TypeNameOf(current));
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t code = readVarInt32(in);
    const EnumDef* def = ctx.getEnumDef(code);
    if (!def) throw CodecException(rt::Format("枚举类型[{0}]不存在", code));
    return def->getValue(readVarInt32(in));
}

void EnumProxy::setValue(Context& ctx, const rt::Object& value) {
    const EnumDef* def = ctx.getEnumDef(value.GetType());
    if (!def) throw CodecException("无法识别的枚举类型:" + value.GetType()->FullName());
    ProtocolByteBuffer& out = ctx.getBuffer();
    const int64_t v = rt::EnumToInteger(value);
    // The value is compared in 64 bits before the cast, so one from a wider enumeration raises
    // instead of being cut to another value. The check also comes before the first byte is
    // written.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw CodecException(rt::Format("无效的变长整数值[{0}]", v));
    out.writeByte(Types::ENUM);
    putVarInt32(out, def->code);
    putVarInt32(out, int32_t(v));
}

// ---------------------------------------------------------------------------
// Dates

int64_t DateProxy::server_local_sub() {
    return ::DateProxy::server_local_sub();
}

rt::Object DateProxy::ServerToDate(int64_t ms) {
    // server_local_sub is the tick count that time zero maps to, and a millisecond is 10,000
    // ticks, so 1,000 ms lands 10,000,000 ticks after it. The sum is made in 128 bits because the
    // product can exceed 64 bits before the range check sees it.
    const __int128 ticks = __int128(server_local_sub()) + __int128(ms) * 10'000;
    if (ticks < 0 || ticks > rt::MaxTicks) throw rt::ArgumentOutOfRangeException("ms");
    return rt::Object(rt::DateTime(int64_t(ticks)));
}

rt::Object DateProxy::getValue(Context& ctx, const rt::Object&, uint8_t flag) {
    if (getFlagTypes(flag) != Types::DATE_TIME) KindMismatch(Types::DATE_TIME, "");
    const int64_t v = readVarInt64(ctx.getBuffer());
    // Same arithmetic as ServerToDate, but in the stream's own unit and with a CodecException,
    // since a bad value here means a bad message.
    const __int128 ticks = __int128(server_local_sub()) + __int128(v) * TicksPerUnit;
    if (ticks < 0 || ticks > rt::MaxTicks) throw CodecException(rt::Format("日期[{0}]无效", v));
    return rt::Object(rt::DateTime(int64_t(ticks)));
}

// Sends the distance from server_local_sub in whole units. Any remainder below one unit is
// dropped, so a decoded date can be slightly earlier than the one encoded.
void DateProxy::setValue(Context& ctx, const rt::Object& value) {
    const int64_t offset = value.As<rt::DateTime>().Ticks() - server_local_sub();
    const int64_t units = offset / TicksPerUnit;  // toward zero
    ProtocolByteBuffer& out = ctx.getBuffer();
    out.writeByte(Types::DATE_TIME);
    // Dates before the base would need a negative varint, which putVarInt64 refuses, so they are
    // sent as the base itself.
    putVarInt64(out, units < 0 ? 0 : units);
}

// ---------------------------------------------------------------------------
// Byte arrays

rt::Object BytesProxy::getValue(Context& ctx, const rt::Object&, uint8_t flag) {
    if (getFlagTypes(flag) != Types::BYTE_ARRAY) KindMismatch(Types::BYTE_ARRAY, "");
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t length = readVarInt32(in);
    // Checked before the array is made, so a damaged length cannot cause a huge allocation.
    if (length < 0 || length > in.Remaining()) throw rt::EndOfStreamException();
    rt::Ref<rt::Array> array = rt::Array::New(rt::TypeOf<uint8_t>(), size_t(length));
    if (length > 0) in.readBytes({static_cast<uint8_t*>(array->Data()), size_t(length)}, 0, length);
    return rt::Object(array);
}

// A length varint and then the raw bytes, with no flag per element. An empty array is sent as
// length 0 and comes back as an empty array, not as null.
void BytesProxy::setValue(Context& ctx, const rt::Object& value) {
    const rt::Array* array = rt::AsArray(value);
    ProtocolByteBuffer& out = ctx.getBuffer();
    const size_t n = array->Count();
    if (n > size_t(std::numeric_limits<int32_t>::max())) throw CodecException("byte array too long");
    out.writeByte(Types::BYTE_ARRAY);
    putVarInt32(out, int32_t(n));
    if (n) out.writeBytes({static_cast<const uint8_t*>(array->Data()), n}, 0, int(n));
}

// ---------------------------------------------------------------------------
// Arrays and collections

rt::Object ArrayProxy::Decode(Context& ctx, const rt::Object& current, uint8_t flag, uint8_t kind) {
    if (getFlagTypes(flag) != kind) KindMismatch(kind, TypeNameOf(current));
    if (getFlagSignal(flag) != 0)
        throw CodecException(rt::Format("类型[], 无效的标记[{0}]无效", getFlagSignal(flag)));
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t count = readVarInt32(in);
    // An element takes at least its flag byte.
    CheckCount(in, count, 1);
    rt::Object target = rt::AsIList(current) ? current : rt::Object(rt::List::New(ObjectType()));
    // A count of zero hands the starting instance back untouched.
    if (count <= 0) return target;

    rt::Array* array = rt::AsArray(target);
    rt::List* list = array ? nullptr : rt::AsList(target);
    const rt::Type* element = array ? array->ElementType() : list->ElementType();
    // An array cannot change its length, so one of the wrong size is replaced by a new one with
    // the same element type. One of the right size is filled in place.
    if (array && array->Count() != size_t(count)) {
        target = rt::Object(rt::Array::New(element, size_t(count)));
        array = rt::AsArray(target);
    }
    // The reservation is capped because the count comes from the message. The list can still grow
    // past the cap through Add.
    if (list) list->Reserve(std::min<size_t>(list->Count() + size_t(count), rt::ReserveLimit));
    // Class elements get an instance of the declared element type to fill, so an object is decoded
    // into that type. Strings and plain object slots get none, because the decoded value is the
    // whole result there.
    const bool makeStart =
        element->IsClass() && element != ObjectType() && element->Kind() != rt::TypeKind::String;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t elementFlag = in.readByte();
        rt::Object start;
        if (makeStart && elementFlag != Types::NULL_) {
            start = element->IsArray() ? rt::Object(rt::Array::New(element->ElementType(), 0))
                                       : zel::IL::Help::Create(element);
        }
        // Kept outside the try blocks below on purpose: if decoding fails, the read position is no
        // longer at an element boundary and the rest cannot be read.
        rt::Object value = ctx.getValue(start, elementFlag);
        if (array) {
            try {
                // By now the element's bytes are consumed, so a value that does not fit is logged
                // and the loop can go on. The array slot then keeps what it held.
                array->Set(size_t(i), FitValue(value, element));
            } catch (const std::exception& e) {
                Log::Error("value:{0} src:{1}", TypeNameOf(value), target.GetType()->FullName());
                Log::Exception(e);
            }
        } else {
            try {
                // A value that cannot be added is left out, so the list may end up shorter than
                // the count says.
                list->Add(FitValue(value, element));
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
        }
    }
    return target;
}

// Writes the kind, the count and then every element through Context::setValue, which adds each
// element's flag and counts the nesting.
void ArrayProxy::Encode(Context& ctx, const rt::Object& value, uint8_t kind) {
    const rt::IList* list = rt::AsIList(value);
    if (!list) throw CodecException("类型[" + value.GetType()->FullName() + "]无效");
    const size_t n = list->Count();
    if (n > size_t(std::numeric_limits<int32_t>::max())) throw CodecException("collection too long");
    ProtocolByteBuffer& out = ctx.getBuffer();
    out.writeByte(kind);
    putVarInt32(out, int32_t(n));
    for (size_t i = 0; i < n; ++i) ctx.setValue(list->Get(i));
}

rt::Object ArrayProxy::getValue(Context& ctx, const rt::Object& current, uint8_t flag) {
    return Decode(ctx, current, flag, Types::ARRAY);
}
void ArrayProxy::setValue(Context& ctx, const rt::Object& value) {
    Encode(ctx, value, Types::ARRAY);
}

rt::Object CollectionProxy::getValue(Context& ctx, const rt::Object& current, uint8_t flag) {
    return Decode(ctx, current, flag, Types::COLLECTION);
}
void CollectionProxy::setValue(Context& ctx, const rt::Object& value) {
    Encode(ctx, value, Types::COLLECTION);
}

// ---------------------------------------------------------------------------
// Maps

rt::Object MapProxy::getValue(Context& ctx, const rt::Object& current, uint8_t flag) {
    if (getFlagTypes(flag) != Types::MAP) KindMismatch(Types::MAP, TypeNameOf(current));
    const std::string typeName = current.IsNull() ? "" : current.GetType()->FullName();
    if (getFlagSignal(flag) != 0)
        throw CodecException(rt::Format("类型[{0}], 无效的标记[{1}]无效", typeName, getFlagSignal(flag)));
    rt::Object target =
        current.IsNull() ? rt::Object(rt::Dictionary::New(ObjectType(), ObjectType())) : current;
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t count = readVarInt32(in);
    // An entry takes at least two bytes, one flag for the key and one for the value.
    CheckCount(in, count, 2);
    if (count <= 0) return target;
    rt::Dictionary* map = rt::AsDictionary(target);
    if (!map) {
        Log::Error("result == null");
        throw CodecException("类型[" + typeName + "]无效");
    }
    // A dictionary that does not state its key or value type is treated as holding plain objects,
    // for which FitValue changes nothing.
    const rt::Type* keyType = map->KeyType() ? map->KeyType() : ObjectType();
    const rt::Type* valueType = map->ValueType() ? map->ValueType() : ObjectType();
    for (int32_t i = 0; i < count; ++i) {
        rt::Object key, value;
        try {
            key = FitValue(ctx.getValue({}, in.readByte()), keyType);
            // CreateInstance does not touch the buffer, so the value's flag is the next byte read
            // whichever argument is evaluated first. Keys get no starting instance.
            value = FitValue(ctx.getValue(CreateInstance(valueType), in.readByte()), valueType);
            map->Add(key, value);
        } catch (const std::exception&) {
            Log::Error("keyType:{0}={1} elmType:{2}={3}", keyType->FullName(), Packet::ToString(key),
                       valueType->FullName(), Packet::ToString(value));
            // Unlike a misfit list element, a failed entry ends the decode. Key and value are
            // declared outside the try so that the log can show how far the entry got.
            throw;
        }
    }
    return target;
}

// Entries go out in the dictionary's own order, key before value, which is the order getValue
// reads them in.
void MapProxy::setValue(Context& ctx, const rt::Object& value) {
    const rt::Dictionary* map = rt::AsDictionary(value);
    const size_t n = map->Count();
    if (n > size_t(std::numeric_limits<int32_t>::max())) throw CodecException("map too long");
    ProtocolByteBuffer& out = ctx.getBuffer();
    out.writeByte(Types::MAP);
    putVarInt32(out, int32_t(n));
    for (const auto& entry : map->Entries()) {
        ctx.setValue(entry.key);
        ctx.setValue(entry.value);
    }
}

// ---------------------------------------------------------------------------
// Strings

namespace {

// A string literal's text, after its flag: well-formed text is a view of the
// received bytes (one check, no copy), anything else the buffer's replacing
// decode, kept by the table. Either way the text is the message's next entry.
std::string_view ReadLiteral(Context& ctx) {
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t length = AbstractProxy::readVarInt32(in);
    if (length < 0 || length > in.Remaining()) throw rt::EndOfStreamException();
    const int start = in.Position();
    const std::string_view raw(reinterpret_cast<const char*>(in.Chunks().data()) + start, size_t(length));
    // Valid text stays where it is in the received bytes, so those bytes have to remain unchanged
    // while the table is in use. The position is moved by hand here because nothing was read
    // through the buffer.
    if (rt::IsValidUtf8(raw)) {
        in.Position(start + length);
        ctx.stringTable.append(raw);
        return raw;
    }
    ctx.stringTable.append(in.readString(length));
    // Adding the text made it the last entry, so the table's count is its number.
    return *ctx.getStringRef(ctx.stringTable.count());
}

// A compressed text's entry, after its flag.
std::string_view ReadCompressed(Context& ctx) {
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t length = AbstractProxy::readVarInt32(in);
    if (length < 0 || length > in.Remaining()) throw rt::EndOfStreamException();
    const int start = in.Position();
    // The position moves past the whole block before it is unpacked; the block itself is only a
    // view of the buffer.
    in.Position(start + length);
    std::span<const uint8_t> block = in.Chunks().subspan(size_t(start), size_t(length));
    const QuickLZResult r = ctx.qlz().Decompress(block, ctx.scratch());
    if (!r) throw CodecException(rt::Format("字符串解压失败: {0}", QuickLZErrorText(r.error)));
    // Only the first r.size bytes of the scratch belong to this text. The table receives the
    // unpacked text, so a later reference to it needs no second decompression.
    ctx.stringTable.append(rt::DecodeUtf8({ctx.scratch().data(), r.size}));
    return *ctx.getStringRef(ctx.stringTable.count());
}

// Writes a text with its flag: a reference to an equal earlier text, else the
// literal (compressed when that is on and the text is long). `shared`: the
// text outlives the message's encode, so the table keeps a view of it.
void WriteText(Context& ctx, std::string_view text, bool shared) {
    ProtocolByteBuffer& out = ctx.getBuffer();
    if (text.size() > size_t(std::numeric_limits<int32_t>::max())) {
        // A text this long is only looked up, never entered, so the table is unchanged when the
        // exception below is raised.
        if (const int32_t ref = ctx.getStringRef(text); ref > 0) {
            out.writeByte(Types::STRING | 1);
            AbstractProxy::putVarInt32(out, ref);
            return;
        }
        throw CodecException("string too long");
    }
    // A new text is entered here whether it then goes out plain or compressed. The reader adds an
    // entry for both forms too, which keeps the numbers equal on both sides.
    if (const int32_t ref = ctx.stringTable.keyOrAdd(text, shared); ref > 0) {
        out.writeByte(Types::STRING | 1);
        AbstractProxy::putVarInt32(out, ref);
        return;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (StringProxy::AutoCompress.load(std::memory_order_relaxed) &&
        text.size() > size_t(std::max(0, StringProxy::AutoSize.load()))) {
        const QuickLZResult r = ctx.qlz().Compress(bytes, ctx.scratch());
        if (!r) throw CodecException(rt::Format("字符串压缩失败: {0}", QuickLZErrorText(r.error)));
        out.writeByte(Types::STRING | 2);
        AbstractProxy::putVarInt32(out, int32_t(r.size));
        out.writeBytes({ctx.scratch().data(), r.size}, 0, int(r.size));
        return;
    }
    out.writeByte(Types::STRING);
    AbstractProxy::putVarInt32(out, int32_t(bytes.size()));
    out.append(bytes.data(), bytes.size());
}

}  // namespace

// Signal 0 is a plain literal, 1 a reference by number and 2 a compressed literal. The first two
// literal forms differ only in how the text is unpacked; both become table entries. A reference
// past the last entry yields null instead of an error.
rt::Object StringProxy::getValue(Context& ctx, const rt::Object&, uint8_t flag) {
    if (getFlagTypes(flag) != Types::STRING) KindMismatch(Types::STRING, "System.String");
    const uint8_t signal = getFlagSignal(flag);
    switch (signal) {
        case 0:
            return rt::Object(std::string(ReadLiteral(ctx)));
        case 1: {
            const std::string_view* text = ctx.getStringRef(readVarInt32(ctx.getBuffer()));
            return text ? rt::Object(std::string(*text)) : rt::Object();
        }
        case 2:
            return rt::Object(std::string(ReadCompressed(ctx)));
        default:
            throw CodecException(rt::Format("类型[System.String], 无效的标记[{0}]无效", signal));
    }
}

void StringProxy::setValue(Context& ctx, const rt::Object& value) {
    // The text belongs to a boxed value that may be released before the message is finished, so
    // the table has to keep its own copy.
    WriteText(ctx, value.StringRef(), false);
}

// ---------------------------------------------------------------------------
// Objects

namespace {
// True when the value decoded for a field cannot depend on the field's
// starting instance: a number, boolean or string decoded by the built-in
// codec (which never reads it) into a primitive, enumeration or string
// field (whose starting instance is a plain copy of the current value or
// an empty string, made without side effects). The decode then skips
// boxing the current value and looking up a factory for each such field.
bool IgnoresStart(Context& ctx, uint8_t flag, const rt::Type* fieldType) {
    const uint8_t kind = AbstractProxy::getFlagTypes(flag);
    if (kind != Types::NUMBER && kind != Types::BOOLEAN && kind != Types::STRING) return false;
    if (!(fieldType->IsPrimitive() || fieldType->IsEnum() || fieldType->Kind() == rt::TypeKind::String))
        return false;
    const IProxy* proxy = kind < ctx.desc->proxys.size() ? ctx.desc->proxys[kind].get() : nullptr;
    // With no codec registered for the kind, typeid(void) stands in, which equals none of the
    // three types tested.
    const auto& id = proxy ? typeid(*proxy) : typeid(void);
    return id == typeid(NumberProxy) || id == typeid(BooleanProxy) || id == typeid(StringProxy);
}
}  // namespace

namespace {

// The storage of `field` in `target`, or null (the boxed path then reports
// whatever is wrong). The field's distance into an instance of one type is
// found once and kept by the field's description.
void* StorageIn(FieldDef& fd, const rt::FieldInfo& field, const rt::Object& target) noexcept {
    // The offset arithmetic is valid only for an instance reached by reference, whose address is
    // the start of the object.
    if (target.kind() != rt::ObjectKind::Ref) return nullptr;
    const rt::Type* type = target.GetType();
    char* const base = static_cast<char*>(target.RawAddress());
    // The distance is kept together with the type it was measured in. Another type, such as a
    // derived one, is measured through ValueAddress instead of reusing a distance that may not
    // apply.
    if (ptrdiff_t offset; fd.storageOffset(type, offset)) return base + offset;
    void* at = nullptr;
    try {
        at = field.ValueAddress(target);
        if (at) fd.setStorageOffset(type, static_cast<char*>(at) - base);
    } catch (...) {
        return nullptr;
    }
    return at;
}

// Decodes a value straight into a field's storage when the built-in codec of
// its kind makes a value of exactly the field's type, which the boxed path
// would store unchanged: an int32, int64, float or double into a field of
// that type, a boolean into a bool, a text literal or reference into a text.
// False, with nothing read, for anything else.
bool DecodeInto(Context& ctx, FieldDef& fd, uint8_t flag, const rt::FieldInfo& field,
                const rt::Object& target) {
    const FieldStorage storage = fd.storage();
    const uint8_t kind = AbstractProxy::getFlagTypes(flag);
    const uint8_t signal = AbstractProxy::getFlagSignal(flag);
    // The kind and the signals a field of each storage takes unboxed, in
    // FieldStorage's order (Boxed takes none).
    struct Form {
        uint8_t kind, low, high;
    };
    // The rows are indexed by FieldStorage, so a change to that enumeration needs the same change
    // here. The first row has a low bound above its high bound, which no signal can satisfy. The
    // text rows stop at signal 1, leaving compressed texts to the boxed path.
    static constexpr Form kForms[] = {
        {0, 1, 0},
        {Types::NUMBER, NumberProxy::INT32, NumberProxy::INT32},
        {Types::NUMBER, NumberProxy::INT64, NumberProxy::INT64},
        {Types::NUMBER, NumberProxy::FLOAT, NumberProxy::FLOAT},
        {Types::NUMBER, NumberProxy::DOUBLE, NumberProxy::DOUBLE},
        {Types::BOOLEAN, 0, 1},
        {Types::STRING, 0, 1},
        {Types::STRING, 0, 1},
    };
    const Form& form = kForms[size_t(storage)];
    const bool fits = kind == form.kind && signal >= form.low && signal <= form.high;
    // Every refusal happens before the first read, so the caller can hand the same flag to the
    // boxed path with the buffer still at the value's start.
    if (!fits || !ctx.builtIn(kind)) return false;
    void* at = StorageIn(fd, field, target);
    if (!at) return false;
    // This path does not go through Context::getValue, so the nesting limit is checked here to
    // give the same outcome as the boxed path at the same depth.
    ctx.CheckLeafDepth();
    ProtocolByteBuffer& in = ctx.getBuffer();
    switch (storage) {
        case FieldStorage::Int32:
            *static_cast<int32_t*>(at) = ReadInt32(in, flag);
            return true;
        case FieldStorage::Int64:
            *static_cast<int64_t*>(at) = ReadInt64(in, flag);
            return true;
        case FieldStorage::Single:
            *static_cast<float*>(at) = in.readFloat();
            return true;
        case FieldStorage::Double:
            *static_cast<double*>(at) = in.readDouble();
            return true;
        case FieldStorage::Bool:
            *static_cast<bool*>(at) = signal == 1;
            return true;
        default:
            break;
    }
    std::string_view text;
    if (signal == 0) {
        text = ReadLiteral(ctx);
    } else {
        const std::string_view* ref = ctx.getStringRef(AbstractProxy::readVarInt32(in));
        if (!ref) return true;  // no such entry: null, which leaves the field as it is
        text = *ref;
    }
    // The text is copied into the field, so the decoded object does not depend on the received
    // bytes afterwards.
    if (storage == FieldStorage::Text) {
        static_cast<std::string*>(at)->assign(text);
    } else {
        auto& slot = *static_cast<std::optional<std::string>*>(at);
        if (slot)
            slot->assign(text);
        else
            slot.emplace(text);
    }
    return true;
}

// Encodes a field's value straight from its storage, with the bytes the
// built-in codec of its value writes; false, with nothing written, when that
// codec is not the built-in one.
bool EncodeFrom(Context& ctx, FieldDef& fd, const rt::FieldInfo& field, const rt::Object& value) {
    const FieldStorage storage = fd.storage();
    if (storage == FieldStorage::Boxed) return false;
    const void* at = StorageIn(fd, field, value);
    if (!at) return false;
    uint8_t kind = Types::NUMBER;
    if (storage == FieldStorage::Bool) kind = Types::BOOLEAN;
    if (storage == FieldStorage::Text) kind = Types::STRING;
    // An absent text is written as null, so the codec that has to be the built-in one is the null
    // codec in that case.
    if (storage == FieldStorage::NullableText)
        kind = *static_cast<const std::optional<std::string>*>(at) ? Types::STRING : Types::NULL_;
    if (!ctx.builtIn(kind)) return false;
    // Stands in for the check Context::setValue would make; the count is not raised because these
    // values contain no others.
    ctx.CheckLeafDepth();
    ProtocolByteBuffer& out = ctx.getBuffer();
    switch (storage) {
        case FieldStorage::Int32:
            NumberProxy::putInt32(out, *static_cast<const int32_t*>(at));
            break;
        case FieldStorage::Int64:
            NumberProxy::putInt64(out, *static_cast<const int64_t*>(at));
            break;
        case FieldStorage::Single:
            out.writeByte(Types::NUMBER | NumberProxy::FLOAT);
            out.writeFloat(*static_cast<const float*>(at));
            break;
        case FieldStorage::Double:
            out.writeByte(Types::NUMBER | NumberProxy::DOUBLE);
            out.writeDouble(*static_cast<const double*>(at));
            break;
        case FieldStorage::Bool:
            out.writeByte(*static_cast<const bool*>(at) ? 0x21 : 0x20);
            break;
        case FieldStorage::Text:
            // The text lives in the object being encoded, so the table keeps only a view. The
            // object must therefore not be changed or released until the message is complete.
            WriteText(ctx, *static_cast<const std::string*>(at), true);
            break;
        case FieldStorage::NullableText:
            if (const auto& text = *static_cast<const std::optional<std::string>*>(at))
                WriteText(ctx, *text, true);
            else
                out.writeByte(Types::NULL_);
            break;
        case FieldStorage::Boxed:
            break;
    }
    return true;
}

}  // namespace

// Compares full names among the interfaces the type lists; a null type has none.
bool ObjectProxy::IsInterfaces(const rt::Type* type, std::string_view name) {
    if (!type) return false;
    for (const rt::Type* i : type->Interfaces())
        if (i->FullName() == name) return true;
    return false;
}

// The body is a type code, a field count in one byte and then the flagged field values in the
// description's order, without names. A shorter count than described is accepted, and the
// remaining fields keep what the starting instance holds.
rt::Object ObjectProxy::getValue(Context& ctx, const rt::Object& current, uint8_t flag) {
    if (getFlagTypes(flag) != Types::OBJECT) KindMismatch(Types::OBJECT, "ObjectProxy");
    if (getFlagSignal(flag) != 0)
        throw CodecException(rt::Format("类型[Object], 无效的标记[{0}]无效", getFlagSignal(flag)));
    ProtocolByteBuffer& in = ctx.getBuffer();
    const int32_t code = readVarInt32(in);
    // A changeable definition is needed because resolving a field and measuring its storage is
    // remembered in it. Code 0 never names a type.
    TypeDef* def = code == 0 ? nullptr : ctx.mutableTypeDef(code);
    if (!def || def->code < 0) throw CodecException(rt::Format("类型定义[{0}]无效", code));

    rt::Object target = current;
    if (target.IsNull()) {
        if (!def->type_) throw CodecException(rt::Format("type:{0} not find!", def->type));
        // Without a starting instance the described type decides what is built. With one, the
        // instance's own type is kept even if it differs.
        target = zel::IL::Help::Create(def->type_);
        if (target.IsNull()) throw CodecException(rt::Format("type:{0} not find!", def->type));
    }
    const rt::Type* targetType = target.GetType();
    // The shared field list resolves on the described type, whatever instance
    // comes first; an instance that is neither of that type nor derived from
    // it (a base-typed field given a derived record) resolves its own list,
    // so it can neither fail on the shared fields nor fix them for later
    // messages.
    const bool own = def->type_ && def->type_->IsAssignableFrom(targetType);
    const bool perType = (isResult && isResult(target)) || !own;
    const FieldList& fields = perType ? def->GetFieldByType(targetType) : def->fields;
    const rt::Type* owner = perType ? targetType : def->type_;

    const int count = in.readByte();
    for (int i = 0; i < count; ++i) {
        const uint8_t valueFlag = in.readByte();
        // The description has no type for an extra field, so a count beyond it is refused.
        if (size_t(i) >= fields.size())
            throw CodecException(rt::Format("类型[{0}] 字段序号[{1}]无效", def->type, i));
        FieldDef& fd = *fields[size_t(i)];
        const rt::FieldInfo* field = fd.Init(owner, target);
        if (!field) {
            Log::Error("type:{0} name:{1} not find field!", targetType->FullName(), fd.name);
            // The value is decoded and dropped so that the next flag is found in the right place.
            // This also enters any texts it holds into the table, so later references keep their
            // numbers.
            ctx.getValue({}, valueFlag);
            continue;
        }
        if (valueFlag == Types::NULL_ && ctx.builtIn(Types::NULL_)) {
            ctx.CheckLeafDepth();
            continue;  // null leaves the field as it is
        }
        // When this answers false, nothing past the flag has been read and the boxed path below
        // takes over.
        if (DecodeInto(ctx, fd, valueFlag, *field, target)) continue;
        const rt::Type* fieldType = field->FieldType();
        rt::Object start;
        if (valueFlag != Types::NULL_ && !IgnoresStart(ctx, valueFlag, fieldType)) {
            // The field's present value becomes the starting instance, so a nested object is
            // filled in place and keeps the fields the message leaves out. A null one is replaced
            // by a new instance, except for object fields, whose type says nothing about what to
            // make.
            start = field->GetValue(target);
            if (start.IsNull() && fieldType != ObjectType()) start = CreateInstance(fieldType);
        }
        rt::Object value = ctx.getValue(start, valueFlag);
        // A null result leaves the field alone here too, for instance after a text reference
        // without an entry.
        if (value.IsNull()) continue;
        try {
            // The value is already consumed at this point, so one that does not fit costs only
            // this field: it is logged and the next is read.
            field->SetValue(target, FitValue(value, fieldType));
        } catch (const std::exception& e) {
            Log::Error("type:{0} name:{1} type:{2}", targetType->FullName(), fd.name, fieldType->FullName());
            Log::Exception(e);
        }
    }
    return target;
}

void ObjectProxy::setValue(Context& ctx, const rt::Object& value) {
    const rt::Type* type = value.GetType();
    // Encoding also fills the fields' remembered lookups through Init and the storage offset,
    // hence the cast.
    TypeDef* def = const_cast<TypeDef*>(ctx.getTypeDef(type));
    if (!def || def->code < 0) throw CodecException(rt::Format("不存在类型:{0},的定义", type->Name()));
    // The field count is written as a single byte, and 256 fields would go out as 0.
    if (def->fields.size() > 255) throw CodecException("类型[" + type->FullName() + "]无效");
    ProtocolByteBuffer& out = ctx.getBuffer();
    out.writeByte(Types::OBJECT);
    putVarInt32(out, def->code);
    out.writeByte(uint8_t(def->fields.size()));
    for (const auto& fd : def->fields) {
        const rt::FieldInfo* field = fd->Init(type, value);
        // Decoding can skip a field it cannot find, but encoding cannot: the values have no names,
        // and leaving one out would shift all that follow.
        if (!field) throw CodecException("类型[" + type->FullName() + "无效 not fieldName:" + fd->name);
        // False means that nothing was written, so the boxed call below writes the field's only
        // value.
        if (EncodeFrom(ctx, *fd, *field, value)) continue;
        ctx.setValue(field->GetValue(value));
    }
}

}  // namespace BF::Network

// The tagged serializer against a hand-written loop over the same bytes: a
// list of 100 000 ints and a message of 50 mixed fields, decoded and encoded.
// The loops know the layout in advance (no codecs, no boxing, no lookups);
// they check every length as a careful reader does. Rows come in pairs,
// serializer then loop, so a ratio reads straight off the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/host/BinarySerializable.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"

namespace {

// ---------------------------------------------------------------------------
// The bytes a hand-written codec would read and write.

struct Cursor {
    // Next unread byte. The methods keep p at or before end, so end - p is the number of bytes
    // left.
    const uint8_t* p;
    const uint8_t* end;
    // Sticky: a failed read clears it and no method sets it again. Callers can therefore make
    // several reads and test it once, before they rely on the values.
    bool ok = true;

    uint8_t Byte() {
        // The comma expression clears ok and returns 0, without reading at end.
        if (p == end) return ok = false, 0;
        return *p++;
    }
    // Decodes seven bits per byte, lowest group first; a byte below 0x80 ends the number. The
    // bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
    uint64_t Var() {
        uint64_t v = 0;
        // Shifts 0 to 63 allow ten bytes, enough for 64 bits. Of the tenth byte only the lowest
        // bit fits. If all ten have the high bit set, the read fails.
        for (int shift = 0; shift < 70; shift += 7) {
            if (p == end) return ok = false, 0;
            const uint8_t b = *p++;
            v |= uint64_t(b & 0x7F) << shift;
            if (b < 0x80) return v;
        }
        return ok = false, 0;
    }
    template <class T>
    T Fixed() {
        T v{};
        if (end - p < ptrdiff_t(sizeof v)) return ok = false, v;
        // memcpy because p may be at an unaligned address. The bytes are taken in the machine's
        // own order.
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
};

// A writer that makes room for the worst case once per value, then stores
// through a pointer.
struct Out {
    std::vector<uint8_t> b;
    // Bytes written so far. b.size() is the room available, not the length of the output, so b
    // must be cut to n before it is compared or passed on, as Written does.
    size_t n = 0;
    // Returns the place for the next k bytes without moving n; the caller advances it. Growth at
    // least doubles the buffer: with size 512, n = 510 and k = 10, it becomes 1024. A resize can
    // move the buffer, so the pointer holds only until the next call.
    uint8_t* Room(size_t k) {
        if (b.size() - n < k) b.resize(std::max(b.size() * 2, n + k));
        return b.data() + n;
    }
    void Byte(uint8_t v) { *Room(1) = v, ++n; }
    void Var(uint64_t v) {
        // Ten bytes is the longest varint, since 64 bits in groups of seven need ten groups.
        // Asking once avoids a size check per byte.
        uint8_t* p = Room(10);
        size_t k = 0;
        // The cast keeps the low eight bits: seven of value plus the continuation bit. For 300
        // this stores AC, and the last store adds 02.
        for (; v > 0x7F; v >>= 7) p[k++] = uint8_t(v | 0x80);
        p[k++] = uint8_t(v);
        n += k;
    }
    template <class T>
    void Fixed(T v) {
        std::memcpy(Room(sizeof v), &v, sizeof v);
        n += sizeof v;
    }
    void Bytes(const void* p, size_t k) {
        std::memcpy(Room(k), p, k);
        n += k;
    }
    std::vector<uint8_t> Written() const { return std::vector<uint8_t>(b.begin(), b.begin() + ptrdiff_t(n)); }
};

// Must agree with Out::Var byte for byte, since the encoders write this size ahead of the value.
// 127 gives 1, 128 and 16383 give 2, 16384 gives 3, and a negative number widened to 64 bits gives
// 10.
int VarSize(uint64_t v) {
    int n = 1;
    for (; v > 0x7F; v >>= 7) ++n;
    return n;
}
// A 32-bit varint as the serializer writes it: negative values sign-extended.
uint64_t Wide(int32_t v) { return uint64_t(int64_t(v)); }

// ---------------------------------------------------------------------------
// The list of 100 000 ints.

constexpr int kListCount = 100000;

rt::Object MakeList() {
    auto list = rt::ListOf<int32_t>::New(kListCount);
    for (int i = 0; i < kListCount; ++i) list.Add(i * 37 - 5000);
    return rt::Object(list);
}

// Expects two bytes of 1, a count, then for each element a length and a varint. Returns false at
// the first bad read, and out may then be partly filled.
bool LoopDecodeList(const std::vector<uint8_t>& bytes, std::vector<int32_t>& out) {
    Cursor c{bytes.data(), bytes.data() + bytes.size()};
    if (c.Byte() != 1 || c.Byte() != 1) return false;
    const uint64_t count = c.Var();
    // Each element takes at least one byte for its length, so a count above the bytes left cannot
    // be met. Checking it here keeps a bad count from causing a huge allocation in assign.
    if (!c.ok || count > uint64_t(c.end - c.p)) return false;
    out.assign(size_t(count), 0);
    for (int32_t& v : out) {
        const uint64_t length = c.Var();
        if (!c.ok || length > uint64_t(c.end - c.p)) return false;
        // The window keeps the varint from running into the next element. A length of 0 makes an
        // empty window, so Var fails and the list is refused.
        Cursor window{c.p, c.p + length};
        // The cast drops the upper 32 bits, which undoes the sign extension that Wide applies.
        v = int32_t(window.Var());
        if (!window.ok) return false;
        // Moves by the stated length, not by what Var consumed, so spare bytes in the window are
        // stepped over.
        c.p = window.end;
    }
    return true;
}

void LoopEncodeList(const std::vector<int32_t>& values, Out& o) {
    // Resets the position but keeps the buffer, so an Out can be reused without allocating again.
    o.n = 0;
    o.Byte(1);
    o.Byte(1);
    o.Var(values.size());
    for (int32_t v : values) {
        // One byte is enough for the length, as VarSize never exceeds 10. The first element,
        // -5000, is written as a length of 10 and then ten bytes.
        o.Byte(uint8_t(VarSize(Wide(v))));
        o.Var(Wide(v));
    }
}

void ListDecode(benchmark::State& state) {
    const rt::Type* type = rt::ListOf<int32_t>::GetType();
    const std::vector<uint8_t> bytes = zel::BinarySerializable::WriteToBytes(type, MakeList());
    for (auto _ : state) {
        rt::Object o = zel::BinarySerializable::MergeFromBytes(type, bytes);
        benchmark::DoNotOptimize(o);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListCount);
}

void ListDecodeLoop(benchmark::State& state) {
    const std::vector<uint8_t> bytes =
        zel::BinarySerializable::WriteToBytes(rt::ListOf<int32_t>::GetType(), MakeList());
    for (auto _ : state) {
        // Made inside the loop so that its allocation is timed, as the new list is in ListDecode.
        std::vector<int32_t> out;
        if (!LoopDecodeList(bytes, out)) state.SkipWithError("the loop could not read the bytes");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListCount);
}

void ListEncode(benchmark::State& state) {
    const rt::Type* type = rt::ListOf<int32_t>::GetType();
    const rt::Object list = MakeList();
    for (auto _ : state) {
        zel::DefaultStream s(512);
        zel::BinarySerializable::WriteTo(type, list, s);
        benchmark::DoNotOptimize(s.Buffer().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListCount);
}

void ListEncodeLoop(benchmark::State& state) {
    std::vector<int32_t> values(kListCount);
    // Must use the same formula as MakeList, or the comparison with the serializer's bytes below
    // fails.
    for (int i = 0; i < kListCount; ++i) values[size_t(i)] = i * 37 - 5000;
    const std::vector<uint8_t> expected =
        zel::BinarySerializable::WriteToBytes(rt::ListOf<int32_t>::GetType(), MakeList());
    Out check;
    LoopEncodeList(values, check);
    // The timing means something only if both sides produce the same bytes, so a mismatch skips
    // the run before the timed loop starts.
    if (check.Written() != expected) state.SkipWithError("the loop writes other bytes");
    for (auto _ : state) {
        Out o;  // a new buffer each time, as the serializer's stream is
        // Uses resize and not reserve because Room measures free space by b.size(). The figure
        // matches the one ListEncode passes to its stream.
        o.b.resize(512);
        LoopEncodeList(values, o);
        benchmark::DoNotOptimize(o.b.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListCount);
}

// ---------------------------------------------------------------------------
// The message of 50 fields: 13 int, 8 float, 5 double, 5 long, 5 bool,
// 8 string, 3 byte, 3 short.

// The loop's plain struct.
struct Fifty {
public:
    // Element k of each array corresponds to the member with that number in FiftyFields: i[2] is
    // i2. The values must stay equal in both classes, because MessageEncodeLoop compares their
    // encodings. 128, 16383 and 16384 lie on the edges where a varint grows by a byte.
    int32_t i[13] = {1, -2, 300, 40000, 7, 0, 123456789, -77, 5, 64, 128, 16383, 16384};
    float f[8] = {1.5f, -2.25f, 3.0f, 0.1f, 1e20f, -0.0f, 7.75f, 1234.5f};
    double d[5] = {0.125, 1e10, -3.5, 2.0 / 3.0, 1e-300};
    int64_t l[5] = {1234567890123, -5, 0, 1LL << 40, 99};
    bool b[5] = {true, false, true, true, false};
    std::string s[8] = {"hero", "a somewhat longer text than the others", "x", "", "level-07", "sword", "shield",
                        "0123456789"};
    uint8_t u[3] = {200, 0, 17};
    int16_t h[3] = {-300, 12, 32000};
};

// The same values as registered members, one per field.
class FiftyFields : public rt::Instance {
public:
    // Changing a value, adding a field or altering the order here also calls for the same change
    // in Fifty, in the registration and in Layout.
    int32_t i0 = 1, i1 = -2, i2 = 300, i3 = 40000, i4 = 7, i5 = 0, i6 = 123456789, i7 = -77, i8 = 5, i9 = 64,
            i10 = 128, i11 = 16383, i12 = 16384;
    float f0 = 1.5f, f1 = -2.25f, f2 = 3.0f, f3 = 0.1f, f4 = 1e20f, f5 = -0.0f, f6 = 7.75f, f7 = 1234.5f;
    double d0 = 0.125, d1 = 1e10, d2 = -3.5, d3 = 2.0 / 3.0, d4 = 1e-300;
    int64_t l0 = 1234567890123, l1 = -5, l2 = 0, l3 = 1LL << 40, l4 = 99;
    bool b0 = true, b1 = false, b2 = true, b3 = true, b4 = false;
    std::string s0 = "hero", s1 = "a somewhat longer text than the others", s2 = "x", s3 = "", s4 = "level-07",
                s5 = "sword", s6 = "shield", s7 = "0123456789";
    uint8_t u0 = 200, u1 = 0, u2 = 17;
    int16_t h0 = -300, h1 = 12, h2 = 32000;
};

// Registers the class on the first call and returns the same pointer afterwards. It has to run
// before the first rt::New of FiftyFields.
const rt::Type* FiftyType() {
    static const rt::Type* type = [] {
        using F = FiftyFields;
        rt::ModuleBuilder m("SerializerLoopBench");
        rt::Class<F>(m, "Bench.Fifty")
            .Serializable()
            .Field("i0", &F::i0).Field("i1", &F::i1).Field("i2", &F::i2).Field("i3", &F::i3).Field("i4", &F::i4)
            .Field("i5", &F::i5).Field("i6", &F::i6).Field("i7", &F::i7).Field("i8", &F::i8).Field("i9", &F::i9)
            .Field("i10", &F::i10).Field("i11", &F::i11).Field("i12", &F::i12)
            .Field("f0", &F::f0).Field("f1", &F::f1).Field("f2", &F::f2).Field("f3", &F::f3).Field("f4", &F::f4)
            .Field("f5", &F::f5).Field("f6", &F::f6).Field("f7", &F::f7)
            .Field("d0", &F::d0).Field("d1", &F::d1).Field("d2", &F::d2).Field("d3", &F::d3).Field("d4", &F::d4)
            .Field("l0", &F::l0).Field("l1", &F::l1).Field("l2", &F::l2).Field("l3", &F::l3).Field("l4", &F::l4)
            .Field("b0", &F::b0).Field("b1", &F::b1).Field("b2", &F::b2).Field("b3", &F::b3).Field("b4", &F::b4)
            .Field("s0", &F::s0).Field("s1", &F::s1).Field("s2", &F::s2).Field("s3", &F::s3).Field("s4", &F::s4)
            .Field("s5", &F::s5).Field("s6", &F::s6).Field("s7", &F::s7)
            .Field("u0", &F::u0).Field("u1", &F::u1).Field("u2", &F::u2)
            .Field("h0", &F::h0).Field("h1", &F::h1).Field("h2", &F::h2);
        return rt::Registry::Instance().Add(std::move(m)).module->FindType("Bench.Fifty");
    }();
    return type;
}

// The loop's view of the message: the kind and name of each record in order.
enum Kind : uint8_t { kInt = 1, kByte = 4, kLong = 6, kShort = 8, kFloat = 10, kDouble = 11, kString = 13, kBool = 14 };
struct Slot {
    // Its numeric value is the first byte of the record, and also the index into the counts tables
    // of both message loops.
    Kind kind;
    std::string name;
};
const std::vector<Slot>& Layout() {
    static const std::vector<Slot> slots = [] {
        std::vector<Slot> v;
        auto add = [&](Kind k, char c, int n) {
            // Builds names from a letter and a running number: add(kInt, 'i', 13) gives i0 to i12,
            // the names used in FiftyType.
            for (int j = 0; j < n; ++j) v.push_back({k, std::string(1, c) + std::to_string(j)});
        };
        // The order is that of the serialized records. The decoder matches records by position and
        // the encoder writes them in this sequence, so the groups cannot be swapped freely.
        add(kInt, 'i', 13), add(kFloat, 'f', 8), add(kDouble, 'd', 5), add(kLong, 'l', 5), add(kBool, 'b', 5);
        add(kString, 's', 8), add(kByte, 'u', 3), add(kShort, 'h', 3);
        return v;
    }();
    return slots;
}

// Reads one record's value into the struct's arrays; false on bad bytes.
bool LoopDecodeMessage(const std::vector<uint8_t>& bytes, Fifty& m) {
    const std::vector<Slot>& layout = Layout();
    Cursor c{bytes.data(), bytes.data() + bytes.size()};
    // A message starts with the byte 2, where a list starts with 1. Empty input reads as 0 and is
    // refused too.
    if (c.Byte() != 2) return false;
    // How many records of each kind were stored so far, which gives the next array index. 256
    // entries cover every value a kind byte can have.
    int counts[256] = {};
    // Record r is compared only with slot r. One that is out of place, or lies past the last slot,
    // is skipped and not searched for. Fields without a matching record keep the values they had
    // in m.
    for (size_t r = 0; c.p < c.end; ++r) {
        const uint8_t kind = c.Byte();
        const uint64_t nameLength = c.Var();
        if (!c.ok || nameLength > uint64_t(c.end - c.p)) return false;
        const Slot* slot = r < layout.size() ? &layout[r] : nullptr;
        // The sizes are compared before memcmp, so it reads neither past the slot's name nor past
        // the message, whose remaining length was checked above.
        const bool match = slot && slot->kind == kind && slot->name.size() == nameLength &&
                           std::memcmp(slot->name.data(), c.p, nameLength) == 0;
        c.p += nameLength;
        const uint64_t length = c.Var();
        if (!c.ok || length > uint64_t(c.end - c.p)) return false;
        Cursor v{c.p, c.p + length};
        // Steps past the value before it is decoded, so a skipped record, or one with spare bytes
        // at its end, still leaves c at the next record.
        c.p = v.end;
        if (!match) continue;
        // Stays inside the array: each slot matches at most once, and Layout holds exactly as many
        // slots of a kind as Fifty has elements for it.
        const int k = counts[kind]++;
        switch (kind) {
            case kInt: m.i[k] = int32_t(v.Var()); break;
            case kFloat: m.f[k] = v.Fixed<float>(); break;
            case kDouble: m.d[k] = v.Fixed<double>(); break;
            case kLong: m.l[k] = int64_t(v.Var()); break;
            case kBool: m.b[k] = v.Byte() != 0; break;
            case kString: {
                // A string has a second length inside its value. For "hero" the record's length is
                // 5 and this one is 4. It is checked against the window, not the whole message.
                const uint64_t n = v.Var();
                if (!v.ok || n > uint64_t(v.end - v.p)) return false;
                m.s[k].assign(reinterpret_cast<const char*>(v.p), size_t(n));
                v.p += n;
                break;
            }
            case kByte: m.u[k] = v.Byte(); break;
            case kShort: m.h[k] = v.Fixed<int16_t>(); break;
            default: break;
        }
        // Catches a value shorter than its kind needs, such as a float with a length of 3.
        if (!v.ok) return false;
    }
    return true;
}

// Writes each record as kind, name length, name, value length and value. Field i2 with value 300
// becomes 01 02 69 32 02 AC 02.
void LoopEncodeMessage(const Fifty& m, Out& o) {
    o.n = 0;
    o.Byte(2);
    int counts[256] = {};
    for (const Slot& slot : Layout()) {
        o.Byte(slot.kind);
        o.Var(slot.name.size());
        o.Bytes(slot.name.data(), slot.name.size());
        const int k = counts[slot.kind]++;
        switch (slot.kind) {
            // The size must come first, so it is computed by VarSize and not measured after
            // writing. A negative value such as -2 takes ten bytes.
            case kInt: o.Byte(uint8_t(VarSize(Wide(m.i[k])))), o.Var(Wide(m.i[k])); break;
            case kFloat: o.Byte(4), o.Fixed(m.f[k]); break;
            case kDouble: o.Byte(8), o.Fixed(m.d[k]); break;
            case kLong: o.Byte(uint8_t(VarSize(uint64_t(m.l[k])))), o.Var(uint64_t(m.l[k])); break;
            case kBool: o.Byte(1), o.Byte(m.b[k] ? 1 : 0); break;
            case kString: {
                const std::string& s = m.s[k];
                // Covers the inner length as well as the text: for "hero" 1 + 4 = 5. It is written
                // as a varint because a long text would not fit a single length byte.
                o.Var(uint64_t(VarSize(s.size())) + s.size());
                o.Var(s.size());
                o.Bytes(s.data(), s.size());
                break;
            }
            case kByte: o.Byte(1), o.Byte(m.u[k]); break;
            case kShort: o.Byte(2), o.Fixed(m.h[k]); break;
        }
    }
}

void MessageDecode(benchmark::State& state) {
    const rt::Type* type = FiftyType();
    const std::vector<uint8_t> bytes = zel::BinarySerializable::WriteToBytes(type, rt::Object(rt::New<FiftyFields>()));
    for (auto _ : state) {
        rt::Object o = zel::BinarySerializable::MergeFromBytes(type, bytes);
        benchmark::DoNotOptimize(o);
    }
    // Items are fields, not messages, so the rate compares directly with the loop's row.
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
}

void MessageDecodeLoop(benchmark::State& state) {
    const rt::Type* type = FiftyType();  // registers the class before one is made
    const std::vector<uint8_t> bytes = zel::BinarySerializable::WriteToBytes(type, rt::Object(rt::New<FiftyFields>()));
    for (auto _ : state) {
        Fifty m;  // a new message each time, as the serializer makes one
        if (!LoopDecodeMessage(bytes, m)) state.SkipWithError("the loop could not read the bytes");
        benchmark::DoNotOptimize(&m);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
}

void MessageEncode(benchmark::State& state) {
    const rt::Type* type = FiftyType();
    // Built once outside the loop, so only the writing is timed. FiftyType() above must come first
    // to register the class.
    const rt::Object value(rt::New<FiftyFields>());
    for (auto _ : state) {
        zel::DefaultStream s(512);
        zel::BinarySerializable::WriteTo(type, value, s);
        benchmark::DoNotOptimize(s.Buffer().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
}

void MessageEncodeLoop(benchmark::State& state) {
    const Fifty m;
    const rt::Type* type = FiftyType();  // registers the class before one is made
    const std::vector<uint8_t> expected =
        zel::BinarySerializable::WriteToBytes(type, rt::Object(rt::New<FiftyFields>()));
    Out check;
    LoopEncodeMessage(m, check);
    // Also catches a drift between the values of Fifty and FiftyFields, or between Layout and the
    // registered field order.
    if (check.Written() != expected) state.SkipWithError("the loop writes other bytes");
    for (auto _ : state) {
        Out o;
        o.b.resize(512);
        LoopEncodeMessage(m, o);
        benchmark::DoNotOptimize(o.b.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
}

// The list rows report microseconds; the message rows keep the library's default of nanoseconds,
// as one message is far smaller.
BENCHMARK(ListDecode)->Name("serializer/decode/list100k")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListDecodeLoop)->Name("serializer/decode/list100k_loop")->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageDecode)->Name("serializer/decode/message50");
BENCHMARK(MessageDecodeLoop)->Name("serializer/decode/message50_loop");
BENCHMARK(ListEncode)->Name("serializer/encode/list100k")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListEncodeLoop)->Name("serializer/encode/list100k_loop")->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageEncode)->Name("serializer/encode/message50");
BENCHMARK(MessageEncodeLoop)->Name("serializer/encode/message50_loop");

}  // namespace

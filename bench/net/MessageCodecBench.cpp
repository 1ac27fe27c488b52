// Group "codec", the message codec: a message of about 100 bytes decoded and
// encoded, beside a hand-written coder of the same bytes; 10k small objects
// in one list; 1k/5k/20k distinct strings (cost should grow linearly, since
// the string table is looked up by hash); Describe of 2,000 type records of
// 20 fields each (records whose names resolve to no local type, so the cost
// is decompression, inflation and reading).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/host/ILHelp.h"
#include "devserver/ProtoDescriptionWriter.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/ProtocolByteBuffer.h"
#include "net/codec/ProtocolHelper.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

using namespace BF::Network;

namespace {

// The least of the repetitions, reported beside the median.
double Least(const std::vector<double>& v) {
    // Valid only for a list that is not empty, as min_element would otherwise return the end.
    return *std::min_element(v.begin(), v.end());
}

class Item : public rt::Instance {
public:
    int32_t id = 0;
    int32_t count = 0;
};
class Reply : public rt::Instance {
public:
    int32_t code = 0;
    int64_t uid = 0;
    std::optional<std::string> name;
    std::optional<std::string> guild;
    rt::ListOf<int32_t> levels;
    rt::Ref<Item> item;
    double rate = 0;
    bool vip = false;
};
// 20 fields: 8 int32, 3 int64, 4 strings, 2 bools, 2 doubles, 1 float.
class Wide : public rt::Instance {
public:
    // Grouped by type here, whereas Setup registers and describes the fields in a mixed order. The
    // message follows that mixed order, not this one.
    int32_t i0 = 0, i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0, i7 = 0;
    int64_t l0 = 0, l1 = 0, l2 = 0;
    std::optional<std::string> s0, s1, s2, s3;
    bool b0 = false, b1 = false;
    double d0 = 0, d1 = 0;
    float f0 = 0;
};
class ModuleAll : public rt::Instance {
public:
    static inline int32_t Main = 1;
};

void Setup() {
    // A static local runs the block on the first call only, so each benchmark can call Setup
    // without registering the types twice.
    static const bool done = [] {
        rt::ModuleBuilder m("BenchNetCodec");
        rt::Class<Item>(m, "TQ.NetProto.Item").Field("id", &Item::id).Field("count", &Item::count);
        rt::Class<Reply>(m, "TQ.NetProto.Reply")
            .Field("code", &Reply::code)
            .Field("uid", &Reply::uid)
            .Field("name", &Reply::name)
            .Field("guild", &Reply::guild)
            .Field("levels", &Reply::levels)
            .Field("item", &Reply::item)
            .Field("rate", &Reply::rate)
            .Field("vip", &Reply::vip);
        // The order of these calls matches the field list given to the description writer below
        // and the order used in HandEncodeWide.
        rt::Class<Wide>(m, "TQ.NetProto.Wide")
            .Field("i0", &Wide::i0)
            .Field("i1", &Wide::i1)
            .Field("i2", &Wide::i2)
            .Field("i3", &Wide::i3)
            .Field("l0", &Wide::l0)
            .Field("s0", &Wide::s0)
            .Field("b0", &Wide::b0)
            .Field("d0", &Wide::d0)
            .Field("i4", &Wide::i4)
            .Field("i5", &Wide::i5)
            .Field("l1", &Wide::l1)
            .Field("s1", &Wide::s1)
            .Field("s2", &Wide::s2)
            .Field("f0", &Wide::f0)
            .Field("i6", &Wide::i6)
            .Field("i7", &Wide::i7)
            .Field("l2", &Wide::l2)
            .Field("s3", &Wide::s3)
            .Field("b1", &Wide::b1)
            .Field("d1", &Wide::d1);
        rt::Class<ModuleAll>(m, "TQ.Module.All").StaticField("Main", &ModuleAll::Main);
        // The local types are registered and passed to Init first; the description that names
        // their fields is read last.
        auto r = rt::Registry::Instance().Add(std::move(m));
        zel::IL::Help::Init(r.module->Types());
        NetProto::Help::ResetType();
        devserver::ProtoDescriptionWriter w;
        // The numbers 1, 2 and 3 are the type codes inside the messages. The hand-written coders
        // write them as constants, so a new number here must be changed there too.
        w.Type(1, "g.Item", {"id", "count"});
        w.Type(2, "g.Reply", {"code", "uid", "name", "guild", "levels", "item", "rate", "vip"});
        w.Type(3, "g.Wide", {"i0", "i1", "i2", "i3", "l0", "s0", "b0", "d0", "i4", "i5",
                             "l1", "s1", "s2", "f0", "i6", "i7", "l2", "s3", "b1", "d1"});
        ProtocolHelper::Describe(w.Build());
        return true;
    }();
    (void)done;
}

// Always builds the same values, so the codec and, through Plain, the hand-written coder work on
// equal messages.
rt::Ref<Reply> MakeReply() {
    auto r = rt::New<Reply>();
    r->code = 200;
    r->uid = 1234567890123;
    r->name = "player-name-0001";
    r->guild = "the guild of the long name";
    r->levels = rt::ListOf<int32_t>::New();
    // Gives 0, 37, 74 up to 407. The first four fit in one byte and the others need a longer form,
    // so both paths of the number coding are used.
    for (int i = 0; i < 12; ++i) r->levels.Add(i * 37);
    r->item = rt::New<Item>();
    r->item->id = 70001;
    r->item->count = 3;
    r->rate = 0.75;
    r->vip = true;
    return r;
}

std::vector<uint8_t> EncodeBytes(const rt::Object& v) {
    int n = 0;
    // The returned buffer may be longer than the message; n says how many bytes count, and only
    // those are copied.
    auto b = ProtocolHelper::SerializeObject(v, n);
    return {b.begin(), b.begin() + n};
}

// The same message, coded by hand for its known layout.
struct PlainItem {
    int32_t id, count;
};
// Holds the strings directly, with no way to mark one as absent; Plain turns an absent one into an
// empty string.
struct PlainReply {
    int32_t code;
    int64_t uid;
    std::string name, guild;
    std::vector<int32_t> levels;
    PlainItem item;
    double rate;
    bool vip;
};

// Values below 0x80 take one byte. Larger ones get a byte 0x80 plus the number of bytes, then the
// value, highest byte first: 200 becomes 81 C8 and 70001 becomes 83 01 11 71.
void PutVar(ProtocolByteBuffer& b, uint64_t v) {
    if (v < 0x80) return b.writeByte(uint8_t(v));
    // Counts the bytes needed. The test n < 8 comes first because shifting a 64-bit value by 64 is
    // undefined.
    int n = 1;
    while (n < 8 && (v >> (8 * n))) ++n;
    b.writeByte(uint8_t(0x80 | n));
    for (int i = n - 1; i >= 0; --i) b.writeByte(uint8_t(v >> (8 * i)));
}
// Reverses PutVar: 81 C8 has the top bit set and a count of 1, so one more byte is read and the
// result is 200.
uint64_t GetVar(ProtocolByteBuffer& b) {
    const uint8_t f = b.readByte();
    if (!(f & 0x80)) return f;
    uint64_t v = 0;
    for (int i = 0, n = f & 0x0F; i < n; ++i) v = (v << 8) | b.readByte();
    return v;
}
// The first byte carries the width and, in bit 0x08, the sign; the magnitude follows. As a 32-bit
// value, -3 is written as 19 03.
void PutInt(ProtocolByteBuffer& b, int64_t v, bool wide) {
    b.writeByte(uint8_t((wide ? 0x12 : 0x11) | (v < 0 ? 0x08 : 0)));
    PutVar(b, uint64_t(v < 0 ? -v : v));
}
int64_t GetInt(ProtocolByteBuffer& b) {
    // Looks at the sign bit without moving the position; the readByte below then steps over that
    // byte. The width bits are ignored, so one reader serves both integer sizes.
    const bool neg = b.Chunks()[size_t(b.Position())] & 0x08;
    b.readByte();
    const int64_t m = int64_t(GetVar(b));
    return neg ? -m : m;
}
// The length counts bytes, not characters: "player-name-0001" starts with E0 10, followed by its
// 16 bytes.
void PutStr(ProtocolByteBuffer& b, const std::string& s) {
    b.writeByte(0xE0);
    PutVar(b, s.size());
    b.writeBytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, 0, int(s.size()));
}
std::string GetStr(ProtocolByteBuffer& b) {
    b.readByte();
    return b.readString(int(GetVar(b)));
}
// Writes an object as F0, type code and field count, then the fields without names. Their order is
// therefore the only thing that tells them apart, and it must equal the described order.
void HandEncode(ProtocolByteBuffer& b, const PlainReply& r) {
    b.writeByte(0xF0);
    PutVar(b, 2);
    b.writeByte(8);
    PutInt(b, r.code, false);
    PutInt(b, r.uid, true);
    PutStr(b, r.name);
    PutStr(b, r.guild);
    // A list is 90, the count and then the elements, each with its own first byte.
    b.writeByte(0x90);
    PutVar(b, r.levels.size());
    for (int32_t v : r.levels) PutInt(b, v, false);
    // The nested object has the same shape as the outer one: type code 1 and two fields.
    b.writeByte(0xF0);
    PutVar(b, 1);
    b.writeByte(2);
    PutInt(b, r.item.id, false);
    PutInt(b, r.item.count, false);
    b.writeByte(0x14);
    b.writeDouble(r.rate);
    // A bool has no separate value byte; the first byte itself is 21 for true or 20 for false.
    b.writeByte(r.vip ? 0x21 : 0x20);
}
// Mirrors HandEncode step by step. It reads the marks, type codes and field counts but does not
// compare them, so it fits this one layout and nothing else.
void HandDecode(ProtocolByteBuffer& b, PlainReply& r) {
    b.readByte();
    GetVar(b);
    b.readByte();
    r.code = int32_t(GetInt(b));
    r.uid = GetInt(b);
    r.name = GetStr(b);
    r.guild = GetStr(b);
    b.readByte();
    // The target is reused between passes, so after the first one the vector already has the room
    // it needs.
    r.levels.resize(GetVar(b));
    for (auto& v : r.levels) v = int32_t(GetInt(b));
    b.readByte();
    GetVar(b);
    b.readByte();
    r.item.id = int32_t(GetInt(b));
    r.item.count = int32_t(GetInt(b));
    b.readByte();
    r.rate = b.readDouble();
    r.vip = b.readByte() == 0x21;
}

void MessageDecode(benchmark::State& state) {
    Setup();
    // The message is encoded once before timing, so the loop measures decoding alone, including
    // the creation of the result.
    const auto bytes = EncodeBytes(rt::Object(MakeReply()));
    const rt::Type* type = rt::TypeOf<rt::Ref<Reply>>();
    for (auto _ : state) {
        rt::Object o = ProtocolHelper::DeserializeObject(type, bytes, 0, int(bytes.size()));
        benchmark::DoNotOptimize(o);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(MessageDecode)->Name("codec/message_decode");

void MessageEncode(benchmark::State& state) {
    Setup();
    const rt::Object msg(MakeReply());
    for (auto _ : state) {
        // Receives the message length; it is not used here, as only the time matters.
        int n = 0;
        benchmark::DoNotOptimize(ProtocolHelper::SerializeObject(msg, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MessageEncode)->Name("codec/message_encode");

PlainReply Plain() {
    auto r = MakeReply();
    // The initialisers follow the member order of PlainReply. The levels start empty and are
    // copied one by one below.
    PlainReply p{
        r->code, r->uid, r->name.value_or(""), r->guild.value_or(""), {}, {r->item->id, r->item->count},
        r->rate, r->vip};
    for (size_t i = 0; i < r->levels.Count(); ++i) p.levels.push_back(r->levels[i]);
    return p;
}

void HandwrittenDecode(benchmark::State& state) {
    Setup();
    const auto bytes = EncodeBytes(rt::Object(MakeReply()));
    ProtocolByteBuffer check(4096);
    HandEncode(check, Plain());
    // Compares the lengths only. On a difference the run is marked as failed, and the timed loop
    // below then does no passes.
    if (check.Position() != int(bytes.size()))
        state.SkipWithError("the hand-written coder writes other bytes");
    ProtocolByteBuffer b;
    PlainReply r;
    for (auto _ : state) {
        // Points the reader back to the start of the same message before each pass.
        b.Reset(bytes, 0, int(bytes.size()));
        HandDecode(b, r);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandwrittenDecode)->Name("codec/handwritten_decode");

void HandwrittenEncode(benchmark::State& state) {
    const PlainReply p = Plain();
    ProtocolByteBuffer b(4096);
    for (auto _ : state) {
        // Starts again at the front of the same buffer, so the loop does not create a new one for
        // each message.
        b.Clear();
        HandEncode(b, p);
        benchmark::DoNotOptimize(b.Position());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandwrittenEncode)->Name("codec/handwritten_encode");

void SmallObjects(benchmark::State& state) {
    Setup();
    auto list = rt::ListOf<rt::Ref<Item>>::New();
    for (int i = 0; i < 10000; ++i) {
        auto it = rt::New<Item>();
        it->id = i;
        it->count = i % 7;
        list.Add(it);
    }
    const rt::Object value(list);
    const auto bytes = EncodeBytes(value);
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        if (decode) {
            // A new, empty list is filled in every pass, so making it is part of the measured
            // time.
            auto target = rt::ListOf<rt::Ref<Item>>::New();
            benchmark::DoNotOptimize(
                ProtocolHelper::transfer().Decode(rt::Object(target), bytes, 0, int(bytes.size())));
        } else {
            int n = 0;
            benchmark::DoNotOptimize(ProtocolHelper::SerializeObject(value, n));
        }
    }
    // Counts objects, not lists, so the rate can be read per object.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(SmallObjects)->Name("codec/objects_10k")->ArgName("decode")->Arg(0)->Arg(1);

void DistinctStrings(benchmark::State& state) {
    Setup();
    const int n = int(state.range(0));
    auto list = rt::ListOf<std::string>::New();
    // The number makes every string different, so no string can be replaced by a reference to an
    // earlier one.
    for (int i = 0; i < n; ++i) list.Add("name-" + std::to_string(i));
    const rt::Object value(list);
    for (auto _ : state) {
        int len = 0;
        benchmark::DoNotOptimize(ProtocolHelper::SerializeObject(value, len));
    }
    // Counting strings makes the three sizes comparable: if the cost grows linearly, the rate
    // stays about level from 1,000 to 20,000.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(DistinctStrings)->Name("codec/strings")->Arg(1000)->Arg(5000)->Arg(20000);

void Describe(benchmark::State& state) {
    devserver::ProtoDescriptionWriter w;
    std::vector<std::string> fields;
    for (int f = 0; f < 20; ++f) fields.push_back("field_" + std::to_string(f));
    // Type codes run from 1 to 2000, which fits int16_t, and all types share the same 20 field
    // names.
    for (int t = 0; t < 2000; ++t) w.Type(int16_t(t + 1), "com.game.proto.Type" + std::to_string(t), fields);
    const auto bytes = w.Build();
    // One local object takes the description again in every pass, apart from the one Setup loads
    // through ProtocolHelper.
    Description desc;
    for (auto _ : state) desc.Describe(bytes);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(Describe)->Name("codec/describe_2000x20");

// The 20-field message, and a hand-written coder of the same bytes.
struct PlainWide {
    // The arrays group the fields by type; index k stands for the field of the same number in
    // Wide, so i[4] is i4.
    int32_t i[8];
    int64_t l[3];
    std::string s[4];
    bool b[2];
    double d[2];
    float f;
};

PlainWide MakePlainWide() {
    // The values cover several cases: -3 sets the sign bit, 120 fits in one byte, 255 becomes 81
    // FF, and the 64-bit values need longer forms.
    return PlainWide{{7, 70001, -3, 120, 255, 65000, 0, 9},
                     {1234567890123, 1700000000000, 99999},
                     {"player-0001", "the guild", "en-GB", "greeting-text!"},
                     {true, false},
                     {0.75, -1234.5},
                     3.25f};
}

rt::Ref<Wide> MakeWide() {
    // Copies from the plain message and not from constants of its own, so the two versions cannot
    // drift apart.
    const PlainWide p = MakePlainWide();
    auto w = rt::New<Wide>();
    w->i0 = p.i[0], w->i1 = p.i[1], w->i2 = p.i[2], w->i3 = p.i[3];
    w->i4 = p.i[4], w->i5 = p.i[5], w->i6 = p.i[6], w->i7 = p.i[7];
    w->l0 = p.l[0], w->l1 = p.l[1], w->l2 = p.l[2];
    w->s0 = p.s[0], w->s1 = p.s[1], w->s2 = p.s[2], w->s3 = p.s[3];
    w->b0 = p.b[0], w->b1 = p.b[1];
    w->d0 = p.d[0], w->d1 = p.d[1];
    w->f0 = p.f;
    return w;
}

// The value is in the mark itself, so a bool costs a single byte.
void PutBool(ProtocolByteBuffer& b, bool v) {
    b.writeByte(v ? 0x21 : 0x20);
}
void PutDouble(ProtocolByteBuffer& b, double v) {
    b.writeByte(0x14);
    b.writeDouble(v);
}
void PutFloat(ProtocolByteBuffer& b, float v) {
    b.writeByte(0x13);
    b.writeFloat(v);
}

// Field order as described: i0 i1 i2 i3 l0 s0 b0 d0 i4 i5 l1 s1 s2 f0 i6 i7 l2 s3 b1 d1.
void HandEncodeWide(ProtocolByteBuffer& b, const PlainWide& w) {
    // The header is F0 03 14: an object of type 3 with 20 fields.
    b.writeByte(0xF0);
    PutVar(b, 3);
    b.writeByte(20);
    for (int k = 0; k < 4; ++k) PutInt(b, w.i[k], false);
    PutInt(b, w.l[0], true);
    PutStr(b, w.s[0]);
    PutBool(b, w.b[0]);
    PutDouble(b, w.d[0]);
    PutInt(b, w.i[4], false);
    PutInt(b, w.i[5], false);
    PutInt(b, w.l[1], true);
    PutStr(b, w.s[1]);
    PutStr(b, w.s[2]);
    PutFloat(b, w.f);
    PutInt(b, w.i[6], false);
    PutInt(b, w.i[7], false);
    PutInt(b, w.l[2], true);
    PutStr(b, w.s[3]);
    PutBool(b, w.b[1]);
    PutDouble(b, w.d[1]);
}

// Must read in exactly the order HandEncodeWide writes. The lone readByte calls step over the
// header and the marks of the floating-point fields.
void HandDecodeWide(ProtocolByteBuffer& b, PlainWide& w) {
    b.readByte();
    GetVar(b);
    b.readByte();
    for (int k = 0; k < 4; ++k) w.i[k] = int32_t(GetInt(b));
    w.l[0] = GetInt(b);
    w.s[0] = GetStr(b);
    // Here the mark is the value, so it is compared and not thrown away.
    w.b[0] = b.readByte() == 0x21;
    b.readByte();
    w.d[0] = b.readDouble();
    w.i[4] = int32_t(GetInt(b));
    w.i[5] = int32_t(GetInt(b));
    w.l[1] = GetInt(b);
    w.s[1] = GetStr(b);
    w.s[2] = GetStr(b);
    b.readByte();
    w.f = b.readFloat();
    w.i[6] = int32_t(GetInt(b));
    w.i[7] = int32_t(GetInt(b));
    w.l[2] = GetInt(b);
    w.s[3] = GetStr(b);
    w.b[1] = b.readByte() == 0x21;
    b.readByte();
    w.d[1] = b.readDouble();
}

// Checks the hand-written coder against the codec byte for byte, so that the two timings stand for
// the same work. On a difference it marks the run as failed and returns false, and the caller
// leaves before its loop.
bool SameWideBytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    ProtocolByteBuffer check(4096);
    HandEncodeWide(check, MakePlainWide());
    const auto c = check.Chunks();
    // The lengths are compared first, because the buffer may hold more than was written and equal
    // only looks at the first bytes.size() bytes.
    if (check.Position() != int(bytes.size()) || !std::equal(bytes.begin(), bytes.end(), c.begin())) {
        state.SkipWithError("the hand-written coder writes other bytes");
        return false;
    }
    return true;
}

void WideDecode(benchmark::State& state) {
    Setup();
    const auto bytes = EncodeBytes(rt::Object(MakeWide()));
    if (!SameWideBytes(state, bytes)) return;
    const rt::Type* type = rt::TypeOf<rt::Ref<Wide>>();
    for (auto _ : state) {
        // Builds a new object in each pass; the type handle is looked up once before the loop.
        rt::Object o = ProtocolHelper::DeserializeObject(type, bytes, 0, int(bytes.size()));
        benchmark::DoNotOptimize(o);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(WideDecode)->Name("codec/wide20_decode")->ComputeStatistics("min", Least);

void WideHandDecode(benchmark::State& state) {
    Setup();
    const auto bytes = EncodeBytes(rt::Object(MakeWide()));
    // The input comes from the codec, and this check shows that the hand-written reader's layout
    // fits it.
    if (!SameWideBytes(state, bytes)) return;
    ProtocolByteBuffer b;
    for (auto _ : state) {
        b.Reset(bytes, 0, int(bytes.size()));
        PlainWide w;  // a new value each time, as the codec makes a new instance
        HandDecodeWide(b, w);
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WideHandDecode)->Name("codec/wide20_handwritten_decode")->ComputeStatistics("min", Least);

void WideEncode(benchmark::State& state) {
    Setup();
    // The message is built once, so the loop times only the encoding.
    const rt::Object msg(MakeWide());
    for (auto _ : state) {
        int n = 0;
        benchmark::DoNotOptimize(ProtocolHelper::SerializeObject(msg, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WideEncode)->Name("codec/wide20_encode")->ComputeStatistics("min", Least);

void WideHandEncode(benchmark::State& state) {
    // Does no byte check of its own; the two decode benchmarks compare the same encoder and the
    // same values.
    const PlainWide p = MakePlainWide();
    ProtocolByteBuffer b(4096);
    for (auto _ : state) {
        // Moves back to the front of the one 4096-byte buffer, so buffer creation is not part of
        // this figure.
        b.Clear();
        HandEncodeWide(b, p);
        benchmark::DoNotOptimize(b.Position());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WideHandEncode)->Name("codec/wide20_handwritten_encode")->ComputeStatistics("min", Least);

}  // namespace

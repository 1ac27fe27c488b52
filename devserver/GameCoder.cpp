#include "devserver/GameCoder.h"

#include <bit>
#include <cmath>
#include <limits>

#include "net/codec/QuickLZ.h"

namespace devserver {

using nlohmann::json;

namespace {

bool HasKey(const json& v, const char* key) { return v.is_object() && v.contains(key); }

// A wrapper object is {"$name": x} with nothing else ("$type" and "$enum"
// have fields of their own).
bool IsWrapper(const json& v, const char* key) { return v.is_object() && v.size() == 1 && v.contains(key); }

int64_t IntOf(const json& v, const char* what) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            throw GameCoderError(std::string(what) + ": integer above the 64-bit range");
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return int64_t(d);
    }
    throw GameCoderError(std::string(what) + ": not an integer");
}

}  // namespace

GameCoder::GameCoder(const GameCatalogue& catalogue)
    : catalogue_(catalogue), qlz_(std::make_unique<BF::Network::QuickLZ>()) {}

GameCoder::~GameCoder() = default;

void GameCoder::PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    if (v <= 127) {
        out.push_back(uint8_t(v));
        return;
    }
    int n = 0;
    for (uint64_t t = v; t; t >>= 8) ++n;
    out.push_back(uint8_t(0x80 | n));
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

json GameCoder::Plain(const json& v) {
    if (v.is_object()) {
        for (const char* k : {"$int", "$long", "$double"})
            if (IsWrapper(v, k)) return v[k];
        if (IsWrapper(v, "$float")) return double(float(v["$float"].get<double>()));
        json out = json::object();
        for (auto& [k, x] : v.items()) out[k] = Plain(x);
        return out;
    }
    if (v.is_array()) {
        json out = json::array();
        for (auto& x : v) out.push_back(Plain(x));
        return out;
    }
    return v;
}

// ---- encoding ----

std::vector<uint8_t> GameCoder::Encode(const json& value) {
    out_.clear();
    written_.clear();
    stringCount_ = 0;
    Write(value, 0);
    return out_;
}

void GameCoder::WriteInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw GameCoderError("$int: outside the 32-bit range");
    if (v >= 0) {
        out_.push_back(0x11);
        PutVarint(out_, uint64_t(v));
    } else {
        out_.push_back(0x19);
        PutVarint(out_, v == std::numeric_limits<int32_t>::min() ? 0 : uint64_t(-v));
    }
}

void GameCoder::WriteInt64(int64_t v) {
    if (v >= 0) {
        out_.push_back(0x12);
        PutVarint(out_, uint64_t(v));
    } else {
        out_.push_back(0x1A);
        PutVarint(out_, v == std::numeric_limits<int64_t>::min() ? 0 : uint64_t(-v));
    }
}

void GameCoder::WriteString(const std::string& s, bool compress) {
    auto seen = written_.find(s);
    if (seen != written_.end()) {
        out_.push_back(0xE1);
        PutVarint(out_, seen->second);
        return;
    }
    written_.emplace(s, ++stringCount_);
    if (compress && !s.empty()) {
        std::vector<uint8_t> block;
        auto r = qlz_->Compress({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, block);
        if (!r) throw GameCoderError("$zstring: the string cannot be compressed");
        out_.push_back(0xE2);
        PutVarint(out_, r.size);
        out_.insert(out_.end(), block.begin(), block.begin() + std::ptrdiff_t(r.size));
        return;
    }
    out_.push_back(0xE0);
    PutVarint(out_, s.size());
    out_.insert(out_.end(), s.begin(), s.end());
}

void GameCoder::WriteEnum(const json& v) {
    const json& id = v["$enum"];
    const GameCatalogue::Enum* def = id.is_string() ? catalogue_.FindEnum(id.get<std::string>())
                                     : id.is_number_integer() ? catalogue_.FindEnum(id.get<int>()) : nullptr;
    if (!def && !id.is_number_integer()) throw GameCoderError("$enum: no enumeration " + id.dump());
    int64_t code = def ? def->code : IntOf(id, "$enum");
    int64_t ordinal = 0;
    if (v.contains("value")) {
        const json& x = v["value"];
        if (x.is_string()) {
            if (!def) throw GameCoderError("$enum: a member name needs a catalogue enumeration");
            auto it = std::find(def->values.begin(), def->values.end(), x.get<std::string>());
            if (it == def->values.end()) throw GameCoderError("$enum: no member " + x.dump() + " in " + def->name);
            ordinal = it - def->values.begin();
        } else {
            ordinal = IntOf(x, "$enum value");
        }
    }
    if (code < 0 || ordinal < 0 || ordinal > std::numeric_limits<int32_t>::max())
        throw GameCoderError("$enum: negative code or value");
    out_.push_back(0x50);
    PutVarint(out_, uint64_t(code));
    PutVarint(out_, uint64_t(ordinal));
}

void GameCoder::WriteObject(const json& v, int depth) {
    const json& id = v["$type"];
    const GameCatalogue::Type* def = id.is_string() ? catalogue_.FindType(id.get<std::string>())
                                     : id.is_number_integer() ? catalogue_.FindType(id.get<int>()) : nullptr;
    if (!def) {
        // A code the catalogue lacks is written as given: its values come
        // from "$fields" in order.
        if (!id.is_number_integer()) throw GameCoderError("$type: no type " + id.dump());
        int64_t code = IntOf(id, "$type");
        if (code < 0) throw GameCoderError("$type: negative code");
        const json fields = v.value("$fields", json::array());
        if (!fields.is_array() || fields.size() > 255) throw GameCoderError("$fields: not an array of 0 to 255 values");
        out_.push_back(0xF0);
        PutVarint(out_, uint64_t(code));
        out_.push_back(uint8_t(fields.size()));
        for (auto& f : fields) Write(f, depth + 1);
        return;
    }
    if (def->fields.size() > 255) throw GameCoderError("$type: more than 255 fields in " + def->name);
    for (auto& [k, x] : v.items()) {
        (void)x;
        if (k == "$type") continue;
        if (std::find(def->fields.begin(), def->fields.end(), k) == def->fields.end())
            throw GameCoderError("$type: " + def->name + " has no field \"" + k + "\"");
    }
    out_.push_back(0xF0);
    PutVarint(out_, uint64_t(def->code < 0 ? 0 : def->code));
    out_.push_back(uint8_t(def->fields.size()));
    for (auto& f : def->fields) {
        auto it = v.find(f);
        if (it == v.end()) out_.push_back(0x01);
        else Write(*it, depth + 1);
    }
}

void GameCoder::Write(const json& v, int depth) {
    if (depth > kMaxDepth) throw GameCoderError("value nested deeper than 64 levels");
    switch (v.type()) {
    case json::value_t::null:
        out_.push_back(0x01);
        return;
    case json::value_t::boolean:
        out_.push_back(v.get<bool>() ? 0x21 : 0x20);
        return;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
        int64_t x = IntOf(v, "integer");
        if (x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()) WriteInt32(x);
        else WriteInt64(x);
        return;
    }
    case json::value_t::number_float: {
        out_.push_back(0x14);
        uint64_t bits = std::bit_cast<uint64_t>(v.get<double>());
        for (int i = 7; i >= 0; --i) out_.push_back(uint8_t(bits >> (8 * i)));
        return;
    }
    case json::value_t::string:
        WriteString(v.get_ref<const std::string&>(), false);
        return;
    case json::value_t::array:
        out_.push_back(0xD0);
        PutVarint(out_, v.size());
        for (auto& x : v) Write(x, depth + 1);
        return;
    case json::value_t::object:
        break;
    default:
        throw GameCoderError("a value of no known form");
    }
    if (HasKey(v, "$type")) return WriteObject(v, depth);
    if (HasKey(v, "$enum")) return WriteEnum(v);
    if (IsWrapper(v, "$int")) return WriteInt32(IntOf(v["$int"], "$int"));
    if (IsWrapper(v, "$long")) return WriteInt64(IntOf(v["$long"], "$long"));
    if (IsWrapper(v, "$float")) {
        if (!v["$float"].is_number()) throw GameCoderError("$float: not a number");
        out_.push_back(0x13);
        uint32_t bits = std::bit_cast<uint32_t>(float(v["$float"].get<double>()));
        for (int i = 3; i >= 0; --i) out_.push_back(uint8_t(bits >> (8 * i)));
        return;
    }
    if (IsWrapper(v, "$double")) {
        if (!v["$double"].is_number()) throw GameCoderError("$double: not a number");
        return Write(json(v["$double"].get<double>()), depth);
    }
    if (IsWrapper(v, "$date")) {
        int64_t s = IntOf(v["$date"], "$date");
        if (s < 0) throw GameCoderError("$date: before 1970");
        out_.push_back(0xA0);
        PutVarint(out_, uint64_t(s));
        return;
    }
    if (IsWrapper(v, "$bytes")) {
        const json& b = v["$bytes"];
        if (!b.is_array()) throw GameCoderError("$bytes: not an array");
        out_.push_back(0xB0);
        PutVarint(out_, b.size());
        for (auto& x : b) {
            int64_t byte = IntOf(x, "$bytes");
            if (byte < 0 || byte > 255) throw GameCoderError("$bytes: not a byte");
            out_.push_back(uint8_t(byte));
        }
        return;
    }
    if (IsWrapper(v, "$list")) {
        const json& l = v["$list"];
        if (!l.is_array()) throw GameCoderError("$list: not an array");
        out_.push_back(0x90);
        PutVarint(out_, l.size());
        for (auto& x : l) Write(x, depth + 1);
        return;
    }
    if (IsWrapper(v, "$zstring")) {
        if (!v["$zstring"].is_string()) throw GameCoderError("$zstring: not a string");
        return WriteString(v["$zstring"].get<std::string>(), true);
    }
    if (IsWrapper(v, "$map")) {
        const json& m = v["$map"];
        if (!m.is_array()) throw GameCoderError("$map: not an array of pairs");
        out_.push_back(0xC0);
        PutVarint(out_, m.size());
        for (auto& p : m) {
            if (!p.is_array() || p.size() != 2) throw GameCoderError("$map: not an array of pairs");
            Write(p[0], depth + 1);
            Write(p[1], depth + 1);
        }
        return;
    }
    for (auto& [k, x] : v.items()) {
        (void)x;
        if (k.starts_with('$')) throw GameCoderError("unknown form \"" + k + "\"");
    }
    out_.push_back(0xC0);
    PutVarint(out_, v.size());
    for (auto& [k, x] : v.items()) {
        WriteString(k, false);
        Write(x, depth + 1);
    }
}

// ---- decoding ----

json GameCoder::Decode(const uint8_t* data, size_t size) {
    in_ = data;
    size_ = size;
    pos_ = 0;
    read_.clear();
    if (size == 0) return json::object();  // an empty body: a fresh instance of the reply type
    json v = Read(0);
    return v;
}

uint8_t GameCoder::Byte() {
    if (pos_ >= size_) throw GameCoderError("body ends inside a value");
    return in_[pos_++];
}

uint64_t GameCoder::Varint(int maxBytes) {
    uint8_t b = Byte();
    if (b < 0x80) return b;
    int n = b & 0x0F;
    if (n > maxBytes) throw GameCoderError("varint of " + std::to_string(n) + " bytes");
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | Byte();
    return v;
}

// A count from the body, each element taking at least `each` bytes.
size_t GameCoder::Count(size_t each) {
    uint64_t n = Varint(4);
    if (n > 0x7FFFFFFF || n * each > size_ - pos_) throw GameCoderError("count above the bytes left");
    return size_t(n);
}

json GameCoder::Read(int depth) {
    if (depth > kMaxDepth) throw GameCoderError("value nested deeper than 64 levels");
    const uint8_t flag = Byte();
    const uint8_t kind = flag < 0x10 ? flag : uint8_t(flag & 0xF0);
    const int signal = flag & 7;
    switch (kind) {
    case 0x01:
        return nullptr;
    case 0x10: {
        const bool negative = flag & 0x08;
        switch (signal) {
        case 1: {
            uint64_t m = Varint(4);
            if (m > 0xFFFFFFFFu) throw GameCoderError("int32 magnitude too large");
            int64_t v = negative ? (m == 0 ? int64_t(std::numeric_limits<int32_t>::min()) : -int64_t(m)) : int64_t(m);
            return v;
        }
        case 2: {
            uint64_t m = Varint(8);
            int64_t v = negative ? (m == 0 ? std::numeric_limits<int64_t>::min() : -int64_t(m)) : int64_t(m);
            return json{{"$long", v}};
        }
        case 3: {
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits = (bits << 8) | Byte();
            return json{{"$float", double(std::bit_cast<float>(bits))}};
        }
        case 4: {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
            return std::bit_cast<double>(bits);
        }
        default:
            throw GameCoderError("number signal " + std::to_string(signal));
        }
    }
    case 0x20:
        if (signal > 1) throw GameCoderError("boolean signal " + std::to_string(signal));
        return signal == 1;
    case 0x50: {
        uint64_t code = Varint(4);
        uint64_t ordinal = Varint(4);
        const auto* def = code <= 0x7FFF ? catalogue_.FindEnum(int(code)) : nullptr;
        json out;
        out["$enum"] = def ? json(def->name) : json(code);
        out["value"] = def && ordinal < def->values.size() ? json(def->values[ordinal]) : json(ordinal);
        return out;
    }
    case 0x90:
    case 0xD0: {
        if (signal != 0) throw GameCoderError("array signal " + std::to_string(signal));
        size_t n = Count(1);
        json list = json::array();
        for (size_t i = 0; i < n; ++i) list.push_back(Read(depth + 1));
        if (kind == 0x90) return json{{"$list", std::move(list)}};
        return list;
    }
    case 0xA0:
        return json{{"$date", int64_t(Varint(8))}};
    case 0xB0: {
        size_t n = Count(1);
        json bytes = json::array();
        for (size_t i = 0; i < n; ++i) bytes.push_back(in_[pos_ + i]);
        pos_ += n;
        return json{{"$bytes", std::move(bytes)}};
    }
    case 0xC0: {
        if (signal != 0) throw GameCoderError("map signal " + std::to_string(signal));
        size_t n = Count(2);
        std::vector<std::pair<json, json>> pairs;
        pairs.reserve(n);
        bool plain = true;
        for (size_t i = 0; i < n; ++i) {
            json k = Read(depth + 1);
            json v = Read(depth + 1);
            if (!k.is_string() || k.get_ref<const std::string&>().starts_with('$')) plain = false;
            pairs.emplace_back(std::move(k), std::move(v));
        }
        if (plain) {
            json obj = json::object();
            for (auto& [k, v] : pairs) {
                if (obj.contains(k.get<std::string>())) throw GameCoderError("map with a repeated key");
                obj[k.get<std::string>()] = std::move(v);
            }
            return obj;
        }
        json list = json::array();
        for (auto& [k, v] : pairs) list.push_back(json::array({std::move(k), std::move(v)}));
        return json{{"$map", std::move(list)}};
    }
    case 0xE0: {
        if (signal == 1) {
            uint64_t n = Varint(4);
            if (n == 0 || n > read_.size()) throw GameCoderError("string reference " + std::to_string(n));
            return read_[n - 1];
        }
        if (signal != 0 && signal != 2) throw GameCoderError("string signal " + std::to_string(signal));
        size_t n = Count(1);
        std::string s;
        if (signal == 0) {
            s.assign(reinterpret_cast<const char*>(in_ + pos_), n);
        } else {
            std::vector<uint8_t> plain;
            auto r = qlz_->Decompress({in_ + pos_, n}, plain);
            if (!r) throw GameCoderError(std::string("compressed string: ") + BF::Network::QuickLZErrorText(r.error));
            s.assign(reinterpret_cast<const char*>(plain.data()), r.size);
        }
        pos_ += n;
        read_.push_back(s);
        return s;
    }
    case 0xF0: {
        if (signal != 0) throw GameCoderError("object signal " + std::to_string(signal));
        uint64_t code = Varint(4);
        const uint8_t count = Byte();
        const auto* def = code <= 0x7FFF ? catalogue_.FindType(int(code)) : nullptr;
        json obj = json::object();
        obj["$type"] = def ? json(def->name) : json(code);
        json extra = json::array();
        for (int i = 0; i < count; ++i) {
            json v = Read(depth + 1);
            if (def && size_t(i) < def->fields.size()) obj[def->fields[size_t(i)]] = std::move(v);
            else extra.push_back(std::move(v));
        }
        if (!extra.empty()) obj["$fields"] = std::move(extra);
        return obj;
    }
    default:
        throw GameCoderError("flag " + std::to_string(flag) + " of no kind");
    }
}

}  // namespace devserver

/*
 * Builds sample sheets, encodes them to bytes and decodes them again, so a round trip can be
 * checked with ==. MakeSheet fills a Sheet, WritePayload encodes it, WithFlag puts the flag byte
 * in front, and ReadSheet decodes a payload that starts after that flag. WritePayload and
 * ReadSheet must handle the same fields in the same order, because nothing in the bytes names a
 * field. Repeated texts are stored once in the pool, and cells refer to them by index.
 */
#pragma once
// A configuration payload of one sheet in the cell forms the table readers
// use, its writer and its reader. Shared by the tests, the fuzz target and
// the benchmark, so the fuzz seeds are the tests' files.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/tables/ConfigUtility.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"
#include "runtime/GZipStream.h"

namespace sheetfixture {

// Cells written in the payload's own forms.
struct PayloadWriter {
    BF::ByteWriter w;
    void UInt(uint32_t v) { ::BinaryWRExtensions::Write7BitEncodedUInt(w, v); }
    void SInt(int32_t v) { ::BinaryWRExtensions::WriteSInt32(w, v); }
    void Bool(bool v) { w.Write(uint8_t(v ? 1 : 0)); }
    void Float(float v) {
        const uint32_t u = std::bit_cast<uint32_t>(v);
        // Low byte first: 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
        for (int i = 0; i < 4; ++i) w.Write(uint8_t(u >> (8 * i)));
    }
    void Text(std::string_view s) {
        // The length counts bytes, not characters, so a text of two Chinese characters in UTF-8
        // has length 6.
        UInt(uint32_t(s.size()));
        for (char c : s) w.Write(uint8_t(c));
    }
    std::vector<uint8_t>& bytes() { return w.bytes; }
};

struct Row {
    int32_t id = 0;
    std::string name;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    engine::Vector2 pos{};
    std::vector<std::string> tags;
    std::unordered_map<int32_t, std::string> names;
    std::optional<float> weight;
    std::unordered_map<std::string, int32_t> params;  // a key:value text cell
    std::vector<engine::Vector2> path;
    // The unordered maps compare by content, so a different iteration order after reading does not
    // matter.
    friend bool operator==(const Row&, const Row&) = default;
};

struct Sheet {
    std::vector<std::string> pool;
    std::vector<Row> rows;
    friend bool operator==(const Sheet&, const Sheet&) = default;
};

inline std::string VectorText(engine::Vector2 v) {
    return rt::Format("{0}_{1}", v.x, v.y);
}

inline std::string ParamsText(const Row& r) {
    std::string s = "{";
    for (const auto& [k, v] : r.params) {
        // A size above 1 means an entry already follows the opening brace, so a comma is due. No
        // entries give {}.
        if (s.size() > 1) s += ',';
        s += rt::Format("\"{0}\":{1}", k, v);
    }
    return s + "}";
}

inline uint32_t PoolIndex(const Sheet& sheet, const std::string& text) {
    for (size_t i = 0; i < sheet.pool.size(); ++i)
        if (sheet.pool[i] == text) return uint32_t(i);
    // A text that is not in the pool gets the same index as the first entry and would be read back
    // as that entry without any error.
    return 0;
}

// The payload (without the flag byte). Every text of a row must be in the pool.
inline std::vector<uint8_t> WritePayload(const Sheet& sheet) {
    PayloadWriter p;
    // ReadSheet steps over this value and does not compare it.
    p.UInt(12345);  // sheet offset
    p.UInt(uint32_t(sheet.pool.size()));
    for (const auto& s : sheet.pool) p.Text(s);
    p.UInt(uint32_t(sheet.rows.size()));
    for (const Row& r : sheet.rows) {
        p.SInt(r.id);
        p.UInt(PoolIndex(sheet, r.name));
        p.UInt(uint32_t(r.ints.size()));
        // Goes out unsigned, unlike the id: a negative value would wrap to a large one and take
        // five bytes.
        for (int32_t v : r.ints) p.UInt(uint32_t(v));
        p.UInt(uint32_t(r.floats.size()));
        for (float v : r.floats) p.Float(v);
        // A zero position is written as an empty text, so the round trip relies on the reader
        // turning that back into zero. Points of the path have no such short form.
        p.Text(r.pos.x == 0 && r.pos.y == 0 ? std::string() : VectorText(r.pos));
        p.UInt(uint32_t(r.tags.size()));
        for (const auto& t : r.tags) p.UInt(PoolIndex(sheet, t));
        p.UInt(uint32_t(r.names.size()));
        for (const auto& [k, v] : r.names) {
            p.SInt(k);
            p.UInt(PoolIndex(sheet, v));
        }
        p.Bool(r.weight.has_value());
        if (r.weight) p.Float(*r.weight);
        p.Text(ParamsText(r));
        p.UInt(uint32_t(r.path.size()));
        for (auto v : r.path) p.Text(VectorText(v));
    }
    // bytes() returns a reference, so the move hands the buffer over without copying it.
    return std::move(p.bytes());
}

inline std::vector<uint8_t> WithFlag(uint8_t flag, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out{flag};
    // Only flag 1 compresses. The flag byte itself stays outside the compressed data, so a reader
    // can look at it first.
    if (flag == 1) {
        const auto gz = rt::GZipCompress(payload);
        out.insert(out.end(), gz.begin(), gz.end());
    } else {
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

// Reads the sheet with the framework's cell readers into `out`, row by row,
// so whatever was read before an error stays. Without `keepRows` only the
// last row is kept (for large sheets).
inline void ReadSheet(rt::BinaryReader& r, Sheet& out, bool keepRows = true) {
    using BF::ConfigHelper;
    using BF::ConfigString;
    using BF::ConfigUtility;
    ConfigUtility::MoveSheetOffset(r);
    ConfigString::InitBinary(r);
    // Copied out right after loading, because the shared pool is ended when this function leaves.
    out.pool = *ConfigString::Texts;
    struct EndPool {
        // Runs on a throw as well, so a broken payload does not leave its pool set for the next
        // read.
        ~EndPool() { ConfigString::EndBinary(); }
    } endPool;
    const uint32_t rows = ::BinaryWRExtensions::Read7BitEncodedUInt(r);
    for (uint32_t i = 0; i < rows; ++i) {
        // Filled on the side and added only once complete: an error in row 2 leaves rows 0 and 1
        // in the sheet, not half of row 2.
        Row row;
        row.id = ::BinaryWRExtensions::ReadSInt32(r);
        row.name = ConfigString::ReadIndexString(r);
        row.ints = *ConfigUtility::ReadInts(r);
        row.floats = *ConfigUtility::ReadFloats(r);
        row.pos = ConfigUtility::ReadVector2(r);
        row.tags = *ConfigString::ReadIndexStrings(r);
        const auto names = ConfigHelper::ReaderDictionary<int32_t, std::string>(
            r, [](rt::BinaryReader& b) { return ::BinaryWRExtensions::ReadSInt32(b); },
            [](rt::BinaryReader& b) { return ConfigString::ReadIndexString(b); });
        row.names.insert(names->begin(), names->end());
        row.weight = ConfigHelper::ReadNull<float>(r, [](rt::BinaryReader& b) { return b.ReadSingle(); });
        const auto params = BF::ConfigDictionary<std::string, int32_t>::Init(r.ReadString());
        row.params.insert(params.begin(), params.end());
        row.path = *ConfigHelper::ReadAnyType<engine::Vector2>(r, &ConfigUtility::ReadVector2);
        // Cleared just before the push, so after an error the last complete row is still there.
        if (!keepRows) out.rows.clear();
        out.rows.push_back(std::move(row));
    }
}

// A sheet of `rows` rows with some of every cell form.
inline Sheet MakeSheet(int rows) {
    Sheet s;
    s.pool = {"", "sword", "shield", "fire", "ice", "长剑", "tag"};
    for (int i = 0; i < rows; ++i) {
        Row r;
        // Starts at -3, so the signed form meets a negative value in the first row.
        r.id = i * 7 - 3;
        // Picks indexes 1 to 6 in turn and so skips the empty text at 0.
        r.name = s.pool[size_t(1 + i % 6)];
        for (int k = 0; k < i % 4; ++k) r.ints.push_back(k * 1000 + i);
        if (i % 3) r.floats = {0.5f * float(i), -1.25f};
        if (i % 2) r.pos = {1.5f, float(i)};
        if (i % 5) r.tags = {"fire", "tag"};
        // Has a negative key and a text outside ASCII.
        if (i % 4 == 1) r.names = {{1, "ice"}, {-2, "长剑"}};
        if (i % 3 == 0) r.weight = 2.5f;
        if (i % 2 == 0) r.params = {{"atk", i}, {"def", 2}};
        if (i % 3 == 1) r.path = {{1, 2}, {3.5f, -4}};
        s.rows.push_back(std::move(r));
    }
    return s;
}

}  // namespace sheetfixture

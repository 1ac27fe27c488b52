/*
 * Builds decoration data in memory, byte by byte, for code that reads it. Bytes is the low-level
 * writer, whose chained calls append to one buffer; Field writes the header with the grid and the
 * names, and WriteBlock writes sector entries whose placements refer to those names by index. No
 * padding or field tags are written, so the order of the calls is the format.
 */
#pragma once
// Writers of the decoration files for tests and fuzz seeds.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/util/BinaryWRExtensions.h"
#include "engine/math/Vector.h"

namespace decortest {

struct Bytes {
    std::vector<uint8_t> b;
    // The encoder called in Var() gets this object as its output, so this overload has to keep its
    // name and byte parameter.
    void Write(uint8_t v) { b.push_back(v); }
    Bytes& Var(int32_t v) {
        BF::BinaryWRExtensions::Write7BitEncodedInt(*this, v);
        return *this;
    }
    Bytes& Raw(std::initializer_list<uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
    Bytes& F(float v) {
        // Copies the bit pattern and emits the low byte first whatever the host's byte order: 1.0f
        // is 0x3F800000 and becomes 00 00 80 3F.
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(u >> (8 * i)));
        return *this;
    }
    Bytes& I16(int16_t v) {
        // Cast to unsigned before shifting so negative coordinates split cleanly: -2 is 0xFFFE and
        // becomes FE FF.
        b.push_back(uint8_t(uint16_t(v)));
        b.push_back(uint8_t(uint16_t(v) >> 8));
        return *this;
    }
    Bytes& Text(const std::string& s) {
        // The length is in bytes, not characters, and no terminator follows.
        Var(int32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

struct Field {
    int32_t multiple = 1;
    float xMin = 0, yMin = 0, xMax = 100, yMax = 100, cellWidth = 10, cellHeight = 10;
    std::vector<std::string> names;
    std::vector<uint8_t> Write() const {
        Bytes w;
        w.Var(multiple).F(xMin).F(yMin).F(xMax).F(yMax).F(cellWidth).F(cellHeight).Var(int32_t(names.size()));
        for (const auto& n : names) w.Text(n);
        return w.b;
    }
};

// One sector entry: per name index, its placements.
struct Entry {
    int16_t x, y;
    std::vector<std::pair<int32_t, std::vector<engine::Vector3>>> kinds;
};

// Kept apart from WriteBlock so that a sector's content can also be written without its
// coordinates.
inline void WriteContent(Bytes& w, const Entry& e) {
    w.Var(int32_t(e.kinds.size()));
    for (const auto& [name, positions] : e.kinds) {
        w.Var(name).Var(int32_t(positions.size()));
        for (const auto& p : positions) w.F(p.x).F(p.y).F(p.z);
    }
}

inline std::vector<uint8_t> WriteBlock(const std::vector<Entry>& entries) {
    Bytes w;
    w.Var(int32_t(entries.size()));
    for (const Entry& e : entries) {
        w.I16(e.x).I16(e.y);
        WriteContent(w, e);
    }
    return w.b;
}

}  // namespace decortest

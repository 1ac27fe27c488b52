#pragma once
// Zip archives assembled byte by byte, so a test can declare sizes, checksums
// and names that no honest writer would produce.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ziptest {

struct RawEntry {
    std::string name;
    std::string data;  // the bytes as they lie in the archive
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t size = 0;                // the declared uncompressed size
    uint32_t signature = 0x04034b50;  // of the local header
};

inline uint32_t Crc(std::string_view bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Raw deflate data of `text`, repeated `times` times (cheap large entries).
inline std::string Deflate(std::string_view text, size_t times = 1) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    char buf[16384];
    for (size_t i = 0; i <= times; ++i) {
        bool last = i == times;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(last ? "" : text.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(text.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

inline RawEntry Stored(std::string name, std::string text) {
    RawEntry e{std::move(name), text, 0, Crc(text), static_cast<uint32_t>(text.size())};
    return e;
}

inline RawEntry Deflated(std::string name, const std::string& text) {
    return RawEntry{std::move(name), Deflate(text), 8, Crc(text), static_cast<uint32_t>(text.size())};
}

// A deflated entry of `text` repeated `times` times, declared as it is.
inline RawEntry DeflatedRepeat(std::string name, std::string_view text, size_t times) {
    uLong crc = crc32(0, nullptr, 0);
    for (size_t i = 0; i < times; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return RawEntry{std::move(name), Deflate(text, times), 8, static_cast<uint32_t>(crc),
                    static_cast<uint32_t>(text.size() * times)};
}

inline std::vector<uint8_t> Build(const std::vector<RawEntry>& entries) {
    std::vector<uint8_t> out, dir;
    auto put = [](std::vector<uint8_t>& v, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto text = [](std::vector<uint8_t>& v, std::string_view s) { v.insert(v.end(), s.begin(), s.end()); };
    for (const RawEntry& e : entries) {
        uint64_t offset = out.size();
        // Fields shared by the local header and the directory record, from "version needed".
        auto common = [&](std::vector<uint8_t>& v) {
            put(v, 20, 2);
            put(v, 0, 2);  // flags
            put(v, e.method, 2);
            put(v, 0, 2);     // time
            put(v, 0x21, 2);  // date: 1980-01-01
            put(v, e.crc, 4);
            put(v, e.data.size(), 4);
            put(v, e.size, 4);
            put(v, e.name.size(), 2);
            put(v, 0, 2);  // extra field
        };
        put(out, e.signature, 4);
        common(out);
        text(out, e.name);
        text(out, e.data);

        put(dir, 0x02014b50, 4);
        put(dir, 20, 2);  // made by
        common(dir);
        put(dir, 0, 2);  // comment
        put(dir, 0, 2);  // disk
        put(dir, 0, 2);  // internal attributes
        put(dir, 0, 4);  // external attributes
        put(dir, offset, 4);
        text(dir, e.name);
    }
    uint64_t dirOffset = out.size();
    out.insert(out.end(), dir.begin(), dir.end());
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, entries.size(), 2);
    put(out, entries.size(), 2);
    put(out, dir.size(), 4);
    put(out, dirOffset, 4);
    put(out, 0, 2);
    return out;
}

}  // namespace ziptest

#pragma once
// The bundle file format, and its reader.
//
// A bundle is one byte range that may lie inside a larger file (a pack) at
// any offset: its header says how long it is, so a reader needs only the
// offset. Little-endian throughout.
//
//   header, 32 bytes:
//     0  magic "DRAB"
//     4  u16 format version (1)
//     6  u16 flags (bit 0: the bundle holds scenes)
//     8  u64 length of the whole bundle, header included
//    16  u32 table length T (bytes after the header)
//    20  u32 CRC-32 of the table
//    24  u32 entry count
//    28  u32 CRC-32 of header bytes 0 to 27
//   table, T bytes:
//     string bundle name
//     per entry: string asset path, u8 kind (AssetKind), u64 data offset
//     (from the end of the table), u64 data length, u32 CRC-32 of the data,
//     string settings (JSON; empty for none)
//   data: the entries' bytes, each range inside the bundle.
// A string is a 7-bit encoded length (at most 5 bytes) and that many UTF-8
// bytes. Paths are unique within a bundle.
//
// Every count, length and offset is checked against the bytes that hold it
// before anything is allocated or read: a damaged bundle is refused with an
// error text, never read outside its range.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/bundles/AssetKinds.h"
#include "runtime/RefCounted.h"
#include "runtime/Stream.h"

namespace engine::bundle {

inline constexpr uint8_t kMagic[4] = {'D', 'R', 'A', 'B'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint16_t kFlagScenes = 1;
// The smallest table record: empty path, kind, offset, length, CRC, empty settings.
inline constexpr uint32_t kMinEntrySize = 1 + 1 + 8 + 8 + 4 + 1;

struct Header {
    uint16_t version = 0;
    uint16_t flags = 0;
    uint64_t length = 0;
    uint32_t tableLength = 0;
    uint32_t tableCrc = 0;
    uint32_t entryCount = 0;
};

struct Entry {
    std::string path;
    AssetKind kind = AssetKind::Text;
    uint64_t offset = 0;  // from the start of the bundle (the reader adds header and table)
    uint64_t length = 0;
    uint32_t crc = 0;
    std::string settings;
};

struct Table {
    Header header;
    std::string name;
    std::vector<Entry> entries;
    uint64_t dataStart() const noexcept { return kHeaderSize + header.tableLength; }
};

// Reads bytes at absolute positions of a bundle's source; false when the
// range cannot be read whole.
class ByteSource : public rt::RefCounted {
public:
    ~ByteSource() override = default;
    // Bytes available from the bundle's start (the file or stream size minus the offset).
    virtual uint64_t available() const = 0;
    // `out.size()` bytes from `position` (relative to the bundle's start).
    virtual bool ReadAt(uint64_t position, std::span<uint8_t> out) = 0;
    // Lets go of an open file handle; a later read opens it again.
    virtual void Close() {}
    // Names the source in error lines ("file.awb@1024", "stream").
    virtual std::string describe() const = 0;
};

// A file from a byte offset; opened on first read.
rt::Ref<ByteSource> FileSource(std::string path, uint64_t offset);
// A seekable stream, the bundle starting at `offset` of it.
rt::Ref<ByteSource> StreamSource(rt::Ref<rt::Stream> stream, uint64_t offset = 0);
// Bytes in memory (copied).
rt::Ref<ByteSource> MemorySource(std::span<const uint8_t> bytes);

// Parses a header (32 bytes); false with `error` for a bad magic, version or
// header CRC.
bool ParseHeader(std::span<const uint8_t> bytes, Header& out, std::string& error);
// Parses a table (the bytes after the header) against its header.
bool ParseTable(const Header& header, std::span<const uint8_t> bytes, Table& out, std::string& error);
// Reads header and table from a source, checking the bundle fits in it.
bool ReadTable(ByteSource& source, Table& out, std::string& error);
// An entry's bytes, checked against its CRC-32.
bool ReadEntry(ByteSource& source, const Table& table, const Entry& entry, std::vector<uint8_t>& out,
               std::string& error);

// Writes a bundle: entries in the order given (paths must be unique).
struct WriteItem {
    std::string path;
    AssetKind kind = AssetKind::Text;
    std::vector<uint8_t> bytes;
    std::string settings;
};
std::vector<uint8_t> Write(std::string_view name, std::span<const WriteItem> items);

uint32_t Crc32(std::span<const uint8_t> bytes) noexcept;

}  // namespace engine::bundle

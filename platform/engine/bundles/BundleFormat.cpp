/*
 * Turns bundles into bytes and back, reading through a ByteSource that hides whether they lie in a
 * file, a stream or memory. ReadTable is the way in: it checks the header, uses the lengths found
 * there to fetch the table, and has ParseTable turn that into entries. ReadEntry then fetches one
 * entry's data on demand, using the Table and the same source. Readers report failure by returning
 * false with an error text, and each check relies on those before it, so their order matters.
 * Write produces the same layout in one pass over the items for the table and another for the
 * data.
 */
#include "engine/bundles/BundleFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <unordered_set>

#include "runtime/FileStream.h"

namespace engine::bundle {

namespace {

// Numbers are put together byte by byte, so neither the alignment of p nor the byte order of the
// machine matters: bytes 01 02 give 0x0201.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

void Put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v)), o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& o, uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
// Writes the length in groups of 7 bits, lowest first, with the high bit set while more follow.
// 300 becomes AC 02, and an empty string is the single byte 00.
void PutString(std::vector<uint8_t>& o, std::string_view s) {
    uint32_t n = uint32_t(s.size());
    while (n >= 0x80) {
        o.push_back(uint8_t(n | 0x80));
        n >>= 7;
    }
    o.push_back(uint8_t(n));
    o.insert(o.end(), s.begin(), s.end());
}

// Reads a table from its bytes; every read checks what is left.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> b) : b_(b) {}
    size_t left() const noexcept { return b_.size() - pos_; }
    // Compares n with what is left instead of adding it to the position, so a huge n cannot wrap
    // around. On success out points into the table's own bytes; on failure the position does not
    // move.
    bool Bytes(size_t n, const uint8_t*& out) {
        if (n > left()) return false;
        out = b_.data() + pos_;
        pos_ += n;
        return true;
    }
    bool U8(uint8_t& v) {
        const uint8_t* p;
        if (!Bytes(1, p)) return false;
        v = *p;
        return true;
    }
    bool U32(uint32_t& v) {
        const uint8_t* p;
        if (!Bytes(4, p)) return false;
        v = Get32(p);
        return true;
    }
    bool U64(uint64_t& v) {
        const uint8_t* p;
        if (!Bytes(8, p)) return false;
        v = Get64(p);
        return true;
    }
    // The strict 7-bit count: at most 5 bytes, no value above int32.
    bool Count(uint32_t& v, std::string& error) {
        uint32_t result = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t byte;
            if (!U8(byte)) {
                error = "the table ends inside a string length";
                return false;
            }
            // Four bytes have already given 28 bits, so the fifth may add only bits 28 to 30. The
            // limit also rejects a set continuation bit, so a fifth byte always ends the number.
            if (shift == 28 && byte > 0x07) {
                error = "a string length is not a valid 7-bit encoded number";
                return false;
            }
            // For AC 02 the first byte gives 0x2C = 44 and the second 2 << 7 = 256, together 300.
            result |= uint32_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) {
                v = result;
                return true;
            }
        }
        error = "a string length is not a valid 7-bit encoded number";
        return false;
    }
    // The length is checked against the remaining bytes before the copy, so a damaged length
    // cannot cause a large allocation.
    bool String(std::string& out, std::string& error) {
        uint32_t n;
        if (!Count(n, error)) return false;
        const uint8_t* p;
        if (!Bytes(n, p)) {
            error = "a string of " + std::to_string(n) + " bytes runs past the table's end";
            return false;
        }
        out.assign(reinterpret_cast<const char*>(p), n);
        return true;
    }

private:
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
};

// Opens the file at the first read and keeps the descriptor until Close or destruction. Reads use
// pread with explicit positions, so no file position is carried from one call to the next.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(std::string path, uint64_t offset) : path_(std::move(path)), offset_(offset) {}
    ~FileByteSource() override { Close(); }
    // Asks the file system at each call and needs no open descriptor. A missing file, something
    // that is not a regular file, and an offset at or past the end all give 0.
    uint64_t available() const override {
        struct stat st;
        if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
        uint64_t size = uint64_t(st.st_size);
        return size > offset_ ? size - offset_ : 0;
    }
    bool ReadAt(uint64_t position, std::span<uint8_t> out) override {
        if (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) return false;
        }
        // Keeps offset_ + position from wrapping round to a small, wrong place in the file.
        if (position > std::numeric_limits<uint64_t>::max() - offset_) return false;
        uint64_t at = offset_ + position;
        size_t done = 0;
        while (done < out.size()) {
            if (at + done > uint64_t(std::numeric_limits<off_t>::max())) return false;
            ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(at + done));
            // An interrupted call is repeated. A result of 0 means the file ended early, which
            // counts as failure because a read must fill out completely; a shorter read just
            // continues from where it stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // May be called repeatedly; resetting the descriptor to -1 is what makes the next ReadAt open
    // the file again.
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string describe() const override { return path_ + "@" + std::to_string(offset_); }

private:
    std::string path_;
    uint64_t offset_;
    int fd_ = -1;
};

// Reads through a stream that it keeps referenced. Exceptions from the stream are turned into 0 or
// false, so callers see the same kind of failure as with a file.
class StreamByteSource final : public ByteSource {
public:
    StreamByteSource(rt::Ref<rt::Stream> s, uint64_t offset) : stream_(std::move(s)), offset_(offset) {}
    uint64_t available() const override {
        try {
            int64_t len = stream_->Length();
            return len > 0 && uint64_t(len) > offset_ ? uint64_t(len) - offset_ : 0;
        } catch (...) {
            return 0;
        }
    }
    bool ReadAt(uint64_t position, std::span<uint8_t> out) override {
        try {
            if (position > uint64_t(std::numeric_limits<int64_t>::max()) - offset_) return false;
            // Each read moves the stream's one position, so anything else using the stream finds
            // it moved, and reads through it must not overlap.
            stream_->Position(int64_t(offset_ + position));
            size_t done = 0;
            while (done < out.size()) {
                // Read reports its count as an int32, so one request is held to 1 GiB.
                size_t want = std::min<size_t>(out.size() - done, 1u << 30);
                int32_t n = stream_->Read(out.subspan(done, want));
                if (n <= 0) return false;
                done += size_t(n);
            }
            return true;
        } catch (...) {
            return false;
        }
    }
    std::string describe() const override { return "stream@" + std::to_string(offset_); }

private:
    rt::Ref<rt::Stream> stream_;
    uint64_t offset_;
};

// Holds its own copy, so the caller's bytes need not outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> b) : bytes_(b.begin(), b.end()) {}
    uint64_t available() const override { return bytes_.size(); }
    bool ReadAt(uint64_t position, std::span<uint8_t> out) override {
        // The position is tested first so that the subtraction cannot wrap. An empty read exactly
        // at the end is allowed.
        if (position > bytes_.size() || out.size() > bytes_.size() - position) return false;
        std::memcpy(out.data(), bytes_.data() + position, out.size());
        return true;
    }
    std::string describe() const override { return "memory"; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) noexcept {
    uLong c = crc32(0L, Z_NULL, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        // The length parameter of zlib's crc32 is a uInt, so larger inputs go in pieces of 1 GiB.
        // The running value is passed along, which gives the same result as a single call; empty
        // input gives 0.
        uInt n = uInt(std::min<size_t>(bytes.size() - done, 1u << 30));
        c = crc32(c, bytes.data() + done, n);
        done += n;
    }
    return uint32_t(c);
}

rt::Ref<ByteSource> FileSource(std::string path, uint64_t offset) {
    return rt::MakeRef<FileByteSource>(std::move(path), offset);
}
rt::Ref<ByteSource> StreamSource(rt::Ref<rt::Stream> stream, uint64_t offset) {
    return rt::MakeRef<StreamByteSource>(std::move(stream), offset);
}
rt::Ref<ByteSource> MemorySource(std::span<const uint8_t> bytes) { return rt::MakeRef<MemoryByteSource>(bytes); }

bool ParseHeader(std::span<const uint8_t> b, Header& out, std::string& error) {
    if (b.size() < kHeaderSize) {
        error = "the bundle is shorter than its " + std::to_string(kHeaderSize) + "-byte header";
        return false;
    }
    if (std::memcmp(b.data(), kMagic, 4) != 0) {
        error = "the bytes are not a bundle (no \"DRAB\" mark)";
        return false;
    }
    // The checksum is tested before the fields after the magic are used, so a damaged version
    // number is reported as damage and not as an unknown version.
    if (Crc32(b.first(28)) != Get32(b.data() + 28)) {
        error = "the bundle header is damaged (its CRC-32 does not match)";
        return false;
    }
    out.version = Get16(b.data() + 4);
    if (out.version != kVersion) {
        error = "the bundle format version " + std::to_string(out.version) + " is not " + std::to_string(kVersion);
        return false;
    }
    out.flags = Get16(b.data() + 6);
    out.length = Get64(b.data() + 8);
    out.tableLength = Get32(b.data() + 16);
    out.tableCrc = Get32(b.data() + 20);
    out.entryCount = Get32(b.data() + 24);
    // The length must cover the header before it is subtracted, or the difference would wrap. A
    // bundle of 100 bytes can have a table of at most 68.
    if (out.length < kHeaderSize || out.tableLength > out.length - kHeaderSize) {
        error = "the bundle's table of " + std::to_string(out.tableLength) + " bytes does not fit its length of " +
                std::to_string(out.length);
        return false;
    }
    // Bounds the count by the smallest record, 23 bytes: a table of 46 bytes passes with at most 2
    // entries. ParseTable reserves memory by this count, so it must be checked first.
    if (out.entryCount > out.tableLength / kMinEntrySize) {
        error = "the bundle claims " + std::to_string(out.entryCount) + " entries, more than its table of " +
                std::to_string(out.tableLength) + " bytes can hold";
        return false;
    }
    return true;
}

// Expects a header that ParseHeader accepted, since the subtraction for the data length relies on
// its checks. Once the checksum passes, out is reset and filled step by step, so after a later
// failure it holds a partial table.
bool ParseTable(const Header& header, std::span<const uint8_t> bytes, Table& out, std::string& error) {
    if (bytes.size() != header.tableLength) {
        error = "the table is " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(header.tableLength);
        return false;
    }
    if (Crc32(bytes) != header.tableCrc) {
        error = "the bundle's table is damaged (its CRC-32 does not match)";
        return false;
    }
    out = Table();
    out.header = header;
    Cursor c(bytes);
    if (!c.String(out.name, error)) return false;
    const uint64_t dataStart = kHeaderSize + uint64_t(header.tableLength);
    const uint64_t dataLength = header.length - dataStart;
    out.entries.reserve(header.entryCount);
    // Holds views of the paths in out.entries, not copies. It is therefore filled only after the
    // last entry is in place, because moving a short string would leave its view pointing at the
    // old object.
    std::unordered_set<std::string_view> seen;
    seen.reserve(header.entryCount);
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        Entry e;
        uint8_t kind = 0;
        uint64_t offset = 0;
        if (!c.String(e.path, error)) return false;
        if (!c.U8(kind) || !c.U64(offset) || !c.U64(e.length) || !c.U32(e.crc)) {
            error = "the table ends inside entry " + std::to_string(i);
            return false;
        }
        if (!c.String(e.settings, error)) return false;
        // Checked before the cast, so an Entry never carries a kind outside the known range.
        if (kind >= kAssetKindCount) {
            error = "entry '" + e.path + "' has the unknown kind " + std::to_string(kind);
            return false;
        }
        e.kind = AssetKind(kind);
        // Comparing the length with the room after the offset avoids a sum that could overflow.
        // With 100 data bytes, an entry at 90 may have 10 bytes but not 11, and an empty one may
        // sit at 100.
        if (offset > dataLength || e.length > dataLength - offset) {
            error = "entry '" + e.path + "' of " + std::to_string(e.length) + " bytes at " + std::to_string(offset) +
                    " lies outside the bundle's " + std::to_string(dataLength) + " data bytes";
            return false;
        }
        // Stored offsets count from the end of the table, but Entry counts from the bundle's
        // start: with a 68-byte table the data starts at 100, so offset 10 becomes 110.
        e.offset = dataStart + offset;
        out.entries.push_back(std::move(e));
    }
    for (const Entry& e : out.entries)
        if (!seen.insert(e.path).second) {
            error = "the asset path '" + e.path + "' is listed twice";
            return false;
        }
    if (c.left() != 0) {
        error = "the table has " + std::to_string(c.left()) + " bytes after its last entry";
        return false;
    }
    return true;
}

bool ReadTable(ByteSource& source, Table& out, std::string& error) {
    uint64_t available = source.available();
    uint8_t head[kHeaderSize];
    if (available == 0) {
        error = "there are no bytes (the file is missing or empty, or the offset lies past its end)";
        return false;
    }
    if (available < kHeaderSize || !source.ReadAt(0, head)) {
        error = "the bundle is shorter than its " + std::to_string(kHeaderSize) + "-byte header (" +
                std::to_string(available) + " bytes there)";
        return false;
    }
    Header header;
    if (!ParseHeader(head, header, error)) return false;
    // Only a bundle longer than the source is refused. Extra bytes after it are accepted, because
    // it may lie inside a larger file.
    if (header.length > available) {
        error = "the bundle is " + std::to_string(header.length) + " bytes long but only " +
                std::to_string(available) + " are there (cut short)";
        return false;
    }
    // By now the table is known to fit in the bundle and the bundle in the source, so this
    // allocation is bounded by the bytes really there.
    std::vector<uint8_t> table(header.tableLength);
    if (!source.ReadAt(kHeaderSize, table)) {
        error = "the bundle's table cannot be read";
        return false;
    }
    return ParseTable(header, table, out, error);
}

// Whenever this returns false, out is empty, so bytes that failed their checksum never reach the
// caller.
bool ReadEntry(ByteSource& source, const Table& table, const Entry& entry, std::vector<uint8_t>& out,
               std::string& error) {
    out.clear();
    if (entry.offset > table.header.length || entry.length > table.header.length - entry.offset) {
        error = "the entry lies outside the bundle";
        return false;
    }
    // The source is asked again because it may have become shorter since the table was read.
    if (entry.length > source.available() || entry.offset > source.available() - entry.length) {
        error = "the entry lies past the end of the file";
        return false;
    }
    // Tested before the resize, so a larger entry is refused without allocating for it.
    if (entry.length > uint64_t(std::numeric_limits<int32_t>::max())) {
        error = "the entry is larger than 2 GiB";
        return false;
    }
    out.resize(size_t(entry.length));
    if (!source.ReadAt(entry.offset, out)) {
        out.clear();
        error = "the entry's bytes cannot be read";
        return false;
    }
    if (Crc32(out) != entry.crc) {
        out.clear();
        error = "the entry's bytes are damaged (their CRC-32 does not match)";
        return false;
    }
    return true;
}

// The table is built first because the header needs its size and checksum. Paths are not compared
// here, but ParseTable refuses a bundle that lists one twice.
std::vector<uint8_t> Write(std::string_view name, std::span<const WriteItem> items) {
    std::vector<uint8_t> table;
    PutString(table, name);
    uint64_t offset = 0;
    bool scenes = false;
    for (const WriteItem& it : items) {
        PutString(table, it.path);
        table.push_back(uint8_t(it.kind));
        Put64(table, offset);
        Put64(table, it.bytes.size());
        Put32(table, Crc32(it.bytes));
        PutString(table, it.settings);
        // Offsets are a running sum of the sizes: items of 5 and 7 bytes get offsets 0 and 5, and
        // the sum ends at 12, the size of the data.
        offset += it.bytes.size();
        scenes = scenes || it.kind == AssetKind::Scene;
    }
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + table.size() + offset);
    out.insert(out.end(), kMagic, kMagic + 4);
    Put16(out, kVersion);
    Put16(out, scenes ? kFlagScenes : 0);
    Put64(out, kHeaderSize + table.size() + offset);
    Put32(out, uint32_t(table.size()));
    Put32(out, Crc32(table));
    Put32(out, uint32_t(items.size()));
    // The fields so far make exactly 28 bytes, all covered by this checksum, so it has to come
    // after them and before the table.
    Put32(out, Crc32(std::span(out).first(28)));
    out.insert(out.end(), table.begin(), table.end());
    // Must follow the same order as the loop that assigned the offsets, or entries would point at
    // each other's data.
    for (const WriteItem& it : items) out.insert(out.end(), it.bytes.begin(), it.bytes.end());
    return out;
}

}  // namespace engine::bundle

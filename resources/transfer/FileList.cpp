/*
 * Reads, compares and writes lists of files with their sizes and checksums. Both readers first
 * gather the input into memory under a size limit and then parse it, adding record by record
 * through Add, which refuses duplicates. Parse errors are thrown inside and end in the Init and
 * InitCompress functions, which log them, so callers get a shorter or empty list instead of an
 * exception. Compare works from copies of the entries and ToCompressBytes writes the layout that
 * ParseBytes reads, so those two must change together. The file deletion used by the cache is also
 * defined here.
 */
#include "resources/transfer/FileList.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <limits>

#include "core/log/Log.h"
#include "runtime/BinaryWriter.h"
#include "runtime/FileStream.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace fs = std::filesystem;

namespace {

// The most a byte-form list may unpack to; a larger one is damaged.
constexpr size_t kMaxListBytes = size_t{256} << 20;
// Room made ahead of reading; a longer list grows as it is read.
constexpr size_t kMaxReserve = size_t{1} << 18;

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view TrimSpaces(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Accepts spaces or tabs around the number and a leading plus, which from_chars would refuse. "
// +42 " gives 42, "42x" raises FormatError, and 4294967296 read as uint32_t raises
// OverflowException.
template <class T>
T ParseNumber(std::string_view text) {
    std::string_view t = TrimSpaces(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    T v{};
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range) throw rt::OverflowException("Value was either too large or too small for the number.");
    // from_chars stops quietly at the first character it cannot use, so the end pointer must reach
    // the end of the text.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        throw rt::FormatError("Input string was not in a correct format.");
    return v;
}

// The whole stream, decompressed, up to the limit.
// Appends the stream's bytes to `out`; on a failure what was read before it
// stays in `out`.
void ReadAllLimited(rt::Stream& s, std::vector<uint8_t>& out) {
    uint8_t chunk[64 * 1024];
    for (;;) {
        const int32_t n = s.Read(chunk);
        if (n <= 0) break;
        // Tested before the append, so `out` never grows past 256 MiB, however far a small
        // compressed payload expands.
        if (out.size() + size_t(n) > kMaxListBytes) throw rt::InvalidDataException("The file list is too large.");
        out.insert(out.end(), chunk, chunk + n);
    }
}

// Unlike the overload above, a failure here loses the bytes already read, because `out` goes away
// with the exception.
std::vector<uint8_t> ReadAllLimited(rt::Stream& s) {
    std::vector<uint8_t> out;
    ReadAllLimited(s, out);
    return out;
}

// The path as UTF-8, each ill-formed sequence as U+FFFD (plain ASCII as it is).
std::string PathText(std::string_view path) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and would
    // pass as ASCII.
    for (char c : path)
        if (static_cast<unsigned char>(c) >= 0x80)
            return rt::DecodeUtf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(path.data()), path.size()));
    return std::string(path);
}

// Splits rows and fields as views into `text` and copies only the path. Any malformed row throws,
// and the records added before it stay in the list.
void ParseText(FileList& list, std::string_view text) {
    // Left in place, the UTF-8 byte order mark would become part of the first path and no lookup
    // would find it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // A room hint from the line count, never more than kMaxReserve entries.
    list.fileToCrc32.Reserve(std::min<size_t>(kMaxReserve, size_t(std::count(text.begin(), text.end(), '\n')) + 1));
    size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(pos, end - pos);
        pos = end;
        // Takes "\r\n" as one line end, and a lone "\r" or "\n" as one too. Treating the pair as
        // two would produce an empty row, which is rejected below.
        if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') pos += 2;
        else if (pos < text.size()) pos += 1;
        ++line;
        std::string_view fields[5];
        size_t count = 0, start = 0;
        for (;;) {
            const size_t tab = row.find('\t', start);
            // `count` goes on past five while only five fields are stored, so extra columns are
            // ignored instead of overrunning the array.
            if (count < 5) fields[count] = row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
            ++count;
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        // Three fields make a plain record and five or more add the compressed size and CRC-32;
        // four would give a compressed size without its checksum. Empty rows are refused, but a
        // final line end makes none, because the loop stops at the end of the text.
        if (row.empty() || count < 3 || count == 4)
            throw rt::FormatError(rt::Format("Line {0} of the file list is malformed: \"{1}\"", line, row));
        const int32_t size = ParseNumber<int32_t>(fields[1]);
        const uint32_t crc = ParseNumber<uint32_t>(fields[2]);
        int32_t csize = 0;
        uint32_t ccrc = 0;
        if (count >= 5) {
            csize = ParseNumber<int32_t>(fields[3]);
            ccrc = ParseNumber<uint32_t>(fields[4]);
        }
        // A path seen twice makes Add throw, which ends the parsing at the second record and keeps
        // the first.
        list.Add(PathText(fields[0]), std::make_shared<const FileList::Info>(size, crc, csize, ccrc));
    }
}

// The fields are read in the order ToCompressBytes writes them. Nothing marks where a record
// starts, so one wrong read would shift everything after it.
void ParseBytes(FileList& list, std::span<const uint8_t> bytes) {
    rt::MemoryStream ms(bytes);
    rt::BinaryReader r(ms);
    const int32_t count = r.Read7BitEncodedInt();
    if (count < 1) return;
    // An entry takes at least 7 bytes (name count, size, CRC-32, flag), so a
    // count beyond the bytes reserves no more than they can hold; the records
    // read before the bytes end stay.
    list.fileToCrc32.Reserve(std::min({kMaxReserve, size_t(count), bytes.size() / 7}));
    for (int32_t i = 0; i < count; ++i) {
        std::string path = r.ReadString();
        const int32_t size = r.Read7BitEncodedInt();
        const uint32_t crc = r.ReadUInt32();
        int32_t csize = 0;
        uint32_t ccrc = 0;
        // The two compressed fields are present only after a non-zero flag; otherwise the next
        // byte already belongs to the next record.
        if (r.ReadByte() != 0) {
            csize = r.Read7BitEncodedInt();
            ccrc = r.ReadUInt32();
        }
        list.Add(path, std::make_shared<const FileList::Info>(size, crc, csize, ccrc));
    }
}

// Closes a list's stream; a failure is logged, the list stays as read.
void CloseLogged(rt::Stream& stream) {
    try {
        stream.Close();
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

}  // namespace

void FileList::Init(rt::Stream& stream) {
    fileToCrc32.Clear();
    try {
        const std::vector<uint8_t> bytes = ReadAllLimited(stream);
        ParseText(*this, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    // Placed after the catch so that the stream is closed after a failed parse as well.
    CloseLogged(stream);
}

void FileList::Init(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        Log::Warning("FileList Init " + path + " find!");
        try {
            rt::FileStream f(path, rt::FileMode::Open, rt::FileAccess::Read);
            Init(f);
        } catch (const std::exception& e) {
            // The stream overload handles its own exceptions, so what arrives here is mainly a
            // failure to open the file. The list still holds its earlier contents then and has to
            // be emptied.
            fileToCrc32.Clear();
            Log::Exception(e);
        }
    } else {
        Log::Warning("FileList Init " + path + " not find!");
        fileToCrc32.Clear();
    }
}

void FileList::InitCompress(rt::Stream& stream) {
    fileToCrc32.Clear();
    try {
        rt::GZipStream gz(stream, rt::CompressionMode::Decompress);
        std::vector<uint8_t> bytes;
        // A damaged or cut-short payload still gives the records read before
        // the damage; the one error logged is the payload's.
        std::exception_ptr damage;
        // Reading gets its own try so that the bytes unpacked before the damage can still be
        // parsed.
        try {
            ReadAllLimited(gz, bytes);
        } catch (...) {
            damage = std::current_exception();
        }
        gz.Close();
        try {
            ParseBytes(*this, bytes);
        } catch (...) {
            // Parsing a cut-short payload usually fails too, where the bytes run out. That second
            // error only follows from the first and is dropped; without damage it is the real one
            // and goes on to the outer catch.
            if (!damage) throw;
        }
        // Rethrown only now, after the parse has added its records, so that the outer catch logs
        // it.
        if (damage) std::rethrow_exception(damage);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    CloseLogged(stream);
}

void FileList::InitCompress(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        try {
            auto f = rt::MakeRef<rt::FileStream>(path, rt::FileMode::Open, rt::FileAccess::Read);
            InitCompress(*f);
        } catch (const std::exception& e) {
            fileToCrc32.Clear();
            Log::Exception(e);
        }
    } else {
        Log::Warning("FileList InitCompress " + path + " not find!");
        fileToCrc32.Clear();
    }
}

// An empty list gives an empty string, while a failure gives no value. The compressed size and
// CRC-32 are not written, so a list read back from this text has compress() false for its records.
// A record looks like "a.txt", tab, 10, tab, 99.
std::optional<std::string> FileList::SaveToText() const {
    try {
        std::string out;
        fileToCrc32.ForEach([&](const std::string& path, const InfoRef& info) {
            out += path;
            out += '\t';
            out += std::to_string(info->size);
            out += '\t';
            out += std::to_string(info->crc32);
            out += '\n';
        });
        return out;
    } catch (const std::exception& e) {
        Log::Exception(e);
        return std::nullopt;
    }
}

bool FileList::TryGetValue(std::string_view path, int32_t& size, uint32_t& crc32) const {
    if (const Info* info = Get(path)) {
        size = info->size;
        crc32 = info->crc32;
        return true;
    }
    // Both outputs are set on a miss too, so a caller never sees values left over from an earlier
    // lookup.
    size = 0;
    crc32 = 0;
    return false;
}

// The pointer is borrowed from the list's shared record. Removing the entry or clearing the list
// can free it, unless another holder shares the record.
const FileList::Info* FileList::Get(std::string_view path) const {
    const InfoRef* p = fileToCrc32.Find(path);
    return p ? p->get() : nullptr;
}

void FileList::Add(const std::string& path, InfoRef info) {
    if (!fileToCrc32.Add(path, std::move(info)))
        throw rt::ArgumentException("An item with the same key has already been added. Key: " + path);
}

// With a and b here and b and c in the other list, `common` gets b, `selfhas` gets a and
// `otherhas` gets c. The copied entries share ownership of their records, so a callback may remove
// an entry and still use what it was given. An empty callback skips its group.
void FileList::Compare(const FileList& other, const std::function<void(const Entry&, const Entry&)>& common,
                       const std::function<void(const Entry&)>& selfhas,
                       const std::function<void(const Entry&)>& otherhas) const {
    std::vector<std::pair<Entry, Entry>> both;
    std::vector<Entry> mine, theirs;
    fileToCrc32.ForEach([&](const std::string& path, const InfoRef& info) {
        if (const InfoRef* o = other.fileToCrc32.Find(path)) both.push_back({Entry{path, info}, Entry{path, *o}});
        else mine.push_back(Entry{path, info});
    });
    other.fileToCrc32.ForEach([&](const std::string& path, const InfoRef& info) {
        if (!fileToCrc32.Contains(path)) theirs.push_back(Entry{path, info});
    });
    for (auto& [a, b] : both)
        if (common) common(a, b);
    for (auto& e : mine)
        if (selfhas) selfhas(e);
    for (auto& e : theirs)
        if (otherhas) otherhas(e);
}

std::vector<uint8_t> FileList::ToCompressBytes() const {
    rt::MemoryStream ms;
    rt::BinaryWriter w(ms);
    // Integers go out seven bits a byte, low bits first, with the high bit set while more follow:
    // 300 becomes 0xAC 0x02.
    w.Write7BitEncodedInt(int32_t(Count()));
    fileToCrc32.ForEach([&](const std::string& path, const InfoRef& info) {
        w.Write(std::string_view(path));
        w.Write7BitEncodedInt(info->size);
        w.Write(info->crc32);
        // The flag follows compressSize alone, so a record whose compressed size is 0 is written
        // without its compressed CRC-32.
        w.Write(uint8_t(info->compress() ? 1 : 0));
        if (info->compress()) {
            w.Write7BitEncodedInt(info->compressSize);
            w.Write(info->compressCrc32);
        }
    });
    const std::vector<uint8_t> plain = ms.ToArray();
    return rt::GZipCompress(plain);
}

// Folders and missing paths are left alone, and file system errors end in `ec`, so the caller is
// not told whether anything was deleted.
void FileCache::FileDelete(const std::string& file) {
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) fs::remove(file, ec);
}

}  // namespace BF

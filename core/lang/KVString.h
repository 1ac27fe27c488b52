#pragma once
// The translation table of a language ("Language/{0}/Language_KV.bytes"):
// an index from the hash of each source text to its record, read at once,
// and records read the first time a text is asked for.
//
// File form (strict 32-bit varints, texts as a varint byte count and UTF-8):
//   varint n; n times (int32 hash little-endian, varint record offset);
//   then the string area, where each record lies at its offset:
//   varint m; m = 1: the translation; otherwise (source, translation) pairs
//   taken while twice the number of pairs taken is below m.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class KVString {
public:
    struct Pair {
        std::string source;
        std::string translation;
    };
    // A record not read yet (its offset), a translation, or a group of pairs.
    using Entry = std::variant<int32_t, std::string, std::vector<Pair>>;

    KVString() = default;
    ~KVString() { Release(); }
    KVString(const KVString&) = delete;
    KVString& operator=(const KVString&) = delete;

    // Reads the index from `stream` and keeps the stream for the records;
    // `file` names the table in error lines. A damaged index (cut short, a
    // count larger than the file, a stream that cannot seek) is logged with
    // the file name and leaves an empty table, its stream closed: false.
    bool Init(rt::Ref<rt::Stream> stream, std::string file = {});
    // The translation of `text`, or `text` itself when the table has none.
    std::string To(std::string_view text);
    // The same with the hash already known (tools, the fuzz target).
    std::string ToByHash(int32_t hash, std::string_view text);
    // Empties the table and closes the stream.
    void Release();

    // The hash of the text's UTF-16 code units and a terminating 0 unit.
    static int32_t GetHashCode(std::string_view text);

    const std::unordered_map<int32_t, Entry>& kvs() const noexcept { return kvs_; }
    int64_t startOffset() const noexcept { return startOffset_; }
    const std::string& file() const noexcept { return file_; }

private:
    // Reads the record at `offset` into `entry`; a damaged record is logged
    // and becomes an empty group, so it is not read again.
    void ReadRecord(int32_t hash, Entry& entry);

    std::unordered_map<int32_t, Entry> kvs_;
    rt::Ref<rt::Stream> stream_;
    std::optional<rt::BinaryReader> reader_;
    int64_t startOffset_ = 0;
    std::string file_;
};

}  // namespace BF

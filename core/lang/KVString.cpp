/*
 * Looks up translations by the hash of the source text, reading the file in two stages. Init loads
 * the index of hashes and offsets and keeps the stream open; ToByHash then has ReadRecord replace
 * an offset with its record on the first request, so later requests are answered from memory.
 * After Release every text comes back unchanged.
 */
#include "core/lang/KVString.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "core/util/BinaryWRExtensions.h"
#include "runtime/GZipStream.h"
#include "runtime/Utf16.h"

namespace BF {

namespace {

// Smallest index record: a 4-byte hash and a 1-byte offset.
constexpr int64_t kIndexRecordBytes = 5;

// The unsigned arithmetic wraps on overflow, while the shift stays signed, so a negative h adds a
// value from -16 to -1.
int32_t Mix(int32_t h) { return int32_t(uint32_t(h) * 33u + uint32_t(h >> 27)); }

void CloseQuietly(rt::Stream& s) {
    try {
        s.Close();
    } catch (...) {
    }
}

}  // namespace

int32_t KVString::GetHashCode(std::string_view text) {
    std::u16string u = rt::Utf8ToUtf16(text);
    const int64_t length = int64_t(u.size());
    u.push_back(0);  // the terminating unit the words may take in
    u.push_back(0);  // padding, never part of a word that counts
    auto word = [&](size_t i) { return int32_t(uint32_t(u[i]) | (uint32_t(u[i + 1]) << 16)); };
    int32_t h1 = 352654597, h2 = 352654597;
    size_t i = 0;
    int64_t r = length;
    // h1 and h2 take alternate pairs of units. With three units, h2 takes unit 2 and the
    // terminator and r ends at -1; with five, the last unit goes into h1 after the loop.
    while (r > 2) {
        h1 = Mix(h1) ^ word(i);
        h2 = Mix(h2) ^ word(i + 2);
        i += 4;
        r -= 4;
    }
    if (r > 0) h1 = Mix(h1) ^ word(i);
    return int32_t(uint32_t(h1) + uint32_t(h2) * 1566083941u);
}

bool KVString::Init(rt::Ref<rt::Stream> stream, std::string file) {
    Release();
    file_ = std::move(file);
    if (!stream) return false;
    try {
        if (!stream->CanSeek()) throw rt::InvalidDataException("the stream cannot seek to its records");
        rt::BinaryReader reader(*stream);
        const int32_t n = BinaryWRExtensions::Read7BitEncodedInt(reader);
        const int64_t left = stream->Length() - stream->Position();
        // Checked before the reserve, so a damaged count cannot ask for a huge allocation: with 12
        // bytes left, n may be at most 2.
        if (n < 0 || n > left / kIndexRecordBytes)
            throw rt::InvalidDataException(rt::Format("index count {0} does not fit the {1} bytes left", n, left));
        std::unordered_map<int32_t, Entry> index;
        index.reserve(size_t(n));
        for (int32_t k = 0; k < n; ++k) {
            const int32_t hash = reader.ReadInt32();
            const int32_t offset = BinaryWRExtensions::Read7BitEncodedInt(reader);
            if (offset < 0) throw rt::InvalidDataException(rt::Format("record {0} has the offset {1}", k, offset));
            index.emplace(hash, Entry(offset));  // a repeated hash keeps its first record
        }
        // Record offsets count from here, the first byte after the index.
        startOffset_ = stream->Position();
        kvs_ = std::move(index);
        stream_ = std::move(stream);
        reader_.emplace(*stream_);
        return true;
    } catch (const std::exception& e) {
        Log::Error("{0}: the translation table cannot be read: {1}", file_, e.what());
        CloseQuietly(*stream);
        kvs_.clear();
        startOffset_ = 0;
        return false;
    }
}

void KVString::ReadRecord(int32_t hash, Entry& entry) {
    const int32_t offset = std::get<int32_t>(entry);
    try {
        if (!reader_) throw rt::ObjectDisposedException();
        const int64_t at = startOffset_ + offset;
        if (at >= stream_->Length()) throw rt::EndOfStreamException();
        stream_->Position(at);
        const int32_t m = BinaryWRExtensions::Read7BitEncodedInt(*reader_);
        if (m == 1) {
            entry = reader_->ReadString();
            return;
        }
        // An odd m is rounded up to whole pairs: 4 gives two pairs, 3 also gives two, and 0 or
        // less gives none.
        std::vector<Pair> pairs;
        // Each pair is read from the file before it is kept, so a large m
        // costs no more memory than the file holds.
        while (2 * int64_t(pairs.size()) < int64_t(m)) {
            Pair p;
            p.source = reader_->ReadString();
            p.translation = reader_->ReadString();
            pairs.push_back(std::move(p));
        }
        entry = std::move(pairs);
    } catch (const std::exception& e) {
        Log::Error("{0}: the translation record of hash {1} at offset {2} cannot be read: {3}", file_, hash, offset,
                   e.what());
        entry = std::vector<Pair>();
    }
}

std::string KVString::To(std::string_view text) { return ToByHash(GetHashCode(text), text); }

std::string KVString::ToByHash(int32_t hash, std::string_view text) {
    auto it = kvs_.find(hash);
    if (it == kvs_.end()) return std::string(text);
    Entry& entry = it->second;
    if (std::holds_alternative<int32_t>(entry)) ReadRecord(hash, entry);
    // A lone translation has no source beside it, so the hash alone decides; a group needs an
    // exact source match, and the first one wins.
    if (auto* s = std::get_if<std::string>(&entry)) return *s;
    for (const Pair& p : std::get<std::vector<Pair>>(entry))
        if (p.source == text) return p.translation;
    return std::string(text);
}

void KVString::Release() {
    kvs_.clear();
    // The reader works on the stream, so it goes before the stream is closed.
    reader_.reset();
    if (stream_) {
        CloseQuietly(*stream_);
        stream_ = {};
    }
}

}  // namespace BF

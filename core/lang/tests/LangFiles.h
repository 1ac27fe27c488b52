#pragma once
// Test helpers: language files built in memory, served through the data-file
// slot, on streams that count the reads they get.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"
#include "core/util/ResourceFiles.h"
#include "runtime/Stream.h"

namespace langtest {

// A read-only stream over bytes that counts the reads reaching it.
class CountingStream final : public rt::Stream {
public:
    explicit CountingStream(std::vector<uint8_t> bytes) : inner_(std::move(bytes), false) {}
    bool CanRead() const noexcept override { return !IsClosed(); }
    bool CanSeek() const noexcept override { return !IsClosed(); }
    int32_t Read(std::span<uint8_t> buffer) override {
        CheckOpen();
        ++reads;
        return inner_.Read(buffer);
    }
    int32_t ReadByte() override {
        CheckOpen();
        ++reads;
        return inner_.ReadByte();
    }
    int64_t Seek(int64_t offset, rt::SeekOrigin origin) override {
        CheckOpen();
        return inner_.Seek(offset, origin);
    }
    int64_t Position() const override {
        CheckOpen();
        return inner_.Position();
    }
    void Position(int64_t value) override {
        CheckOpen();
        inner_.Position(value);
    }
    int64_t Length() const override {
        CheckOpen();
        return inner_.Length();
    }
    int reads = 0;

private:
    rt::MemoryStream inner_;
};

// The data files the slot serves, the names asked for and the streams handed out.
struct DataFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> asked;
    std::vector<rt::Ref<CountingStream>> opened;

    static DataFiles& Get() {
        static DataFiles d;
        return d;
    }
    static rt::Ref<rt::Stream> Open(const std::string& key) {
        DataFiles& d = Get();
        d.asked.push_back(key);
        auto it = d.files.find(key);
        if (it == d.files.end()) return {};
        auto s = rt::MakeRef<CountingStream>(it->second);
        d.opened.push_back(s);
        return s;
    }
};

// Installs the data-file slot (and a counter behind the bundle loader's
// language slot) for the life of a test.
class DataFilesScope {
public:
    DataFilesScope() {
        DataFiles::Get() = {};
        setLangCalls() = 0;
        ResourceFiles_ = BF::ResourceFiles::Current();
        BF::ResourceFiles::Slots s = ResourceFiles_;
        s.textLoadGetStream = &DataFiles::Open;
        s.assetBundleSetLang = [] { ++setLangCalls(); };
        BF::ResourceFiles::Install(s);
    }
    ~DataFilesScope() {
        BF::ResourceFiles::Install(ResourceFiles_);
        DataFiles::Get() = {};
    }
    static int& setLangCalls() {
        static int n = 0;
        return n;
    }

private:
    BF::ResourceFiles::Slots ResourceFiles_;
};

inline void WriteText(BF::ByteWriter& w, const std::string& s) {
    BF::BinaryWRExtensions::Write7BitEncodedInt(w, int32_t(s.size()));
    for (char c : s) w.Write(uint8_t(c));
}

inline void WriteInt32(BF::ByteWriter& w, int32_t v) {
    for (int i = 0; i < 4; ++i) w.Write(uint8_t(uint32_t(v) >> (8 * i)));
}

// One record of a translation table: a single translation, or a group of
// (source, translation) pairs.
struct KVRecord {
    int32_t hash;
    std::vector<std::pair<std::string, std::string>> pairs;  // one pair with an empty source: m = 1
    bool single = false;
};

inline KVRecord Single(int32_t hash, std::string translation) { return {hash, {{"", std::move(translation)}}, true}; }
inline KVRecord Group(int32_t hash, std::vector<std::pair<std::string, std::string>> pairs) {
    return {hash, std::move(pairs), false};
}

// "Language_KV.bytes": the index, then the records at their offsets.
inline std::vector<uint8_t> KVBytes(const std::vector<KVRecord>& records) {
    BF::ByteWriter area;
    std::vector<int32_t> offsets;
    for (const KVRecord& r : records) {
        offsets.push_back(int32_t(area.bytes.size()));
        if (r.single) {
            BF::BinaryWRExtensions::Write7BitEncodedInt(area, 1);
            WriteText(area, r.pairs[0].second);
        } else {
            BF::BinaryWRExtensions::Write7BitEncodedInt(area, int32_t(r.pairs.size() * 2));
            for (auto& [s, t] : r.pairs) WriteText(area, s), WriteText(area, t);
        }
    }
    BF::ByteWriter w;
    BF::BinaryWRExtensions::Write7BitEncodedInt(w, int32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        WriteInt32(w, records[i].hash);
        BF::BinaryWRExtensions::Write7BitEncodedInt(w, offsets[i]);
    }
    w.bytes.insert(w.bytes.end(), area.bytes.begin(), area.bytes.end());
    return w.bytes;
}

// "Language.bytes": the count, the offsets, then the texts.
inline std::vector<uint8_t> StringsBytes(const std::vector<std::string>& texts) {
    BF::ByteWriter area;
    std::vector<int32_t> offsets;
    for (const std::string& t : texts) {
        offsets.push_back(int32_t(area.bytes.size()));
        WriteText(area, t);
    }
    BF::ByteWriter w;
    ::BinaryWRExtensions::Write7BitEncodedInt(w, int32_t(texts.size()));
    for (int32_t o : offsets) ::BinaryWRExtensions::Write7BitEncodedInt(w, o);
    w.bytes.insert(w.bytes.end(), area.bytes.begin(), area.bytes.end());
    return w.bytes;
}

}  // namespace langtest

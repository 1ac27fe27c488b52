#pragma once
// The texts of the configuration cells in the current language
// ("Language/{0}/Language.bytes"), read from the open file the first time
// each one is asked for. Main thread only: reads move the file position.
//
// File form (tolerant 32-bit varints, texts as a varint byte count and
// UTF-8): varint n; n varint offsets, relative to the string area; then the
// string area, which begins right after the last offset.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class StringIndex {
public:
    StringIndex() = default;
    ~StringIndex() { Release(); }
    StringIndex(const StringIndex&) = delete;
    StringIndex& operator=(const StringIndex&) = delete;

    // Reads the offsets of `stream` and keeps it for the texts; `file` names
    // it in error lines. The index is read whole before it replaces the one
    // in use (whose file is then closed), so a damaged file raises
    // rt::InvalidDataException naming the file and the texts in use stay.
    void Init(rt::Ref<rt::Stream> stream, std::string file = {});
    // Text i, read once and cached. An index outside 0..n-1 raises
    // rt::IndexOutOfRangeException; a text that cannot be read is logged
    // with the file name and reads as empty.
    std::string Get(int32_t i);
    // Closes the file; the texts read so far stay.
    void Release();

    int32_t count() const noexcept { return int32_t(offsets_.size()); }
    int64_t startOffset() const noexcept { return startOffset_; }
    const std::string& file() const noexcept { return file_; }

private:
    rt::Ref<rt::Stream> stream_;
    std::optional<rt::BinaryReader> reader_;
    std::vector<int32_t> offsets_;
    std::vector<std::optional<std::string>> values_;
    int64_t startOffset_ = 0;
    std::string file_;
};

}  // namespace BF

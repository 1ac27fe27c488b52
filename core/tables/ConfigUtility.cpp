/*
 * Loads the binary configuration file and decodes the cells of its tables. ConfigUtility::Init
 * opens the file, reads the flag byte, lets Decode choose the payload stream, buffers it and
 * passes a reader to the caller's callback. That callback pulls cells in file order through the
 * Read functions, each of which moves the shared reader past what it read, so a skipped or
 * repeated call shifts everything after it. Indexed strings need ConfigString::InitBinary to have
 * filled the pool first. List readers check their count against the bytes left before reserving
 * memory.
 */
#include "core/tables/ConfigUtility.h"

#include <algorithm>
#include <exception>

#include "core/tables/ReadBufferStream.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/ResourceFiles.h"
#include "runtime/GZipStream.h"
#include "runtime/Number.h"

namespace BF {

namespace detail {

// A position past the end counts as 0 bytes left, so a negative result always means a stream that
// cannot seek; ReserveFor relies on this.
int64_t BytesLeft(rt::BinaryReader& reader) {
    rt::Stream& s = reader.BaseStream();
    if (!s.CanSeek()) return -1;
    return std::max<int64_t>(0, s.Length() - s.Position());
}

size_t ReserveFor(rt::BinaryReader& reader, uint64_t count, uint32_t minBytes) {
    // Over a stream of unknown length, or for items of unknown size, the
    // list starts small and grows as items arrive.
    constexpr uint64_t kGrowStart = 4096;
    const int64_t left = BytesLeft(reader);
    if (left < 0) return size_t(std::min(count, kGrowStart));
    if (minBytes == 0) return size_t(std::min({count, kGrowStart, uint64_t(left)}));
    // Dividing avoids the overflow that count * minBytes could run into. With 100 bytes left and
    // 4-byte items, 25 fit, so a count of 26 raises before memory is reserved.
    if (count > uint64_t(left) / minBytes) throw rt::EndOfStreamException();
    return size_t(count);
}

uint32_t ReadCount(rt::BinaryReader& reader) { return ::BinaryWRExtensions::Read7BitEncodedUInt(reader); }

}  // namespace detail

namespace {

// Logs a failed close instead of raising it, so Init can go on to its remaining steps.
void CloseQuietly(rt::Stream* stream) {
    if (!stream) return;
    try {
        stream->Close();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

// Clears the field first, so a callback set again inside it waits for the next load.
void RunOnce(ConfigUtility::Callback& field) {
    if (!field) return;
    ConfigUtility::Callback fn = std::move(field);
    // A moved-from std::function may still hold a target, so the field is emptied explicitly
    // before the call.
    field = nullptr;
    try {
        fn();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

// The payload stream for `flag`, or null after logging why there is none.
rt::Ref<rt::Stream> Decode(int flag, rt::Ref<rt::Stream> stream) {
    if (flag == 0) return stream;
    if (flag == 1) return rt::MakeRef<rt::GZipStream>(std::move(stream), rt::CompressionMode::Decompress);
    if (flag < 0) {
        Log::Error("{0}: the file is empty!", ConfigUtility::kFileName);
        return {};
    }
    if (!ConfigUtility::ToStream) {
        Log::Error("{0}: unknown format flag {1}, no decoder!", ConfigUtility::kFileName, flag);
        return {};
    }
    // The decoder gets its own reference to the stream; Init keeps one as well and closes the file
    // if nothing comes back.
    rt::Ref<rt::Stream> decoded = ConfigUtility::ToStream(flag, stream);
    if (!decoded) Log::Error("{0}: the decoder of flag {1} gave no stream!", ConfigUtility::kFileName, flag);
    return decoded;
}

// Empty parts are kept, so "1__3" gives three parts and the empty text gives one. The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> SplitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find('_', start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

float PartFloat(const std::vector<std::string_view>& parts, size_t index) {
    if (index >= parts.size()) throw std::out_of_range("Index was outside the bounds of the array.");
    float v = 0;
    if (!rt::TryParseSingle(parts[index], v)) throw rt::FormatError("Input string was not in a correct format.");
    return v;
}

rt::Object ReadTextCell(rt::BinaryReader& reader, const ConfigUtility::TextCellReader& cellReader, const char* what) {
    // The text is read before the hook is looked at, so the reader moves past the cell even when
    // null is returned, and the next cell still lines up.
    std::string text = reader.ReadString();
    if (cellReader) return cellReader(text);
    Log::Error("{0} cell without a reader: {1}", what, text);
    return {};
}

}  // namespace

rt::Ref<rt::Stream> ConfigUtility::GetConfigBytes() {
    // A built-in file that is not found is no error here: control falls through to the ordinary
    // lookup.
    if (isReview) {
        rt::Ref<rt::Stream> builtin;
        if (ResourceFiles::TryGetStream(kFileName, builtin) && builtin) {
            Log::Warning("审核环境下，配置表数据在StreamingAsset中!");
            return builtin;
        }
    }
    return ResourceFiles::GetStream(kFileName);
}

// Each stage catches its own errors. Without a file or a payload the load stops and the completion
// callbacks stay set; an error inside onReader is logged and the load still completes.
void ConfigUtility::Init(const Reader& onReader) {
    rt::Ref<rt::Stream> file;
    try {
        file = GetConfigBytes();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    if (!file) {
        Log::Error("配置表加载失败，没有查找到配置表数据!");
        return;
    }
    rt::Ref<rt::Stream> payload;
    try {
        // ReadByte consumes the flag, which leaves the file at the first payload byte for the
        // stream that Decode returns.
        payload = Decode(file->ReadByte(), file);
    } catch (...) {
        Log::Exception(std::current_exception());
        Log::Error("{0}: the payload cannot be decoded!", kFileName);
        payload = nullptr;
    }
    if (!payload) {
        CloseQuietly(file.get());
        return;
    }
    auto buffered = rt::MakeRef<ReadBufferStream>(payload);
    {
        // The inner block ends the reader's life before the buffer it refers to is closed.
        rt::BinaryReader reader(*buffered);
        try {
            if (onReader) onReader(reader);
        } catch (...) {
            Log::Exception(std::current_exception());
            // The error itself rarely says which file it came from.
            Log::Error("{0}: the tables could not be read to the end, the load goes on!", kFileName);
        }
    }
    // Closing the buffer closes the streams beneath it; the file too, in
    // case a decoder's stream does not own it.
    CloseQuietly(buffered.get());
    if (!file->IsClosed()) CloseQuietly(file.get());
    // Reached after a failed onReader too, so a callback may find tables only partly read. The
    // first callback can still set OnLoadAllEndEnd for this same load, because that field is
    // looked at afterwards.
    RunOnce(OnLoadAllEnd);
    RunOnce(OnLoadAllEndEnd);
}

// Reads one encoded number and drops it, purely to move the reader past it.
void ConfigUtility::MoveSheetOffset(rt::BinaryReader& reader) { ::BinaryWRExtensions::Read7BitEncodedUInt(reader); }

ReadOnlyList<int32_t> ConfigUtility::ReadInts(rt::BinaryReader& reader) {
    const uint32_t count = detail::ReadCount(reader);
    if (count == 0) return EmptyReadOnlyList<int32_t>();
    auto list = std::make_shared<std::vector<int32_t>>();
    // An encoded number takes at least one byte, so a count above the bytes left cannot be
    // genuine.
    list->reserve(detail::ReserveFor(reader, count, 1));
    // The unsigned value is converted to signed: 4294967295 becomes -1.
    for (uint32_t i = 0; i < count; ++i) list->push_back(int32_t(::BinaryWRExtensions::Read7BitEncodedUInt(reader)));
    return list;
}

ReadOnlyList<float> ConfigUtility::ReadFloats(rt::BinaryReader& reader) {
    const uint32_t count = detail::ReadCount(reader);
    if (count == 0) return EmptyReadOnlyList<float>();
    auto list = std::make_shared<std::vector<float>>();
    // A float takes 4 bytes, so 10 items need 40 bytes left when the length is known.
    list->reserve(detail::ReserveFor(reader, count, 4));
    for (uint32_t i = 0; i < count; ++i) list->push_back(reader.ReadSingle());
    return list;
}

engine::Vector2 ConfigUtility::ReadVector2(rt::BinaryReader& reader) {
    const std::string text = reader.ReadString();
    if (text.empty()) return {0, 0};
    const auto parts = SplitParts(text);
    // Parts after the second are ignored: "1_2_3" gives (1, 2), while "1" raises on the missing
    // part.
    return {PartFloat(parts, 0), PartFloat(parts, 1)};
}

engine::Vector3 ConfigUtility::ReadVector3(rt::BinaryReader& reader) {
    const std::string text = reader.ReadString();
    if (text.empty()) return {0, 0, 0};
    const auto parts = SplitParts(text);
    return {PartFloat(parts, 0), PartFloat(parts, 1), PartFloat(parts, 2)};
}

rt::Object ConfigUtility::ReadFormula(rt::BinaryReader& reader) { return ReadTextCell(reader, formulaReader, "formula"); }

rt::Object ConfigUtility::ReadParamFormula(rt::BinaryReader& reader) {
    return ReadTextCell(reader, paramFormulaReader, "key:value formula");
}

void ConfigString::InitBinary(rt::BinaryReader& reader) {
    const uint32_t count = detail::ReadCount(reader);
    auto pool = std::make_shared<std::vector<std::string>>();
    // Every text takes at least its one-byte length.
    pool->reserve(detail::ReserveFor(reader, count, 1));
    for (uint32_t i = 0; i < count; ++i) pool->push_back(reader.ReadString());
    // Published only once every text is read, so an error midway leaves the previous value of
    // Texts in place.
    Texts = std::move(pool);
}

std::string ConfigString::ReadIndexString(rt::BinaryReader& reader) {
    // The index is consumed before the pool is checked, so the reader has moved on even when this
    // raises.
    const uint32_t index = ::BinaryWRExtensions::Read7BitEncodedUInt(reader);
    if (!Texts) throw rt::NullReferenceException();
    if (index >= Texts->size()) throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
    return (*Texts)[index];
}

ReadOnlyList<std::string> ConfigString::ReadIndexStrings(rt::BinaryReader& reader) {
    const uint32_t count = detail::ReadCount(reader);
    if (count == 0) return EmptyReadOnlyList<std::string>();
    auto list = std::make_shared<std::vector<std::string>>();
    list->reserve(detail::ReserveFor(reader, count, 1));
    // Each item is an index into the pool and its text is copied, so the list stays valid after
    // EndBinary.
    for (uint32_t i = 0; i < count; ++i) list->push_back(ReadIndexString(reader));
    return list;
}

}  // namespace BF

/*
 * Serves texts by number from an open, seekable stream. Init reads the count and the offsets and
 * notes where the texts begin; Get seeks to a text on first demand and keeps it in values_. The
 * members are replaced only once all offsets have been read. reader_ works on the object held by
 * stream_, so it is made after the stream is stored and dropped before the stream is closed.
 */
#include "core/lang/StringIndex.h"

#include <exception>

#include "core/log/Log.h"
#include "core/util/BinaryWRExtensions.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

void StringIndex::Init(rt::Ref<rt::Stream> stream, std::string file) {
    if (!stream) throw rt::ArgumentException("stream");
    std::vector<int32_t> offsets;
    int64_t start = 0;
    try {
        if (!stream->CanSeek()) throw rt::InvalidDataException("the stream cannot seek to its texts");
        rt::BinaryReader reader(*stream);
        const int32_t n = ::BinaryWRExtensions::Read7BitEncodedInt(reader);
        // Each offset takes at least one byte.
        const int64_t left = stream->Length() - stream->Position();
        // A corrupt count is refused before it sizes the buffer: 5 texts with 3 bytes left raise
        // here.
        if (n < 0 || n > left)
            throw rt::InvalidDataException(rt::Format("text count {0} does not fit the {1} bytes left", n, left));
        offsets.resize(size_t(n));
        for (int32_t& o : offsets) o = ::BinaryWRExtensions::Read7BitEncodedInt(reader);
        start = stream->Position();
    } catch (const std::exception& e) {
        throw rt::InvalidDataException(file + ": the string file cannot be read: " + e.what());
    }
    Release();
    stream_ = std::move(stream);
    reader_.emplace(*stream_);
    values_.assign(offsets.size(), std::nullopt);
    offsets_ = std::move(offsets);
    startOffset_ = start;
    file_ = std::move(file);
}

std::string StringIndex::Get(int32_t i) {
    if (i < 0 || i >= count()) throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
    auto& slot = values_[size_t(i)];
    if (slot) return *slot;
    try {
        if (!reader_) throw rt::ObjectDisposedException();
        const int32_t offset = offsets_[size_t(i)];
        // With the string area at 3 and an offset of 6, the text's byte count is read at 9.
        const int64_t at = startOffset_ + offset;
        if (offset < 0 || at >= stream_->Length()) throw rt::EndOfStreamException();
        stream_->Position(at);
        slot = reader_->ReadString();
    } catch (const std::exception& e) {
        Log::Error("{0}: text {1} cannot be read: {2}", file_, i, e.what());
        // The empty string fills the slot, so a bad text is logged once and not tried again.
        slot = std::string();
    }
    return *slot;
}

void StringIndex::Release() {
    reader_.reset();
    if (stream_) {
        try {
            stream_->Close();
        } catch (...) {
        }
        stream_ = {};
    }
}

}  // namespace BF

/*
 * Reserves, then fills in, the length prefix around a value written between construction and
 * Dispose, and skips or reads such values.
 */
#include "app/host/RLStream.h"

#include "app/host/WRStream.h"
#include "runtime/TypeErrors.h"

namespace zel {

RLStream::RLStream(IStream& s) : stream(&s), write_pos(s.WritePos()) {
    // The reserved length byte; writing it also makes room for it.
    s.WriteByte(0);
}

RLStream::~RLStream() {
    if (!open_) return;
    try {
        Dispose();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void RLStream::Dispose() {
    if (!open_) return;
    // Cleared first, so the destructor does not try again if a step below raises.
    open_ = false;
    int32_t end = stream->WritePos();
    const int32_t length = end - write_pos - 1;
    const int k = WRStream::ComputeRawVarInt32Size(length);
    // Example: write_pos 10 and 200 value bytes give end 211 and k 2; the bytes from 11 move to
    // 12, the length fills 10 and 11, and end becomes 212.
    if (k != 1) {
        stream->WritePos(write_pos + 1);
        stream->MoveWritePos(k - 1, length);
        end += k - 1;
    }
    stream->WritePos(write_pos);
    stream->WriteVarInt32(length);
    stream->WritePos(end);
}

void RLStream::ThrowWindow() {
    throw rt::IndexOutOfRangeException(
        "CodedInputStream encountered an embedded string or message which claimed to have negative size.");
}

void RLStream::Next(IStream& s) {
    const int32_t end = WindowEnd(s, ReadLength(s));
    s.ReadPos(end);
}

void RLStream::MergeFrom(ITypeSerialize& typeSerialize, IStream& s, rt::Object& value) {
    MergeFrom(s, [&](IStream& in) { typeSerialize.MergeFrom(value, in); });
}

}  // namespace zel

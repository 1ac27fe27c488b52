#pragma once
// zel::RLStream: the length prefix of one value. Constructed before the value
// is written, it reserves one byte; Dispose writes the byte count there as a
// varint, moving the value right when the count needs more than one byte.
//
// Reading: ReadLength, Next (skip a value) and MergeFrom (read one value in a
// window: the write position is lowered to the value's end while its codec
// runs). A length that claims more bytes than are left raises before anything
// else is read. After MergeFrom the read position is at the end of the value
// whatever the codec did, so a value that fails to read costs only itself.
#include <cstdint>
#include <exception>
#include <utility>

#include "app/host/ITypeSerialize.h"
#include "core/log/Log.h"

namespace zel {

class RLStream {
public:
    explicit RLStream(IStream& stream);
    RLStream(const RLStream&) = delete;
    RLStream& operator=(const RLStream&) = delete;
    // Closes the value if Dispose did not (when a codec raised); a failure
    // here is logged, since an error is already on its way.
    ~RLStream();
    void Dispose();

    template <class S = IStream>
    static int32_t ReadLength(S& stream) {
        return stream.ReadVarInt32();
    }
    // The end of a value of `length` bytes at the read position; raises when
    // the length is negative or more than the readable bytes. (A template, so
    // the codecs' loops over one stream class call it without indirection.)
    template <class S = IStream>
    static int32_t WindowEnd(S& stream, int32_t length) {
        if (length < 0 || length > stream.ReadSize()) ThrowWindow();
        return stream.ReadPos() + length;
    }
    [[noreturn]] static void ThrowWindow();
    static void Next(IStream& stream);
    static void MergeFrom(ITypeSerialize& typeSerialize, IStream& stream, rt::Object& value);
    // The same with a reading function `reader(stream)`.
    template <class F>
    static void MergeFrom(IStream& stream, F&& reader) {
        const int32_t end = WindowEnd(stream, ReadLength(stream));
        const int32_t saved = stream.WritePos();
        stream.WritePos(end);
        try {
            std::forward<F>(reader)(stream);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        stream.WritePos(saved);
        stream.ReadPos(end);
    }

    IStream* stream;
    int32_t write_pos;

private:
    bool open_ = true;
};

}  // namespace zel

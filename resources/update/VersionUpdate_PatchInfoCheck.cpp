/*
 * Copies a stream in chunks the size of the caller's buffer, as routines that yield after each
 * written chunk so that their driver can act in between. Each overload hands its own write action
 * to the shared Step helper.
 */
#include "resources/update/VersionUpdate_PatchInfoCheck.h"

namespace BF {

namespace {

// One chunk: read, write, flush; the count read. A failure calls `error` and rethrows.
template <class Write>
int32_t Step(rt::Stream& source, std::span<uint8_t> bytes, Write&& write, const std::function<void()>& error) {
    try {
        const int32_t n = source.Read(bytes);
        if (n > 0) write(bytes.first(size_t(n)));
        return n;
    } catch (...) {
        // The callback runs before the exception goes on, so the caller can record its own message
        // first.
        if (error) error();
        throw;
    }
}

}  // namespace

// Only a view of the buffer is kept: `bytes` must stay alive until the routine ends.
rt::Routine VersionUpdate_PatchInfoCheck::CopyStream(rt::Ref<rt::Stream> source, rt::Ref<rt::Stream> dst,
                                                     std::span<uint8_t> bytes, std::shared_ptr<Crc32> crc32,
                                                     std::function<void()> error) {
    for (;;) {
        const int32_t n = Step(*source, bytes, [&](std::span<uint8_t> chunk) {
            dst->Write(chunk);
            dst->Flush();
            // Comes after the write, so the checksum covers only chunks that Write and Flush
            // accepted.
            if (crc32) crc32->Update(std::span<const uint8_t>(chunk));
        }, error);
        if (n <= 0) break;
        co_yield nullptr;
    }
}

rt::Routine VersionUpdate_PatchInfoCheck::CopyStream(rt::Ref<rt::Stream> source, rt::Ref<rt::Stream> dst,
                                                     std::span<uint8_t> bytes, std::function<void()> error) {
    return CopyStream(std::move(source), std::move(dst), bytes, nullptr, std::move(error));
}

rt::Routine VersionUpdate_PatchInfoCheck::CopyStream(rt::Ref<rt::Stream> source, std::shared_ptr<rt::BinaryWriter> writer,
                                                     std::span<uint8_t> bytes, std::function<void()> error) {
    for (;;) {
        const int32_t n = Step(*source, bytes, [&](std::span<uint8_t> chunk) {
            writer->Write(std::span<const uint8_t>(chunk));
            writer->Flush();
        }, error);
        // A count of zero or less ends the copy; the streams are not closed here.
        if (n <= 0) break;
        co_yield nullptr;
    }
}

}  // namespace BF

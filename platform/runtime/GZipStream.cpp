/*
 * Runs bytes through zlib between the caller and a base stream. Read refills a 64 KB buffer from
 * the base and inflates straight into the caller's span; Write deflates into that same buffer and
 * passes on what comes out. State keeps zlib's position between calls, so a call may stop anywhere
 * in the data. Close has to run for a complete gzip form, since Finish drains what deflate still
 * holds and writes the trailer.
 */
#include "runtime/GZipStream.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>

namespace rt {

struct GZipStream::State {
    z_stream z{};
    bool ready = false;
    bool ended = false;    // the end of the compressed member was reached
    bool finished = false; // the compressed form was completed
    std::string error;     // damage met after bytes were handed out, raised by the next read
    // When decompressing, input not yet inflated stays here between reads with next_in pointing
    // into it, so the buffer must not be resized or reused.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
};

GZipStream::GZipStream(Ref<Stream> base, CompressionMode mode, bool leaveOpen)
    : GZipStream(*base, mode) {
    owned_ = std::move(base);
    leaveOpen_ = leaveOpen;
}

GZipStream::GZipStream(Stream& base, CompressionMode mode)
    : base_(&base), mode_(mode), leaveOpen_(true), z_(std::make_unique<State>()) {
    // Adding 16 to the window bits makes zlib use the gzip header and trailer instead of its own.
    int rc = mode == CompressionMode::Decompress
                 ? inflateInit2(&z_->z, 16 + MAX_WBITS)
                 : deflateInit2(&z_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw std::runtime_error("zlib could not be initialised.");
    z_->ready = true;
}

GZipStream::~GZipStream() {
    // A destructor must not throw, so a failed last write is lost here; call Close first to learn
    // of it.
    try {
        Close();
    } catch (...) {
    }
}

int32_t GZipStream::Read(std::span<uint8_t> out) {
    CheckOpen();
    if (mode_ != CompressionMode::Decompress) NotSupported("Read");
    if (!z_->error.empty()) throw InvalidDataException(z_->error);
    if (out.empty() || z_->ended) return 0;
    // The count returned is an int32_t, so a larger span is cut and the rest left unfilled.
    if (out.size() > size_t(std::numeric_limits<int32_t>::max())) out = out.first(size_t(std::numeric_limits<int32_t>::max()));
    z_stream& z = z_->z;
    z.next_out = out.data();
    z.avail_out = uInt(std::min<size_t>(out.size(), std::numeric_limits<uInt>::max()));
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            const int32_t n = base_->Read(z_->buffer);
            if (n <= 0) {
                // The input ended inside the compressed member.
                if (z.avail_out == out.size()) throw InvalidDataException("The gzip data ends too early.");
                break;
            }
            z.next_in = z_->buffer.data();
            z.avail_in = uInt(n);
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            z_->ended = true;
            break;
        }
        if (rc == Z_BUF_ERROR) continue;
        if (rc != Z_OK) {
            // The bytes inflated in this call (all of a small member whose
            // trailer check failed) are handed out; the damage is raised by
            // the next read.
            z_->error = std::string("The gzip data is damaged: ") + (z.msg ? z.msg : "error");
            // With no bytes to hand out, returning 0 would look like a normal end, so the damage
            // is raised at once.
            if (z.avail_out == out.size()) throw InvalidDataException(z_->error);
            break;
        }
    }
    return int32_t(out.size() - z.avail_out);
}

void GZipStream::Write(std::span<const uint8_t> bytes) {
    CheckOpen();
    if (mode_ != CompressionMode::Compress) NotSupported("Write");
    z_stream& z = z_->z;
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t part = std::min<size_t>(bytes.size() - done, std::numeric_limits<uInt>::max());
        z.next_in = const_cast<Bytef*>(bytes.data() + done);
        z.avail_in = uInt(part);
        // deflate may take input and give nothing yet, so this loops on the input left, not on
        // output.
        while (z.avail_in > 0) {
            z.next_out = z_->buffer.data();
            z.avail_out = uInt(z_->buffer.size());
            deflate(&z, Z_NO_FLUSH);
            const size_t have = z_->buffer.size() - z.avail_out;
            if (have) base_->Write(std::span<const uint8_t>(z_->buffer.data(), have));
        }
        done += part;
    }
}

void GZipStream::Flush() {
    CheckOpen();
    // Flushes the base only; bytes held inside deflate wait for Finish.
    if (mode_ == CompressionMode::Compress) base_->Flush();
}

void GZipStream::Finish() {
    if (mode_ != CompressionMode::Compress || z_->finished) return;
    // Set before the writes, so a failure below is not retried on half-written output.
    z_->finished = true;
    z_stream& z = z_->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    int rc;
    // Z_OK means the buffer filled with more to come; Z_STREAM_END ends the loop.
    do {
        z.next_out = z_->buffer.data();
        z.avail_out = uInt(z_->buffer.size());
        rc = deflate(&z, Z_FINISH);
        const size_t have = z_->buffer.size() - z.avail_out;
        if (have) base_->Write(std::span<const uint8_t>(z_->buffer.data(), have));
    } while (rc == Z_OK);
    base_->Flush();
}

void GZipStream::Close() {
    if (IsClosed()) return;
    Stream::Close();
    std::exception_ptr error;
    try {
        Finish();
    } catch (...) {
        error = std::current_exception();
    }
    if (z_->ready) {
        if (mode_ == CompressionMode::Decompress) inflateEnd(&z_->z);
        else deflateEnd(&z_->z);
        z_->ready = false;
    }
    if (!leaveOpen_) base_->Close();
    if (error) std::rethrow_exception(error);
}

std::vector<uint8_t> GZipCompress(std::span<const uint8_t> bytes) {
    auto out = MakeRef<MemoryStream>();
    {
        GZipStream gz(out, CompressionMode::Compress, true);
        gz.Write(bytes);
        // Writes the trailer before ToArray; leaveOpen keeps the memory stream open for it, and an
        // error here reaches the caller.
        gz.Close();
    }
    return out->ToArray();
}

std::vector<uint8_t> GZipDecompress(std::span<const uint8_t> bytes) {
    GZipStream gz(MakeRef<MemoryStream>(bytes), CompressionMode::Decompress);
    return gz.ReadToEnd();
}

}  // namespace rt

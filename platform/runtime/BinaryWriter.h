#pragma once
// Little-endian numbers and 7-bit-counted UTF-8 strings written to a stream
// the writer borrows (the caller keeps it alive). Write(uint8_t) makes it a
// byte sink for the varint writers of the binary-format helpers.
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/Stream.h"

namespace rt {

class BinaryWriter {
public:
    explicit BinaryWriter(Stream& stream) : stream_(&stream) {}
    Stream& BaseStream() const noexcept { return *stream_; }
    void Flush() { stream_->Flush(); }
    // Closes the stream.
    void Close() { stream_->Close(); }
    int64_t Seek(int64_t offset, SeekOrigin origin) { return stream_->Seek(offset, origin); }

    void Write(uint8_t value) { stream_->WriteByte(value); }
    void Write(bool value) { Write(uint8_t(value ? 1 : 0)); }
    void Write(int16_t value) { WriteFixed(uint16_t(value), 2); }
    void Write(uint16_t value) { WriteFixed(value, 2); }
    void Write(int32_t value) { WriteFixed(uint32_t(value), 4); }
    void Write(uint32_t value) { WriteFixed(value, 4); }
    void Write(int64_t value) { WriteFixed(uint64_t(value), 8); }
    void Write(uint64_t value) { WriteFixed(value, 8); }
    void Write(float value);
    void Write(double value);
    void Write(std::span<const uint8_t> bytes) { stream_->Write(bytes); }
    // 7-bit encoded value taken as unsigned 32-bit (a negative value takes 5 bytes).
    void Write7BitEncodedInt(int32_t value);
    // The UTF-8 byte count as a 7-bit varint, then the bytes as they are.
    void Write(std::string_view text);
    void Write(const char* text) { Write(std::string_view(text)); }

private:
    void WriteFixed(uint64_t value, int bytes);
    Stream* stream_;
};

}  // namespace rt

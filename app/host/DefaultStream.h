#pragma once
// zel::DefaultStream: the IStream of plain byte data (field names as strings,
// no engine objects); other code also uses it as a plain byte writer.
#include <span>
#include <vector>

#include "app/host/IStream.h"
#include "app/host/WRStream.h"

namespace zel {

namespace detail {
// WRStream seen through IStream: every operation forwards to the buffer.
class WRIStream : public WRStream, public IStream {
public:
    using WRStream::WRStream;

    int32_t WritePos() const override { return WRStream::WritePos(); }
    void WritePos(int32_t value) override { WRStream::WritePos(value); }
    int32_t ReadPos() const override { return WRStream::ReadPos(); }
    void ReadPos(int32_t value) override { WRStream::ReadPos(value); }
    int32_t WriteRemain() const override { return WRStream::WriteRemain(); }
    int32_t ReadSize() const override { return WRStream::ReadSize(); }

    void WriteFieldName(std::string_view name) override { WRStream::WriteFieldName(name); }
    std::string ReadFieldName() override { return WRStream::ReadFieldName(); }

    void WriteVarInt32(int32_t v) override { WRStream::WriteVarInt32(v); }
    int32_t ReadVarInt32() override { return WRStream::ReadVarInt32(); }
    void WriteVarUInt32(uint32_t v) override { WRStream::WriteVarUInt32(v); }
    uint32_t ReadVarUInt32() override { return WRStream::ReadVarUInt32(); }
    void WriteVarInt64(int64_t v) override { WRStream::WriteVarInt64(v); }
    int64_t ReadVarInt64() override { return WRStream::ReadVarInt64(); }
    void WriteVarUInt64(uint64_t v) override { WRStream::WriteVarUInt64(v); }
    uint64_t ReadVarUInt64() override { return WRStream::ReadVarUInt64(); }

    void WriteInt32(int32_t v) override { WRStream::WriteInt32(v); }
    int32_t ReadInt32() override { return WRStream::ReadInt32(); }
    void WriteUInt32(uint32_t v) override { WRStream::WriteUInt32(v); }
    uint32_t ReadUInt32() override { return WRStream::ReadUInt32(); }
    void WriteSByte(int8_t v) override { WRStream::WriteSByte(v); }
    int8_t ReadSByte() override { return WRStream::ReadSByte(); }
    void WriteByte(uint8_t v) override { WRStream::WriteByte(v); }
    uint8_t ReadByte() override { return WRStream::ReadByte(); }
    void WriteChar(char16_t v) override { WRStream::WriteChar(v); }
    char16_t ReadChar() override { return WRStream::ReadChar(); }
    void WriteLong(int64_t v) override { WRStream::WriteLong(v); }
    int64_t ReadLong() override { return WRStream::ReadLong(); }
    void WriteULong(uint64_t v) override { WRStream::WriteULong(v); }
    uint64_t ReadULong() override { return WRStream::ReadULong(); }
    void WriteShort(int16_t v) override { WRStream::WriteShort(v); }
    int16_t ReadShort() override { return WRStream::ReadShort(); }
    void WriteUShort(uint16_t v) override { WRStream::WriteUShort(v); }
    uint16_t ReadUShort() override { return WRStream::ReadUShort(); }
    void WriteFloat(float v) override { WRStream::WriteFloat(v); }
    float ReadFloat() override { return WRStream::ReadFloat(); }
    void WriteDouble(double v) override { WRStream::WriteDouble(v); }
    double ReadDouble() override { return WRStream::ReadDouble(); }

    void WriteString(std::string_view v) override { WRStream::WriteString(v); }
    std::string ReadString() override { return WRStream::ReadString(); }

    std::vector<uint8_t> GetBytes() const override { return WRStream::GetBytes(); }
    void MoveWritePos(int32_t offset, int32_t count) override { WRStream::MoveWritePos(offset, count); }
};
}  // namespace detail

class DefaultStream final : public detail::WRIStream {
public:
    using detail::WRIStream::WRIStream;

    // A reader over `bytes` (taken) with the write position at their length.
    static DefaultStream CreateReader(std::vector<uint8_t> bytes);
    static DefaultStream CreateReader(std::span<const uint8_t> bytes) {
        return CreateReader(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }

    // Plain byte data carries no engine objects: both raise NotSupportedException.
    void WriteOrrinObject(const rt::Object& obj) override;
    rt::Object ReadOrrinObject() override;
};

}  // namespace zel

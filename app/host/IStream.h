#pragma once
// zel::IStream: the byte-stream interface of the tagged serializer. Two
// implementations share the byte buffer WRStream: DefaultStream (plain field
// names, no engine objects) and MonoStream (engine objects as numbers into a
// list kept beside the bytes, field names that may be ids into the shared
// field-name table).
//
// Reads are checked against the write position, which is also the end of
// the readable bytes; a codec is limited to one value by lowering the write
// position for a while (see RLStream).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Object.h"

namespace zel {

// A malformed number or size in the bytes.
class InvalidProtocolBufferException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IStream {
public:
    virtual ~IStream() = default;

    virtual int32_t WritePos() const = 0;
    virtual void WritePos(int32_t value) = 0;
    virtual int32_t ReadPos() const = 0;
    virtual void ReadPos(int32_t value) = 0;
    virtual int32_t WriteRemain() const = 0;
    virtual int32_t ReadSize() const = 0;

    virtual void WriteFieldName(std::string_view name) = 0;
    virtual std::string ReadFieldName() = 0;

    virtual void WriteVarInt32(int32_t value) = 0;
    virtual int32_t ReadVarInt32() = 0;
    virtual void WriteVarUInt32(uint32_t value) = 0;
    virtual uint32_t ReadVarUInt32() = 0;
    virtual void WriteVarInt64(int64_t value) = 0;
    virtual int64_t ReadVarInt64() = 0;
    virtual void WriteVarUInt64(uint64_t value) = 0;
    virtual uint64_t ReadVarUInt64() = 0;

    virtual void WriteInt32(int32_t value) = 0;
    virtual int32_t ReadInt32() = 0;
    virtual void WriteUInt32(uint32_t value) = 0;
    virtual uint32_t ReadUInt32() = 0;
    virtual void WriteSByte(int8_t value) = 0;
    virtual int8_t ReadSByte() = 0;
    virtual void WriteByte(uint8_t value) = 0;
    virtual uint8_t ReadByte() = 0;
    virtual void WriteChar(char16_t value) = 0;
    virtual char16_t ReadChar() = 0;
    virtual void WriteLong(int64_t value) = 0;
    virtual int64_t ReadLong() = 0;
    virtual void WriteULong(uint64_t value) = 0;
    virtual uint64_t ReadULong() = 0;
    virtual void WriteShort(int16_t value) = 0;
    virtual int16_t ReadShort() = 0;
    virtual void WriteUShort(uint16_t value) = 0;
    virtual uint16_t ReadUShort() = 0;
    virtual void WriteFloat(float value) = 0;
    virtual float ReadFloat() = 0;
    virtual void WriteDouble(double value) = 0;
    virtual double ReadDouble() = 0;

    virtual void WriteString(std::string_view value) = 0;
    virtual std::string ReadString() = 0;

    // An engine object (a boxed engine object, or null).
    virtual void WriteOrrinObject(const rt::Object& obj) = 0;
    virtual rt::Object ReadOrrinObject() = 0;

    // A copy of the readable bytes.
    virtual std::vector<uint8_t> GetBytes() const = 0;
    // Moves `count` bytes at the write position `offset` bytes to the right.
    virtual void MoveWritePos(int32_t offset, int32_t count) = 0;
};

}  // namespace zel

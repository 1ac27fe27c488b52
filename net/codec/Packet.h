#pragma once
// One packet of the game-server protocol: a 25-byte big-endian header and a
// body in the described-object codec, QuickLZ-compressed from 512 bytes on.
//
//   0  1  reserved (0)        13  8  reserved (0)
//   1  4  flags               21  2  cmdid
//   5  8  sn                  23  2  moduleid
//  25     body
//
// On TCP a signed 32-bit length of header and body comes first. Framing
// holds the codec's encoder lock over encoding, compression into the shared
// s_compress_msg and the append, so packets may be framed on any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "net/transport/ISocketClient.h"
#include "runtime/Object.h"

namespace BF::Network {

class BitStream;

class Packet : public IPacket {
public:
    // Flag bits as bit numbers (masks 0x2, 0x10, 0x10000).
    static constexpr int STATE_COMPRESS = 1;
    static constexpr int STATE_RAW = 4;
    static constexpr int STATE_ERROR = 16;
    static constexpr int HeaderSize = 25;
    // Encoded bodies of this many bytes or more are compressed.
    static constexpr int CompressMin = 512;

    Packet() = default;
    Packet(int16_t moduleid, int16_t cmdid) : moduleid_(moduleid), cmdid_(cmdid) {}

    int16_t moduleid() const override { return moduleid_; }
    void moduleid(int16_t v) { moduleid_ = v; }
    int16_t cmdid() const override { return cmdid_; }
    void cmdid(int16_t v) { cmdid_ = v; }
    const rt::Object& obj() const override { return obj_; }
    void obj(rt::Object value) override { obj_ = std::move(value); }
    int64_t sn() const override { return sn_; }
    void sn(int64_t value) override { sn_ = value; }
    // Filled by Read.
    bool isCompress = false;
    bool isRaw = false;

    // Frames with the length prefix; on failure the stream's write position
    // is put back, so nothing half-written stays.
    void Write(BitStream& stream) override;
    // Encodes obj (null gives the single byte 0x01), compresses a body of
    // 512 bytes or more, appends header and body.
    void WriteNoLength(BitStream& stream) override;
    // Reads the header of the packet whose bytes are the stream's readable
    // bytes; the body is left between the read and the write position. The
    // server-error flag logs "{0} state:{1}({2}) 服务器处理出错!" and posts the
    // text to the notice list on the main thread; reading goes on. A header
    // cut short throws BitStreamOutOfRange.
    void Read(BitStream& stream);

    // Writes a 4-byte big-endian value over written bytes at `pos`; the
    // write position stays. Outside the written bytes: BitStreamOutOfRange.
    static void WriteIntByPos(BitStream& stream, int pos, int32_t value);
    static bool CheckBit(int32_t value, int bit) { return (uint32_t(value) >> bit & 1u) != 0; }
    // Binary text of a 32-bit value ("10000000000000000"; negative values in
    // two's complement).
    static std::string ToBinary(int32_t value);

    // "module:{1}, cmdid:{2}({3}) sn:{0}" with a protocol comment, else
    // "module:{1}, cmdid:{2} sn:{0}" (module name from NetProto::Help).
    static std::string toString(int16_t moduleid, int16_t cmdid, int64_t sn);
    std::string toString() const { return toString(moduleid_, cmdid_, sn_); }
    // "null" for null; the value's own text for booleans, characters,
    // integers, strings, dates, doubles and enumerations; otherwise the
    // type's short name, a blank and the JSON text of its fields, with every
    // secret field at any depth written as "***". A failing JSON conversion
    // logs the exception and "obj type:{0}" and gives the value's own text.
    static std::string ToString(const rt::Object& obj);

    // The shared compression output, 1 MiB at first, grown by the
    // compressor when a body needs more. Guarded by the encoder lock.
    static std::vector<uint8_t>& s_compress_msg();

private:
    int16_t moduleid_ = 0;
    int16_t cmdid_ = 0;
    rt::Object obj_;
    int64_t sn_ = 0;
};

}  // namespace BF::Network

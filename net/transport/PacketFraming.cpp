// Packet framing: the parts of Packet that the transports use (the log
// texts live with the codec).
#include <mutex>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/QuickLZ.h"
#include "net/transport/BitStream.h"
#include "net/transport/Converter.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "ui/widgets/NotifyList.h"

namespace BF::Network {

namespace {

QuickLZ& Compressor() {
    static QuickLZ qlz;  // guarded by the encoder lock, like s_compress_msg
    return qlz;
}

}  // namespace

// One 1 MiB output buffer shared by the packets. WriteNoLength fills it and copies the result into
// the stream before it gives up the encoder lock.
std::vector<uint8_t>& Packet::s_compress_msg() {
    static std::vector<uint8_t> buffer(0x100000);
    return buffer;
}

void Packet::WriteIntByPos(BitStream& stream, int pos, int32_t value) {
    // The old end is kept because WriteInt moves the write position to pos + 4; putting it back
    // keeps the bytes after the patched field.
    const int end = stream.WritePos();
    // Only bytes already written are overwritten.
    if (pos < 0 || pos > end - 4)
        throw BitStreamOutOfRange(rt::Format("WriteIntByPos pos:{0} write position:{1}", pos, end));
    stream.WritePos(pos);
    stream.WriteInt(Converter::GetBigEndian(value));
    stream.WritePos(end);
}

void Packet::WriteNoLength(BitStream& stream) {
    std::lock_guard lock(ProtocolHelper::encodeLock());
    int length = 0;
    std::span<const uint8_t> body = ProtocolHelper::SerializeObject(obj_, length);
    // Checked before first(), which is undefined for a length beyond the span.
    if (length < 0 || size_t(length) > body.size())
        throw BitStreamOutOfRange(rt::Format("Packet encoded length:{0} buffer:{1}", length, body.size()));
    body = body.first(size_t(length));
    int32_t flags = 0;
    if (length >= CompressMin) {
        std::vector<uint8_t>& out = s_compress_msg();
        const QuickLZResult r = Compressor().Compress(body, out);
        if (!r) throw rt::Exception(rt::Format("Packet compress {0}", QuickLZErrorText(r.error)));
        body = std::span<const uint8_t>(out.data(), r.size);
        // STATE_COMPRESS is a bit index, not a mask; Read tests the same index with CheckBit.
        flags = 1 << STATE_COMPRESS;
    }
    stream.ensureCapacity(HeaderSize + int(body.size()));
    // The fixed fields take 1 + 4 + 8 + 8 + 2 + 2 = 25 bytes, and Read must take them in this same
    // order.
    stream.WriteByte(0);
    stream.WriteInt(Converter::GetBigEndian(flags));
    stream.WriteLong(Converter::GetBigEndian(sn_));
    stream.WriteLong(0);
    stream.WriteInt16(Converter::GetBigEndian(cmdid_));
    stream.WriteInt16(Converter::GetBigEndian(moduleid_));
    stream.Write(body);
}

void Packet::Write(BitStream& stream) {
    const int p = stream.WritePos();
    try {
        stream.ensureCapacity(4);
        // Leaves a gap for the prefix, whose value is known only after the body is encoded. The
        // capacity has to be there first, since WritePos throws beyond the array.
        stream.WritePos(p + 4);
        WriteNoLength(stream);
        // The prefix does not count itself: with p = 0 and a 10-byte body the write position ends
        // at 39, so 39 - 0 - 4 = 35 is stored.
        WriteIntByPos(stream, p, stream.WritePos() - p - 4);
    } catch (...) {
        // Takes back a half-written frame, so the next packet in this stream starts at a clean
        // boundary.
        stream.WritePos(p);
        throw;
    }
}

std::string Packet::ToBinary(int32_t value) {
    // Unsigned, so that the shift brings in zeros and the loop ends for negative values too. 5
    // gives "1", "01", then "101".
    auto u = uint32_t(value);
    if (u == 0) return "0";
    std::string text;
    while (u) {
        text.insert(text.begin(), char('0' + (u & 1u)));
        u >>= 1;
    }
    return text;
}

void Packet::Read(BitStream& stream) {
    stream.Skip(1);
    const int32_t flags = Converter::GetBigEndian(stream.ReadInt32());
    sn_ = Converter::GetBigEndian(stream.ReadLong());
    stream.Skip(8);
    cmdid_ = Converter::GetBigEndian(stream.ReadInt16());
    moduleid_ = Converter::GetBigEndian(stream.ReadInt16());
    // Only the body is left to read at this point, so a packet with an empty body never counts as
    // compressed, whatever its flag says.
    isCompress = CheckBit(flags, STATE_COMPRESS) && stream.ReadSize() > 0;
    isRaw = CheckBit(flags, STATE_RAW);
    if (CheckBit(flags, STATE_ERROR)) {
        std::string text = rt::Format("{0} state:{1}({2}) 服务器处理出错!", toString(), flags, ToBinary(flags));
        Log::Error(text);
        // Read runs on I/O threads: the notice goes through the main-thread queue.
        App::__AddMainThread__([text = std::move(text)] { NotifyList::AddText(text); });
    }
}

}  // namespace BF::Network

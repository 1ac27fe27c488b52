/*
 * Enciphers and deciphers byte ranges in place with the TEA block cipher, on 8-byte blocks that do
 * not depend on each other. Tea runs 32 rounds and Tea16 runs 16, each with its own default key,
 * and both go through Blocks. The stream helpers on top use Tea with the default key and must keep
 * data cut at multiples of 8 from the start, or the blocks would no longer line up. A tail shorter
 * than 8 bytes stays plain everywhere, so lengths do not change.
 */
#include "resources/packs/Tea.h"

#include <cstring>
#include <string_view>

#include "runtime/TypeErrors.h"

#ifndef DURU_TEA_KEY
#error "DURU_TEA_KEY comes from cmake/PackKeys.cmake"
#endif
#ifndef DURU_TEA16_KEY
#error "DURU_TEA16_KEY comes from cmake/PackKeys.cmake"
#endif

namespace Encrypt {

namespace {

// Added to sum once a round so that the rounds differ. Both directions must use the same value.
constexpr uint32_t kDelta = 0x9E3779B9u;

// Assembles the word from single bytes, low byte first, so the result depends neither on the
// machine's byte order nor on alignment: 01 02 03 04 gives 0x04030201. Write is its inverse.
uint32_t ReadInt32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Write(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

TeaKey KeyOf(std::string_view text) {
    // 17 is 16 characters plus the literal's closing null. The loop below reads exactly 16 bytes
    // as four words, so a shorter key would be read past its end.
    static_assert(sizeof(DURU_TEA_KEY) == 17 && sizeof(DURU_TEA16_KEY) == 17, "pack keys are 16 characters");
    TeaKey k{};
    for (int i = 0; i < 4; ++i) k[i] = ReadInt32(reinterpret_cast<const uint8_t*>(text.data()) + 4 * i);
    return k;
}

template <int Rounds>
void _encrypt(uint8_t* block, const TeaKey& k) {
    uint32_t y = ReadInt32(block), z = ReadInt32(block + 4), sum = 0;
    for (int i = 0; i < Rounds; ++i) {
        sum += kDelta;
        y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
    }
    Write(block, y);
    Write(block + 4, z);
}

template <int Rounds>
void _decrypt(uint8_t* block, const TeaKey& k) {
    // Starts at the sum the last enciphering round used, wrapped to 32 bits: 0xC6EF3720 for 32
    // rounds and 0xE3779B90 for 16.
    uint32_t y = ReadInt32(block), z = ReadInt32(block + 4), sum = kDelta * uint32_t(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        // z is undone before y, because enciphering computed z from the already updated y.
        // Swapping these two lines would not give the plain text back.
        z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
        y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        sum -= kDelta;
    }
    Write(block, y);
    Write(block + 4, z);
}

void CheckRange(std::span<uint8_t> src, int32_t start, int32_t lenght) {
    // The negative tests come first, as a negative value cast to size_t would be huge. Adding as
    // size_t keeps the sum of two large int32_t values from overflowing.
    if (start < 0 || lenght < 0 || size_t(start) + size_t(lenght) > src.size())
        throw rt::ArgumentOutOfRangeException("Specified argument was out of the range of valid values. (Parameter 'start')");
}

// Eight blocks side by side: the blocks are independent, so their rounds
// interleave (and vectorise) where one block's rounds form a single chain.
// Each block gets exactly the arithmetic of _encrypt / _decrypt.
template <int Rounds, bool Encipher>
void EightBlocks(uint8_t* p, const TeaKey& k) {
    constexpr int W = 8;
    uint32_t y[W], z[W];
    for (int j = 0; j < W; ++j) {
        y[j] = ReadInt32(p + 8 * j);
        z[j] = ReadInt32(p + 8 * j + 4);
    }
    if constexpr (Encipher) {
        uint32_t sum = 0;
        for (int i = 0; i < Rounds; ++i) {
            sum += kDelta;
            // The y words of the whole round are finished before the z loop, which needs the new y
            // of its own block.
            for (int j = 0; j < W; ++j) y[j] += ((z[j] << 4) + k[0]) ^ (z[j] + sum) ^ ((z[j] >> 5) + k[1]);
            for (int j = 0; j < W; ++j) z[j] += ((y[j] << 4) + k[2]) ^ (y[j] + sum) ^ ((y[j] >> 5) + k[3]);
        }
    } else {
        uint32_t sum = kDelta * uint32_t(Rounds);
        for (int i = 0; i < Rounds; ++i) {
            for (int j = 0; j < W; ++j) z[j] -= ((y[j] << 4) + k[2]) ^ (y[j] + sum) ^ ((y[j] >> 5) + k[3]);
            for (int j = 0; j < W; ++j) y[j] -= ((z[j] << 4) + k[0]) ^ (z[j] + sum) ^ ((z[j] >> 5) + k[1]);
            sum -= kDelta;
        }
    }
    for (int j = 0; j < W; ++j) {
        Write(p + 8 * j, y[j]);
        Write(p + 8 * j + 4, z[j]);
    }
}

// Takes 64 bytes at a time while they last, then single blocks, and leaves the last lenght % 8
// bytes untouched. For 77 bytes, one EightBlocks call covers 0 to 63, one block covers 64 to 71,
// and bytes 72 to 76 stay as they are.
template <int Rounds, bool Encipher>
void Blocks(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey& k) {
    CheckRange(src, start, lenght);
    uint8_t* p = src.data() + start;
    int32_t i = 0;
    for (; i + 64 <= lenght; i += 64) EightBlocks<Rounds, Encipher>(p + i, k);
    for (; i + 8 <= lenght; i += 8) {
        if constexpr (Encipher) _encrypt<Rounds>(p + i, k);
        else _decrypt<Rounds>(p + i, k);
    }
}

}  // namespace

const TeaKey& Tea::default_key() {
    // Built on first use; the language makes this initialisation happen once even when several
    // threads arrive together.
    static const TeaKey key = KeyOf(DURU_TEA_KEY);
    return key;
}
const TeaKey& Tea16::default_key() {
    static const TeaKey key = KeyOf(DURU_TEA16_KEY);
    return key;
}

void Tea::encrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k) {
    // A null k selects the default key. Data enciphered here cannot be read back with Tea16, whose
    // round count differs.
    Blocks<32, true>(src, start, lenght, k ? *k : default_key());
}
void Tea::decrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k) {
    Blocks<32, false>(src, start, lenght, k ? *k : default_key());
}
void Tea16::encrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k) {
    Blocks<16, true>(src, start, lenght, k ? *k : default_key());
}
void Tea16::decrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k) {
    Blocks<16, false>(src, start, lenght, k ? *k : default_key());
}

void Tea::EncryptStream(rt::Stream& stream, int32_t start, int32_t lenght, std::span<uint8_t> bytes) {
    // A buffer shorter than a block would never advance.
    const int32_t chunk = int32_t(std::min<size_t>(bytes.size(), 0x7FFFFFF8u) & ~size_t(7));
    // chunk is a multiple of 8, so only the last piece can end inside a block. A 4100-byte buffer
    // gives chunks of 4096, and 10001 bytes are handled as 4096, 4096 and 1809, with the final
    // byte left plain.
    if (lenght > 0 && chunk == 0) throw rt::ArgumentException("EncryptStream needs a work buffer of at least 8 bytes");
    stream.Position(start);
    while (lenght > 0) {
        const int32_t n = std::min(lenght, chunk);
        int32_t got = 0;
        // One Read may deliver less than asked, so it repeats until the chunk is complete.
        // Enciphering a short piece would shift the block borders of what follows.
        while (got < n) {
            const int32_t r = stream.Read(bytes.subspan(size_t(got), size_t(n - got)));
            if (r <= 0) break;
            got += r;
        }
        // The chunk that came up short is not written, but earlier chunks are already enciphered
        // in the stream, so a failure leaves it partly converted.
        if (got != n) throw std::runtime_error("EncryptStream lenght not Enough");
        encrypt(bytes, 0, n);
        // Steps back over the bytes just read, so the write replaces them and ends where the next
        // chunk begins. The stream must therefore be seekable, readable and writable.
        stream.Seek(-n, rt::SeekOrigin::Current);
        stream.Write(bytes.first(size_t(n)));
        lenght -= n;
    }
}

// ---------------------------------------------------------------------------

DecryptInputBuffer::DecryptInputBuffer(rt::Ref<rt::Stream> stream, int32_t bufferSize) : inputStream(std::move(stream)) {
    // At least 1024 bytes, otherwise rounded down to whole blocks: 4099 becomes 4096. Fill()
    // relies on this so that no block is split between two fills.
    rawData.resize(bufferSize < 1024 ? 1024 : size_t(bufferSize) & ~size_t(7));
}

void DecryptInputBuffer::Fill() {
    rawLength = 0;
    // Reads on after short reads until the buffer is full or the stream ends, so a partial block
    // can occur only at the end of the data.
    while (size_t(rawLength) < rawData.size()) {
        const int32_t n = inputStream->Read(std::span<uint8_t>(rawData).subspan(size_t(rawLength)));
        if (n <= 0) break;
        rawLength += n;
    }
    available = rawLength;
    // The 0 to 7 bytes beyond the last whole block are passed on as read, matching the tail that
    // Full() writes plain.
    Tea::decrypt(rawData, 0, rawLength & ~7);
}

int32_t DecryptInputBuffer::ReadRawBuffer(std::span<uint8_t> outBuffer, int32_t offset, int32_t length) {
    if (length < 0) throw rt::ArgumentOutOfRangeException("Specified argument was out of the range of valid values. (Parameter 'length')");
    if (offset < 0 || size_t(offset) + size_t(length) > outBuffer.size())
        throw rt::ArgumentOutOfRangeException("Specified argument was out of the range of valid values. (Parameter 'offset')");
    int32_t wanted = length, copied = 0;
    while (wanted > 0) {
        if (available == 0) {
            Fill();
            // Still nothing after a fill means the end of the stream. The count copied so far is
            // returned, which may be less than length or 0.
            if (available == 0) break;
        }
        const int32_t n = std::min(wanted, available);
        // Unread bytes sit at the end of the filled part: with rawLength 4096 and available 96,
        // copying starts at 4000.
        std::memcpy(outBuffer.data() + offset + copied, rawData.data() + (rawLength - available), size_t(n));
        available -= n;
        wanted -= n;
        copied += n;
    }
    return copied;
}

// ---------------------------------------------------------------------------

void EncryptInputBuffer::WriteRawBuffer(std::span<uint8_t> outBuffer, int32_t offset, int32_t length) {
    if (offset < 0 || length < 0 || size_t(offset) + size_t(length) > outBuffer.size())
        throw rt::ArgumentOutOfRangeException("Specified argument was out of the range of valid values. (Parameter 'length')");
    uint8_t* p = outBuffer.data() + offset;
    if (rawLenght > 0) {
        // A block carried from the previous call is completed with the
        // leading bytes of this one, enciphered and written out at once;
        // those leading bytes are then part of the written block.
        const int32_t take = std::min(8 - rawLenght, length);
        std::memcpy(bytes + rawLenght, p, size_t(take));
        rawLenght += take;
        p += take;
        length -= take;
        // The carried block is still incomplete, so this call's bytes are all held back and
        // nothing is written.
        if (rawLenght < 8) return;
        std::span<uint8_t> carry(bytes, 8);
        Tea::encrypt(carry, 0, 8);
        inputStream->Write(carry);
        rawLenght = 0;
    }
    const int32_t whole = length & ~7;
    // Whole blocks are enciphered inside outBuffer and not written here; only a completed carried
    // block goes to inputStream. For calls of 13 and then 10 bytes, the first enciphers 8 in place
    // and carries 5; the second completes the block with 3, writes it and carries the other 7.
    Tea::encrypt(std::span<uint8_t>(p, size_t(length)), 0, whole);
    const int32_t rest = length - whole;
    std::memcpy(bytes, p + whole, size_t(rest));
    rawLenght = rest;
}

void EncryptInputBuffer::Full() {
    // Writes the last 1 to 7 carried bytes unenciphered. Call it after the final WriteRawBuffer:
    // in mid-stream it would put a short piece between blocks, and the reader would split the rest
    // at the wrong places.
    if (rawLenght > 0) inputStream->Write(std::span<const uint8_t>(bytes, size_t(rawLenght)));
    rawLenght = 0;
}

// ---------------------------------------------------------------------------

TeaStream::TeaStream(rt::Ref<rt::Stream> stream) : baseInputStream(stream), inf(std::move(stream), 4096) {}

// The stream goes forward only: inf deciphers ahead in a buffer, so the base's position is not the
// position of the bytes handed out.
void TeaStream::Position(int64_t) { throw rt::NotSupportedException("Position not supported"); }
void TeaStream::SetLength(int64_t) { throw rt::NotSupportedException("SetLength not supported"); }
void TeaStream::Write(std::span<const uint8_t>) { throw rt::NotSupportedException("Write not supported"); }
void TeaStream::WriteByte(uint8_t) { throw rt::NotSupportedException("WriteByte not supported"); }
void TeaStream::BeginWrite() { throw rt::NotSupportedException("BeginWrite not supported"); }
int64_t TeaStream::Seek(int64_t, rt::SeekOrigin) { throw rt::NotSupportedException("Seek not supported"); }
void TeaStream::Close() {
    // A repeated Close returns here and does not reach the base again. The base is closed along
    // with this stream, so its owner must not expect to go on using it.
    if (IsClosed()) return;
    Stream::Close();
    baseInputStream->Close();
}

}  // namespace Encrypt

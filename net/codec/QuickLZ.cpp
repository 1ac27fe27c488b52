#include "net/codec/QuickLZ.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "net/NetLimits.h"

namespace BF::Network {

namespace {

constexpr uint8_t kFlagCompressed = 0x01;
constexpr uint8_t kFlagLongHeader = 0x02;
constexpr uint8_t kFlagsFixed = 0x40 | (1 << 2);  // bit 6, level 1, no streaming buffer
constexpr uint8_t kFlagsFixedMask = 0xFC;
constexpr size_t kShortHeaderLimit = 216;  // inputs this long or longer get the 9-byte header
constexpr size_t kHashSlots = 4096;
constexpr size_t kMinPayload = 9;
constexpr size_t kLiteralTail = 11;  // matches start at most this far before the end
constexpr size_t kMatchEndGap = 4;   // a match never covers the last 4 input bytes
constexpr size_t kMaxMatch = 255;
// A payload byte describes at most 85 output bytes (a 3-byte reference of 255).
constexpr size_t kMaxExpansion = 85;
// Inputs above this do not fit the header's 32-bit sizes with room to spare.
constexpr size_t kMaxInput = std::numeric_limits<uint32_t>::max() - 1024;

inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint32_t Load24(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
inline uint32_t Hash(uint32_t v) {
    return ((v >> 12) ^ v) & (kHashSlots - 1);
}

// The 7 bytes from p - 3 to p + 3 are one value.
inline bool SameRun(const uint8_t* p) {
    const uint8_t c = p[-3];
    return p[-2] == c && p[-1] == c && p[0] == c && p[1] == c && p[2] == c && p[3] == c;
}

}  // namespace

// Slots hold stamp + position + 1; a slot at or below the current stamp is
// empty for this block, so the tables are cleared only when the stamp wraps.
struct QuickLZ::Tables {
    struct Slot {
        uint32_t pos;
        uint32_t cache;
    };
    Slot enc[kHashSlots];
    uint32_t encStamp = 0;
    uint32_t dec[kHashSlots];
    uint32_t decStamp = 0;

    Tables() {
        std::memset(enc, 0, sizeof enc);
        std::memset(dec, 0, sizeof dec);
    }
    // The stamp for a block of n bytes; the stamp after it starts past it.
    uint32_t BeginEncode(size_t n) {
        if (encStamp > std::numeric_limits<uint32_t>::max() - n - 2) {
            std::memset(enc, 0, sizeof enc);
            encStamp = 0;
        }
        const uint32_t stamp = encStamp;
        encStamp += uint32_t(n) + 1;
        return stamp;
    }
    uint32_t BeginDecode(size_t n) {
        if (decStamp > std::numeric_limits<uint32_t>::max() - n - 2) {
            std::memset(dec, 0, sizeof dec);
            decStamp = 0;
        }
        const uint32_t stamp = decStamp;
        decStamp += uint32_t(n) + 1;
        return stamp;
    }
};

const char* QuickLZErrorText(QuickLZError error) {
    switch (error) {
        case QuickLZError::None:
            return "no error";
        case QuickLZError::Truncated:
            return "the block is cut short";
        case QuickLZError::SizeMismatch:
            return "the block's size differs from the bytes given";
        case QuickLZError::BadHeader:
            return "the header is not a level-1 block";
        case QuickLZError::TooLarge:
            return "the block's size is above the limit";
        case QuickLZError::OutputTooSmall:
            return "the output is too small for the block";
        case QuickLZError::CorruptPayload:
            return "the payload runs past the block's end";
        case QuickLZError::BadReference:
            return "a reference points at bytes not written";
    }
    return "unknown error";
}

QuickLZ::QuickLZ() : tables_(std::make_unique<Tables>()) {}
QuickLZ::~QuickLZ() = default;
QuickLZ::QuickLZ(QuickLZ&&) noexcept = default;
QuickLZ& QuickLZ::operator=(QuickLZ&&) noexcept = default;

QuickLZError QuickLZ::ReadHeader(std::span<const uint8_t> block, QuickLZHeader& header) {
    header = {};
    if (block.empty()) return QuickLZError::Truncated;
    const uint8_t flags = block[0];
    if ((flags & kFlagsFixedMask) != kFlagsFixed) return QuickLZError::BadHeader;
    const size_t hdr = (flags & kFlagLongHeader) ? 9 : 3;
    if (block.size() < hdr) return QuickLZError::Truncated;
    size_t compressed, decompressed;
    if (hdr == 9) {
        compressed = Load32(block.data() + 1);
        decompressed = Load32(block.data() + 5);
    } else {
        compressed = block[1];
        decompressed = block[2];
    }
    header.headerSize = hdr;
    header.compressedSize = compressed;
    header.decompressedSize = decompressed;
    header.compressed = (flags & kFlagCompressed) != 0;
    if (decompressed > NetLimits::MaxPeerBytes) return QuickLZError::TooLarge;
    if (decompressed == 0 || compressed < hdr) return QuickLZError::BadHeader;
    if (header.compressed) {
        const size_t payload = compressed - hdr;
        if (payload < 4 || decompressed > payload * kMaxExpansion) return QuickLZError::BadHeader;
    } else if (compressed != hdr + decompressed) {
        return QuickLZError::BadHeader;
    }
    return QuickLZError::None;
}

std::size_t QuickLZ::SizeDecompressed(std::span<const uint8_t> block) {
    QuickLZHeader h;
    return ReadHeader(block, h) == QuickLZError::None ? h.decompressedSize : 0;
}

std::size_t QuickLZ::SizeCompressed(std::span<const uint8_t> block) {
    QuickLZHeader h;
    return ReadHeader(block, h) == QuickLZError::None ? h.compressedSize : 0;
}

QuickLZResult QuickLZ::Compress(std::span<const uint8_t> input, std::span<uint8_t> output) {
    const size_t n = input.size();
    if (n == 0) return {};
    if (n > kMaxInput) return {0, QuickLZError::TooLarge};
    if (output.size() < CompressBound(n)) return {0, QuickLZError::OutputTooSmall};

    const size_t hdr = n < kShortHeaderLimit ? 3 : 9;
    const uint8_t* src = input.data();
    uint8_t* const payload = output.data() + hdr;
    uint8_t* cwordPtr = payload;
    uint8_t* dst = payload + 4;
    uint32_t cword = 1u << 31;
    size_t p = 0;
    size_t lits = 0;
    bool stored = false;

    if (!tables_) tables_ = std::make_unique<Tables>();  // a moved-from object works again
    Tables& t = *tables_;
    const uint32_t stamp = t.BeginEncode(n);
    const uint32_t firstValid = stamp + 1;  // the stored form of position 0

    if (n >= kLiteralTail) {
        const size_t lastMatchStart = n - kLiteralTail;
        while (p <= lastMatchStart) {
            if (cword & 1) {
                if (p > (n >> 1) && size_t(dst - payload) > p - (p >> 5)) {
                    stored = true;
                    break;
                }
                Store32(cwordPtr, (cword >> 1) | (1u << 31));
                cwordPtr = dst;
                dst += 4;
                cword = 1u << 31;
            }
            const uint32_t fetch = Load24(src + p);
            const uint32_t h = Hash(fetch);
            Tables::Slot& slot = t.enc[h];
            const uint32_t cached = slot.cache;
            const uint32_t held = slot.pos;
            slot.cache = fetch;
            slot.pos = firstValid + uint32_t(p);
            // held > firstValid: written in this block and not position 0.
            if (cached == fetch && held > firstValid) {
                const size_t o = held - firstValid;
                if (p - o > 2 || (p == o + 1 && lits >= 3 && p > 3 && SameRun(src + p))) {
                    cword = (cword >> 1) | (1u << 31);
                    if (src[o + 3] != src[p + 3]) {
                        const uint32_t r = (h << 4) | 1;
                        dst[0] = uint8_t(r);
                        dst[1] = uint8_t(r >> 8);
                        dst += 2;
                        p += 3;
                    } else {
                        const size_t maxLen = std::min(kMaxMatch, n - kMatchEndGap - p);
                        size_t len = 4;
                        while (len < maxLen && src[o + len] == src[p + len]) ++len;
                        if (len < 18) {
                            const uint32_t r = (h << 4) | uint32_t(len - 2);
                            dst[0] = uint8_t(r);
                            dst[1] = uint8_t(r >> 8);
                            dst += 2;
                        } else {
                            const uint32_t r = h << 4;
                            dst[0] = uint8_t(r);
                            dst[1] = uint8_t(r >> 8);
                            dst[2] = uint8_t(len);
                            dst += 3;
                        }
                        p += len;
                    }
                    lits = 0;
                    continue;
                }
            }
            ++lits;
            *dst++ = src[p++];
            cword >>= 1;
        }
    }

    size_t total;
    if (stored) {
        std::memcpy(payload, src, n);
        total = hdr + n;
    } else {
        // The tail is literals, still under control words.
        while (p < n) {
            if (cword & 1) {
                Store32(cwordPtr, (cword >> 1) | (1u << 31));
                cwordPtr = dst;
                dst += 4;
                cword = 1u << 31;
            }
            *dst++ = src[p++];
            cword >>= 1;
        }
        while ((cword & 1) != 1) cword >>= 1;
        Store32(cwordPtr, (cword >> 1) | (1u << 31));
        size_t size = size_t(dst - payload);
        if (size < kMinPayload) {
            std::memset(dst, 0, kMinPayload - size);
            size = kMinPayload;
        }
        total = hdr + size;
    }

    uint8_t* out = output.data();
    out[0] = uint8_t(kFlagsFixed | (stored ? 0 : kFlagCompressed) | (hdr == 9 ? kFlagLongHeader : 0));
    if (hdr == 9) {
        Store32(out + 1, uint32_t(total));
        Store32(out + 5, uint32_t(n));
    } else {
        out[1] = uint8_t(total);
        out[2] = uint8_t(n);
    }
    return {total, QuickLZError::None};
}

QuickLZResult QuickLZ::Compress(std::span<const uint8_t> input, std::vector<uint8_t>& output) {
    if (input.size() > kMaxInput) return {0, QuickLZError::TooLarge};
    const size_t need = CompressBound(input.size());
    if (output.size() < need) output.resize(need);
    return Compress(input, std::span<uint8_t>(output));
}

QuickLZResult QuickLZ::Decompress(std::span<const uint8_t> block, std::span<uint8_t> output) {
    QuickLZHeader h;
    if (const QuickLZError e = ReadHeader(block, h); e != QuickLZError::None) return {0, e};
    if (block.size() < h.compressedSize) return {0, QuickLZError::Truncated};
    if (block.size() > h.compressedSize) return {0, QuickLZError::SizeMismatch};
    const size_t size = h.decompressedSize;
    if (output.size() < size) return {0, QuickLZError::OutputTooSmall};
    if (!h.compressed) {
        std::memcpy(output.data(), block.data() + h.headerSize, size);
        return {size, QuickLZError::None};
    }

    const uint8_t* src = block.data() + h.headerSize;
    const uint8_t* const srcEnd = block.data() + block.size();
    uint8_t* const out = output.data();
    if (!tables_) tables_ = std::make_unique<Tables>();  // a moved-from object works again
    Tables& t = *tables_;
    const uint32_t firstValid = t.BeginDecode(size) + 1;
    uint32_t* const table = t.dec;

    size_t d = 0;         // output written
    size_t nextHash = 0;  // the first output position not yet hashed
    uint32_t cword = 1;
    // Hashes positions nextHash..last in order. Four positions come from one
    // 8-byte load while it stays inside the decompressed size (the bytes past
    // the three hashed ones are masked off), so the hashes do not wait on
    // one another; the last few go a byte at a time.
    auto hashUpTo = [&](size_t last) {
        if (nextHash > last) return;
        if constexpr (std::endian::native == std::endian::little) {
            while (nextHash + 3 <= last && nextHash + 8 <= size) {
                uint64_t w;
                std::memcpy(&w, out + nextHash, 8);
                const uint32_t base = firstValid + uint32_t(nextHash);
                table[Hash(uint32_t(w) & 0xFFFFFF)] = base;
                table[Hash(uint32_t(w >> 8) & 0xFFFFFF)] = base + 1;
                table[Hash(uint32_t(w >> 16) & 0xFFFFFF)] = base + 2;
                table[Hash(uint32_t(w >> 24) & 0xFFFFFF)] = base + 3;
                nextHash += 4;
            }
            if (nextHash > last) return;
        }
        uint32_t v = uint32_t(out[nextHash]) | uint32_t(out[nextHash + 1]) << 8;
        for (; nextHash <= last; ++nextHash) {
            v |= uint32_t(out[nextHash + 2]) << 16;
            table[Hash(v)] = firstValid + uint32_t(nextHash);
            v >>= 8;
        }
    };

    while (d < size) {
        if (cword == 1) {
            if (srcEnd - src < 4) return {0, QuickLZError::CorruptPayload};
            cword = Load32(src) | (1u << 31);
            src += 4;
        }
        if (cword & 1) {
            cword >>= 1;
            if (srcEnd - src < 2) return {0, QuickLZError::CorruptPayload};
            const uint32_t r = uint32_t(src[0]) | uint32_t(src[1]) << 8;
            size_t len;
            if (r & 0xF) {
                len = (r & 0xF) + 2;
                src += 2;
            } else {
                if (srcEnd - src < 3) return {0, QuickLZError::CorruptPayload};
                len = src[2];
                src += 3;
            }
            const uint32_t slot = (r >> 4) & 0xFFF;
            const uint32_t held = table[slot];
            if (held < firstValid || len < 3 || len > size - d) return {0, QuickLZError::BadReference};
            const size_t o = held - firstValid;  // hashed, so at most d - 3
            uint32_t head;                       // the match's first two bytes
            if (len <= 8 && d - o >= 8 && d + 8 <= size) {
                // A short match apart from its source: a fixed 8-byte copy
                // (16 bytes below); the bytes past the match are written
                // over later.
                uint64_t w;
                std::memcpy(&w, out + o, 8);
                std::memcpy(out + d, &w, 8);
                head = std::endian::native == std::endian::little
                           ? uint32_t(w) & 0xFFFF
                           : uint32_t(out[d]) | uint32_t(out[d + 1]) << 8;
            } else {
                if (d - o >= 16 && len <= 16 && d + 16 <= size) {
                    std::memcpy(out + d, out + o, 16);
                } else if (d - o >= len) {
                    std::memcpy(out + d, out + o, len);
                } else {
                    for (size_t i = 0; i < len; ++i) out[d + i] = out[o + i];
                }
                head = uint32_t(out[d]) | uint32_t(out[d + 1]) << 8;
            }
            // The positions before the match not yet hashed: at most the two
            // that reach into it (their bytes come from the copy's register,
            // not back from the output), else the slower walk.
            if (nextHash + 2 < d) hashUpTo(d - 3);
            if (nextHash + 2 == d) {
                table[Hash(uint32_t(out[d - 2]) | uint32_t(out[d - 1]) << 8 | (head & 0xFF) << 16)] =
                    firstValid + uint32_t(d - 2);
                ++nextHash;
            }
            if (nextHash + 1 == d)
                table[Hash(uint32_t(out[d - 1]) | head << 8)] = firstValid + uint32_t(d - 1);
            // The match's first position: its three bytes are those at o,
            // which were hashed into this slot.
            table[slot] = firstValid + uint32_t(d);
            d += len;
            nextHash = d;  // positions inside the match are never hashed
        } else if (d + kLiteralTail < size) {
            // The run of literals up to the next reference or the word's end,
            // as far as the last bytes where the literal tail begins.
            const size_t run = std::min<size_t>(size_t(std::countr_zero(cword)), size - kLiteralTail - d);
            if (size_t(srcEnd - src) < run) return {0, QuickLZError::CorruptPayload};
            if (run <= 16 && d + 16 <= size && srcEnd - src >= 16)
                std::memcpy(out + d, src, 16);
            else
                std::memcpy(out + d, src, run);
            src += run;
            d += run;
            cword >>= run;
            if (d >= 3) hashUpTo(d - 3);
        } else {
            // The last bytes are literals; control words there are skipped.
            while (d < size) {
                if (cword == 1) {
                    if (srcEnd - src < 4) return {0, QuickLZError::CorruptPayload};
                    src += 4;
                    cword = 1u << 31;
                }
                if (src >= srcEnd) return {0, QuickLZError::CorruptPayload};
                out[d++] = *src++;
                cword >>= 1;
            }
        }
    }
    return {size, QuickLZError::None};
}

QuickLZResult QuickLZ::Decompress(std::span<const uint8_t> block, std::vector<uint8_t>& output) {
    QuickLZHeader h;
    if (const QuickLZError e = ReadHeader(block, h); e != QuickLZError::None) return {0, e};
    if (block.size() < h.compressedSize) return {0, QuickLZError::Truncated};
    if (block.size() > h.compressedSize) return {0, QuickLZError::SizeMismatch};
    if (output.size() < h.decompressedSize) output.resize(h.decompressedSize);
    return Decompress(block, std::span<uint8_t>(output));
}

}  // namespace BF::Network

/*
 * Computes MD5 digests and CRC-32 values of memory and files, and turns digests into lower-case
 * hex text. Both file forms read through ReadFileThrough, which feeds blocks of varying length to
 * a running state, so the buffer size does not change the result. The MD5 file forms report
 * failure to the caller, while the CRC form logs it and still returns a number. The one piece of
 * shared state is the replaceable CRC file reader, held in an atomic.
 */
#include "core/util/Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/log/Log.h"

namespace BF {

namespace {

constexpr size_t kBlock = 1 << 20;
constexpr size_t kTextFormBuffer = 64 * 1024;  // stack buffer of the text forms' file reads

// Null means the built-in reader, DefaultCrc32File.
std::atomic<Md5::Crc32FileReader> g_crcReader{nullptr};

// MD5 as published (RFC 1321), on 64-byte blocks, little-endian words.
class Md5State {
public:
    // Takes input in pieces of any length: it first completes a block left over from earlier
    // calls, then hashes whole blocks straight from the input, and keeps the rest. With 60 bytes
    // waiting and 10 new ones, 4 complete the block and 6 are kept.
    void Update(const uint8_t* p, size_t n) noexcept {
        // Read before bytes_ grows, since the old total tells how many bytes wait in block_.
        const size_t have = size_t(bytes_ % 64);
        bytes_ += n;
        if (have) {
            const size_t take = std::min(n, 64 - have);
            std::memcpy(block_ + have, p, take);
            p += take;
            n -= take;
            if (have + take < 64) return;
            Block(block_);
        }
        for (; n >= 64; p += 64, n -= 64) Block(p);
        // The test also keeps the null pointer of an empty span away from memcpy.
        if (n) std::memcpy(block_, p, n);
    }
    Md5::Digest Final() noexcept {
        // Taken before the padding, because Update counts the padding bytes as well.
        const uint64_t bits = bytes_ * 8;
        static constexpr uint8_t kPad[64] = {0x80};
        const size_t have = size_t(bytes_ % 64);
        // Pads to 56 bytes past a block boundary, leaving 8 for the length. With 3 bytes waiting
        // it adds 53; with 60 waiting the length no longer fits, so it adds 60 and runs into a
        // further block. The result lies between 1 and 64, which is why kPad holds 64 bytes.
        Update(kPad, have < 56 ? 56 - have : 120 - have);
        uint8_t len[8];
        for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (8 * i));
        Update(len, 8);
        Md5::Digest d;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) d[size_t(4 * i + k)] = uint8_t(h_[i] >> (8 * k));
        return d;
    }

private:
    // The count must stay between 1 and 31, as a shift by 32 is undefined; the steps below use 4
    // to 23.
    static uint32_t Rotl(uint32_t x, int c) noexcept { return (x << c) | (x >> (32 - c)); }
    // One 64-byte block. The round functions are written so that as much of
    // each step as possible depends only on the older words (c and d, the
    // message word and the constant) and can start before the previous
    // step's result b is ready:
    //   F = d ^ (b & (c ^ d))
    //   G = (~d & c) + (d & b)   (the two parts never share a bit)
    //   H = b ^ (c ^ d)
    //   I = c ^ (b | ~d)
    void Block(const uint8_t* p) noexcept {
        uint32_t m[16];
        // memcpy lets p have any alignment, which matters because Update passes pointers into the
        // caller's data.
        std::memcpy(m, p, sizeof m);  // little-endian words on this platform
        static_assert(std::endian::native == std::endian::little);
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
// A step changes only its first argument. The calls rotate the variable names instead of moving
// values, so the order of the steps and of their arguments is part of the algorithm.
#define DURU_F(a, b, c, d, x, s, k)                 \
    a += (d ^ (b & (c ^ d))) + m[x] + uint32_t(k); \
    a = Rotl(a, s) + b;
#define DURU_G(a, b, c, d, x, s, k)          \
    a += (~d & c) + m[x] + uint32_t(k);     \
    a += d & b;                             \
    a = Rotl(a, s) + b;
#define DURU_H(a, b, c, d, x, s, k)           \
    a += (b ^ (c ^ d)) + m[x] + uint32_t(k); \
    a = Rotl(a, s) + b;
#define DURU_I(a, b, c, d, x, s, k)           \
    a += (c ^ (b | ~d)) + m[x] + uint32_t(k); \
    a = Rotl(a, s) + b;
        // Four rounds of 16 steps, each using every message word once. The word index goes up by 1
        // in the first round, then modulo 16 by 5 from 1, by 3 from 5 and by 7 from 0.
        DURU_F(a, b, c, d, 0, 7, 0xd76aa478) DURU_F(d, a, b, c, 1, 12, 0xe8c7b756)
        DURU_F(c, d, a, b, 2, 17, 0x242070db) DURU_F(b, c, d, a, 3, 22, 0xc1bdceee)
        DURU_F(a, b, c, d, 4, 7, 0xf57c0faf) DURU_F(d, a, b, c, 5, 12, 0x4787c62a)
        DURU_F(c, d, a, b, 6, 17, 0xa8304613) DURU_F(b, c, d, a, 7, 22, 0xfd469501)
        DURU_F(a, b, c, d, 8, 7, 0x698098d8) DURU_F(d, a, b, c, 9, 12, 0x8b44f7af)
        DURU_F(c, d, a, b, 10, 17, 0xffff5bb1) DURU_F(b, c, d, a, 11, 22, 0x895cd7be)
        DURU_F(a, b, c, d, 12, 7, 0x6b901122) DURU_F(d, a, b, c, 13, 12, 0xfd987193)
        DURU_F(c, d, a, b, 14, 17, 0xa679438e) DURU_F(b, c, d, a, 15, 22, 0x49b40821)

        DURU_G(a, b, c, d, 1, 5, 0xf61e2562) DURU_G(d, a, b, c, 6, 9, 0xc040b340)
        DURU_G(c, d, a, b, 11, 14, 0x265e5a51) DURU_G(b, c, d, a, 0, 20, 0xe9b6c7aa)
        DURU_G(a, b, c, d, 5, 5, 0xd62f105d) DURU_G(d, a, b, c, 10, 9, 0x02441453)
        DURU_G(c, d, a, b, 15, 14, 0xd8a1e681) DURU_G(b, c, d, a, 4, 20, 0xe7d3fbc8)
        DURU_G(a, b, c, d, 9, 5, 0x21e1cde6) DURU_G(d, a, b, c, 14, 9, 0xc33707d6)
        DURU_G(c, d, a, b, 3, 14, 0xf4d50d87) DURU_G(b, c, d, a, 8, 20, 0x455a14ed)
        DURU_G(a, b, c, d, 13, 5, 0xa9e3e905) DURU_G(d, a, b, c, 2, 9, 0xfcefa3f8)
        DURU_G(c, d, a, b, 7, 14, 0x676f02d9) DURU_G(b, c, d, a, 12, 20, 0x8d2a4c8a)

        DURU_H(a, b, c, d, 5, 4, 0xfffa3942) DURU_H(d, a, b, c, 8, 11, 0x8771f681)
        DURU_H(c, d, a, b, 11, 16, 0x6d9d6122) DURU_H(b, c, d, a, 14, 23, 0xfde5380c)
        DURU_H(a, b, c, d, 1, 4, 0xa4beea44) DURU_H(d, a, b, c, 4, 11, 0x4bdecfa9)
        DURU_H(c, d, a, b, 7, 16, 0xf6bb4b60) DURU_H(b, c, d, a, 10, 23, 0xbebfbc70)
        DURU_H(a, b, c, d, 13, 4, 0x289b7ec6) DURU_H(d, a, b, c, 0, 11, 0xeaa127fa)
        DURU_H(c, d, a, b, 3, 16, 0xd4ef3085) DURU_H(b, c, d, a, 6, 23, 0x04881d05)
        DURU_H(a, b, c, d, 9, 4, 0xd9d4d039) DURU_H(d, a, b, c, 12, 11, 0xe6db99e5)
        DURU_H(c, d, a, b, 15, 16, 0x1fa27cf8) DURU_H(b, c, d, a, 2, 23, 0xc4ac5665)

        DURU_I(a, b, c, d, 0, 6, 0xf4292244) DURU_I(d, a, b, c, 7, 10, 0x432aff97)
        DURU_I(c, d, a, b, 14, 15, 0xab9423a7) DURU_I(b, c, d, a, 5, 21, 0xfc93a039)
        DURU_I(a, b, c, d, 12, 6, 0x655b59c3) DURU_I(d, a, b, c, 3, 10, 0x8f0ccc92)
        DURU_I(c, d, a, b, 10, 15, 0xffeff47d) DURU_I(b, c, d, a, 1, 21, 0x85845dd1)
        DURU_I(a, b, c, d, 8, 6, 0x6fa87e4f) DURU_I(d, a, b, c, 15, 10, 0xfe2ce6e0)
        DURU_I(c, d, a, b, 6, 15, 0xa3014314) DURU_I(b, c, d, a, 13, 21, 0x4e0811a1)
        DURU_I(a, b, c, d, 4, 6, 0xf7537e82) DURU_I(d, a, b, c, 11, 10, 0xbd3af235)
        DURU_I(c, d, a, b, 2, 15, 0x2ad7d2bb) DURU_I(b, c, d, a, 9, 21, 0xeb86d391)
#undef DURU_F
#undef DURU_G
#undef DURU_H
#undef DURU_I
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
    }

    uint32_t h_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Total bytes taken so far; the remainder by 64 is the number of valid bytes in block_.
    uint64_t bytes_ = 0;
    uint8_t block_[64] = {};
};

// Reads a file through `buffer`, handing each block read to `take`. False when
// the file cannot be opened (or is a folder); a read error throws.
template <class Take>
bool ReadFileThrough(const std::string& path, std::span<uint8_t> buffer, Take&& take) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Closes the descriptor on every way out, including an exception from a failed read or from
    // take.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // A folder can be opened read-only and would fail only at the read, so it is sorted out here
    // as false instead of an exception.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the call before any data arrived, so the read is repeated.
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Could not read file \"" + path + "\"");
        }
        // Zero means the end of the file only if the buffer has room; with an empty one any file
        // would look empty, so callers refuse that first.
        if (n == 0) return true;
        take(buffer.data(), size_t(n));
    }
}

uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
    // crc32_z takes a size_t length, so a large span needs no splitting.
    return static_cast<uint32_t>(crc32_z(crc, p, n));
}

}  // namespace

Md5::Digest Md5::ComputeMd5(std::span<const uint8_t> bytes) noexcept {
    Md5State st;
    st.Update(bytes.data(), bytes.size());
    return st.Final();
}

Md5::Hex Md5::ToHex(const Digest& digest) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    Hex h;
    for (size_t i = 0; i < digest.size(); ++i) {
        // High half first: 0xa5 becomes "a5", and 0x0f keeps its leading zero.
        h[2 * i] = kHex[digest[i] >> 4];
        h[2 * i + 1] = kHex[digest[i] & 15];
    }
    return h;
}

// Unlike ToHex, accepts any length, giving two characters per byte.
std::string Md5::ToMd5(std::span<const uint8_t> digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(digest.size() * 2, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        s[2 * i] = kHex[digest[i] >> 4];
        s[2 * i + 1] = kHex[digest[i] & 15];
    }
    return s;
}

namespace {
std::string Text(const Md5::Digest& d) {
    const Md5::Hex h = Md5::ToHex(d);
    return std::string(h.data(), h.size());
}
}  // namespace

std::string Md5::GetMd5(std::span<const uint8_t> bytes) { return Text(ComputeMd5(bytes)); }

std::string Md5::MD5Encode(std::span<const uint8_t> bytes, int32_t start, int32_t length) {
    // Empty input gives an empty string, not the MD5 of no bytes, and the range is then not
    // checked. A length of 0 within non-empty input does give that MD5.
    if (bytes.empty()) return {};
    if (start < 0 || length < 0 || size_t(start) + size_t(length) > bytes.size())
        throw std::out_of_range("MD5Encode: range " + std::to_string(start) + "+" + std::to_string(length) +
                                " outside " + std::to_string(bytes.size()) + " bytes");
    return Text(ComputeMd5(bytes.subspan(size_t(start), size_t(length))));
}

std::string Md5::MD5Encode(std::string_view text) {
    if (text.empty()) return {};
    return Text(ComputeMd5({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

// Writes out only after the whole file was read; on any false it keeps its old value.
bool Md5::GetFileMd5(const std::string& path, std::span<uint8_t> buffer, Digest& out) {
    if (buffer.empty()) return false;
    Md5State st;
    try {
        if (!ReadFileThrough(path, buffer, [&](const uint8_t* p, size_t n) { st.Update(p, n); })) return false;
    } catch (const std::system_error&) {
        return false;
    }
    out = st.Final();
    return true;
}

std::optional<std::string> Md5::GetFileMd5(const std::string& path) {
    // The calling thread's stack needs room for this buffer.
    uint8_t buffer[kTextFormBuffer];
    Digest d;
    if (!GetFileMd5(path, buffer, d)) return std::nullopt;
    return Text(d);
}

int32_t Md5::GetFileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // A failed query gives 0, the same as an empty file.
    return ec ? 0 : static_cast<int32_t>(static_cast<uint32_t>(size));
}

uint32_t Md5::GetCrc32Int(std::span<const uint8_t> bytes) { return Crc(0, bytes.data(), bytes.size()); }

// Exceptions end in the log, not at the caller. A file that cannot be opened gives 0, and a read
// error midway gives the CRC of the blocks read before it.
uint32_t Md5::GetCrc32Int(const std::string& path, std::span<uint8_t> buffer) {
    uint32_t crc = 0;
    try {
        if (buffer.empty()) throw std::invalid_argument("GetCrc32Int: empty read buffer");
        // Checked ahead so that the log can name a folder; ReadFileThrough returns the same false
        // for a folder and a failed open.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw std::runtime_error("\"" + path + "\" is a folder");
        if (!ReadFileThrough(path, buffer, [&](const uint8_t* p, size_t n) { crc = Crc(crc, p, n); }))
            throw std::runtime_error("Could not open file \"" + path + "\"");
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    return crc;
}

uint32_t Md5::DefaultCrc32File(const std::string& path) {
    std::vector<uint8_t> buffer(kBlock);
    // Calls the buffer overload, not the path-only one, so an installed reader can fall back on
    // this function without recursion.
    return GetCrc32Int(path, buffer);
}

uint32_t Md5::GetCrc32Int(const std::string& path) {
    // Loaded once, so a change on another thread cannot come between the test and the call.
    Crc32FileReader reader = g_crcReader.load(std::memory_order_acquire);
    return reader ? reader(path) : DefaultCrc32File(path);
}

// The text is decimal, not hex.
std::string Md5::GetCrc32(const std::string& path) { return std::to_string(GetCrc32Int(path)); }

// Passing null brings back the default reader. The release store pairs with the acquire load in
// GetCrc32Int, so what was written before installing is visible to the reader.
void Md5::SetCrc32FileReader(Crc32FileReader reader) noexcept { g_crcReader.store(reader, std::memory_order_release); }

}  // namespace BF

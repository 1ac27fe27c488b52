#include "core/util/Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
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

std::atomic<Md5::Crc32FileReader> g_crcReader{nullptr};

// MD5 as published (RFC 1321), on 64-byte blocks, little-endian words.
class Md5State {
public:
    void Update(const uint8_t* p, size_t n) noexcept {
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
        if (n) std::memcpy(block_, p, n);
    }
    Md5::Digest Final() noexcept {
        const uint64_t bits = bytes_ * 8;
        static constexpr uint8_t kPad[64] = {0x80};
        const size_t have = size_t(bytes_ % 64);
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
    static uint32_t Rotl(uint32_t x, int c) noexcept { return (x << c) | (x >> (32 - c)); }
    void Block(const uint8_t* p) noexcept {
        static constexpr uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                   uint32_t(p[4 * i + 3]) << 24;
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
        auto step = [&](uint32_t f, int i, int g) {
            const uint32_t t = d;
            d = c;
            c = b;
            b = b + Rotl(a + f + K[i] + m[g], S[i / 16][i % 4]);
            a = t;
        };
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
#pragma GCC unroll 16
        for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) % 16);
#pragma GCC unroll 16
        for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) % 16);
#pragma GCC unroll 16
        for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) % 16);
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
    }

    uint32_t h_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t bytes_ = 0;
    uint8_t block_[64] = {};
};

// Reads a file through `buffer`, handing each block read to `take`. False when
// the file cannot be opened (or is a folder); a read error throws.
template <class Take>
bool ReadFileThrough(const std::string& path, std::span<uint8_t> buffer, Take&& take) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Could not read file \"" + path + "\"");
        }
        if (n == 0) return true;
        take(buffer.data(), size_t(n));
    }
}

uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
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
        h[2 * i] = kHex[digest[i] >> 4];
        h[2 * i + 1] = kHex[digest[i] & 15];
    }
    return h;
}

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
    uint8_t buffer[kTextFormBuffer];
    Digest d;
    if (!GetFileMd5(path, buffer, d)) return std::nullopt;
    return Text(d);
}

int32_t Md5::GetFileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<int32_t>(static_cast<uint32_t>(size));
}

uint32_t Md5::GetCrc32Int(std::span<const uint8_t> bytes) { return Crc(0, bytes.data(), bytes.size()); }

uint32_t Md5::GetCrc32Int(const std::string& path, std::span<uint8_t> buffer) {
    uint32_t crc = 0;
    try {
        if (buffer.empty()) throw std::invalid_argument("GetCrc32Int: empty read buffer");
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
    return GetCrc32Int(path, buffer);
}

uint32_t Md5::GetCrc32Int(const std::string& path) {
    Crc32FileReader reader = g_crcReader.load(std::memory_order_acquire);
    return reader ? reader(path) : DefaultCrc32File(path);
}

std::string Md5::GetCrc32(const std::string& path) { return std::to_string(GetCrc32Int(path)); }

void Md5::SetCrc32FileReader(Crc32FileReader reader) noexcept { g_crcReader.store(reader, std::memory_order_release); }

}  // namespace BF

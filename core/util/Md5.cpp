#include "core/util/Md5.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/log/Log.h"

namespace BF {

namespace {

constexpr size_t kBlock = 1 << 20;

std::atomic<Md5::Crc32FileReader> g_crcReader{nullptr};

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

Ctx NewMd5() {
    Ctx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 unavailable");
    return ctx;
}

std::string Digest(std::span<const uint8_t> bytes) {
    Ctx ctx = NewMd5();
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), out, &n);
    return Md5::ToMd5({out, n});
}

uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32_z(crc, p, n));
}

}  // namespace

std::string Md5::ToMd5(std::span<const uint8_t> digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(digest.size() * 2, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        s[2 * i] = kHex[digest[i] >> 4];
        s[2 * i + 1] = kHex[digest[i] & 15];
    }
    return s;
}

std::string Md5::GetMd5(std::span<const uint8_t> bytes) { return Digest(bytes); }

std::string Md5::MD5Encode(std::span<const uint8_t> bytes, int32_t start, int32_t length) {
    if (bytes.empty()) return {};
    if (start < 0 || length < 0 || size_t(start) + size_t(length) > bytes.size())
        throw std::out_of_range("MD5Encode: range " + std::to_string(start) + "+" + std::to_string(length) +
                                " outside " + std::to_string(bytes.size()) + " bytes");
    return Digest(bytes.subspan(size_t(start), size_t(length)));
}

std::string Md5::MD5Encode(std::string_view text) {
    if (text.empty()) return {};
    return Digest({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::optional<std::string> Md5::GetFileMd5(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Ctx ctx = NewMd5();
    std::vector<char> buf(kBlock);
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), size_t(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), out, &n);
    return ToMd5({out, n});
}

int32_t Md5::GetFileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<int32_t>(static_cast<uint32_t>(size));
}

uint32_t Md5::GetCrc32Int(std::span<const uint8_t> bytes) { return Crc(0, bytes.data(), bytes.size()); }

uint32_t Md5::DefaultCrc32File(const std::string& path) {
    uint32_t crc = 0;
    try {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("\"" + path + "\" is a folder");
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("Could not open file \"" + path + "\"");
        std::vector<char> buf(kBlock);
        while (in) {
            in.read(buf.data(), std::streamsize(buf.size()));
            if (in.gcount() > 0) crc = Crc(crc, reinterpret_cast<const uint8_t*>(buf.data()), size_t(in.gcount()));
        }
        if (in.bad()) throw std::runtime_error("Could not read file \"" + path + "\"");
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    return crc;
}

uint32_t Md5::GetCrc32Int(const std::string& path) {
    Crc32FileReader reader = g_crcReader.load(std::memory_order_acquire);
    return reader ? reader(path) : DefaultCrc32File(path);
}

std::string Md5::GetCrc32(const std::string& path) { return std::to_string(GetCrc32Int(path)); }

void Md5::SetCrc32FileReader(Crc32FileReader reader) noexcept { g_crcReader.store(reader, std::memory_order_release); }

}  // namespace BF

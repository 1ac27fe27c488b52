#include "resources/update/UpdateManifest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>

namespace BF {

namespace fs = std::filesystem;

bool UpdateManifest::IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        const std::string_view part = path.substr(at, slash == std::string_view::npos ? slash : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        at = slash + 1;
    }
}

std::optional<std::string> UpdateManifest::Sha256OfFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(in.gcount())) != 1)
            return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1) return std::nullopt;
    return rt::ModuleSignature::Hex(std::span<const uint8_t>(digest, n));
}

std::optional<UpdateManifest> UpdateManifest::Parse(std::string_view text, std::string& error) {
    if (text.size() > kMaxTextBytes) {
        error = "the manifest is larger than " + std::to_string(kMaxTextBytes) + " bytes";
        return std::nullopt;
    }
    UpdateManifest m;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            error = "line " + std::to_string(line) + " of the manifest is cut short";
            return std::nullopt;
        }
        const std::string_view l = text.substr(0, end);
        text.remove_prefix(end + 1);
        const size_t t1 = l.find('\t'), t2 = t1 == std::string_view::npos ? t1 : l.find('\t', t1 + 1);
        const auto bad = [&](const char* why) {
            error = "line " + std::to_string(line) + " of the manifest " + why;
            return std::nullopt;
        };
        if (t2 == std::string_view::npos) return bad("has not three fields");
        const std::string_view digest = l.substr(0, t1), size = l.substr(t1 + 1, t2 - t1 - 1),
                               path = l.substr(t2 + 1);
        if (digest.size() != 64 ||
            !std::all_of(digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            return bad("has no SHA-256");
        Entry e;
        e.sha256 = std::string(digest);
        const auto [p, ec] = std::from_chars(size.data(), size.data() + size.size(), e.size);
        if (ec != std::errc() || p != size.data() + size.size() || e.size < 0) return bad("has no size");
        if (!IsSafePath(path)) return bad("names a path outside its folder");
        if (m.entries.size() >= kMaxEntries) return bad("passes the entry limit");
        if (!m.entries.emplace(std::string(path), std::move(e)).second) return bad("names a file twice");
    }
    return m;
}

std::string UpdateManifest::ToText() const {
    std::string out;
    for (const auto& [path, e] : entries) out += e.sha256 + "\t" + std::to_string(e.size) + "\t" + path + "\n";
    return out;
}

std::optional<UpdateManifest> UpdateManifest::Verify(std::span<const uint8_t> signedBytes,
                                                     const rt::ModuleSignature::PublicKey& key, std::string& error) {
    std::span<const uint8_t> text;
    if (!rt::ModuleSignature::Verify(signedBytes, key, text, error)) {
        error = "the manifest's signature does not hold: " + error;
        return std::nullopt;
    }
    return Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), error);
}

std::optional<UpdateManifest> UpdateManifest::OfFolder(const std::string& folder, std::string& error) {
    UpdateManifest m;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = fs::relative(it->path(), folder, ec).generic_string();
        if (ec || !IsSafePath(path)) continue;
        const auto digest = Sha256OfFile(it->path().string());
        if (!digest) {
            error = "cannot read " + it->path().string();
            return std::nullopt;
        }
        m.entries[path] = {*digest, int64_t(it->file_size(ec))};
    }
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return std::nullopt;
    }
    return m;
}

bool UpdateManifest::Check(std::string_view path, const std::string& file, std::string& error) const {
    const auto it = entries.find(std::string(path));
    if (it == entries.end()) {
        error = std::string(path) + " is not in the manifest";
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        error = std::string(path) + " is missing";
        return false;
    }
    if (int64_t(size) != it->second.size) {
        error = std::string(path) + " has " + std::to_string(size) + " bytes, the manifest " +
                std::to_string(it->second.size);
        return false;
    }
    const auto digest = Sha256OfFile(file);
    if (!digest || *digest != it->second.sha256) {
        error = std::string(path) + (digest ? " differs from the manifest's SHA-256" : " cannot be read");
        return false;
    }
    return true;
}

bool UpdateManifest::Matches(const std::string& folder, std::string& error) const {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    for (const auto& [path, e] : entries)
        if (!Check(path, base + path, error)) return false;
    return true;
}

}  // namespace BF

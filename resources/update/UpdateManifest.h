#pragma once
// The signed manifest of a desktop build folder: the SHA-256 and size of
// every file the client folder must hold, signed with the build's
// module-signing key (the same Ed25519 signature hot modules carry). The
// launcher trusts a downloaded file only when its digest is the manifest's,
// and starts the client only from a folder that matches a verified manifest.
//
// Text form (before signing), one file a line, sorted by path:
//   <sha256 hex>\t<size>\t<path relative to the folder, "/" separated>\n
//
//   std::string error;
//   auto m = BF::UpdateManifest::Verify(bytes, rt::ModuleSignature::BuildKey(), error);
//   if (m && m->Matches(clientFolder, error)) ... start the client ...
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ModuleSignature.h"

namespace BF {

class UpdateManifest {
public:
    static constexpr const char* kFileName = "manifest.sig";
    // At most this many entries and this many bytes of text.
    static constexpr size_t kMaxEntries = 100000;
    static constexpr size_t kMaxTextBytes = 16u << 20;

    struct Entry {
        std::string sha256;  // lower-case hex
        int64_t size = 0;
    };
    std::map<std::string, Entry> entries;

    // The signed bytes checked against `key`, then the text parsed; none,
    // with the reason, for a bad signature or a text that does not parse.
    static std::optional<UpdateManifest> Verify(std::span<const uint8_t> signedBytes,
                                                const rt::ModuleSignature::PublicKey& key,
                                                std::string& error);
    // The manifest of every regular file below `folder` (tools).
    static std::optional<UpdateManifest> OfFolder(const std::string& folder, std::string& error);
    std::string ToText() const;
    static std::optional<UpdateManifest> Parse(std::string_view text, std::string& error);

    // Whether `file` has the entry's size and digest ("" path: not listed).
    bool Check(std::string_view path, const std::string& file, std::string& error) const;
    // Whether every listed file below `folder` is there with its size and
    // digest; the error names the first failing file in path order. Each file
    // is read once, on several threads for a long list; `crc32s`, when given,
    // receives the CRC-32 of every file checked, from the same read.
    bool Matches(const std::string& folder, std::string& error,
                 std::map<std::string, uint32_t>* crc32s = nullptr) const;
    // Threads Matches reads on at most; 0: by the machine's cores.
    static inline std::atomic<int> readers{0};

    // The SHA-256 of a file in lower-case hex; none when it cannot be read.
    static std::optional<std::string> Sha256OfFile(const std::string& file);
    // A relative path that stays inside its folder: not empty, not absolute,
    // no "..", "." or empty part, no "\" and no NUL.
    static bool IsSafePath(std::string_view path);
};

}  // namespace BF

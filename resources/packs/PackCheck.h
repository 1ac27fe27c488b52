#pragma once
// Checking a pack archive's bytes against the CRC-32s of its "crc32" entry
// (the merge writes one value per other entry), so a pack damaged on disk or
// a merge that wrote damaged bytes is found before its files are used.
#include <optional>
#include <string>

namespace BF {

class Archive;

class PackCheck {
public:
    // The first entry whose bytes do not give the CRC-32 stored for it, as
    // "entry <name>: stored crc32 <a>, read <b>" (or why the pack cannot be
    // read); none when every entry matches or the pack stores no CRC-32s.
    // `archive` must have read its table (InitDefault).
    static std::optional<std::string> Verify(const Archive& archive);
    // The same for a pack file; a table that cannot be read is a failure.
    static std::optional<std::string> VerifyFile(const std::string& file);
};

}  // namespace BF

#pragma once
// The program-version table: per channel, the program version on offer with
// its download address, a text and the package's MD5; and one such entry,
// also the value type of the server info's program table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/util/Version.h"

namespace BF {

class ProgramVersion {
public:
    struct Data {
        std::optional<Version> version;
        std::string url;
        std::string text;
        std::string md5;
        // The downloaded package in the update folder: md5 + ".apk", or the
        // version + ".apk" when md5 is empty.
        std::string GetLocalFile() const;
    };

    // Rows "channel \t version \t url \t text \t md5" ("0" as the version is
    // the program's own). The first row of the channel whose version is the
    // program's own wins at once; otherwise the channel's last row. False
    // (and `d` none) when the channel has no row.
    static bool Load(std::span<const uint8_t> bytes, const std::string& channel, std::optional<Data>& d);
};

}  // namespace BF

#pragma once
// The patches the server offers (the server info's patch list) and the
// choice of those newer than a local version.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Version.h"

namespace BF {

class PatchVersionCheck {
public:
    struct Data {
        std::string type;                // the patch set it belongs to
        std::optional<Version> version;  // the resource version it brings
        std::string url;
        uint32_t crc32 = 0;  // of the download; 0: not checked
        int32_t size = 0;    // download size in bytes
        bool isZip = false;  // a zip holding the archive
        // "type:{0} version:{1} url:{2} crc32:{3} size:{4} isZip:{5}"
        std::string ToString() const;
    };

    // Appends the server's patches of `type` newer than `current` (all of the
    // type when `current` is none), in list order, then sorts by ascending
    // version when two or more were added. A patch without a version counts
    // older than any version: it is never newer than a given `current`.
    static void Load(const std::optional<Version>& current, std::vector<Data>& datas, const std::string& type);
    // The same over a given list (none: nothing).
    static void Load(const std::optional<Version>& current, std::vector<Data>& datas, const std::string& type,
                     const std::vector<Data>* patchs);
};

}  // namespace BF

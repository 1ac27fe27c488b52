#pragma once
// One comparison of a server folder's "version.txt" with the copy saved
// beside the local file list. The text is one number (the CRC-32 of the
// plain list "filelist.txt") or two separated by a tab (then the CRC-32 of
// the compressed list "filelist.bytes"; 0 means none is offered). Two folders
// are at the same version when their texts are equal character for character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/Routine.h"

namespace BF {

class VersionCheckInfo {
public:
    std::string lv;  // the saved version text
    std::string lf;  // the saved file list
    std::string server_version;
    std::string local_version;
    uint32_t server_filelist_crc32 = 0;
    uint32_t compress_server_filelist_crc32 = 0;
    bool isSameVersion = false;
    std::optional<std::string> error;  // fetching the server text failed
    bool compress() const noexcept { return compress_server_filelist_crc32 != 0; }

    // Fills the fields (the server info's custom value "res_version", when
    // present, stands for the downloaded text). A text that is no number
    // ends the routine with rt::FormatError. The record must outlive the routine.
    rt::Routine Check(std::string serverUrl, std::string localPath, std::string versionFileName,
                      std::string filelistFileName);

    // Without a tab the whole text is the first number and the second is 0;
    // with one, the parts before and after the first tab (blanks allowed
    // around). Raises rt::FormatError for a part that is no number.
    static void InitByCompress(std::string_view text, uint32_t& crc32, uint32_t& compress_crc32);
};

}  // namespace BF

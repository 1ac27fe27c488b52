/*
 * Check obtains the server's version text, from the custom value or by download, splits it into
 * checksums through InitByCompress and then compares it with the saved copy. A failed download
 * ends in the error field, while malformed text throws.
 */
#include "resources/update/VersionCheckInfo.h"

#include "core/log/Log.h"
#include "resources/packs/FileSys.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Format.h"
#include "runtime/Number.h"

namespace BF {

void VersionCheckInfo::InitByCompress(std::string_view text, uint32_t& crc32, uint32_t& compress_crc32) {
    auto parse = [](std::string_view part) {
        uint32_t v = 0;
        if (!rt::TryParseUInt32(part, v)) throw rt::FormatError("Input string was not in a correct format.");
        return v;
    };
    const size_t tab = text.find('\t');
    if (tab == std::string_view::npos) {
        crc32 = parse(text);
        compress_crc32 = 0;
        return;
    }
    const std::string_view rest = text.substr(tab + 1);
    // The rest is cut at a second tab, so "12\t34\t56" gives 12 and 34. The first output is
    // already written if the second part throws.
    crc32 = parse(text.substr(0, tab));
    compress_crc32 = parse(rest.substr(0, rest.find('\t')));
}

rt::Routine VersionCheckInfo::Check(std::string serverUrl, std::string localPath, std::string versionFileName,
                                    std::string filelistFileName) {
    std::string text;
    if (auto res = ABServerInfo::current()->GetCustom("res_version")) {
        Log::Warning("使用ABServerInfo配置上资源版本:" + *res);
        text = *res;
    } else {
        // The download is polled, one look per step of the routine, so the caller's thread is not
        // blocked.
        HttpDownRef http = HttpFactory::Down(serverUrl + versionFileName, 0, false);
        while (!http->isDone()) co_yield nullptr;
        if (auto e = http->error()) {
            error = http->url() + " error:" + *e;
            Log::Error(*error);
            co_return;
        }
        const std::vector<uint8_t>* bytes = http->bytes();
        text = bytes ? ABServerInfo::ReadText(*bytes) : std::string();
    }
    server_version = text;
    InitByCompress(text, server_filelist_crc32, compress_server_filelist_crc32);
    lv = localPath + versionFileName;
    lf = localPath + filelistFileName;
    // Both files must exist: a matching version text without its file list does not count as the
    // same version, and local_version then stays empty.
    if (FileSys::Exists(lv) && FileSys::Exists(lf)) {
        local_version = FileSys::ReadAllText(lv);
        if (local_version == server_version) {
            Log::Warning("版本文件与服务器一致!" + server_version);
            isSameVersion = true;
            co_return;
        }
    }
    Log::Warning("版本文件与服务器不一致!服务器版本:" + server_version);
}

}  // namespace BF

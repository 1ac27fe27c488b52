// The file cache: a local folder's list brought up to date with a server's.
#include <filesystem>

#include "core/log/Log.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/PackBuilder.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/FileList.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/VersionCheckInfo.h"
#include "runtime/FileStream.h"
#include "runtime/Format.h"

namespace BF {

namespace {

namespace fs = std::filesystem;

// Names from a list become paths below the folder only when they stay there.
bool SafeName(const std::string& path) {
    // Each callback in Init asks this before it joins a name to localPath, since list names come
    // from outside and end up in deletes.
    if (IsSafeResourcePath(path)) return true;
    Log::Error("FileCache: name \"{0}\" would leave its folder, refused!", path);
    return false;
}

// A delete that throws is logged and dropped, so one stubborn file does not end the update halfway
// through the list.
void DeleteLocal(const std::string& file) {
    try {
        FileCache::FileDelete(file);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

}  // namespace

// The returned number alone cannot show a failure, because an empty file also has CRC-32 0.
// Callers test `stream` instead, as Init does.
uint32_t FileCache::GetStreamAndCrc32(const std::string& file, rt::Ref<rt::Stream>& stream) {
    stream = nullptr;
    try {
        auto fileStream = rt::MakeRef<rt::FileStream>(file, rt::FileMode::Open, rt::FileAccess::Read);
        Crc32 crc;
        std::vector<uint8_t> buffer(1 << 20);
        for (;;) {
            const int32_t n = fileStream->Read(buffer);
            if (n <= 0) break;
            // Only the n bytes just read are hashed; the rest of the buffer may still hold data
            // from an earlier, longer read.
            crc.Update(std::span<const uint8_t>(buffer.data(), size_t(n)));
        }
        // Hashing left the position at the end, and the caller parses this same stream from its
        // start.
        fileStream->Position(0);
        stream = fileStream;
        return crc.Value();
    } catch (const std::exception& e) {
        Log::Exception(e);
        stream = nullptr;
        return 0;
    }
}

// The parameters are taken by value because the coroutine keeps running after the caller's
// arguments may be gone. Each path calls onEnd once, with pointers to locals that are valid only
// during that call; the byte vector is not const, so the callee may move it out.
rt::Routine FileCache::DownHttp(std::string url, uint32_t crc32,
                                std::function<void(std::vector<uint8_t>*, const std::string*)> onEnd) {
    HttpDownRef http = HttpFactory::Down(url, 0, true);
    while (!http->isDone()) co_yield nullptr;
    if (auto e = http->error()) {
        const std::string text = url + " error:" + *e;
        onEnd(nullptr, &text);
        co_return;
    }
    if (http->crc32() != crc32) {
        const std::string text = rt::Format("{0} crc32 error! server crc:{1} downCrc:{2}", url, crc32, http->crc32());
        onEnd(nullptr, &text);
        co_return;
    }
    // A finished download without a buffer is passed on as an empty vector once its CRC-32 has
    // matched.
    std::vector<uint8_t> bytes = http->bytes() ? *http->bytes() : std::vector<uint8_t>();
    onEnd(&bytes, nullptr);
}

// Runs in three stages: the version check, getting the server's list from the local copy or the
// network, then comparing it with currentList. It yields while the check or the download is
// pending, so its locals live in the coroutine frame and the lambdas may refer to them.
rt::Routine FileCache::Init(std::shared_ptr<FileList> currentList, std::string localPath, std::string serverUrl,
                            OnFile onLocalFile, OnFile onServerFile, std::function<void(const std::string&)> onError,
                            std::function<void(bool dirty)> onOk) {
    {
        std::error_code ec;
        if (!fs::is_directory(localPath, ec)) fs::create_directories(localPath, ec);
    }
    VersionCheckInfo vci;
    {
        auto check = vci.Check(serverUrl, localPath, version, filelist);
        while (check.MoveNext()) co_yield nullptr;
    }
    if (vci.error) {
        if (onError) onError(*vci.error);
        co_return;
    }
    const bool compress = vci.compress();
    // The CRC-32 is that of the list as it is sent, so the compressed form has its own. The same
    // number checks both the saved copy and a download.
    const uint32_t expected = compress ? vci.compress_server_filelist_crc32 : vci.server_filelist_crc32;

    std::optional<FileList> serverList;
    // An equal version is not enough: the saved list must also open and match the expected CRC-32.
    // This also catches a run that wrote the new version but never got the list.
    if (vci.isSameVersion) {
        rt::Ref<rt::Stream> copy;
        const uint32_t crc = GetStreamAndCrc32(vci.lf, copy);
        if (copy) {
            if (crc == expected) {
                serverList.emplace();
                if (compress) serverList->InitCompress(*copy);
                else serverList->Init(*copy);
            } else {
                // The parsing calls close the stream themselves, so only a mismatch needs closing
                // here. The same file is deleted and rewritten below, which some platforms refuse
                // while it is open.
                copy->Close();
            }
        }
    }
    if (!serverList) {
        DeleteLocal(vci.lv);
        try {
            FileSys::WriteAllText(vci.lv, vci.server_version);
        } catch (const std::exception& e) {
            Log::Exception(e);
            if (onError) onError(vci.lv + " error:" + e.what());
            co_return;
        }
        const std::string url = serverUrl + (compress ? filelist_zip : filelist);
        std::optional<std::vector<uint8_t>> got;
        std::optional<std::string> failure;
        {
            auto down = DownHttp(url, expected, [&](std::vector<uint8_t>* bytes, const std::string* error) {
                if (bytes) got = std::move(*bytes);
                else failure = error ? *error : std::string("error");
            });
            while (down.MoveNext()) co_yield nullptr;
        }
        if (!got) {
            Log::Error(url + " error:" + failure.value_or(""));
            if (onError) onError(failure.value_or(""));
            co_return;
        }
        DeleteLocal(vci.lf);
        try {
            // The bytes are saved exactly as received, still compressed if they came so, because
            // the next run compares their CRC-32 with the server's.
            FileSys::WriteAllBytes(vci.lf, *got);
        } catch (const std::exception& e) {
            // The list is still used from memory; the next run downloads it again.
            Log::Exception(e);
        }
        serverList.emplace();
        rt::MemoryStream stream{std::span<const uint8_t>(*got)};
        if (compress) serverList->InitCompress(stream);
        else serverList->Init(stream);
    }

    bool dirty = false;
    currentList->Compare(
        *serverList,
        [&](const FileList::Entry& local, const FileList::Entry& server) {
            if (!SafeName(local.first)) return;
            const std::string file = localPath + local.first;
            int64_t length = -1;
            // Both records must agree and the file must have the recorded length; its contents are
            // not hashed here. A file recorded with 100 bytes but holding 60 on disk is therefore
            // fetched again.
            const bool same = local.second->crc32 == server.second->crc32 && local.second->size == server.second->size &&
                              FileSys::GetFileSize(file, length) && length == local.second->size;
            if (same) {
                if (onLocalFile) onLocalFile(local.first, local.second);
                return;
            }
            // The record goes before the new file is fetched, so currentList does not claim a file
            // that is no longer on disk.
            currentList->Remove(local.first);
            DeleteLocal(file);
            if (onServerFile) onServerFile(server.first, server.second);
            dirty = true;
        },
        [&](const FileList::Entry& local) {
            if (!SafeName(local.first)) return;
            currentList->Remove(local.first);
            DeleteLocal(localPath + local.first);
            dirty = true;
        },
        [&](const FileList::Entry& server) {
            if (!SafeName(server.first)) return;
            // A file may lie here without a record in currentList, and its contents are then
            // unknown, so it is cleared before the fetch. The list itself is unchanged, hence
            // dirty stays as it was.
            DeleteLocal(localPath + server.first);
            if (onServerFile) onServerFile(server.first, server.second);
        });
    if (onOk) onOk(dirty);
}

}  // namespace BF

#pragma once
// Step-wise copies (one buffer-full per step) and keyed removal shared by
// the gzip helpers, the patch merge and the patch unzip; and the three steps
// the update applies to one patch set: download with CRC-32 checks (main
// thread), unzip (pool thread) and merge into the set's pack (pool thread).
//
// Files, in the update folder: a download "{type}_{url name}_{crc32}" plus
// ".zip" for a zipped patch; its unzipped archive that name + ".un" (written
// as ".un.temp" and renamed); a merge result named by a hash of the pack path.
#include <atomic>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "resources/packs/OrderedMap.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/IHttpDown.h"
#include "resources/update/PatchVersionCheck.h"
#include "resources/update/VersionUpdateTypes.h"
#include "runtime/BinaryWriter.h"
#include "runtime/Routine.h"
#include "runtime/Stream.h"

namespace BF {

class PatchUnite;

class VersionUpdate_PatchInfoCheck {
public:
    // A step's record; Error stores the text and calls on_error with it.
    struct InfoBase {
        std::optional<std::string> error;
        std::function<void(const std::string&)> on_error;
        void Error(const std::string& text) {
            error = text;
            if (on_error) on_error(text);
        }
        bool isError() const noexcept { return error.has_value(); }
    };
    struct DownInfo : InfoBase {
        int32_t currentPatchIndex = 0;  // 1-based
        std::optional<PatchVersionCheck::Data> currentPack;
        HttpDownRef currentHttpDown;
        // Bytes the set's finished patches hold (as received, not as the
        // server's sizes say; a patch kept from an earlier run by its size).
        int64_t receivedBefore = 0;
        // Bytes of the set fetched so far: the patches before the current
        // one and what the running download holds, as actually received.
        int64_t GetCurrentSize(const std::vector<PatchVersionCheck::Data>& patchs) const;
    };
    struct UnpackInfo : InfoBase {
        int32_t currentPatchIndex = 0;
        std::optional<PatchVersionCheck::Data> currentPack;
        std::shared_ptr<DecormpressInfo> decormpressInfo;
    };
    struct PatchUniteInfo : InfoBase {
        std::shared_ptr<PatchUnite> pu;
    };

    static constexpr size_t UnzipBufferSize = 512 * 1024;

    static rt::Routine DownPatching(std::shared_ptr<PatchInfo> patchInfo, std::shared_ptr<DownInfo> info);
    static rt::Routine Unpacking(std::shared_ptr<PatchInfo> patchInfo, std::shared_ptr<UnpackInfo> info);
    static rt::Routine UnitePatch(std::shared_ptr<PatchInfo> patchInfo, std::shared_ptr<PatchUniteInfo> info);
    static int64_t GetTotalSize(const PatchInfo& patchInfo);
    static std::string CheckUnFile(const std::string& file) { return file + ".un"; }
    // The download's file name in the update folder; none (logged) when the
    // URL's name part or the type would not stay one name in that folder.
    static std::optional<std::string> DownFileName(const std::string& type, const PatchVersionCheck::Data& patch);
    // Utility.GetUpdateTempPath: the temporary folder + "UpdateTemp/" + name.
    static std::string GetUpdateTempPath(const std::string& name);

    // Removes every entry for which isRemove(key, value) is true (keys
    // gathered first); returns how many were removed.
    template <class V, class F>
    static int32_t RemoveByKey(OrderedMap<V>& map, F&& isRemove) {
        std::vector<std::string> keys;
        map.ForEach([&](const std::string& key, const V& value) {
            if (isRemove(key, value)) keys.push_back(key);
        });
        for (const std::string& key : keys) map.Remove(key);
        return int32_t(keys.size());
    }

    // Each step reads up to the buffer's length, writes it, flushes and
    // yields; a read of 0 ends. A failure calls `error` and is rethrown.
    // The caller keeps `bytes` alive while the routine runs.
    static rt::Routine CopyStream(rt::Ref<rt::Stream> source, rt::Ref<rt::Stream> dst, std::span<uint8_t> bytes,
                                  std::shared_ptr<Crc32> crc32, std::function<void()> error);
    static rt::Routine CopyStream(rt::Ref<rt::Stream> source, rt::Ref<rt::Stream> dst, std::span<uint8_t> bytes,
                                  std::function<void()> error);
    static rt::Routine CopyStream(rt::Ref<rt::Stream> source, std::shared_ptr<rt::BinaryWriter> writer,
                                  std::span<uint8_t> bytes, std::function<void()> error);

private:
    static rt::Routine DecompressZip(std::string file, std::string unfile, std::span<uint8_t> zip_bytes,
                                     std::shared_ptr<DecormpressInfo> info, std::function<void()> error);
};

}  // namespace BF

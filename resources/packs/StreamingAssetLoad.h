#pragma once
// The application's built-in files (engine::BuiltinFiles: the package folder
// or package zip, then the install-time asset pack "split_assetPack.apk"
// beside it). A file stored without compression is handed out in place as
// (file path, offset); any other is copied into memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

// The index of the zip files behind the built-in files, searched in the
// order added. Names are full entry names ("assets/...").
class ZipPack {
public:
    static constexpr const char* suffix = ".awb";
    static constexpr const char* DefaultName = "Data.awb";
    static constexpr const char* FullName = "FullData.awb";
    static constexpr const char* patchname = "patchs.awb";
    static constexpr const char* patchsuffix = ".wp";
    static constexpr const char* Microend = "Microend.awb";

    struct Pack {
        std::string path;
        bool assetPack = false;  // the install-time asset pack, else the package
    };
    std::vector<Pack> packs;

    // The package (as engine::BuiltinFiles holds it) or an asset pack beside
    // it; a failure logs "AssetZip.init error file:{0}!" and adds nothing.
    void Add(const std::string& filepath, const std::string& password);
    // The entry's stream from the first pack that has it; none logs
    // "FindFileStream:{name} not find!".
    rt::Ref<rt::Stream> FindFileStream(const std::string& file) const;
    bool TryGetFileStream(const std::string& file, rt::Ref<rt::Stream>& stream) const;
    bool hasExist(const std::string& file) const;
    // Whether the entry lies stored in a file, and where.
    bool TryGetWindow(const std::string& file, std::string& path, int32_t& offset) const;
    void EachAllFile(const std::function<void(const std::string&)>& fun) const;
    void Release();
};

class StreamingAssetLoad {
public:
    static constexpr const char* asset_pack_name = "split_assetPack.apk";

    static void Init();
    static void Release();
    static bool IsExistFile(const std::string& file);
    // True with the file and offset of a stored entry; a missing entry is logged.
    static bool GetFile(const std::string& file, std::string& dstfile, int32_t& offset);
    static bool TryGetFile(const std::string& file, std::string& dstfile, int32_t& offset);
    // A stream of the file's content, or null (logged).
    static rt::Ref<rt::Stream> GetFile(const std::string& file);
    static bool TryGetStream(const std::string& file, rt::Ref<rt::Stream>& stream);
    static bool TryGetBytes(const std::string& file, std::vector<uint8_t>& bytes);
    static bool GetFileBytes(const std::string& file, std::vector<uint8_t>& bytes);
    // The whole content, or none (logged).
    static std::optional<std::vector<uint8_t>> GetFileBytes(const std::string& file);
    static void EachAllFile(const std::function<void(const std::string&)>& fun);

private:
    static std::shared_ptr<ZipPack> ApkFile();
};

}  // namespace BF

#pragma once
// The process-wide resource set: a relative file name -> a disk file, offset
// and length, or a read-only stream over those bytes, answered by one reader
// (IPackRead) chosen by how the set was built.
//
// The current set (Instance) is shared and swapped whole under a small lock,
// so a thread polling the set while another rebuilds it sees the old set,
// none, or the finished new one. The static lookups without a set or reader
// give null, false or 0 (the asynchronous Find calls back with none, 0, 0).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Version.h"
#include "resources/packs/Archive.h"
#include "resources/packs/IPackRead.h"
#include "runtime/Routine.h"
#include "runtime/TypeErrors.h"

namespace BF {

// The version entry "resoruce_config" of a pack.
class ResourceConfig {
public:
    static constexpr const char* filename = "resoruce_config";
    std::optional<Version> version;
    // The first line of the stream (UTF-8, byte-order mark skipped) as a
    // Version; raises for a line that is not one.
    void Load(rt::Stream& reader);
    void Load(std::string_view text);
};

class ResourcesPack {
public:
    // The current reader and version entry (none until an initialisation).
    std::shared_ptr<IPackRead> packRead() const;
    std::shared_ptr<const ResourceConfig> config() const;
    // Both at once, as one initialisation left them.
    struct State {
        std::shared_ptr<IPackRead> packRead;
        std::shared_ptr<const ResourceConfig> config;
    };
    State state() const;
    bool isVaild() const { return packRead() != nullptr; }

    // The process-wide set; null before the first initialisation and after Release.
    static std::shared_ptr<ResourcesPack> Instance();
    static std::shared_ptr<ResourcesPack> Current() { return Instance(); }
    static bool IsVaild() { return Instance() != nullptr; }

    static std::string microend_patch_file();     // LocalBasePath + "microend_patch.wp"
    static std::string microend_firstpack_file();  // LocalBasePath + "first_pack.awb"

    // Lookups through the current reader.
    static rt::Ref<rt::Stream> FindBaseStream(const std::string& file);
    static rt::Ref<rt::Stream> FindBaseStream(const std::string& file, int32_t& lenght);
    static std::optional<std::string> Find(const std::string& file, int32_t& offset, int32_t& lenght);
    static void Find(const std::string& file, const IPackRead::OnLoadEnd& onloadEnd);
    static bool IsExistFile(const std::string& file);
    static void EachAllFile(const std::function<void(const std::string&)>& files);

    // Builds the set over the full pack and a newer local patch pack; with no
    // pack at all logs "查找内外部资源包失败!" and leaves no set.
    static void InitUnite();
    static void InitExterPath(const std::string& rootpath);
    static void InitEmpty();
    static void Release();
    // Builds the set over the on-demand store (a resumable task): a failed
    // start shows the server info's error box and tries again after its
    // button, with the archive list made anew.
    static rt::Routine InitMicroend();
    // Hot-fix hook: when set, the task it returns runs instead.
    static inline std::function<rt::Routine()> s_InitMicroend;

    static std::unique_ptr<Archive> GetArchiveByStreamingAsset(const std::string& name);
    static std::vector<std::unique_ptr<Archive>> GetDefaultUniteZips();
    static std::vector<std::unique_ptr<Archive>> GetUniteZips();
    static std::vector<std::unique_ptr<Archive>> GetMicroendUniteZips();
    static bool HasPackByStreamingAsset(const std::string& name);
    static bool IsHasDefaultPack() { return HasPackByStreamingAsset(ZipPackNames::DefaultName); }
    static bool IsHasMicroendPack() { return HasPackByStreamingAsset(ZipPackNames::Microend); }
    static std::string GetPatchFile();
    // `name` was found damaged (a module the loader refused): when the local
    // merged pack serves it, that pack is deleted (logged with `why`), so the
    // next update fetches its patches again; gives the deleted path. A
    // built-in or full pack is left alone (none).
    static std::optional<std::string> DeleteDamagedPack(const std::string& name, const std::string& why);
    // Null for a null reader; an empty entry (logged) when the reader has none.
    static std::shared_ptr<const ResourceConfig> LoadResourceConfig(const std::shared_ptr<IPackRead>& packRead);

    // Drops the reader and version entry. The reader is released (its names
    // forgotten) unless another thread still holds it from a lookup; the last
    // holder then frees it.
    void Clear();
    void InitPatchUnite(std::vector<std::unique_ptr<Archive>> patchs);
    void InitExterDirectory(const std::string& filepath);
    void InitEmptyFile();
    // Installs an on-demand store over `archives` (they belong to the store);
    // onEnd(result) runs before the reader is installed. A failed start
    // leaves no reader.
    rt::Routine InitMicroend(std::vector<std::unique_ptr<Archive>> archives, std::string localRoot,
                             std::string serverRoot, std::function<void(bool)> onEnd);

    // The reader as T; none without a reader; raises rt::InvalidCastException
    // when the reader is another kind.
    template <class T>
    std::shared_ptr<T> GetPack() const {
        auto read = packRead();
        if (!read) return nullptr;
        auto pack = std::dynamic_pointer_cast<T>(read);
        if (!pack) throw rt::InvalidCastException("Specified cast is not valid.");
        return pack;
    }

private:
    struct ZipPackNames {
        static constexpr const char* DefaultName = "Data.awb";
        static constexpr const char* Microend = "Microend.awb";
    };
    // Installs both at once; the old reader is released outside the lock.
    State Set(std::shared_ptr<IPackRead> read, std::shared_ptr<const ResourceConfig> config);
    static void Publish(std::shared_ptr<ResourcesPack> set);

    mutable std::mutex mutex_;
    std::shared_ptr<IPackRead> packRead_;
    std::shared_ptr<const ResourceConfig> config_;
};

class PackReadFactory {
public:
    static std::shared_ptr<IPackRead> CreateResUnitePackRead(std::vector<std::unique_ptr<Archive>> zips);
    static std::shared_ptr<IPackRead> CreateExterDirPackRead(const std::string& root);
};

}  // namespace BF

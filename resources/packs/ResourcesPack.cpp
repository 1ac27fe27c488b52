/*
 * Holds the resource set that lookups read from and builds it from packs, a plain folder or an
 * on-demand store. The static lookups take the current set, then its reader, and answer "not
 * found" while either is missing. One global lock guards the current set, and a lock in each set
 * guards its reader and version; both are held just to copy or swap pointers, so loading runs
 * outside them. The static Init calls release the old set first, then gather packs, make a reader
 * and load the version.
 */
#include "resources/packs/ResourcesPack.h"

#include <filesystem>

#include "core/log/Log.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/PackCheck.h"
#include "resources/packs/ResUnite.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/CheckVersion.h"

namespace BF {

namespace fs = std::filesystem;

namespace {

// Guards the pointer below, not the set it points to. One thread cannot lock it twice, so
// Instance, Publish and Release must not be called while it is held.
std::mutex g_instanceMutex;
std::shared_ptr<ResourcesPack> g_instance;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::unique_ptr<Archive> OpenArchive(const std::string& file) {
    auto archive = std::make_unique<Archive>(file, 0);
    archive->InitDefault();
    return archive;
}

}  // namespace

// ---------------------------------------------------------------------------
// ResourceConfig

void ResourceConfig::Load(rt::Stream& reader) { Load(ReadFirstLine(reader)); }

// Keeps the first line without a UTF-8 byte order mark: a marked "1.2.3\r\nmore" leaves "1.2.3".
// Without a line break find_first_of gives npos and the whole text stays.
void ResourceConfig::Load(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    text = text.substr(0, text.find_first_of("\r\n"));
    version = Version(text);
}

// ---------------------------------------------------------------------------
// The current set

std::shared_ptr<ResourcesPack> ResourcesPack::Instance() {
    std::lock_guard lock(g_instanceMutex);
    return g_instance;
}

void ResourcesPack::Publish(std::shared_ptr<ResourcesPack> set) {
    std::shared_ptr<ResourcesPack> old;
    {
        std::lock_guard lock(g_instanceMutex);
        old = std::move(g_instance);
        g_instance = std::move(set);
    }
    // `old` goes away here, outside the lock.
}

std::shared_ptr<IPackRead> ResourcesPack::packRead() const {
    std::lock_guard lock(mutex_);
    return packRead_;
}

std::shared_ptr<const ResourceConfig> ResourcesPack::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

// Copies both under one lock, so reader and version belong together; separate calls to packRead()
// and config() could straddle a Set.
ResourcesPack::State ResourcesPack::state() const {
    std::lock_guard lock(mutex_);
    return {packRead_, config_};
}

// Hands the old pair back because dropping the last reference here would run the reader's
// destructor under the lock. A caller that ignores the result destroys it at the end of its own
// statement.
ResourcesPack::State ResourcesPack::Set(std::shared_ptr<IPackRead> read, std::shared_ptr<const ResourceConfig> config) {
    State old;
    {
        std::lock_guard lock(mutex_);
        old.packRead = std::exchange(packRead_, std::move(read));
        old.config = std::exchange(config_, std::move(config));
    }
    return old;  // released by the caller, outside the lock
}

std::string ResourcesPack::microend_patch_file() { return ResourcesPath::LocalBasePath() + "microend_patch.wp"; }
std::string ResourcesPack::microend_firstpack_file() { return ResourcesPath::LocalBasePath() + "first_pack.awb"; }
std::string ResourcesPack::GetPatchFile() { return ResourcesPath::LocalBasePath() + "patchs.awb"; }

// ---------------------------------------------------------------------------
// Lookups

namespace {
// Takes the two locks one after the other, not nested. The returned pointer keeps the reader alive
// through a lookup even when another thread replaces the set, and it raises the use count that
// Clear checks.
std::shared_ptr<IPackRead> CurrentReader() {
    auto set = ResourcesPack::Instance();
    return set ? set->packRead() : nullptr;
}
}  // namespace

rt::Ref<rt::Stream> ResourcesPack::FindBaseStream(const std::string& file) {
    int32_t lenght = 0;
    return FindBaseStream(file, lenght);
}

rt::Ref<rt::Stream> ResourcesPack::FindBaseStream(const std::string& file, int32_t& lenght) {
    lenght = 0;
    auto read = CurrentReader();
    return read ? read->FindBaseStream(file, lenght) : rt::Ref<rt::Stream>();
}

std::optional<std::string> ResourcesPack::Find(const std::string& file, int32_t& offset, int32_t& lenght) {
    offset = lenght = 0;
    auto read = CurrentReader();
    return read ? read->Find(file, offset, lenght) : std::nullopt;
}

void ResourcesPack::Find(const std::string& file, const IPackRead::OnLoadEnd& onloadEnd) {
    auto read = CurrentReader();
    if (read) read->Find(file, onloadEnd);
    else if (onloadEnd) onloadEnd(std::nullopt, 0, 0);
}

bool ResourcesPack::IsExistFile(const std::string& file) {
    auto read = CurrentReader();
    return read && read->IsExistFile(file);
}

void ResourcesPack::EachAllFile(const std::function<void(const std::string&)>& files) {
    if (auto read = CurrentReader()) read->EachAllFile(files);
}

// ---------------------------------------------------------------------------
// Building

void ResourcesPack::Clear() {
    // A lookup still running on another thread holds its own copy, which makes the count at least
    // two; Release is then skipped and the reader goes with its last holder.
    State old = Set(nullptr, nullptr);
    // Detached, so a count of one means no lookup still uses it.
    if (old.packRead && old.packRead.use_count() == 1) old.packRead->Release();
}

void ResourcesPack::InitPatchUnite(std::vector<std::unique_ptr<Archive>> patchs) {
    Clear();
    auto read = PackReadFactory::CreateResUnitePackRead(std::move(patchs));
    std::shared_ptr<const ResourceConfig> config;
    try {
        // Read through the local reader, so lookups get the reader and its version together at the
        // Set below; until then this set finds nothing.
        config = LoadResourceConfig(read);
    } catch (...) {
        Set(read, nullptr);  // the reader stays; the version error reaches the caller
        throw;
    }
    Set(read, config);
}

void ResourcesPack::InitExterDirectory(const std::string& filepath) {
    Clear();
    auto read = PackReadFactory::CreateExterDirPackRead(filepath);
    std::shared_ptr<const ResourceConfig> config;
    try {
        config = LoadResourceConfig(read);
    } catch (...) {
        Set(read, nullptr);
        throw;
    }
    Set(read, config);
}

void ResourcesPack::InitEmptyFile() {
    Clear();
    Set(std::make_shared<EmptyPackRead>(), std::make_shared<ResourceConfig>());
}

// Clears the set itself after detaching it, so code that still holds a pointer to the set finds it
// emptied too.
void ResourcesPack::Release() {
    std::shared_ptr<ResourcesPack> old;
    {
        std::lock_guard lock(g_instanceMutex);
        old = std::move(g_instance);
    }
    if (old) old->Clear();
}

namespace {
// Builds a new set with `init` and makes it current, also when `init` fails
// part way (the error then reaches the caller).
template <class F>
void BuildAndPublish(F&& init) {
    // Filled before it is published, so other threads do not find it half built.
    auto set = std::make_shared<ResourcesPack>();
    try {
        init(*set);
    } catch (...) {
        // Release locks g_instanceMutex itself, so it has to come before the guard below. After a
        // version error the set published here has its reader and a null config.
        ResourcesPack::Release();
        std::lock_guard lock(g_instanceMutex);
        g_instance = set;
        throw;
    }
    std::shared_ptr<ResourcesPack> old;
    {
        std::lock_guard lock(g_instanceMutex);
        old = std::exchange(g_instance, set);
    }
}
}  // namespace

void ResourcesPack::InitUnite() {
    // Comes before GetUniteZips, which may delete the patch pack the old set was reading. When no
    // pack is found, no set is current afterwards.
    Release();
    auto list = GetUniteZips();
    if (list.empty()) {
        Log::Error("查找内外部资源包失败!");
        return;
    }
    BuildAndPublish([&](ResourcesPack& set) { set.InitPatchUnite(std::move(list)); });
}

void ResourcesPack::InitExterPath(const std::string& rootpath) {
    Release();
    BuildAndPublish([&](ResourcesPack& set) { set.InitExterDirectory(rootpath); });
}

void ResourcesPack::InitEmpty() {
    Release();
    BuildAndPublish([](ResourcesPack& set) { set.InitEmptyFile(); });
}

// Each step of this routine drives one step of the store's Init. `onEnd` gets Init's result before
// the reader is set, so it must not count on lookups yet; they work once the routine has run to
// its end. After a failure the set stays without a reader.
rt::Routine ResourcesPack::InitMicroend(std::vector<std::unique_ptr<Archive>> archives, std::string localRoot,
                                       std::string serverRoot, std::function<void(bool)> onEnd) {
    Clear();
    auto store = std::make_shared<MicroendPack>();
    auto info = ABServerInfo::current();
    // For the Smart type without a patch pack on disk this is false whatever the server's flag
    // says; otherwise the flag decides. With the flag on, Smart gives false before the patch file
    // exists and true after.
    const bool isDownAll = info->assetType == ABServerInfo::AssetType::Smart && !FileExists(microend_patch_file())
                               ? false
                               : info->isMicroendDownAll;
    auto result = std::make_shared<bool>(false);
    {
        rt::Routine init = store->Init(isDownAll, std::move(archives), std::move(localRoot), std::move(serverRoot),
                                       [result, onEnd](bool ok) {
                                           *result = ok;
                                           if (onEnd) onEnd(ok);
                                       });
        while (init.MoveNext()) co_yield nullptr;
    }
    if (!*result) co_return;
    std::shared_ptr<IPackRead> read = store;
    std::shared_ptr<const ResourceConfig> config;
    try {
        // A version text from ABServerInfo wins; the version file in the packs is then not read.
        if (auto text = info->GetCustom(ResourceConfig::filename)) {
            auto own = std::make_shared<ResourceConfig>();
            own->Load(*text);
            Log::Warning("使用ABServerInfo当前的资源版本号:" + *text + "!");
            config = own;
        } else {
            config = LoadResourceConfig(read);
        }
    } catch (...) {
        Set(read, nullptr);  // the reader stays; the version error reaches the caller
        throw;
    }
    Set(read, config);
}

rt::Routine ResourcesPack::InitMicroend() {
    // A hook replaces everything below, including the release of the old set and the retry loop.
    if (s_InitMicroend) {
        rt::Routine hook = s_InitMicroend();
        while (hook.MoveNext()) co_yield nullptr;
        co_return;
    }
    auto info = ABServerInfo::current();
    const std::string localRoot = ResourcesPath::MicroendPath();
    const std::string serverRoot = info->microend_url.empty() ? UpdateConfig::microend_url() : info->microend_url;
    // A missing or empty text leaves the flag as it is. "false" in either case and text beginning
    // with 0 turn it off; other text turns it on.
    if (auto words = info->GetCustom("useHashCode"); words && !words->empty()) {
        std::string upper = *words;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        MicroendPack::sIsUseHashCode = !(upper[0] == '0' || upper == "FALSE");
    }
    Release();
    Publish(std::make_shared<ResourcesPack>());
    for (;;) {
        // Fetched again each round, since other code may release or replace the set between steps;
        // the local pointer keeps it alive during Init.
        auto set = Instance();
        if (!set) {
            set = std::make_shared<ResourcesPack>();
            Publish(set);
        }
        auto ok = std::make_shared<bool>(false);
        {
            // The archives are opened anew for each attempt, because the call takes ownership of
            // them.
            rt::Routine init = set->InitMicroend(GetMicroendUniteZips(), localRoot, serverRoot,
                                                 [ok](bool result) { *ok = result; });
            while (init.MoveNext()) co_yield nullptr;
        }
        if (*ok) co_return;
        // After the box the loop tries again; it ends only by success or an exception.
        rt::Routine box = MicroendPack::AskBox(info->errorTitle, info->errorContent, info->errorBtn);
        while (box.MoveNext()) co_yield nullptr;
    }
}

// Gives null without a reader, a default config when the version file is missing, and otherwise
// the parsed file. A parse error is passed on after the stream is closed.
std::shared_ptr<const ResourceConfig> ResourcesPack::LoadResourceConfig(const std::shared_ptr<IPackRead>& packRead) {
    if (!packRead) return nullptr;
    int32_t lenght = 0;
    auto stream = packRead->FindBaseStream(ResourceConfig::filename, lenght);
    if (!stream) {
        Log::Error("资源包当中没有包含版本文件!");
        return std::make_shared<ResourceConfig>();
    }
    auto config = std::make_shared<ResourceConfig>();
    try {
        config->Load(*stream);
    } catch (...) {
        stream->Close();
        throw;
    }
    stream->Close();
    return config;
}

// ---------------------------------------------------------------------------
// Which packs

std::unique_ptr<Archive> ResourcesPack::GetArchiveByStreamingAsset(const std::string& name) {
    std::string path;
    int32_t offset = 0;
    try {
        // An asset is either one pack file, read from the given offset, or a folder of loose files
        // with a list. The pack file wins when both exist.
        if (StreamingAssetLoad::TryGetFile(name, path, offset)) {
            auto archive = std::make_unique<Archive>(path, offset);
            archive->InitDefault();
            return archive;
        }
        const std::string listName = name + "/" + Archive::archive_item_file;
        rt::Ref<rt::Stream> stream;
        if (!StreamingAssetLoad::TryGetStream(listName, stream)) return nullptr;
        auto list = std::make_shared<FileList>();
        list->Init(*stream);
        // Captures `name` by copy because the archive calls this after the function has returned.
        // The size stays 0 here; ResUnite writes the list's size over it.
        return std::make_unique<Archive>(list, [name](const std::string& file) -> std::optional<detail::Res> {
            std::string dst;
            int32_t at = 0;
            if (!StreamingAssetLoad::GetFile(name + "/" + file, dst, at)) return std::nullopt;
            return detail::Res{dst, at, 0};
        });
    } catch (const std::exception& e) {
        Log::Exception(e);
        return nullptr;
    }
}

bool ResourcesPack::HasPackByStreamingAsset(const std::string& name) {
    return StreamingAssetLoad::IsExistFile(name) ||
           StreamingAssetLoad::IsExistFile(name + "/" + Archive::archive_item_file);
}

std::vector<std::unique_ptr<Archive>> ResourcesPack::GetDefaultUniteZips() {
    std::vector<std::unique_ptr<Archive>> list;
    list.reserve(2);
    // At most one pack comes back: "FullData.awb" is tried only when there is no built-in one.
    if (auto builtin = GetArchiveByStreamingAsset(ZipPackNames::DefaultName)) {
        list.push_back(std::move(builtin));
        return list;
    }
    const std::string full = ResourcesPath::LocalBasePath() + "FullData.awb";
    if (!FileExists(full)) {
        Log::Error("查找内部资源包失败!");
        return list;
    }
    try {
        list.push_back(OpenArchive(full));
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    return list;
}

std::vector<std::unique_ptr<Archive>> ResourcesPack::GetUniteZips() {
    // The built-in pack goes first and the patch last, because ResUnite lets later packs hide
    // earlier ones.
    auto list = GetDefaultUniteZips();
    const std::string patch = GetPatchFile();
    if (FileExists(patch)) {
        std::unique_ptr<Archive> archive;
        try {
            archive = OpenArchive(patch);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
        if (archive) {
            // The tests run from cheap to costly: a version exists, it is newer than the built-in
            // one, and last the full read for the CRCs. With a built-in 1.5, a patch of 1.4 or 1.5
            // is deleted and 1.6 goes on to the CRC check. Without a built-in version nothing is
            // compared. Each deleting branch closes the archive before it deletes the file.
            if (!archive->current_version()) {
                Log::Error("外部包没有版本文件!删除掉!");
                archive->Close();
                FileCache::FileDelete(patch);
            } else if (!list.empty() && list.back()->current_version() &&
                       *list.back()->current_version() >= *archive->current_version()) {
                archive->Close();
                FileCache::FileDelete(patch);
            } else if (auto damage = PackCheck::Verify(*archive)) {
                // Damaged on disk: deleted like a pack without version, so the
                // update fetches its patches again instead of serving bad bytes.
                Log::Error("ResourcesPack: the pack {0} is damaged ({1}), deleted!", patch, *damage);
                archive->Close();
                FileCache::FileDelete(patch);
            } else {
                list.push_back(std::move(archive));
            }
        }
    }
    if (list.empty()) Log::Error("查找内外部资源包失败!");
    return list;
}

std::optional<std::string> ResourcesPack::DeleteDamagedPack(const std::string& name, const std::string& why) {
    int32_t offset = 0, lenght = 0;
    const std::optional<std::string> path = Find(name, offset, lenght);
    const std::string patch = GetPatchFile();
    // Only the patch pack may be deleted, and only when the current set really serves `name` from
    // it; a bad entry from another pack leaves the disk untouched.
    if (!path || *path != patch || !FileExists(patch)) return std::nullopt;
    Log::Error("ResourcesPack: {0} of the pack {1} is damaged ({2}), the pack is deleted!", name, patch, why);
    try {
        FileCache::FileDelete(patch);
    } catch (const std::exception& e) {
        Log::Exception(e);
        return std::nullopt;
    }
    // The path tells the caller that a deletion took place. The current set is not rebuilt here,
    // so its locations still name the deleted file.
    return patch;
}

std::vector<std::unique_ptr<Archive>> ResourcesPack::GetMicroendUniteZips() {
    std::vector<std::unique_ptr<Archive>> list;
    // Built-in packs come first, then the first pack, then the patch. One that is absent or throws
    // on opening is left out, so the list may be empty. Unlike GetUniteZips, this compares no
    // versions or CRCs and deletes nothing.
    for (const char* name : {ZipPackNames::Microend, ZipPackNames::DefaultName})
        if (auto a = GetArchiveByStreamingAsset(name)) list.push_back(std::move(a));
    for (const std::string& file : {microend_firstpack_file(), microend_patch_file()}) {
        if (!FileExists(file)) continue;
        try {
            list.push_back(OpenArchive(file));
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
    Log::Warning("GetMicroendUniteZips:{0}", int32_t(list.size()));
    return list;
}

// ---------------------------------------------------------------------------

std::shared_ptr<IPackRead> PackReadFactory::CreateResUnitePackRead(std::vector<std::unique_ptr<Archive>> zips) {
    return std::make_shared<ResUnite>(std::move(zips));
}

std::shared_ptr<IPackRead> PackReadFactory::CreateExterDirPackRead(const std::string& root) {
    return std::make_shared<DirectoryPackRead>(root);
}

}  // namespace BF

/*
 * Looks up the application's built-in files and hands them out as a file window, a stream or
 * bytes. StreamingAssetLoad puts "assets/" before a relative name and asks one shared ZipPack,
 * which ApkFile() makes on first use; ZipPack strips the prefix again and asks
 * engine::BuiltinFiles. The packs list records what was registered and does not choose where an
 * entry comes from. Release() drops the shared index and takes back its asset pack registration,
 * and a later lookup builds the index again.
 */
#include "resources/packs/StreamingAssetLoad.h"

#include <filesystem>
#include <mutex>

#include "core/log/Log.h"
#include "engine/files/BuiltinFiles.h"
#include "resources/packs/Archive.h"
#include "resources/packs/ResourcesPath.h"

namespace BF {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssets = "assets/";

// The name below "assets/", or none.
std::optional<std::string_view> Inner(const std::string& file) {
    // Compared with case, and a name without the prefix gives none, which the lookups treat as a
    // missing file.
    std::string_view n = file;
    if (n.substr(0, kAssets.size()) != kAssets) return std::nullopt;
    return n.substr(kAssets.size());
}

std::mutex g_mutex;
std::shared_ptr<ZipPack> g_apk;

}  // namespace

// ---------------------------------------------------------------------------
// ZipPack

void ZipPack::Add(const std::string& filepath, const std::string&) {
    // The package is only recorded, as engine::BuiltinFiles already holds it. The empty test keeps
    // an empty path from matching an empty PackagePath().
    if (!filepath.empty() && filepath == engine::BuiltinFiles::PackagePath()) {
        packs.push_back(Pack{filepath, false});
        return;
    }
    std::error_code ec;
    // AddAssetPack comes last, so it is not called for a path that is no regular file. The true
    // flag makes Release() undo this registration.
    if (!filepath.empty() && fs::is_regular_file(filepath, ec) && engine::BuiltinFiles::AddAssetPack(filepath)) {
        packs.push_back(Pack{filepath, true});
        return;
    }
    Log::Error("AssetZip.init error file:{0}!", filepath);
    Log::Exception(std::runtime_error("'" + filepath + "' is not a readable zip file"));
}

bool ZipPack::hasExist(const std::string& file) const {
    auto inner = Inner(file);
    // With no pack recorded, nothing exists here, even if engine::BuiltinFiles could find the
    // name.
    return !packs.empty() && inner && engine::BuiltinFiles::Exists(*inner);
}

bool ZipPack::TryGetFileStream(const std::string& file, rt::Ref<rt::Stream>& stream) const {
    // Cleared first, so a caller's old stream does not survive a failed lookup.
    stream = {};
    if (!hasExist(file)) return false;
    const std::string_view inner = *Inner(file);
    // An entry with a window is read straight from its file. If opening that range raises, the
    // error is logged and the result is false, without falling back to the in-memory copy.
    if (auto w = engine::BuiltinFiles::Window(inner); w && !w->path.empty()) {
        try {
            stream = rt::MakeRef<Archive::PartialInputStream>(w->path, int64_t(w->offset), int64_t(w->length));
            return true;
        } catch (const std::exception& e) {
            Log::Exception(e);
            return false;
        }
    }
    // A compressed entry: its whole content in memory.
    std::vector<uint8_t> bytes;
    if (!engine::BuiltinFiles::ReadAll(inner, bytes)) return false;
    stream = rt::MakeRef<rt::MemoryStream>(std::move(bytes), false);
    return true;
}

rt::Ref<rt::Stream> ZipPack::FindFileStream(const std::string& file) const {
    rt::Ref<rt::Stream> stream;
    if (!TryGetFileStream(file, stream)) Log::Error("FindFileStream:" + file + " not find!");
    return stream;
}

bool ZipPack::TryGetWindow(const std::string& file, std::string& path, int32_t& offset) const {
    path.clear();
    offset = 0;
    if (!hasExist(file)) return false;
    auto w = engine::BuiltinFiles::Window(*Inner(file));
    // The offset is handed out as int32_t, so an entry that starts beyond INT32_MAX is reported as
    // having no window. TryGetFileStream can still serve it, as it keeps 64-bit offsets.
    if (!w || w->path.empty() || w->offset > uint64_t(INT32_MAX)) return false;
    path = w->path;
    offset = int32_t(w->offset);
    return true;
}

void ZipPack::EachAllFile(const std::function<void(const std::string&)>& fun) const {
    bool package = false, assetPack = false;
    for (const Pack& p : packs) (p.assetPack ? assetPack : package) = true;
    std::vector<std::string> names;
    if (package) names = engine::BuiltinFiles::ListPackage();
    if (assetPack) {
        std::vector<std::string> all = engine::BuiltinFiles::List();
        // List() is taken to begin with the package's names, so skipping that many leaves those of
        // the asset pack: with 5 names in all and 3 in the package, the last 2 are added. The min
        // keeps the start within the list if ListPackage() gives more names than List().
        const size_t own = engine::BuiltinFiles::ListPackage().size();
        names.insert(names.end(), all.begin() + std::ptrdiff_t(std::min(own, all.size())), all.end());
    }
    for (const std::string& n : names) fun(std::string(kAssets) + n);
}

void ZipPack::Release() {
    // One RemoveAssetPack for each recorded AddAssetPack. ZipPack has no destructor that does
    // this, so dropping one without Release() leaves the registration behind.
    for (const Pack& p : packs)
        if (p.assetPack) engine::BuiltinFiles::RemoveAssetPack();
    packs.clear();
}

// ---------------------------------------------------------------------------
// StreamingAssetLoad

void StreamingAssetLoad::Init() { ApkFile(); }

std::shared_ptr<ZipPack> StreamingAssetLoad::ApkFile() {
    {
        std::lock_guard lock(g_mutex);
        // The returned shared_ptr keeps the index alive for the caller even if Release() empties
        // g_apk meanwhile.
        if (g_apk) return g_apk;
    }
    // Made and logged without the lock, since log sinks are callers' code;
    // when two threads race, the index published first is kept.
    auto pack = std::make_shared<ZipPack>();
    const std::string package = engine::BuiltinFiles::PackagePath();
    pack->Add(package.empty() ? ResourcesPath::dataPath() : package, "");
    const std::string base = package.empty() ? ResourcesPath::dataPath() : package;
    const size_t slash = base.rfind('/');
    // The asset pack is looked for in the same folder: "/x/base.apk" gives
    // "/x/split_assetPack.apk". Without a slash the bare file name is used.
    const std::string assetPack = (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + asset_pack_name;
    std::error_code ec;
    if (!fs::exists(assetPack, ec)) {
        Log::Warning("没有查找到aab模式下资源包!" + assetPack);
    } else {
        Log::Warning(assetPack + ":初始化aab包当中install-time资源!");
        pack->Add(assetPack, "");
    }
    std::shared_ptr<ZipPack> kept;
    {
        std::lock_guard lock(g_mutex);
        if (!g_apk) g_apk = pack;
        kept = g_apk;
    }
    // This thread lost the race, so its own index is released to take back the asset pack it
    // registered; the published one is returned.
    if (kept != pack) pack->Release();
    return kept;
}

void StreamingAssetLoad::Release() {
    std::shared_ptr<ZipPack> old;
    {
        std::lock_guard lock(g_mutex);
        // Moving leaves g_apk null, so the next ApkFile() call starts afresh. The index is
        // released after the lock is gone, which keeps engine calls out of it.
        old = std::move(g_apk);
    }
    if (old) old->Release();
}

bool StreamingAssetLoad::IsExistFile(const std::string& file) { return ApkFile()->hasExist(std::string(kAssets) + file); }

bool StreamingAssetLoad::TryGetFile(const std::string& file, std::string& dstfile, int32_t& offset) {
    return ApkFile()->TryGetWindow(std::string(kAssets) + file, dstfile, offset);
}

bool StreamingAssetLoad::GetFile(const std::string& file, std::string& dstfile, int32_t& offset) {
    auto apk = ApkFile();
    const std::string full = std::string(kAssets) + file;
    // Only a missing entry is logged here. A compressed one exists but has no window, so it gives
    // false without this message.
    if (!apk->hasExist(full)) Log::Error("FindFileStream:" + full + " not find!");
    return apk->TryGetWindow(full, dstfile, offset);
}

rt::Ref<rt::Stream> StreamingAssetLoad::GetFile(const std::string& file) {
    return ApkFile()->FindFileStream(std::string(kAssets) + file);
}

bool StreamingAssetLoad::TryGetStream(const std::string& file, rt::Ref<rt::Stream>& stream) {
    return ApkFile()->TryGetFileStream(std::string(kAssets) + file, stream);
}

namespace {
bool ReadWhole(const rt::Ref<rt::Stream>& stream, std::vector<uint8_t>& bytes) {
    try {
        // Closed on success only. On an exception the bytes are cleared, so the caller gets no
        // partial content.
        bytes = stream->ReadToEnd();
        stream->Close();
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        bytes.clear();
        return false;
    }
}
}  // namespace

bool StreamingAssetLoad::TryGetBytes(const std::string& file, std::vector<uint8_t>& bytes) {
    bytes.clear();
    rt::Ref<rt::Stream> stream;
    // A missing file gives false without the "not find!" message, unlike the optional-returning
    // GetFileBytes, which goes through GetFile.
    return TryGetStream(file, stream) && ReadWhole(stream, bytes);
}

bool StreamingAssetLoad::GetFileBytes(const std::string& file, std::vector<uint8_t>& bytes) { return TryGetBytes(file, bytes); }

std::optional<std::vector<uint8_t>> StreamingAssetLoad::GetFileBytes(const std::string& file) {
    auto stream = GetFile(file);
    std::vector<uint8_t> bytes;
    if (!stream || !ReadWhole(stream, bytes)) return std::nullopt;
    return bytes;
}

void StreamingAssetLoad::EachAllFile(const std::function<void(const std::string&)>& fun) {
    ApkFile()->EachAllFile([&](const std::string& name) {
        // The prefix is removed again, so a name passed to fun can be given back to the lookups of
        // this class.
        if (auto inner = Inner(name)) fun(std::string(*inner));
    });
}

}  // namespace BF

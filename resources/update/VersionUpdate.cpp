/*
 * Drives one update run as a chain of routines. Run steps Begin, which steps the program check,
 * then has each patch set choose its patches, downloads them, moves to a pool thread, and there
 * unpacks and merges. Progress goes out through atomics, and larger values through members guarded
 * by mutex_. A run finishes by setting done or by reporting an error, and Begin looks at both
 * after the program check. The mode classes at the end supply the patch sets and the work before
 * and after them.
 */
#include "resources/update/VersionUpdate.h"

#include <algorithm>

#include "app/host/ProgramConfig.h"
#include "core/log/Log.h"
#include "core/threads/MagicThread.h"
#include "core/util/Md5.h"
#include "resources/packs/Archive.h"
#include "resources/packs/FileSys.h"
#include "resources/packs/PackBuilder.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/transfer/FileList.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/CheckVersion.h"
#include "resources/update/PatchUnite.h"
#include "resources/update/UpdateText.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"

namespace BF {

namespace {

using Steps = VersionUpdate_PatchInfoCheck;

std::string Text(const std::optional<Version>& v) { return v ? v->ToString() : std::string(); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter because std::tolower is undefined for negative char values.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Swallows any failure, so a file that cannot be deleted does not end the run.
void DeleteQuietly(const std::string& file) {
    try {
        FileCache::FileDelete(file);
    } catch (...) {
    }
}

// The version entry of a pack file; none when it has none or cannot be read.
std::optional<Version> ArchiveVersion(const std::string& file) {
    Archive archive(file, 0);
    archive.InitDefault();
    std::optional<Version> v = archive.current_version();
    archive.Close();
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// PatchInfo

void PatchInfo::Init(int64_t& totalSize) {
    // The hook takes over entirely: filling patchs and localFiles is then its job, and only its
    // returned size is added here.
    if (sInit) {
        totalSize += sInit(*this);
        return;
    }
    patchs.clear();
    if (version_) {
        PatchVersionCheck::Load(version_, patchs, key);
    } else if (FileSys::Exists(file)) {
        // The pack's own version is not read yet, so Load gets none and the selection is made
        // below.
        PatchVersionCheck::Load(std::nullopt, patchs, key);
        if (patchs.empty()) {
            version_ = Version(0, 0, 0, 0);
            DeleteQuietly(file);
            return;
        }
        version_ = ArchiveVersion(file);
        const Version* first = patchs.front().version ? &*patchs.front().version : nullptr;
        if (CompareVersions(version_ ? &*version_ : nullptr, first) < 0) {
            DeleteQuietly(file);
            version_ = Version(0, 0, 0, 0);
        } else {
            // Drop the patches the file already has.
            size_t cut = 0;
            // With patches 1, 2, 3 and a pack at 2, i = 1 matches, cut becomes 2 and only patch 3
            // remains. The search starts at the second patch; a match with the first is handled by
            // the minimum of 1 below.
            for (size_t i = 1; i < patchs.size(); ++i)
                if (patchs[i].version && version_ && *patchs[i].version == *version_) {
                    cut = i + 1;
                    break;
                }
            // No exact match: count the patches older than the pack. Between 2 and 3 that is two,
            // leaving patch 3. At exactly 1 the count is 0, and the minimum of 1 still drops the
            // first patch, which the pack already contains.
            if (cut == 0) {
                for (const auto& p : patchs)
                    if (CompareVersions(p.version ? &*p.version : nullptr, version_ ? &*version_ : nullptr) < 0) ++cut;
                cut = std::max<size_t>(cut, 1);
            }
            patchs.erase(patchs.begin(), patchs.begin() + std::ptrdiff_t(std::min(cut, patchs.size())));
        }
    } else {
        version_ = Version(0, 0, 0, 0);
        PatchVersionCheck::Load(version_, patchs, key);
    }
    // The sum is shared by all sets of a run, and Begin takes a total of 0 to mean that nothing
    // needs updating.
    for (const auto& p : patchs) {
        totalSize += p.size;
        Log::Warning("补丁:{0} {1}", p.url, p.crc32);
    }
    if (!patchs.empty()) {
        localFiles.clear();
        localFiles.reserve(patchs.size());
    }
}

// ---------------------------------------------------------------------------
// VersionUpdate

VersionUpdate::VersionUpdate(std::string channel) : Channel(std::move(channel)) {}
VersionUpdate::~VersionUpdate() = default;

void VersionUpdate::Start() {
    Log::Debug("检测更新:" + Channel);
    isAlterResources = false;
    // Without the hopper the routine would be dropped and the run never end.
    if (!MagicThread::Instance()) {
        error_message("MagicThread: no instance, the update cannot run");
        return;
    }
    // shared_from_this needs an owning shared_ptr, which is why Create calls Start after
    // construction instead of the constructor doing it.
    MagicThread::StartForeground(Run(shared_from_this()));
}

// The getters below return copies made under the lock, so a caller can go on using a value while
// the run replaces it. For the shared pointers only the pointer is copied; the object stays shared
// with the run.
std::shared_ptr<PatchUnite> VersionUpdate::patchunite() const {
    std::lock_guard lock(mutex_);
    return patchunite_;
}
std::shared_ptr<DecormpressInfo> VersionUpdate::decormpressInfo() const {
    std::lock_guard lock(mutex_);
    return decormpressInfo_;
}
std::optional<ProgramVersion::Data> VersionUpdate::programData() const {
    std::lock_guard lock(mutex_);
    return programData_;
}
std::string VersionUpdate::program_down_url() const {
    std::lock_guard lock(mutex_);
    return program_down_url_;
}
std::string VersionUpdate::install_apk_file() const {
    std::lock_guard lock(mutex_);
    return install_apk_file_;
}

void VersionUpdate::error_message(const std::string& message) {
    Log::Error("版本更新失败:" + message);
    ASyncOperation::error_message(message);
}

std::shared_ptr<PatchInfo> VersionUpdate::CreatePack(std::string localFile, std::string key,
                                                     std::optional<Version> version) {
    auto set = std::make_shared<PatchInfo>();
    set->file = std::move(localFile);
    set->key = std::move(key);
    set->version_ = std::move(version);
    return set;
}

// Steps the run, passing its yields on to the hopper (which moves it to a pool
// thread on a BackgroundTask); a step that throws ends the run with its text.
// Begin steps its sub-tasks itself and yields no nested routines.
rt::Routine VersionUpdate::Run(std::shared_ptr<VersionUpdate> self) {
    // Begin works on a bare `this`; the `self` held in this routine's frame keeps that pointer
    // valid for as long as body exists.
    rt::Routine body = self->Begin();
    for (;;) {
        bool more = false;
        std::optional<std::string> failure;
        try {
            more = body.MoveNext();
        } catch (const std::exception& e) {
            Log::Exception(e);
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        if (failure) {
            // A step may have reported its error before throwing, which already marks the run
            // done. The first text is then kept.
            if (!self->isDone()) self->error_message(*failure);
            co_return;
        }
        if (!more) co_return;
        rt::YieldValue& y = body.Current();
        // Object yields such as BackgroundTask must reach the hopper unchanged; any other kind is
        // reduced to a plain wait for the next step.
        if (y.kind() == rt::YieldValue::Kind::Object) co_yield rt::Ref<rt::RefCounted>(y.object());
        else co_yield nullptr;
    }
}

// Leaves its result in the run's state: done or an error makes Begin stop, and returning with
// neither, as for equal versions, lets it go on to the patches.
rt::Routine VersionUpdate::CheckProgram() {
    mStep = Step::DownPathlisting;
    std::optional<ProgramVersion::Data> entry;
    if (!CheckVersion::InitProgramData(Channel, entry)) {
        error_message(update::Tr("查找不到对应的频道数据!") + Channel);
        co_return;
    }
    {
        std::lock_guard lock(mutex_);
        programData_ = entry;
    }
    // The lookup succeeded but gave no entry: the run ends as done, without looking at patches.
    if (!entry) {
        isDone(true);
        Log::Warning("programData == null");
        co_return;
    }
    if (entry->url.empty()) {
        error_message(update::Tr("补丁列表当中查找程序包失败!channel:{0}", Channel));
        co_return;
    }
    const Version& installed = ProgramConfig::Default().version;
    ProgramConfig::ServerVersion(entry->version);
    Log::Warning("server version:{0} {1}", Text(entry->version), installed.ToString());
    const int order = CompareVersions(&installed, entry->version ? &*entry->version : nullptr);
    if (order > 0) {
        Log::Warning("localversion:{0} > serverversion:{1} 不需要更新!", installed.ToString(), Text(entry->version));
        // The patch steps are skipped on this path, so the mode's packs are set up here.
        InitPack();
        isDone(true);
        co_return;
    }
    if (order == 0) co_return;

    mStep = Step::ShowProgramUrl;
    // The wait has no timeout: the run stays at this step, yielding, until the flag is set.
    isContinue = false;
    {
        std::lock_guard lock(mutex_);
        program_down_url_ = entry->url;
    }
    while (!isContinue.load()) co_yield nullptr;

    // The MD5 names the local file: it must stay one plain name in the update folder.
    if (!entry->md5.empty() && (!IsSafeResourcePath(entry->md5) || entry->md5.find('/') != std::string::npos)) {
        Log::Error("program md5:{0} gives no file name of the update folder, refused!", entry->md5);
        error_message(update::Tr("安装包:{0}:{1} 下载失败! error:{2}", Text(entry->version), entry->url, "bad file name"));
        co_return;
    }
    const std::string file = entry->GetLocalFile();
    HttpDownRef http = HttpFactory::Down(entry->url, file, 0, false);
    downsize_ = 0;
    mStep = Step::DownPrograming;
    while (!http->isDone()) {
        currentsize_ = http->bytesDownloaded();
        downspeed_ = http->speed();
        // Asked again while the size is still 0, then held at the first value found.
        if (downsize_.load() == 0) downsize_ = http->size();
        co_yield nullptr;
    }
    currentsize_ = http->size();
    if (auto e = http->error()) {
        error_message(update::Tr("安装包:{0}:{1} 下载失败! error:{2}", Text(entry->version), entry->url, *e));
        co_return;
    }
    if (!entry->md5.empty()) {
        // An unreadable file gives an empty digest, which cannot equal the non-empty expected one,
        // so it fails like a wrong download.
        const std::string md5 = Md5::GetFileMd5(file).value_or("");
        if (!EqualsIgnoreCase(md5, entry->md5)) {
            DeleteQuietly(file);
            error_message(update::Tr("安装包 md5检测失败 下载md5:{0},服务器上的md5:{1}!", md5, entry->md5));
            co_return;
        }
    }
    mStep = Step::InstallProgram;
    std::lock_guard lock(mutex_);
    install_apk_file_ = file;
}

rt::Routine VersionUpdate::Begin() {
    if (ABServerInfo::current()->currentCanUseMicroend() && !onDemandStoreReady.load()) {
        error_message(update::Tr("资源模式:{0} 需要按需下载资源库，当前版本不支持!",
                                 int32_t(ABServerInfo::current()->assetType)));
        co_return;
    }
    {
        // CheckProgram yields nothing but null, so replacing its yields with null here loses
        // nothing.
        auto program = CheckProgram();
        while (program.MoveNext()) co_yield nullptr;
    }
    if (isDone() || error()) co_return;

    std::vector<std::shared_ptr<PatchInfo>> sets;
    sets.reserve(2);
    GetPatchInfos(sets);
    int64_t total = 0;
    for (auto& set : sets) set->Init(total);
    progress(0.4f);
    if (total == 0) {
        Log::Debug("本地版本与服务器版本一至或高于服务器版本，不需要更新！");
        isDone(true);
        co_return;
    }
    // Sets that are already up to date leave the list, so the later loops see only sets with
    // patches to apply.
    std::erase_if(sets, [](const std::shared_ptr<PatchInfo>& s) { return s->patchs.empty(); });
    downsize_ = total;
    mStep = Step::DownPatching;
    isContinue = false;
    while (!isContinue.load()) co_yield nullptr;

    downspeed_ = 0;
    currentsize_ = 0;
    int64_t done = 0;
    // The step records report into this run through the captured `this`, valid because Run holds
    // the owner.
    auto onError = [this](const std::string& text) { error_message(text); };
    auto down = std::make_shared<Steps::DownInfo>();
    down->on_error = onError;
    for (auto& set : sets) {
        auto task = Steps::DownPatching(set, down);
        while (task.MoveNext()) {
            if (down->currentHttpDown) downspeed_ = down->currentHttpDown->speed();
            // Progress spans all sets: with 30 bytes finished in the first set and 5 so far in the
            // second, 35 is shown.
            currentsize_ = done + down->GetCurrentSize(set->patchs);
            co_yield nullptr;
        }
        if (down->isError()) co_return;
        done += down->GetCurrentSize(set->patchs);
    }
    // Shows at least the announced total even if the counted bytes fall short of it.
    currentsize_ = std::max(done, downsize_.load());

    // Must come before the yield: afterwards this routine continues on a pool thread, and Prepare
    // would record that one as the translating thread.
    update::Prepare();
    co_yield rt::MakeRef<BackgroundTask>();

    auto unzip = std::make_shared<DecormpressInfo>();
    {
        std::lock_guard lock(mutex_);
        decormpressInfo_ = unzip;
    }
    // Set after decormpressInfo_, so a reader that sees this step also finds the progress object.
    mStep = Step::UnpackPatching;
    auto unpack = std::make_shared<Steps::UnpackInfo>();
    unpack->on_error = onError;
    unpack->decormpressInfo = unzip;
    // Every set is unpacked before the first merge, so a failed unzip ends the run with no merge
    // begun.
    for (auto& set : sets) {
        auto task = Steps::Unpacking(set, unpack);
        while (task.MoveNext()) co_yield nullptr;
        if (unpack->isError()) co_return;
    }
    for (auto& set : sets) {
        // Each set gets its own merge object; a scene still holding the previous one keeps it
        // alive through its copy.
        auto merge = std::make_shared<Steps::PatchUniteInfo>();
        merge->on_error = onError;
        merge->pu = std::make_shared<PatchUnite>();
        mStep = Step::InstallPatching;
        {
            std::lock_guard lock(mutex_);
            patchunite_ = merge->pu;
        }
        auto task = Steps::UnitePatch(set, merge);
        while (task.MoveNext()) co_yield nullptr;
        if (merge->isError()) co_return;
    }
    Log::Debug("资源更新完成!");
    // Runs before done is set, so whoever waits for done finds the mode's closing work finished.
    PatchInstallEnd();
    isDone(true);
}

// ---------------------------------------------------------------------------
// Modes

void VersionUpdate_Pack::GetPatchInfos(std::vector<std::shared_ptr<PatchInfo>>& patchinfos) {
    ResourcesPack::InitUnite();
    std::optional<Version> version;
    if (auto set = ResourcesPack::Instance())
        if (auto config = set->config()) version = config->version;
    patchinfos.push_back(CreatePack(ResourcesPack::GetPatchFile(), "", version));
}

void VersionUpdate_Pack::InitPack() { ResourcesPack::InitUnite(); }
void VersionUpdate_Pack::PatchInstallEnd() { ResourcesPack::InitUnite(); }

// Picks the starting version from the external pack and the one shipped with the program. External
// 3 against built-in 5 deletes the external file and starts at 5, and a tie also goes to the
// built-in pack. External 5 against built-in 3 keeps the file and starts at 5.
std::shared_ptr<PatchInfo> VersionUpdate_Smart::CreateFirstPack() {
    const std::string file = ResourcesPack::microend_firstpack_file();
    std::optional<Version> local;
    const bool hasFile = FileSys::Exists(file);
    if (hasFile) local = ArchiveVersion(file);
    std::optional<Version> builtin;
    const bool hasBuiltin = ResourcesPack::IsHasMicroendPack();
    if (hasBuiltin)
        if (auto archive = ResourcesPack::GetArchiveByStreamingAsset("Microend.awb")) {
            builtin = archive->current_version();
            archive->Close();
        }
    std::optional<Version> chosen;
    if (hasFile && hasBuiltin && builtin &&
        CompareVersions(&*builtin, local ? &*local : nullptr) >= 0) {
        Log::Warning("安装包中的资源版本:{0}大于外部的资源包:{1}，那么删除外部的资源包!", Text(builtin), Text(local));
        DeleteQuietly(file);
        chosen = builtin;
    } else if (local) {
        // If the file exists but neither branch gives a version, chosen stays empty and
        // PatchInfo::Init decides from the file itself.
        chosen = local;
    } else if (!hasFile) {
        chosen = builtin;
    }
    return CreatePack(file, "first", chosen);
}

std::shared_ptr<PatchInfo> VersionUpdate_Smart::CreateExpansionPack() {
    // No version is passed, so PatchInfo::Init reads it from the expansion file.
    return CreatePack(ResourcesPack::microend_patch_file(), "expansion", std::nullopt);
}

void VersionUpdate_Smart::GetPatchInfos(std::vector<std::shared_ptr<PatchInfo>>& patchinfos) {
    // Begin handles the sets in this order, the first pack ahead of its expansion.
    patchinfos.push_back(CreateFirstPack());
    if (FileSys::Exists(ResourcesPack::microend_patch_file())) {
        Log::Warning("添加扩展补丁");
        patchinfos.push_back(CreateExpansionPack());
    }
}

}  // namespace BF

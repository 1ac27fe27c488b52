#pragma once
// One run of the start-up update: the program check (a newer program is
// offered and downloaded), then the patches newer than each local pack are
// downloaded with CRC-32 checks on the main thread, unzipped and merged on a
// pool thread. The start scene polls the run once a frame: its step, sizes,
// unzip progress and merge are atomic or behind small locks.
//
// Runs are made by Create<Mode>(channel), which starts them at once on the
// thread hopper (MagicThread::StartForeground); the run keeps itself alive
// until it ends. A run is never restarted: a retry makes a new one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host/ProgramVersion.h"
#include "resources/assets/ASyncOperation.h"
#include "resources/update/PatchVersionCheck.h"
#include "resources/update/VersionUpdateTypes.h"
#include "runtime/Routine.h"

namespace BF {

class PatchUnite;

class VersionUpdate : public ASyncOperation, public std::enable_shared_from_this<VersionUpdate> {
public:
    enum class Step : int32_t {
        Null = 0,
        DownPathlisting = 1,
        DownPrograming = 2,
        InstallProgram = 3,
        ShowProgramUrl = 4,
        DownPatching = 5,
        UnpackPatching = 6,
        InstallPatching = 7,
    };
    using PatchInfo = BF::PatchInfo;
    using DecormpressInfo = BF::DecormpressInfo;

    // The on-demand store can serve the Microend and Smart delivery modes.
    // Until it exists, a server info in those modes ends every run with an error.
    static inline std::atomic<bool> onDemandStoreReady{false};

    template <class Mode>
    static std::shared_ptr<Mode> Create(std::string channel) {
        auto run = std::shared_ptr<Mode>(new Mode(std::move(channel)));
        run->Start();
        return run;
    }

    ~VersionUpdate() override;

    Step CurrentStep() const noexcept { return mStep.load(std::memory_order_acquire); }
    int64_t downsize() const noexcept { return downsize_.load(std::memory_order_relaxed); }
    int64_t downspeed() const noexcept { return downspeed_.load(std::memory_order_relaxed); }
    int64_t currentsize() const noexcept { return currentsize_.load(std::memory_order_relaxed); }
    std::shared_ptr<PatchUnite> patchunite() const;
    std::shared_ptr<DecormpressInfo> decormpressInfo() const;
    std::optional<ProgramVersion::Data> programData() const;
    std::string program_down_url() const;
    std::string install_apk_file() const;
    const std::string& channel() const noexcept { return Channel; }

    // The consent handshake: the run clears it before a step that needs the
    // user and waits until somebody sets it.
    std::atomic<bool> isContinue{false};
    std::atomic<bool> isAlterResources{false};

    // The error text and done flag together; logs "版本更新失败:" + message.
    void error_message(const std::string& message) override;

    static std::shared_ptr<PatchInfo> CreatePack(std::string localFile, std::string key, std::optional<Version> version);

protected:
    explicit VersionUpdate(std::string channel);

    virtual void GetPatchInfos(std::vector<std::shared_ptr<PatchInfo>>& patchinfos) = 0;
    virtual void InitPack() = 0;
    virtual void PatchInstallEnd() = 0;
    virtual rt::Routine Begin();
    rt::Routine CheckProgram();

    std::atomic<Step> mStep{Step::Null};
    std::atomic<int64_t> downsize_{0};
    std::atomic<int64_t> downspeed_{0};
    std::atomic<int64_t> currentsize_{0};
    const std::string Channel;

private:
    void Start();
    static rt::Routine Run(std::shared_ptr<VersionUpdate> self);

    mutable std::mutex mutex_;
    std::shared_ptr<PatchUnite> patchunite_;
    std::shared_ptr<DecormpressInfo> decormpressInfo_;
    std::optional<ProgramVersion::Data> programData_;
    std::string program_down_url_;
    std::string install_apk_file_;
};

// Whole resource packs: one patch set over the merged patch pack.
class VersionUpdate_Pack : public VersionUpdate {
protected:
    friend class VersionUpdate;
    using VersionUpdate::VersionUpdate;
    void GetPatchInfos(std::vector<std::shared_ptr<PatchInfo>>& patchinfos) override;
    void InitPack() override;
    void PatchInstallEnd() override;
};

// The on-demand store's first pack (patch type "first") and, when present,
// its expansion pack ("expansion").
class VersionUpdate_Smart : public VersionUpdate {
public:
    std::shared_ptr<PatchInfo> CreateFirstPack();
    std::shared_ptr<PatchInfo> CreateExpansionPack();

protected:
    friend class VersionUpdate;
    using VersionUpdate::VersionUpdate;
    void GetPatchInfos(std::vector<std::shared_ptr<PatchInfo>>& patchinfos) override;
    void InitPack() override {}
    void PatchInstallEnd() override {}
};

}  // namespace BF

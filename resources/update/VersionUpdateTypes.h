#pragma once
// The records of the resource update that its steps share: one patch set
// (a local pack and the patches for it) and the unzip progress.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Version.h"
#include "resources/update/PatchVersionCheck.h"
#include "runtime/Object.h"

namespace BF {

// Progress of the unzip step; the start scene reads it from the main thread.
class DecormpressInfo {
public:
    std::atomic<int64_t> size{0};     // bytes of the zip
    std::atomic<int64_t> current{0};  // bytes of the zip consumed
    float progress() const noexcept {
        const int64_t s = size.load(std::memory_order_relaxed);
        return s > 0 ? float(double(current.load(std::memory_order_relaxed)) / double(s)) : 0.0f;
    }
    // The patch's name without extension.
    std::string file() const {
        std::lock_guard lock(mutex_);
        return file_;
    }
    void file(std::string value) {
        std::lock_guard lock(mutex_);
        file_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::string file_;
};

// One patch set. Used by one thread at a time (the run's).
class PatchInfo {
public:
    std::optional<Version> version_;  // none: Init reads it from the pack file
    std::string file;                 // the local pack the patches merge into
    std::vector<PatchVersionCheck::Data> patchs;  // still to apply, oldest first
    std::vector<std::string> localFiles;          // one per patch, same order
    rt::Object custom_data;
    std::string key;  // the patch type of this set

    // Hot-fix hook: when set it replaces Init and gives the size to add.
    static inline std::function<int64_t(PatchInfo&)> sInit;

    const std::optional<Version>& version() const noexcept { return version_; }
    // Selects this set's patches from the server info and adds their sizes
    // to totalSize.
    void Init(int64_t& totalSize);
};

}  // namespace BF

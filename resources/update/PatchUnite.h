#pragma once
// Merges downloaded patch archives and source packs into one new archive,
// newest patch first, so each name keeps the copy of the newest pack that has
// it; a "crc32" entry with every other entry's CRC-32 goes last.
//
// Start's routine reads one patch or source per step, then copies the entries
// a buffer-full per step (see Speed). The caller watches isDone, error,
// progress, desc, current and total, from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resources/assets/ASyncOperation.h"
#include "resources/packs/Archive.h"
#include "resources/packs/OrderedMap.h"
#include "resources/transfer/Crc32.h"
#include "runtime/Routine.h"

namespace BF {

class PatchUnite : public ASyncOperation {
public:
    struct Patch {
        std::string file;
        std::string pass;  // passed along, not used
        std::unique_ptr<Archive> archive;
    };
    // Name -> (a lazily opened window over the entry, its CRC-32).
    using StreamMap = OrderedMap<std::pair<rt::Ref<rt::Stream>, uint32_t>>;

    static constexpr int32_t WorkBufferSize = 1 << 20;
    // Items whose index is a multiple of Speed take a frame per chunk; the
    // others are copied within one step. 0 or less counts as 1.
    static inline std::atomic<int32_t> Speed{3};

    // True for the names to leave out of the merged pack.
    std::function<bool(const std::string&)> isRemove;

    PatchUnite();
    ~PatchUnite() override;

    void AddPatch(const std::string& file, const std::string& pass);
    // `onEnd` is not used; the caller watches isDone and error.
    rt::Routine Start(std::string install_file, std::vector<std::string> sourcefiles, std::function<void()> onEnd = {});

    std::string desc() const;
    int32_t total() const noexcept { return total_.load(std::memory_order_relaxed); }
    int32_t current() const noexcept { return current_.load(std::memory_order_relaxed); }

    // Each value as uint32 little-endian, positioned at 0.
    static rt::Ref<rt::MemoryStream> Crc32sToStream(std::span<const uint32_t> crc32s);

protected:
    // The CRC-32 from the stream's position to its end; the position is set back.
    uint32_t StreamToCrc32(rt::Stream& stream);
    // Opens the patch's archive and adds its entries the map lacks; false
    // (logged) when its table cannot be read.
    bool GetStreams(Patch& patch, StreamMap& streams);
    // Adds the archive's entries the map lacks, with their CRC-32s.
    void Init(const Archive& archive, StreamMap& streams);

    std::shared_ptr<Crc32> crc32;
    std::vector<uint8_t> bytes;
    std::vector<Patch> mPatchList;

private:
    rt::Routine Generate(std::string file, std::vector<std::pair<std::string, rt::Ref<rt::Stream>>> items,
                         std::function<void()> error);
    void SetDesc(std::string text);

    std::atomic<int32_t> total_{0};
    std::atomic<int32_t> current_{0};
    mutable std::mutex descMutex_;
    std::string desc_;
};

}  // namespace BF

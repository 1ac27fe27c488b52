#pragma once
// Step-wise copies (one buffer-full per step) and keyed removal shared by
// the gzip helpers, the patch merge and the patch unzip.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "resources/packs/OrderedMap.h"
#include "resources/transfer/Crc32.h"
#include "runtime/BinaryWriter.h"
#include "runtime/Routine.h"
#include "runtime/Stream.h"

namespace BF {

class VersionUpdate_PatchInfoCheck {
public:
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
};

}  // namespace BF

/*
 * Forwards resource reads to functions installed at run time, so callers here need no link to the
 * code that does the loading. Install fills five atomic slots that the whole process shares, and
 * each accessor loads its slot and either calls the function or returns an empty answer. Install
 * therefore has to run before the first read that expects data.
 */
#include "core/util/ResourceFiles.h"

#include <atomic>

namespace BF {

namespace {
// Constant-initialized to null, so the slots can already be used while other static objects are
// being constructed.
std::atomic<ResourceFiles::DataStreamFn> g_text{nullptr};
std::atomic<ResourceFiles::BuiltinStreamFn> g_file{nullptr};
std::atomic<ResourceFiles::BuiltinBytesFn> g_bytes{nullptr};
std::atomic<ResourceFiles::TryBuiltinStreamFn> g_try{nullptr};
std::atomic<ResourceFiles::SetLangFn> g_lang{nullptr};
}  // namespace

ResourceFiles::Slots ResourceFiles::Install(const Slots& slots) noexcept {
    Slots old;
    // The acquire-release exchange pairs with the acquire loads below: what the installer wrote
    // beforehand is visible to a caller that sees the new pointer. Passing the returned Slots back
    // to Install restores the former state.
    old.textLoadGetStream = g_text.exchange(slots.textLoadGetStream, std::memory_order_acq_rel);
    old.streamingAssetGetFile = g_file.exchange(slots.streamingAssetGetFile, std::memory_order_acq_rel);
    old.streamingAssetGetFileBytes = g_bytes.exchange(slots.streamingAssetGetFileBytes, std::memory_order_acq_rel);
    old.streamingAssetTryGetStream = g_try.exchange(slots.streamingAssetTryGetStream, std::memory_order_acq_rel);
    old.assetBundleSetLang = g_lang.exchange(slots.assetBundleSetLang, std::memory_order_acq_rel);
    return old;
}

ResourceFiles::Slots ResourceFiles::Current() noexcept {
    return {g_text.load(std::memory_order_acquire), g_file.load(std::memory_order_acquire),
            g_bytes.load(std::memory_order_acquire), g_try.load(std::memory_order_acquire),
            g_lang.load(std::memory_order_acquire)};
}

rt::Ref<rt::Stream> ResourceFiles::GetStream(const std::string& key) {
    // Loaded once into a local, so the null test and the call use the same pointer even if Install
    // runs in between.
    auto fn = g_text.load(std::memory_order_acquire);
    return fn ? fn(key) : rt::Ref<rt::Stream>();
}

rt::Ref<rt::Stream> ResourceFiles::GetFile(const std::string& file) {
    auto fn = g_file.load(std::memory_order_acquire);
    return fn ? fn(file) : rt::Ref<rt::Stream>();
}

std::optional<std::vector<uint8_t>> ResourceFiles::GetFileBytes(const std::string& file) {
    auto fn = g_bytes.load(std::memory_order_acquire);
    return fn ? fn(file) : std::nullopt;
}

bool ResourceFiles::TryGetStream(const std::string& file, rt::Ref<rt::Stream>& stream) {
    // Cleared first, so an empty slot leaves the caller with no stream from an earlier call.
    stream = {};
    auto fn = g_try.load(std::memory_order_acquire);
    return fn ? fn(file, stream) : false;
}

void ResourceFiles::SetLang() {
    if (auto fn = g_lang.load(std::memory_order_acquire)) fn();
}

}  // namespace BF

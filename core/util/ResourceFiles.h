#pragma once
// The resource files that core and the application host read: function slots
// filled by the resource layer when it is installed (its init call), so the
// base layer reads data and built-in files without depending on it. Tests
// may put fakes in the slots. An empty slot answers "no such file".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class ResourceFiles {
public:
    // The data file "Data/" + key of the resource set, or null.
    using DataStreamFn = rt::Ref<rt::Stream> (*)(const std::string& key);
    // A built-in file of the application package, or null (the missing file is logged).
    using BuiltinStreamFn = rt::Ref<rt::Stream> (*)(const std::string& file);
    // A built-in file's whole content; none when it is missing (logged).
    using BuiltinBytesFn = std::optional<std::vector<uint8_t>> (*)(const std::string& file);
    // A built-in file's stream without a log line; false when it is missing.
    using TryBuiltinStreamFn = bool (*)(const std::string& file, rt::Ref<rt::Stream>& stream);
    // Tells the bundle loader that the language changed (it reads the
    // current language itself).
    using SetLangFn = void (*)();

    struct Slots {
        DataStreamFn textLoadGetStream = nullptr;
        BuiltinStreamFn streamingAssetGetFile = nullptr;
        BuiltinBytesFn streamingAssetGetFileBytes = nullptr;
        TryBuiltinStreamFn streamingAssetTryGetStream = nullptr;
        SetLangFn assetBundleSetLang = nullptr;
    };

    // Replaces every slot at once; returns the slots that were set before.
    static Slots Install(const Slots& slots) noexcept;
    static Slots Current() noexcept;

    // TextLoad.GetStream
    static rt::Ref<rt::Stream> GetStream(const std::string& key);
    // StreamingAssetLoad.GetFile
    static rt::Ref<rt::Stream> GetFile(const std::string& file);
    // StreamingAssetLoad.GetFileBytes
    static std::optional<std::vector<uint8_t>> GetFileBytes(const std::string& file);
    // StreamingAssetLoad.TryGetStream
    static bool TryGetStream(const std::string& file, rt::Ref<rt::Stream>& stream);
    // AssetBundleLoad.SetLang; does nothing while the slot is empty.
    static void SetLang();
};

}  // namespace BF

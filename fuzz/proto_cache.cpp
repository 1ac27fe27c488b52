// The description cache file and the comment file: any content either reads
// or answers false (the cache) or raises its read error (the comments).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "engine/files/AppFolders.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/ProtoDescribe.h"
#include "resources/packs/ResourcesPath.h"
#include "runtime/Stream.h"

namespace {

void Setup() {
    static const bool done = [] {
        const auto root = std::filesystem::temp_directory_path() / ("duru_fuzz_proto_cache_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "persistent");
        engine::AppFolders::SetRoot(root.string());
        ResourcesPath::Reset();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    using namespace BF::Network;
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        rt::MemoryStream stream(rest);
        try {
            ProtoComment::Load(stream);
        } catch (const std::exception&) {
        }
        return 0;
    }
    {
        std::ofstream out(ProtoDescribe::Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rest.data()), std::streamsize(rest.size()));
    }
    std::vector<uint8_t> bytes;
    std::string digest;
    if (ProtoDescribe::GetCurrent(bytes, digest)) fuzz::Check(digest.size() == 32);
    else fuzz::Check(bytes.empty() && digest.empty());
    return 0;
}

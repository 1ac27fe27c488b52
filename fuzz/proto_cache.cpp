// The description cache file and the comment file: any content either reads
// or answers false (the cache) or raises its read error (the comments).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "core/log/Log.h"
#include "engine/files/AppFolders.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/ProtoDescribe.h"
#include "resources/packs/ResourcesPath.h"
#include "runtime/Stream.h"

namespace {

void Setup() {
    static const bool done = [] {
        Log::Set(nullptr);  // refusals are logged; a log entry an input is most of the cost
        const auto root = fuzz::ScratchDir("proto_cache");
        std::filesystem::create_directories(root / "persistent");
        engine::AppFolders::SetRoot(root.string());
        ResourcesPath::Reset();
        return true;
    }();
    (void)done;
}

}  // namespace

// The comment table keeps every table it published for the process (a log
// line on another thread may still read one), so each comment input keeps
// one: libFuzzer would take that for a leak and scan the whole heap after
// most inputs. Leak detection is off here unless asked for.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::string_view((*argv)[i]).starts_with("-detect_leaks=")) return 0;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    static char off[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, off);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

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

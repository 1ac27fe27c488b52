// The program-version table from the server and the built-in file
// "program_config": the table gives no entry or one of the asked channel
// with a version; the configuration always reads to a version and a pack
// type of at most the file's second line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "app/host/ProgramConfig.h"
#include "app/host/ProgramVersion.h"
#include "core/log/Log.h"
#include "core/util/ResourceFiles.h"

namespace {
using fuzz::Check;

std::span<const uint8_t> g_config;

rt::Ref<rt::Stream> Builtin(const std::string& file) {
    if (file != BF::ProgramConfig::filename) return nullptr;
    return rt::MakeRef<rt::MemoryStream>(g_config);
}

bool Setup() {
    Log::Set(nullptr);  // errors are expected; keep the run quiet
    auto slots = BF::ResourceFiles::Current();
    slots.streamingAssetGetFile = &Builtin;
    BF::ResourceFiles::Install(slots);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    const std::span<const uint8_t> bytes(data, size);

    // The same bytes as the configuration file, read afresh.
    g_config = bytes;
    BF::ProgramConfig::Reset();
    const BF::ProgramConfig& config = BF::ProgramConfig::Default();
    Check(config.packType.size() <= size);
    Check(config.packType.find_first_of("\r\n") == std::string::npos);

    // As the version table, for channels the fuzzer may well have written.
    for (const char* channel : {"android", "ios", "0", ""}) {
        std::optional<BF::ProgramVersion::Data> d;
        const bool found = BF::ProgramVersion::Load(bytes, channel, d);
        Check(found == d.has_value());
        if (d) {
            Check(d->version.has_value());
            (void)d->GetLocalFile();
        }
    }
    BF::ProgramConfig::ServerVersion(config.version);
    Check(BF::ProgramConfig::isRunVersion());
    BF::ProgramConfig::ServerVersion(std::nullopt);
    return 0;
}

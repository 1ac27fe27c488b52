// The unzip of a downloaded zipped patch, over arbitrary bytes as the zip:
// the step either writes the first entry's bytes, exactly, as the unzipped
// patch (and deletes the zip), or fails with its error and leaves neither
// the unzipped file nor its temporary one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzSteps.h"
#include "core/log/Log.h"
#include "engine/files/ZipArchive.h"
#include "engine/log/Report.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"

namespace {
using BF::VersionUpdate_PatchInfoCheck;
using fuzz::Check;
namespace fs = std::filesystem;

const fs::path& Dir() {
    return fuzz::ScratchDir("patch_unzip");
}

bool Setup() {
    Log::Set(nullptr);  // damage is logged; keep the run quiet
    engine::SetReportSink([](engine::LogType, std::string_view) {});
    return true;
}

std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    const std::string zip = (Dir() / "p_1.0.1_0.zip").string();
    const std::string unfile = VersionUpdate_PatchInfoCheck::CheckUnFile(zip);
    {
        std::ofstream out(zip, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // What the first entry holds, when it reads whole.
    std::vector<uint8_t> first;
    bool readable = false;
    {
        auto archive = engine::ZipArchive::OpenMemory(std::span(data, size));
        if (archive->ok() && !archive->entries().empty())
            readable = archive->ReadAll(archive->entries().front(), first, uint64_t(1) << 26);
    }

    auto set = std::make_shared<BF::PatchInfo>();
    BF::PatchVersionCheck::Data patch;
    patch.url = "http://fuzz/p/1.0.1.zip";
    patch.size = int32_t(size);
    patch.isZip = true;
    set->patchs.push_back(patch);
    set->localFiles.push_back(zip);
    auto info = std::make_shared<VersionUpdate_PatchInfoCheck::UnpackInfo>();
    info->decormpressInfo = std::make_shared<BF::DecormpressInfo>();
    bool thrown = false;
    try {
        rt::Routine steps = VersionUpdate_PatchInfoCheck::Unpacking(set, info);
        fuzz::StepAll(steps);
    } catch (const std::exception&) {
        thrown = true;
    }
    std::error_code ec;
    Check(!fs::exists(unfile + ".temp", ec));
    Check(set->localFiles.front() == unfile);
    if (thrown || info->isError()) {
        Check(!fs::exists(unfile, ec));
    } else {
        // A whole entry is what was written; the zip is gone.
        Check(readable && fs::exists(unfile, ec) && !fs::exists(zip, ec) && Read(unfile) == first);
    }
    fs::remove(unfile, ec);
    fs::remove(zip, ec);
    return 0;
}

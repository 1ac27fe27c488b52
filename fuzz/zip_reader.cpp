// Zip archives arrive in downloads and packages: open, list and read every
// entry of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/log/Report.h"
#include "engine/files/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    auto zip = engine::ZipArchive::OpenMemory(std::span(data, size), "fuzz");
    std::vector<uint8_t> out;
    for (const engine::ZipEntry& e : zip->entries()) {
        if (auto w = zip->Window(e)) engine::ZipArchive::ReadWindow(*w, out);
        // Bounded reads: a tiny archive may claim gigabytes.
        if (auto s = zip->OpenStream(e)) {
            uint8_t buf[4096];
            size_t total = 0;
            for (int64_t n; total < (1u << 22) && (n = s->Read(buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
        }
    }
    return 0;
}

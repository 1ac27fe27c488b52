// Zip archives arrive in downloads and packages: open arbitrary bytes from
// memory and from a file, list them, and read every entry through every
// reader (window, stream, whole entry, built-in files). Whatever a reader
// accepts must be exactly what the entry declares.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/files/ZipArchive.h"
#include "engine/log/Report.h"

namespace {
using fuzz::Check;

constexpr uint64_t kLimit = 1u << 22;  // a tiny archive may claim gigabytes

uint32_t Crc32(const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}


void ReadEntries(const engine::ZipArchive& zip) {
    std::vector<uint8_t> out;
    for (const engine::ZipEntry& e : zip.entries()) {
        Check(e.safeName == engine::IsSafeEntryName(e.name));
        if (auto w = zip.Window(e)) {
            Check(e.safeName && w->offset <= zip.size() && w->length <= zip.size() - w->offset);
            if (engine::ZipArchive::ReadWindow(*w, out, kLimit)) Check(out.size() == w->length);
        }
        if (auto s = zip.OpenStream(e)) {
            Check(e.safeName);
            std::vector<uint8_t> got;
            uint8_t buf[4096];
            int64_t n = 0;
            while (got.size() < kLimit && (n = s->Read(buf, sizeof buf)) > 0) {
                got.insert(got.end(), buf, buf + n);
                Check(got.size() <= e.uncompressedSize);
            }
            if (n == 0 && got.size() < kLimit)
                Check(s->eof() && got.size() == e.uncompressedSize && Crc32(got.data(), got.size()) == e.crc32);
        }
        if (zip.ReadAll(e, out, kLimit)) {
            Check(e.safeName && out.size() == e.uncompressedSize && Crc32(out.data(), out.size()) == e.crc32);
        } else {
            Check(out.empty());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::ScratchDir("zip_reader") / "input.zip").string();
    static bool quiet = [] {
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;

    auto zip = engine::ZipArchive::OpenMemory(std::span(data, size), "fuzz");
    ReadEntries(*zip);

    // The same bytes as a file: the archive, and the package of built-in files.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        bool written = std::fwrite(data, 1, size, f) == size;
        written = std::fclose(f) == 0 && written;
        if (!written) return 0;
    } else {
        return 0;
    }
    auto file = engine::ZipArchive::OpenFile(path);
    Check(file->ok() == zip->ok() && file->entries().size() == zip->entries().size());
    ReadEntries(*file);
    if (engine::BuiltinFiles::UseZip(path)) {
        std::vector<uint8_t> out;
        for (const std::string& name : engine::BuiltinFiles::List()) {
            // Every listed name is one its readers accept.
            Check(engine::IsSafeEntryName(name) && engine::BuiltinFiles::Exists(name));
            engine::BuiltinFiles::Window(name);
            engine::BuiltinFiles::ReadAll(name, out, kLimit);
        }
        engine::BuiltinFiles::Clear();
    }
    return 0;
}

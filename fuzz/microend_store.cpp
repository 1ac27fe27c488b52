// The on-demand store over arbitrary bytes: a downloaded gzip file unpacked
// with a size bound, and a pack archive with its CRC entry or own file list
// matched against a server list. The unpack never writes more than one byte
// past its bound and answers only sizes and CRC-32s of what it wrote; a
// record pointed at an archive always lies inside the archive's file with
// the listed size.
//
// Input: a mode byte. Gzip (mode bit 0 set): two bytes of bound, then the
// compressed bytes. Archive: three parts separated by NUL bytes: the server
// list (text form), the CRC entry's bytes (or, with mode bit 1, the
// archive's own "filelist.txt"), then entries, one "name=content" a line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "core/log/Log.h"
#include "resources/packs/Archive.h"
#include "resources/packs/MicroendPack.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/FileList.h"
#include "runtime/Stream.h"

namespace {
namespace fs = std::filesystem;
using BF::MicroendPack;
using fuzz::Check;

std::string Temp(const char* name) {
    return (fuzz::ScratchDir("microend_store") / name).string();
}

rt::Ref<rt::Stream> StreamOf(std::string_view s) {
    return rt::MakeRef<rt::MemoryStream>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

void Unpack(std::string_view data) {
    if (data.size() < 2) return;
    const int64_t bound = int64_t(uint8_t(data[0])) | int64_t(uint8_t(data[1])) << 8;
    data.remove_prefix(2);
    const std::string in = Temp("in.gz"), out = Temp("out");
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(data.data(), std::streamsize(data.size()));
    }
    static std::vector<uint8_t> buffer(4096);
    std::optional<MicroendPack::Unpacked> got;
    try {
        got = MicroendPack::UnpackBounded(in, out, buffer, bound);
    } catch (const std::exception&) {
        return;  // the files could not be opened: not the bytes' fault
    }
    std::error_code ec;
    const auto written = fs::file_size(out, ec);
    Check(!ec && int64_t(written) <= bound + 1);
    if (got) {
        Check(got->size == int64_t(written) && got->size <= bound);
        Check(got->crc32 == BF::Crc32OfFile(out));
    }
}

void Match(std::string_view data, bool ownList) {
    std::vector<std::string_view> parts;
    for (int i = 0; i < 2; ++i) {
        const size_t nul = data.find('\0');
        if (nul == std::string_view::npos) return;
        parts.push_back(data.substr(0, nul));
        data.remove_prefix(nul + 1);
    }
    parts.push_back(data);

    BF::FileList server;
    auto s = StreamOf(parts[0]);
    server.Init(*s);
    std::vector<BF::Archive::Item> items;
    std::string_view lines = parts[2];
    while (!lines.empty() && items.size() < 64) {
        size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        items.push_back({std::string(line.substr(0, eq)), StreamOf(line.substr(eq + 1))});
    }
    items.push_back({ownList ? "filelist.txt" : "crc32", StreamOf(parts[1])});
    const std::string file = Temp("p.awb");
    std::vector<uint8_t> buffer(4096);
    try {
        BF::Archive::Generate(file, items, buffer);
    } catch (const std::exception&) {
        return;
    }
    auto store = std::make_shared<MicroendPack>();
    store->SetRoots(Temp("store") + "/", "http://127.0.0.1/");
    server.fileToCrc32.ForEach([&](const std::string& name, const BF::FileList::InfoRef& info) {
        store->SetRecord(name, MicroendPack::Type::Server, info);
    });
    std::vector<std::unique_ptr<BF::Archive>> archives;
    try {
        archives.push_back(std::make_unique<BF::Archive>(file, 0));
        archives.back()->InitDefault();
    } catch (const std::exception&) {
        return;
    }
    store->InitByArchive(archives, true);
    std::error_code ec;
    const int64_t fileSize = int64_t(fs::file_size(file, ec));
    store->resList().ForEach([&](const std::string& name, const MicroendPack::Entry& e) {
        const MicroendPack::ResRef& r = e.record;
        Check(e.type == r->type);  // the entry answers what its record holds
        if (r->type != MicroendPack::Type::Archive) return;
        int32_t offset = 0, length = 0;
        auto path = r->GetDiskFile("", name, offset, length);
        Check(path && *path == file);
        Check(length == r->info->size && offset >= 0 && int64_t(offset) + length <= fileSize);
        int32_t foundOffset = 0, foundLength = 0;
        Check(store->Find(name, foundOffset, foundLength) == path && foundOffset == offset &&
              foundLength == length);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool quiet = [] {
        Log::Set(nullptr);  // damage is logged; keep the run quiet
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] & 1)
        Unpack(data);
    else
        Match(data, (bytes[0] & 2) != 0);
    return 0;
}

// The patch merge over a downloaded patch of arbitrary bytes and a fixed
// installed pack: each patch's table, its file list and its "crc32" entry.
// The input is taken as it is and as a plain table enciphered here (the
// whole blocks of its claimed header length), so mutations reach the table.
// A merge either fails (logged; the installed pack is left as it was) or
// writes a pack whose table reads, whose last entry is "crc32" with one
// value an entry, and which holds every name of both inputs once, but the
// removed.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzSteps.h"
#include "core/log/Log.h"
#include "resources/packs/Archive.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/Tea.h"
#include "resources/update/PatchUnite.h"

namespace {
using BF::Archive;
using fuzz::Check;
namespace fs = std::filesystem;

const fs::path& Dir() {
    return fuzz::ScratchDir("patch_merge");
}
std::string PathOf(const char* name) {
    return (Dir() / name).string();
}

std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void Write(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

rt::Ref<rt::Stream> Text(std::string_view s) {
    return rt::MakeRef<rt::MemoryStream>(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// The installed pack: three files and their CRC entry (one value short of
// right on purpose for "b": the merge takes the stored value).
const std::vector<uint8_t>& Source() {
    static const std::vector<uint8_t> bytes = [] {
        const uint32_t crcs[] = {0x01020304u, 0x0A0B0C0Du, 0x11223344u};
        std::vector<std::pair<std::string, rt::Ref<rt::Stream>>> items = {
            {"a.txt", Text("alpha")}, {"Data/b.bytes", Text("bravo bytes")}, {"drop", Text("removed")}};
        items.emplace_back(BF::MicroendPack::crc32, BF::PatchUnite::Crc32sToStream(crcs));
        std::vector<uint8_t> buffer(64);
        Archive::Generate(PathOf("source.awb"), items, buffer);
        return Read(PathOf("source.awb"));
    }();
    return bytes;
}

bool Setup() {
    Log::Set(nullptr);  // damage is logged; keep the run quiet
    (void)Source();
    return true;
}

// The names of the archive's table, or none when it does not read.
std::optional<std::vector<Archive::FileItem>> Table(const std::string& path) {
    try {
        Archive a(path, 0);
        std::vector<Archive::FileItem> items;
        a.ReadInfo([&](Archive::FileItem&& item) { items.push_back(std::move(item)); });
        return items;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Merge(std::span<const uint8_t> patch) {
    const std::string patchFile = PathOf("patch.awb"), source = PathOf("source.awb"),
                      result = PathOf("result.awb");
    Write(patchFile, patch);
    Write(source, Source());
    const auto patchTable = Table(patchFile);

    bool done = false, failed = false;
    {
        BF::PatchUnite::Speed = 1 << 20;  // few steps: the copy runs through at once
        BF::PatchUnite unite;
        unite.isRemove = [](const std::string& name) { return name == "drop"; };
        unite.AddPatch(patchFile, "");
        try {
            rt::Routine steps = unite.Start(result, {source});
            fuzz::StepAll(steps);
        } catch (const std::exception&) {
            failed = true;  // a write that failed: raised after its logged error
        }
        done = unite.isDone();
        Check(done != (failed || unite.error().has_value()));
    }
    // The installed pack is only ever read.
    Check(Read(source) == Source());
    std::error_code ec;
    if (!done) {
        // A patch whose table does not read is deleted, to be fetched again.
        if (!patchTable) Check(!fs::exists(patchFile, ec));
        return;
    }
    Check(patchTable.has_value() && !fs::exists(patchFile, ec));
    const auto merged = Table(result);
    Check(merged.has_value() && !merged->empty() && merged->back().name == BF::MicroendPack::crc32);
    std::multiset<std::string> names;
    for (const auto& item : *merged) names.insert(item.name);
    // Each name once: the first copy of a name wins, and only the merge's
    // own CRC entry is called "crc32".
    Check(std::set<std::string>(names.begin(), names.end()).size() == names.size());
    for (const char* name : {"a.txt", "Data/b.bytes"}) Check(names.count(name) == 1);
    Check(names.count("drop") == 0);
    for (const auto& item : *patchTable) {
        std::string name = item.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        Check(name == "drop" || names.count(name) == 1);
    }
    Archive a(result, 0);
    a.InitDefault();
    std::optional<std::vector<uint32_t>> crcs;
    Check(a.fileItems() && BF::MicroendPack::ReadCrc32(a, *a.fileItems(), crcs) &&
          crcs->size() + 1 == merged->size());
    a.Close();
    fs::remove(result, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    Merge(std::span(data, size));
    if (size >= 8) {
        std::vector<uint8_t> plain(data, data + size);
        const int32_t H = int32_t(uint32_t(plain[0]) | uint32_t(plain[1]) << 8 | uint32_t(plain[2]) << 16 |
                                  uint32_t(plain[3]) << 24);
        const size_t head = H < 8 ? 8 : std::min<size_t>(size_t(H), size);
        Encrypt::Tea::encrypt(plain, 0, int32_t(head & ~size_t(7)));
        Merge(plain);
    }
    return 0;
}

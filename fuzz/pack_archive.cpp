// Pack archives arrive as downloads and packages: read arbitrary bytes as an
// archive at offset 0 and at a small offset, read every entry through both
// kinds of window, and merge the table into a resource-set reader. Whatever
// the table offers must lie inside the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/packs/Archive.h"
#include "resources/packs/ResUnite.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

const std::string& Path() {
    static const std::string path = "/tmp/fuzz_pack_archive_" + std::to_string(getpid()) + ".awb";
    return path;
}

void ReadAt(int32_t offset, int64_t fileSize) {
    auto archive = std::make_unique<BF::Archive>(Path(), offset);
    archive->InitDefault();
    if (const auto* items = archive->fileItems()) {
        Check(archive->data_offset() <= fileSize);
        std::vector<uint8_t> buffer(4096);
        for (const auto& item : *items) {
            Check(item.offset >= 0 && item.size >= 0);
            Check(int64_t(archive->data_offset()) + item.offset + item.size <= fileSize);
            auto s = item.GetStream(*archive);
            int64_t got = 0;
            for (int32_t n; (n = s->Read(buffer)) > 0;) got += n;
            Check(got == item.size);
            auto d = item.GetDStream(*archive);
            d->Seek(0, rt::SeekOrigin::End);
            d->TryClose();
        }
    }
    std::vector<std::unique_ptr<BF::Archive>> zips;
    zips.push_back(std::move(archive));
    BF::ResUnite unite(std::move(zips));
    unite.EachAllFile([&](const std::string& name) { Check(unite.IsExistFile(name)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(Path().c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        ReadAt(0, int64_t(size));
        if (size > 3) ReadAt(int32_t(data[0] % 8), int64_t(size));
    } catch (const rt::IOException&) {
        // the file vanished: not the input's fault
    }
    std::remove(Path().c_str());
    return 0;
}

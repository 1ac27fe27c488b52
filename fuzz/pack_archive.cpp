// Pack archives arrive as downloads and packages: read arbitrary bytes as an
// archive at offset 0 and at a small offset, read every entry through both
// kinds of window, and merge the table into a resource-set reader. Whatever
// the table offers must lie inside the file. Each input is read once as it
// is and once as a plain table enciphered here.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "resources/packs/Archive.h"
#include "resources/packs/ResUnite.h"
#include "resources/packs/Tea.h"

namespace {
using fuzz::Check;


const std::string& Path() {
    static const std::string path = (fuzz::ScratchDir("pack_archive") / "input.awb").string();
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

bool WriteInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(Path().c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

void ReadInput(const uint8_t* data, size_t size) {
    try {
        ReadAt(0, int64_t(size));
        if (size > 3) ReadAt(int32_t(data[0] % 8), int64_t(size));
    } catch (const rt::IOException&) {
        // the file vanished: not the input's fault
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as they are: mostly tables that do not decipher to anything.
    if (!WriteInput(data, size)) return 0;
    ReadInput(data, size);
    // The bytes as a plain table: enciphered the way the writer does (the
    // whole blocks of its claimed header length, as far as the input goes),
    // so mutations reach the table's fields.
    if (size >= 8) {
        std::vector<uint8_t> plain(data, data + size);
        const int32_t H = int32_t(uint32_t(plain[0]) | uint32_t(plain[1]) << 8 | uint32_t(plain[2]) << 16 |
                                  uint32_t(plain[3]) << 24);
        const size_t head = H < 8 ? 8 : std::min<size_t>(size_t(H), size);
        Encrypt::Tea::encrypt(plain, 0, int32_t(head & ~size_t(7)));
        if (WriteInput(plain.data(), plain.size())) ReadInput(plain.data(), plain.size());
    }
    return 0;
}

// File lists arrive from the resource server: the first byte picks the text
// form (even) or the gzip byte form (odd) for the rest. What is read must
// write out and read back as the same paths.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzCheck.h"
#include "resources/transfer/FileList.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bytesForm = data[0] & 1;
    rt::MemoryStream in{std::span<const uint8_t>(data + 1, size - 1)};
    BF::FileList list;
    if (bytesForm) list.InitCompress(in);
    else list.Init(in);
    Check(in.IsClosed());
    // Paths with line breaks or tabs do not survive the text form; the byte form keeps every path.
    const std::vector<uint8_t> gz = list.ToCompressBytes();
    rt::MemoryStream again{std::span<const uint8_t>(gz)};
    BF::FileList back;
    back.InitCompress(again);
    Check(back.fileToCrc32.Keys() == list.fileToCrc32.Keys());
    size_t pairs = 0;
    list.Compare(back, [&](const auto&, const auto&) { ++pairs; }, [](const auto&) { Check(false); },
                 [](const auto&) { Check(false); });
    Check(pairs == list.Count());
    return 0;
}

// Cell text files ("Language.bytes") from a language's resource files: any
// bytes end in an index or an error naming the file, never a read out of
// bounds. Every text is read, then served again from the cache.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "core/lang/StringIndex.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(data, size));
    BF::StringIndex index;
    try {
        index.Init(stream, "fuzz/Language.bytes");
    } catch (const rt::InvalidDataException& e) {
        Check(std::string(e.what()).starts_with("fuzz/Language.bytes"));
        Check(index.count() == 0);
        return 0;
    }
    Check(size_t(index.count()) <= size);
    const int32_t n = index.count() < 4096 ? index.count() : 4096;
    for (int32_t i = 0; i < n; ++i) {
        const std::string first = index.Get(i);
        Check(index.Get(i) == first);
    }
    try {
        (void)index.Get(index.count());
        Check(false);
    } catch (const rt::IndexOutOfRangeException&) {
    }
    return 0;
}

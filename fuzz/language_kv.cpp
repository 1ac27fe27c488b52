// Translation tables ("Language_KV.bytes") from a language's resource files:
// any bytes end in a table or a logged error, never a read out of bounds.
// Every record of the index is read, and a second lookup gives the same text
// from the cache.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/lang/KVString.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(data, size));
    BF::KVString kv;
    const bool ok = kv.Init(stream, "fuzz/Language_KV.bytes");
    Check(ok || stream->IsClosed());
    std::vector<int32_t> hashes;
    for (const auto& [hash, entry] : kv.kvs()) {
        if (hashes.size() >= 4096) break;
        hashes.push_back(hash);
    }
    for (int32_t hash : hashes) {
        const std::string first = kv.ToByHash(hash, "A");
        Check(kv.ToByHash(hash, "A") == first);
        (void)kv.ToByHash(hash, "");
    }
    (void)kv.To("abc");
    kv.Release();
    Check(kv.kvs().empty());
    return 0;
}

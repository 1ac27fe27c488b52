// The server-info file from a server: parsing arbitrary bytes gives a record
// or null and never throws; a record's JSON-valued fields are whole values.
// The language-table step alone either returns or raises its format error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "resources/update/ABServerInfo.h"
#include "runtime/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (int32_t lang : {42, 10}) {
        rt::Ref<BF::ABServerInfo> info;
        try {
            info = BF::ABServerInfo::Init(bytes, lang);
        } catch (...) {
            std::abort();  // Init reports every failure as null
        }
        if (info && info->patchs)
            for (const auto& p : *info->patchs) (void)p.ToString();
    }
    const std::string text(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
    try {
        (void)BF::ABServerInfo::ReadTextByLang(text, 10, 40);
    } catch (const rt::FormatError&) {
    }
    (void)BF::ABServerInfo::Check(text);
    return 0;
}

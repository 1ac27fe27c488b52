// Feeds arbitrary bytes to the reader of "LoginURL.txt". The address it
// gives is one trimmed line: valid UTF-8, not empty, no line break, not a
// comment, and with no space, tab or line break at either end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "app/startup/start/StartInit.h"
#include "runtime/Utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<std::string> line = BF::StartInit::ReadText(std::span<const uint8_t>(data, size));
    if (!line) return 0;
    const std::string& s = *line;
    fuzz::Check(!s.empty());
    fuzz::Check(rt::IsValidUtf8(s));
    fuzz::Check(s.find_first_of("\r\n") == std::string::npos);
    fuzz::Check(!s.starts_with("//"));
    auto trimmed = [](char c) { return c == ' ' || c == '\t'; };
    fuzz::Check(!trimmed(s.front()) && !trimmed(s.back()));
    return 0;
}

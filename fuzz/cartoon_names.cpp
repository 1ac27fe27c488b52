// Cartoon frames come from sprite names in the downloaded sprite table: one
// name a line, under "/anim_". Names outside the rule are skipped; no cartoon
// gets more slots than the frame cap, and every accepted name reads back
// within it.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "anim/CartoonTable.h"
#include "resources/assets/SpritesLoad.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t lines = 0;
    while (!text.empty() && lines < 256) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lines;
        BF::CartoonTable::Parsed parsed;
        std::string reason;
        if (BF::CartoonTable::Parse(line, parsed, reason)) {
            Check(parsed.index >= 1 && parsed.index <= BF::CartoonTable::kMaxFrames);
            Check(parsed.delay >= 0.0f && !parsed.name.empty());
        } else {
            Check(!reason.empty());
        }
        try {
            BF::SpritesLoad::AddSpriteName("Assets/UI/anim/" + std::string(line) + ".png", 8, 8);
        } catch (const std::exception&) {
        }
    }
    BF::CartoonTable::Clear();
    BF::CartoonTable::Init();
    for (const auto& [name, cartoon] : BF::CartoonTable::Cartoons)
        Check(cartoon && cartoon->frames.size() <= size_t(BF::CartoonTable::kMaxFrames));
    BF::CartoonTable::Clear();
    BF::SpritesLoad::Release();
    return 0;
}

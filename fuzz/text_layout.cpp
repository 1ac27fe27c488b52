// Text layout over arbitrary UTF-8: the first bytes choose the settings
// (size, box, anchor, overflow, best fit, spacing), the rest is the text.
// Records stay one per code unit plus one, quads four per shown unit, and
// no position is NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "runtime/Utf16.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::Font* font = engine::Font::CreateFixed();
    if (size < 8) return 0;
    engine::TextGenerationSettings s;
    s.font = font;
    s.fontSize = int32_t(int8_t(data[0]));
    s.generationExtents = {float(data[1]) * 2.0f, float(data[2]) * 2.0f};
    s.textAnchor = engine::TextAnchor(data[3] % 9);
    s.horizontalOverflow = engine::HorizontalWrapMode(data[4] & 1);
    s.verticalOverflow = engine::VerticalWrapMode((data[4] >> 1) & 1);
    s.resizeTextForBestFit = (data[4] >> 2) & 1;
    s.alignByGeometry = (data[4] >> 3) & 1;
    s.resizeTextMinSize = data[5] % 40;
    s.resizeTextMaxSize = data[6] % 80;
    s.lineSpacing = float(int8_t(data[7])) / 16.0f;
    std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
    engine::TextGenerator gen;
    gen.Populate(text, s);
    const size_t units = rt::Utf8ToUtf16(text).size();
    Check(gen.characters().size() == units + 1);
    Check(gen.verts().size() <= units * 4 && gen.verts().size() % 4 == 0);
    Check(gen.lineCount() >= 1);
    Check(gen.characterCountVisible() >= 0 && size_t(gen.characterCountVisible()) <= units);
    for (const auto& v : gen.verts()) Check(!std::isnan(v.position.x) && !std::isnan(v.position.y));
    for (const auto& l : gen.lines()) Check(l.startCharIdx >= 0 && size_t(l.startCharIdx) <= units);
    return 0;
}

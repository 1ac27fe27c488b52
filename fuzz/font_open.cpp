// Fonts arrive in bundles: open arbitrary bytes as a font and lay a few
// characters out. A file that does not open falls back to the built-in
// font; either way every requested character that is present has a glyph
// whose atlas corners lie inside the atlas.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"

using fuzz::Check;

namespace {

// One font laid out and destroyed: the built-in faces (several megabytes
// of font files) load on the first use and stay, so that is done once here
// rather than inside the first inputs, where it reads as a leak.
void Warm() {
    engine::Font* font = engine::Font::Create("warm", {});
    font->RequestCharactersInTexture(u"Ab \u4E2D\u00E9", 16);
    engine::Object::DestroyImmediate(font->atlasTexture());
    engine::Object::DestroyImmediate(font);
}

// Destroyed objects are freed at the end of a frame: one frame an input,
// on a small screen (each frame copies it).
engine::Player& Frames() {
    static engine::ManualClock clock;
    static engine::Player player(clock);
    return player;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetReportSink([](engine::LogType, std::string_view) {});
    engine::Screen::SetResolution(32, 18);
    Warm();
    Frames().Step();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Font* font = engine::Font::Create("fuzz", std::vector<uint8_t>(data, data + size));
    const std::u16string chars = u"Ab \u4E2D\u00E9";
    Check(font->RequestCharactersInTexture(chars, 16));
    for (char16_t c : chars) {
        engine::CharacterInfo info;
        if (!font->GetCharacterInfo(c, info, 16)) continue;
        Check(info.maxX >= info.minX && info.maxY >= info.minY);
        for (engine::Vector2 uv : {info.uvBottomLeft, info.uvTopRight})
            Check(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    }
    engine::TextGenerationSettings s;
    s.font = font;
    s.generationExtents = {100, 100};
    engine::TextGenerator gen;
    gen.Populate("Ab \xE4\xB8\xAD", s);
    Check(gen.characters().size() == 5);
    engine::Object::DestroyImmediate(font->atlasTexture());
    engine::Object::DestroyImmediate(font);
    Frames().Step();
    return 0;
}

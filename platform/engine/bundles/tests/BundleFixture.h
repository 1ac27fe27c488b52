/*
 * Builds test inputs in memory: Png and Wav make encoded media bytes, two JSON strings describe a
 * template and a scene, and Everything puts them with short texts into one Builder. The tests
 * build that Builder as it is or add more entries first. Its sizes, colours and entry count are
 * repeated as expected values in the tests, so a change here needs one there.
 */
#pragma once
// Small bundles made in the test: pictures, a template, an atlas, a scene.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bundles/BundleBuilder.h"
#include "engine/render/ImageCodec.h"

namespace bundletest {

// A w x h PNG filled with one colour, the bottom-left pixel `corner`.
inline std::vector<uint8_t> Png(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint32_t corner = 0) {
    engine::PixelImage image{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        image.rgba[i * 4] = r, image.rgba[i * 4 + 1] = g, image.rgba[i * 4 + 2] = b, image.rgba[i * 4 + 3] = 255;
    }
    // Zero means no special corner, so a fully transparent black one cannot be asked for. The
    // bytes run red first: 0xFF0000FF gives 255, 0, 0, 255.
    if (corner) {
        image.rgba[0] = uint8_t(corner >> 24), image.rgba[1] = uint8_t(corner >> 16);
        image.rgba[2] = uint8_t(corner >> 8), image.rgba[3] = uint8_t(corner);
    }
    std::string error;
    return engine::EncodePng(image, error);
}

// A WAV header of `frames` 16-bit stereo frames at 22050 Hz, with its data.
inline std::vector<uint8_t> Wav(uint32_t frames) {
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)), w.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(t[i]));
    };
    // Two channels of two bytes make 4 bytes a frame: 11025 frames give 44100 bytes, half a
    // second.
    uint32_t data = frames * 4;
    // The RIFF size leaves out the first 8 bytes: a 44-byte header less 8 is the 36.
    tag("RIFF"), u32(36 + data), tag("WAVE");
    tag("fmt "), u32(16), u16(1), u16(2), u32(22050), u32(22050 * 4), u16(4), u16(16);
    tag("data"), u32(data);
    // resize adds zero bytes, which are silence in 16-bit PCM.
    w.resize(w.size() + data);
    return w;
}

inline const char* kTemplate = R"({"objects": [{"id": 1, "name": "Door", "transform": {"id": 2}, "children": []}]})";
inline const char* kScene = R"({"objects": [{"id": 1, "name": "LevelRoot", "transform": {"id": 2}}]})";

// One bundle with one asset of every kind, under "Assets/".
inline engine::bundle::Builder Everything() {
    engine::bundle::Builder b;
    b.AddText("Assets/UI/Door.prefab", kTemplate);
    b.AddText("Assets/Scenes/Level.orrin", kScene);
    b.Add("Assets/Art/bg.png", Png(8, 4, 10, 20, 30, 0xFF0000FF));
    b.AddText("Assets/Art/bg.png.meta", R"({"pivot": {"x": 0, "y": 1}, "pixelsPerUnit": 50})");
    b.Add("Assets/Atlas/icons/a.png", Png(4, 4, 200, 0, 0));
    b.Add("Assets/Atlas/icons/b.png", Png(2, 6, 0, 200, 0));
    b.AddText("Assets/Atlas/icons.atlas", R"({"tag": "icons", "sprites": ["Assets/Atlas/icons/"]})");
    b.AddText("Assets/Mat/glow.mat",
              R"({"shader": "Custom/Glow", "colors": {"_Color": {"r": 1, "g": 0.5, "b": 0, "a": 1}},
                  "textures": {"_MainTex": {"asset": "Assets/Art/bg.png"}}})");
    b.AddText("Assets/Shaders/glow.shader", "// glow\nShader \"Custom/Glow\" { }");
    // Seven bytes are enough here: the tests ask for the font's name and kind and draw nothing
    // with it.
    b.Add("Assets/Fonts/main.ttf", {0x00, 0x01, 0x00, 0x00, 1, 2, 3});
    b.AddText("Assets/Fonts/digits.fontdef", R"({"glyphs": "0123456789"})");
    b.Add("Assets/Sound/click.wav", Wav(11025));
    b.AddText("Assets/Data/notes.txt", "hello");
    return b;
}

}  // namespace bundletest

// Writes the chat's emoticons into a folder of the UI bundle's source:
//   Emote/<name>.png and .png.meta   a round face 32 x 32 of its own colour
//                                    with dark eyes and mouth
//   ChatEmotes.atlas                 packs every emoticon into one atlas
//   ChatEmotes.json                  each emoticon's face colour (the tests read it)
//   demo_chatart OUT_FOLDER
#include "PngWrite.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr int kSize = 32;

bool WritePng(const fs::path& file, const std::vector<Rgba>& px) {
    static_assert(sizeof(Rgba) == 4);
    return demotools::WriteRgbaPng(file, kSize, kSize, &px[0].r);
}

bool WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return bool(out);
}

// A face: a disc of `face`, two eyes and a mouth of `ink` (rows from the top).
std::vector<Rgba> Face(Rgba face, Rgba ink, bool smile) {
    std::vector<Rgba> px(size_t(kSize) * kSize, Rgba{0, 0, 0, 0});
    const float c = (kSize - 1) * 0.5f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float dx = float(x) - c, dy = float(y) - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > 15.0f) continue;
            Rgba p = face;
            const bool eye =
                (std::fabs(dx - 5.5f) < 2 || std::fabs(dx + 5.5f) < 2) && std::fabs(dy + 5) < 2.5f;
            const float mouthY =
                smile ? 6.0f + 0.06f * dx * dx * -1.0f + 2.0f : 8.0f - 0.05f * dx * dx * -1.0f - 1.0f;
            const bool mouth = std::fabs(dx) < 7 && std::fabs(dy - mouthY) < 1.3f;
            if (eye || mouth) p = ink;
            px[size_t(y) * kSize + size_t(x)] = p;
        }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_chatart OUT_FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out / "Emote", ec);
    struct Emote {
        const char* name;
        Rgba face;
        bool smile;
    };
    // The names follow the chat's seeded messages.
    const Emote emotes[] = {{"smile", {250, 204, 40, 255}, true}, {"laugh", {255, 150, 40, 255}, true},
                            {"wink", {120, 210, 90, 255}, true},  {"heart", {235, 60, 110, 255}, true},
                            {"star", {90, 170, 250, 255}, true},  {"sad", {150, 120, 220, 255}, false}};
    const Rgba ink{40, 28, 20, 255};
    bool ok = true;
    Json colours = Json::object();
    for (const Emote& e : emotes) {
        ok = WritePng(out / "Emote" / (std::string(e.name) + ".png"), Face(e.face, ink, e.smile)) && ok;
        const Json meta = {{"pixelsPerUnit", 100}, {"pivot", {{"x", 0.5}, {"y", 0.5}}}};
        ok = WriteText(out / "Emote" / (std::string(e.name) + ".png.meta"), meta.dump()) && ok;
        colours[e.name] = Json::array({e.face.r, e.face.g, e.face.b});
    }
    ok = WriteText(out / "ChatEmotes.atlas", Json{{"sprites", {"Assets/Bale/Emote/"}}}.dump()) && ok;
    ok = WriteText(out / "ChatEmotes.json",
                   Json{{"faces", colours}, {"ink", {ink.r, ink.g, ink.b}}}.dump(1)) &&
         ok;
    if (!ok) {
        std::fprintf(stderr, "demo_chatart: %s: a file cannot be written\n", out.string().c_str());
        return 1;
    }
    return 0;
}

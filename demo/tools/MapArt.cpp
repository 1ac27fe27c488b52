// Writes the demo town's pictures and layout into one folder, the source of
// the map bundle:
//   Art/<sprite>.png and .png.meta   flat-coloured pictures: ground diamonds
//                                    with a darker edge, a road tile, a wall
//                                    piece, building blocks with an outline
//                                    and a roof colour, a walker in eight
//                                    facings; pivots at the footprint's front
//                                    corner (the walker's at its feet)
//   town.atlas                       packs every picture into one atlas
//   TownLayout.json                  the town: grid, ground per cell, road,
//                                    wall ring with its gate, buildings,
//                                    walker, camera, and the colours used
//   demo_mapart OUT_FOLDER
// The ground is random from a fixed seed, so every build writes the same bytes.
#include "PngWrite.h"

#include <algorithm>
#include <array>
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

Rgba Darker(Rgba c, float f) {
    return {uint8_t(float(c.r) * f), uint8_t(float(c.g) * f), uint8_t(float(c.b) * f), c.a};
}

Json ToJson(Rgba c) {
    return Json::array({c.r, c.g, c.b});
}

struct Image {
    int w = 0, h = 0;
    std::vector<Rgba> px;
    Image(int width, int height)
        : w(width), h(height), px(size_t(width) * size_t(height), Rgba{0, 0, 0, 0}) {}
    // (x, y) with y counted from the bottom row, as the world's y.
    void Set(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        px[size_t(h - 1 - y) * size_t(w) + size_t(x)] = c;
    }
};

bool WritePng(const fs::path& file, const Image& img) {
    static_assert(sizeof(Rgba) == 4);
    return demotools::WriteRgbaPng(file, img.w, img.h, img.px.empty() ? nullptr : &img.px[0].r);
}

// Picture scale: one cell's diamond is kCellW x kCellH pixels.
constexpr int kCellW = 64;
constexpr int kCellH = 32;

// Inside the diamond of n x n cells whose front (lowest) corner is at
// (cx, y0): |dx| / (n W / 2) + |dy - n H / 2| / (n H / 2) <= 1, grown by `grow`.
float DiamondDistance(float px, float py, float cx, float y0, int n) {
    const float hw = float(n * kCellW) * 0.5f, hh = float(n * kCellH) * 0.5f;
    return std::fabs(px - cx) / hw + std::fabs(py - (y0 + hh)) / hh;
}

// A ground-like tile: the diamond of one cell, flat colour, darker edge.
Image Tile(Rgba fill, Rgba edge) {
    Image img(kCellW, kCellH);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float d = DiamondDistance(float(x) + 0.5f, float(y) + 0.5f, float(kCellW) * 0.5f, 0, 1);
            // A little beyond the exact diamond, so neighbours meet without seams.
            if (d > 1.04f) continue;
            img.Set(x, y, d > 0.86f ? edge : fill);
        }
    return img;
}

// A block over an n x n footprint: two front faces of height `height`
// pixels, a roof diamond on top, a dark outline round the silhouette and the
// roof. The picture's bottom row is the footprint's front corner.
Image Block(int n, int height, Rgba roof, Rgba left, Rgba right, Rgba outline) {
    const int w = n * kCellW, h = n * kCellH + height;
    Image img(w, h);
    const float cx = float(w) * 0.5f;
    auto inRoof = [&](float x, float y) { return DiamondDistance(x, y, cx, float(height), n) <= 1.0f; };
    auto inside = [&](float x, float y) {
        // The silhouette: the footprint swept up by the height.
        if (inRoof(x, y)) return true;
        const float hw = float(n * kCellW) * 0.5f, hh = float(n * kCellH) * 0.5f;
        const float dx = std::fabs(x - cx);
        if (dx > hw) return false;
        // Between the footprint's front edges and the roof's back edges.
        return y >= hh * dx / hw && y <= float(height) + 2 * hh - hh * dx / hw;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            if (!inside(fx, fy)) continue;
            Rgba c = inRoof(fx, fy) ? roof : (fx < cx ? left : right);
            // Outline: any neighbour two pixels away outside, or the roof's rim.
            bool edge = false;
            for (int k = 0; k < 4 && !edge; ++k) {
                const float ox = (k == 0   ? 2.0f
                                  : k == 1 ? -2.0f
                                           : 0.0f),
                            oy = (k == 2   ? 2.0f
                                  : k == 3 ? -2.0f
                                           : 0.0f);
                if (!inside(fx + ox, fy + oy) || inRoof(fx, fy) != inRoof(fx + ox, fy + oy)) edge = true;
            }
            if (std::fabs(fx - cx) < 1.0f && !inRoof(fx, fy)) edge = true;  // the front corner's edge
            img.Set(x, y, edge ? outline : c);
        }
    return img;
}

// The walker: a body, a head and a dark mark on the side it faces. Facing f
// is 0 east, counting anticlockwise in eighths.
Image Walker(int facing, Rgba body, Rgba head, Rgba mark) {
    Image img(32, 80);
    const float a = float(facing) * 0.7853982f;
    const float mx = 16 + std::cos(a) * 7, my = 64 + std::sin(a) * 5;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            const bool inBody = std::fabs(fx - 16) <= 10 && fy >= 2 && fy <= 54;
            const bool inHead = (fx - 16) * (fx - 16) + (fy - 64) * (fy - 64) <= 100;
            if (!inBody && !inHead) continue;
            Rgba c = inHead ? head : body;
            if (inHead && (fx - mx) * (fx - mx) + (fy - my) * (fy - my) <= 9) c = mark;
            img.Set(x, y, c);
        }
    return img;
}

// A fixed-seed generator (the same town every build).
struct Lcg {
    uint32_t s = 20261228u;
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

bool WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_mapart OUT_FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out / "Art", ec);
    if (ec) {
        std::fprintf(stderr, "demo_mapart: %s cannot be made: %s\n", (out / "Art").string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    constexpr int kSize = 48;
    // One cell's diamond width in world units (the grid's preset geometry:
    // full angle 53.3 degrees, edge 0.33211) sets the pictures' scale.
    const double half = 53.3 * 3.14159265358979 / 360.0;
    const double cellWorldW = 2 * 0.33211 * std::cos(half);
    const double ppu = double(kCellW) / cellWorldW;

    const std::array<Rgba, 3> groundFill{Rgba{92, 158, 64, 255}, Rgba{104, 170, 72, 255},
                                         Rgba{84, 148, 60, 255}};
    const Rgba road{188, 162, 112, 255};
    const Rgba wallFace{150, 150, 158, 255};
    const Rgba wallTop{190, 190, 198, 255};
    const Rgba outline{36, 30, 30, 255};
    const Rgba body{220, 40, 150, 255};
    const Rgba head{250, 214, 170, 255};
    const Rgba mark{20, 20, 60, 255};

    bool ok = true;
    Json sprites = Json::object();
    auto save = [&](const std::string& name, const Image& img, double pivotX, double pivotY) {
        ok = WritePng(out / "Art" / (name + ".png"), img) && ok;
        Json meta = {{"pixelsPerUnit", ppu}, {"pivot", {{"x", pivotX}, {"y", pivotY}}}};
        ok = WriteText(out / "Art" / (name + ".png.meta"), meta.dump()) && ok;
        sprites[name] = {{"width", img.w}, {"height", img.h}, {"pivot", {pivotX, pivotY}}};
    };

    Json ground = Json::array();
    for (size_t i = 0; i < groundFill.size(); ++i) {
        const std::string name = "ground" + std::to_string(i);
        save(name, Tile(groundFill[i], Darker(groundFill[i], 0.8f)), 0.5, 0.0);
        ground.push_back(name);
    }
    save("road", Tile(road, Darker(road, 0.75f)), 0.5, 0.0);
    save("wall", Block(1, 22, wallTop, wallFace, Darker(wallFace, 0.8f), Darker(wallFace, 0.5f)), 0.5, 0.0);

    struct House {
        const char* name;
        const char* sprite;
        int x, y, size;
    };
    // Two houses sit diagonally round cell (19, 19): one behind it, one in front.
    const House houses[] = {
        {"HouseBehind", "house2a", 20, 20, 2}, {"HouseFront", "house2b", 17, 17, 2},
        {"Hall", "house3a", 8, 10, 3},         {"Mill", "house3b", 30, 10, 3},
        {"Barn", "house3c", 10, 30, 3},        {"Inn", "house3d", 30, 30, 3},
    };
    const std::array<Rgba, 6> roofs{Rgba{196, 60, 44, 255},  Rgba{60, 92, 196, 255},  Rgba{150, 70, 170, 255},
                                    Rgba{210, 150, 30, 255}, Rgba{40, 150, 150, 255}, Rgba{120, 70, 40, 255}};
    const Rgba houseLeft{226, 214, 186, 255}, houseRight{190, 176, 150, 255};
    Json buildings = Json::array();
    for (size_t i = 0; i < std::size(houses); ++i) {
        const House& h = houses[i];
        const int height = h.size == 2 ? 36 : 48;
        save(h.sprite, Block(h.size, height, roofs[i], houseLeft, houseRight, outline), 0.5, 0.0);
        buildings.push_back({{"name", h.name},
                             {"sprite", h.sprite},
                             {"x", h.x},
                             {"y", h.y},
                             {"size", h.size},
                             {"roof", ToJson(roofs[i])}});
    }
    for (int f = 0; f < 8; ++f)
        save("walker" + std::to_string(f), Walker(f, body, head, mark), 0.5, 4.0 / 80.0);

    // Ground: one of the tiles per cell, row by row (index y * size + x).
    Lcg rng;
    std::string groundCells;
    for (int i = 0; i < kSize * kSize; ++i) groundCells += char('0' + rng.Next() % groundFill.size());

    // The wall ring on the square [4, 43] with the gate at (23, 4) and
    // (24, 4); the road runs from the grid's edge through the gate up to the
    // far wall, and a cross road through the middle.
    constexpr int lo = 4, hi = 43, gate0 = 23, gate1 = 24;
    Json walls = Json::array(), roads = Json::array();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool ring =
                (x == lo || x == hi) ? (y >= lo && y <= hi) : (y == lo || y == hi) && x >= lo && x <= hi;
            const bool gate = y == lo && (x == gate0 || x == gate1);
            if (ring && !gate) walls.push_back({x, y});
            const bool mainRoad = (x == gate0 || x == gate1) && y < hi;
            const bool crossRoad = (y == 23 || y == 24) && x > lo && x < hi;
            if ((mainRoad || crossRoad) && !(ring && !gate)) roads.push_back({x, y});
        }

    // The camera looks at the middle of the grid at the scene camera's size.
    const double e = 0.33211, c = std::cos(half), s = std::sin(half);
    const double mid = kSize * 0.5;
    Json layout = {
        {"grid", {{"width", kSize}, {"height", kSize}, {"angle", 53.3}, {"edge", e}, {"origin", {0, 0}}}},
        {"atlas", "Assets/Arts/Map/town.atlas"},
        {"pixelsPerUnit", ppu},
        {"sprites", sprites},
        {"ground", {{"sprites", ground}, {"cells", groundCells}}},
        {"groundColours", Json::array({ToJson(groundFill[0]), ToJson(groundFill[1]), ToJson(groundFill[2])})},
        {"road", {{"sprite", "road"}, {"colour", ToJson(road)}, {"cells", roads}}},
        {"wall",
         {{"sprite", "wall"}, {"colour", ToJson(wallTop)}, {"face", ToJson(wallFace)}, {"cells", walls}}},
        {"gate", Json::array({{gate0, lo}, {gate1, lo}})},
        {"buildings", buildings},
        {"buildingColours",
         {{"left", ToJson(houseLeft)}, {"right", ToJson(houseRight)}, {"outline", ToJson(outline)}}},
        {"walker", {{"sprite", "walker"}, {"x", gate0}, {"y", 1}, {"colour", ToJson(body)}, {"speed", 6.0}}},
        {"camera", {{"x", e * (mid - mid) * c}, {"y", e * (mid + mid) * s}}},
    };
    ok = WriteText(out / "TownLayout.json", layout.dump(1)) && ok;
    ok = WriteText(out / "town.atlas", Json{{"sprites", {"Assets/Arts/Map/Art/"}}}.dump()) && ok;
    if (!ok) {
        std::fprintf(stderr, "demo_mapart: %s: a file cannot be written\n", out.string().c_str());
        return 1;
    }
    return 0;
}

// The demo past the login: the launcher from an empty application root over
// TCP logs in, presses the welcome dialog's OK, taps a wall and outside the
// town, drags, zooms and taps a cell behind a building; the walk ends with
// the goal met. The map screenshot is checked by regions computed here from
// the town's stored layout and the scenes' stored camera, never from the run.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LauncherRun.h"
#include "Watchdog.h"
#include "DemoServers.h"
#include "devserver/GameServer.h"
#include "devserver/UpdateServer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using e2e::InOrder;
using e2e::Outcome;
using e2e::ReadFile;
using e2e::RunLauncher;
using e2e::WriteFile;

constexpr int kScreenW = 960;
constexpr int kScreenH = 540;

struct Rgb {
    int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}
Rgb RgbOf(const json& j) {
    return {j.at(0).get<int>(), j.at(1).get<int>(), j.at(2).get<int>()};
}
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    bool In(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

bool ReadPng(const fs::path& file, Picture& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

struct P2 {
    double x = 0, y = 0;
    P2 operator+(P2 o) const { return {x + o.x, y + o.y}; }
    P2 operator-(P2 o) const { return {x - o.x, y - o.y}; }
    P2 operator*(double k) const { return {x * k, y * k}; }
};

// The town as stored: the grid's geometry and what stands on each cell.
struct Town {
    json layout;
    int width = 0, height = 0;
    P2 origin, xDir, yDir;
    double edge = 0, artPixelsPerUnit = 0;
    std::set<std::pair<int, int>> road, wall, building;
    std::vector<json> buildings;

    explicit Town(const fs::path& file) : layout(json::parse(ReadFile(file), nullptr, false)) {
        if (!layout.is_object()) return;
        const json& g = layout["grid"];
        width = g["width"];
        height = g["height"];
        edge = g["edge"];
        const double half = g["angle"].get<double>() * 3.14159265358979 / 360.0;
        xDir = {std::cos(half), std::sin(half)};
        yDir = {-std::cos(half), std::sin(half)};
        origin = {g["origin"][0].get<double>(), g["origin"][1].get<double>()};
        artPixelsPerUnit = layout["pixelsPerUnit"];
        for (const json& c : layout["road"]["cells"]) road.insert({c[0].get<int>(), c[1].get<int>()});
        for (const json& c : layout["wall"]["cells"]) wall.insert({c[0].get<int>(), c[1].get<int>()});
        for (const json& b : layout["buildings"]) {
            buildings.push_back(b);
            for (int y = b["y"].get<int>(); y < b["y"].get<int>() + b["size"].get<int>(); ++y)
                for (int x = b["x"].get<int>(); x < b["x"].get<int>() + b["size"].get<int>(); ++x)
                    building.insert({x, y});
        }
    }
    bool valid() const { return width > 0 && height > 0; }
    // The cell corner nearest the grid's origin, and the cell's middle.
    P2 Corner(double x, double y) const { return origin + xDir * (edge * x) + yDir * (edge * y); }
    P2 Centre(int x, int y) const { return Corner(x + 0.5, y + 0.5); }
    bool Blocked(int x, int y) const { return wall.count({x, y}) || building.count({x, y}); }
    // A picture's world height from its art pixels.
    double Art(double pixels) const { return pixels / artPixelsPerUnit; }
    P2 CellStep() const { return Corner(1, 0) - Corner(0, 0); }
};

// The camera's view after the script: where it looks and how large.
struct View {
    P2 centre;
    double size = 5;  // orthographic half height
    double PixelsPerUnit() const { return kScreenH / (2 * size); }
    // Screen pixel (x right, y down from the top row).
    P2 Screen(P2 w) const {
        return {kScreenW / 2.0 + (w.x - centre.x) * PixelsPerUnit(),
                kScreenH / 2.0 - (w.y - centre.y) * PixelsPerUnit()};
    }
    bool OnScreen(P2 s, double margin = 0) const {
        return s.x >= margin && s.y >= margin && s.x < kScreenW - margin && s.y < kScreenH - margin;
    }
};

// The share of `points` whose pixel is near any of `colours`; -1 for none.
// `misses` gets the first few pixels that are not, to show in a failure.
double Share(const Picture& pic, const std::vector<P2>& points, const std::vector<Rgb>& colours,
             int tolerance, std::string* misses = nullptr) {
    size_t total = 0, near = 0;
    for (P2 p : points) {
        const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
        if (!pic.In(x, y)) continue;
        ++total;
        bool hit = false;
        for (Rgb c : colours) hit = hit || Near(pic.At(x, y), c, tolerance);
        near += hit;
        if (!hit && misses && total - near <= 4) {
            std::ostringstream o;
            o << " (" << x << "," << y << ") " << pic.At(x, y);
            *misses += o.str();
        }
    }
    return total ? double(near) / double(total) : -1;
}

// Pixels of `colour` in the screen box [x0, x1) x [y0, y1).
int CountIn(const Picture& pic, P2 a, P2 b, Rgb colour, int tolerance) {
    int n = 0;
    for (int y = std::max(0, int(std::min(a.y, b.y))); y < std::min(pic.height, int(std::max(a.y, b.y))); ++y)
        for (int x = std::max(0, int(std::min(a.x, b.x))); x < std::min(pic.width, int(std::max(a.x, b.x)));
             ++x)
            n += Near(pic.At(x, y), colour, tolerance);
    return n;
}

// The cells of the last "map: route of N cells in M ms: x,y x,y ..." line.
std::vector<std::pair<int, int>> LastRoute(const std::string& log, int& routes) {
    std::vector<std::pair<int, int>> cells;
    routes = 0;
    const std::string head = "map: route of ";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const size_t colon = log.find(" ms:", at), end = log.find('\n', at);
        if (colon == std::string::npos || colon > end) continue;
        ++routes;
        cells.clear();
        std::istringstream in(
            log.substr(colon + 4, end == std::string::npos ? std::string::npos : end - colon - 4));
        std::string cell;
        while (in >> cell) {
            const size_t comma = cell.find(',');
            if (comma == std::string::npos) continue;
            cells.push_back({std::stoi(cell.substr(0, comma)), std::stoi(cell.substr(comma + 1))});
        }
    }
    return cells;
}

class MapDemo : public ::testing::Test {
protected:
    MapDemo() {
        fs::copy(DURU_DEMO_SERVED, dir / "served", fs::copy_options::recursive);
        WriteFile(
            dir / "accounts.json",
            json{{"accounts", {{{"account", "walker"}, {"password", "pw-map"}, {"name", "Walker"}}}}}.dump());
        started = e2e::StartDemoServers(dir, updateServer, gameServer);
    }

    // The login, the welcome dialog's OK, then `map` (the steps on the town).
    Outcome Play(const std::vector<std::string>& map, std::vector<std::string> goals) {
        std::string text =
            "wait LoginButton\nclick AccountInput\ntype walker\nclick PasswordInput\ntype pw-map\n"
            "click LoginButton\nwait GeneralDialog/OkBtn 10\nclick GeneralDialog/OkBtn\n"
            "waitgone GeneralDialog/OkBtn 5\n";
        for (const auto& l : map) text += l + "\n";
        WriteFile(dir / "player.txt", text);
        std::vector<std::string> args = {
            "--root",       (dir / "root").string(),
            "--time-limit", "60",
            "--script",     (dir / "player.txt").string(),
            "--screen",     std::to_string(kScreenW) + "x" + std::to_string(kScreenH)};
        args.insert(args.end(), goals.begin(), goals.end());
        return RunLauncher(args);
    }
    std::string ClientLog() const { return e2e::LogFile(dir / "root"); }

    e2e::TempDir temp;
    const fs::path dir = temp.path();
    std::unique_ptr<devserver::UpdateServer> updateServer;
    std::unique_ptr<devserver::GameServer> gameServer;
    bool started = false;
    testsupport::Watchdog watchdog{std::chrono::seconds(200), "end-to-end map"};
};

// The main scene's scene camera as stored: its terrain camera's size and
// the manager's limits and pinch factor.
struct StoredCamera {
    double size = 0, minSize = 0, maxSize = 0, pinchFactor = 0;
};
StoredCamera ReadCamera(const fs::path& scene) {
    StoredCamera c;
    const json doc = json::parse(ReadFile(scene), nullptr, false);
    std::vector<const json*> todo;
    for (const json& o : doc["objects"]) todo.push_back(&o);
    while (!todo.empty()) {
        const json& o = *todo.back();
        todo.pop_back();
        for (const json& comp : o.value("components", json::array())) {
            const json f = comp.value("fields", json::object());
            if (comp["type"] == "BF.CameraManager") {
                c.minSize = f["minCameraSize"];
                c.maxSize = f["maxCameraSize"];
                c.pinchFactor = f["scale_factory"];
            }
            if (comp["type"] == "OrrinEngine.Camera" && f.contains("m_OrthographicSize"))
                c.size = f["m_OrthographicSize"];
        }
        if (o.contains("children"))
            for (const json& ch : o["children"]) todo.push_back(&ch);
    }
    return c;
}

TEST_F(MapDemo, LoginOkDragZoomAndAWalkBehindABuildingToTheGoal) {
    ASSERT_TRUE(started);
    const Town town(DURU_DEMO_MAP_LAYOUT);
    ASSERT_TRUE(town.valid());
    const StoredCamera stored = ReadCamera(DURU_DEMO_MAIN_SCENE);
    ASSERT_GT(stored.size, 0);

    // The target: the cell between the two houses set diagonally round it,
    // one behind (larger x + y) and one in front.
    const int tx = 19, ty = 19;
    ASSERT_TRUE(town.building.count({tx + 1, ty + 1}) && town.building.count({tx - 1, ty - 1}));
    ASSERT_FALSE(town.Blocked(tx, ty));
    // A wall piece beside the gate, in view from the start.
    const std::pair<int, int> wallCell{21, 4};
    ASSERT_TRUE(town.wall.count(wallCell));
    // A drag of (-120, -60) screen pixels (y up) and a pinch to 1.5 times the spread.
    const double dragX = -120, dragY = -60, zoom = 1.5;
    const std::vector<std::string> steps = {
        "tapcell Town " + std::to_string(wallCell.first) + " " + std::to_string(wallCell.second),
        "drag 4 4 4 4 0",  // a tap on the screen's corner, outside the town
        "sleep 0.3",
        "drag 600 300 " + std::to_string(600 + dragX) + " " + std::to_string(300 + dragY) + " 0.4",
        "zoom 1.5",
        "tapcell Town " + std::to_string(tx) + " " + std::to_string(ty),
    };
    const fs::path loginShot = dir / "login.png", mapShot = dir / "map.png";
    const Outcome run = Play(steps, {"--goal", "logic:isLoggedIn", "--screenshot", loginShot.string(),
                                     "--goal", "logic:walkerArrived", "--screenshot", mapShot.string()});
    ASSERT_EQ(run.code, 0) << run.out << ClientLog();
    EXPECT_TRUE(
        InOrder(run.out, {"goal 1 of 2: OK: logic.isLoggedIn is true", "screenshot " + mapShot.string(),
                          "cold start to each goal: logic.isLoggedIn", "OK: logic.walkerArrived is true"}));
    const std::string log = ClientLog();

    // The wall tap: one line, no route; the outside tap: nothing at all.
    const std::string wallLine = "map: tap on (" + std::to_string(wallCell.first) + ", " +
                                 std::to_string(wallCell.second) +
                                 "), a wall cell: no route, the walker stays";
    EXPECT_TRUE(InOrder(log, {"map: the town is ready", wallLine, "map: route of"})) << log;
    size_t taps = 0;
    for (size_t at = log.find("map: tap on"); at != std::string::npos; at = log.find("map: tap on", at + 1))
        ++taps;
    EXPECT_EQ(taps, 1u) << log;

    // The route: from the walker's start through the gate to the target,
    // side neighbours all the way, never on a wall or building cell.
    int routes = 0;
    const auto route = LastRoute(log, routes);
    EXPECT_EQ(routes, 1);
    ASSERT_GE(route.size(), 2u);
    const json& walker = town.layout["walker"];
    EXPECT_EQ(route.front(), std::make_pair(walker["x"].get<int>(), walker["y"].get<int>()));
    EXPECT_EQ(route.back(), std::make_pair(tx, ty));
    bool throughGate = false;
    for (size_t i = 0; i < route.size(); ++i) {
        const auto [x, y] = route[i];
        EXPECT_FALSE(town.Blocked(x, y)) << "route cell " << x << "," << y;
        for (const json& g : town.layout["gate"]) throughGate |= g[0] == x && g[1] == y;
        if (i) {
            EXPECT_EQ(std::abs(x - route[i - 1].first) + std::abs(y - route[i - 1].second), 1)
                << "step " << i;
        }
    }
    EXPECT_TRUE(throughGate);

    // The view the script left: centred on the stored camera point, moved
    // against the drag at the size it had, then sized by the pinch within
    // the camera's limits.
    View view;
    const double unit = 2 * stored.size / kScreenH;
    view.centre = {town.layout["camera"]["x"].get<double>() - dragX * unit,
                   town.layout["camera"]["y"].get<double>() - dragY * unit};
    const double spread = kScreenH * 0.25;
    view.size = stored.size - stored.pinchFactor * spread * (zoom - 1);
    ASSERT_GE(view.size, stored.minSize);
    ASSERT_LE(view.size, stored.maxSize);

    Picture pic;
    std::string error;
    ASSERT_TRUE(ReadPng(mapShot, pic, error)) << error;
    ASSERT_EQ(pic.width, kScreenW);
    ASSERT_EQ(pic.height, kScreenH);
    EXPECT_TRUE(fs::exists(loginShot));

    std::vector<Rgb> groundColours;
    for (const json& c : town.layout["groundColours"]) groundColours.push_back(RgbOf(c));
    const Rgb road = RgbOf(town.layout["road"]["colour"]), wallTop = RgbOf(town.layout["wall"]["colour"]);
    const Rgb body = RgbOf(walker["colour"]);
    const json& bc = town.layout["buildingColours"];
    std::vector<Rgb> houseColours = {RgbOf(bc["left"]), RgbOf(bc["right"]), RgbOf(bc["outline"])};
    for (const json& b : town.buildings) houseColours.push_back(RgbOf(b["roof"]));

    // Cells well clear of every standing picture (buildings, walls, the
    // walker rise up to a few cells above their footprints).
    const auto clear = [&](int x, int y) {
        for (int j = y - 4; j <= y + 1; ++j)
            for (int i = x - 4; i <= x + 1; ++i)
                if (town.Blocked(i, j) || (i == tx && j == ty)) return false;
        return true;
    };
    std::vector<P2> groundPoints, roadPoints, wallPoints;
    for (int y = 0; y < town.height; ++y)
        for (int x = 0; x < town.width; ++x) {
            const P2 s = view.Screen(town.Centre(x, y));
            if (!view.OnScreen(s, 2)) continue;
            if (town.wall.count({x, y})) {
                // The top of the piece: the cell raised by the piece's height.
                const double h = town.layout["sprites"]["wall"]["height"].get<double>() - 32;
                wallPoints.push_back(view.Screen(town.Centre(x, y) + P2{0, town.Art(h)}));
            } else if (clear(x, y)) {
                (town.road.count({x, y}) ? roadPoints : groundPoints).push_back(s);
            }
        }
    ASSERT_GT(groundPoints.size(), 200u);
    ASSERT_GT(roadPoints.size(), 20u);
    ASSERT_GT(wallPoints.size(), 20u);
    std::string misses;
    EXPECT_GE(Share(pic, groundPoints, groundColours, 14, &misses), 0.95) << "ground:" << misses;
    misses.clear();
    EXPECT_GE(Share(pic, roadPoints, {road}, 14, &misses), 0.95) << "road:" << misses;
    misses.clear();
    EXPECT_GE(Share(pic, wallPoints, {wallTop}, 16, &misses), 0.8) << "walls:" << misses;

    // Each building's picture box: its footprint's width, its height above
    // the footprint's front corner; mostly the building's colours.
    const json& walkerSprite = town.layout["sprites"]["walker0"];
    int housesInView = 0;
    for (const json& b : town.buildings) {
        SCOPED_TRACE(b["name"].get<std::string>());
        const int x = b["x"], y = b["y"], n = b["size"];
        const json& sprite = town.layout["sprites"][b["sprite"].get<std::string>()];
        const P2 front = town.Corner(x, y), left = town.Corner(x, y + n), right = town.Corner(x + n, y);
        const double top = front.y + town.Art(sprite["height"].get<double>());
        std::vector<P2> inside;
        // The middle of the box, where the block stands whole, but for the
        // walker's picture in front of it.
        for (double fx = 0.3; fx <= 0.7; fx += 0.05)
            for (double fy = 0.25; fy <= 0.75; fy += 0.05) {
                const P2 p{left.x + (right.x - left.x) * fx, front.y + (top - front.y) * fy};
                const P2 d = p - town.Centre(tx, ty);
                if (std::abs(d.x) <= town.Art(walkerSprite["width"].get<double>() / 2) &&
                    d.y >= -town.Art(8) && d.y <= town.Art(walkerSprite["height"].get<double>()))
                    continue;
                inside.push_back(view.Screen(p));
            }
        const double share = Share(pic, inside, houseColours, 14);
        if (share < 0) continue;  // out of view
        ++housesInView;
        // The walker may stand in front of a little of it.
        EXPECT_GE(share, 0.85);
        EXPECT_LE(Share(pic, inside, groundColours, 10), 0.05);
    }
    EXPECT_GE(housesInView, 4);

    // The walker: its colour within one cell of the target's screen point.
    const P2 target = view.Screen(town.Centre(tx, ty));
    const P2 cell = town.CellStep() * view.PixelsPerUnit();
    EXPECT_GE(CountIn(pic, target - P2{cell.x, 2 * cell.y}, target + P2{cell.x, 2 * cell.y}, body, 16), 15);

    // Depth, on the line up from the target's centre: a little up, the
    // house in front covers the walker's legs; higher up the walker covers
    // the front of the house behind it.
    const P2 legs = view.Screen(town.Centre(tx, ty) + P2{0, town.Art(5)});
    const P2 chest = view.Screen(town.Centre(tx, ty) + P2{0, town.Art(30)});
    const double behindFront = town.Corner(tx + 1, ty + 1).y;  // the house behind starts here
    ASSERT_GT(town.Centre(tx, ty).y + town.Art(30), behindFront);
    const Rgb atLegs = pic.At(int(legs.x), int(legs.y)), atChest = pic.At(int(chest.x), int(chest.y));
    EXPECT_FALSE(Near(atLegs, body, 30)) << "legs " << atLegs;
    EXPECT_GE(Share(pic, {legs}, houseColours, 16), 1.0) << "legs " << atLegs;
    EXPECT_TRUE(Near(atChest, body, 16)) << "chest " << atChest;
}

TEST_F(MapDemo, AStepOnACellOutsideTheGridFailsTheScriptByItsLine) {
    ASSERT_TRUE(started);
    const Outcome run = Play({"tapcell Town 48 5"}, {"--goal", "logic:walkerArrived"});
    EXPECT_EQ(run.code, 7) << run.out;
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(InOrder(run.out, {"player line 10: cell (48, 5) is outside the 48 x 48 grid on \"Town\""}));
}

}  // namespace

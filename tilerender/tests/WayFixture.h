#pragma once
// Ways and ground on a square grid (cells of 1 unit, cell (x, y) at (x, y)),
// stepped frame by frame as the application does: the engine frame, then
// the frame clock, the update list and the late groups.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "grids/diamond/DiamondGrids.h"
#include "resources/assets/ShaderLoad.h"
#include "tilerender/SpriteSR.h"
#include "tilerender/WayResources.h"

namespace waytest {

using engine::Vector2;
using engine::Vector3;

// The tile name for a mask: "w" and the digits of its bits.
inline std::string TileName(int32_t mask) {
    std::string n = "w_";
    for (int p : {1, 3, 4, 6})
        if (mask & (1 << p)) n += char('0' + p);
    return mask == 0 ? "w" : n;
}
// The sixteen masks in a fixed order.
inline std::vector<int32_t> AllMasks() {
    std::vector<int32_t> m;
    for (int i = 0; i < 16; ++i)
        m.push_back(((i & 1) << 1) | ((i & 2) << 2) | ((i & 4) << 2) | ((i & 8) << 3));
    return m;
}

// Steps the frame clock and the update list in the engine's update, and the
// late groups in its late update, as the application does.
class FrameDriver final : public engine::Behaviour {
protected:
    void Update() override {
        BF::TimeReal::Update();
        BF::TimerMgrObj::Instance()->Update();
    }
    void LateUpdate() override { BF::TimerMgrObj::Instance()->LateUpdate(); }
};

// A copy of the array with one more element (designer arrays are fixed-size).
template <class T>
void Append(rt::ArrayOf<T>& a, const T& v) {
    auto n = rt::ArrayOf<T>::New(a.Count() + 1);
    for (size_t i = 0; i < a.Count(); ++i) n.Set(i, a[i]);
    n.Set(a.Count(), v);
    a = n;
}
inline void Append(rt::ArrayOf<engine::Handle<engine::Sprite>>& a, engine::Sprite* s) {
    Append(a, engine::Handle<engine::Sprite>(s));
}

class WayTest : public enginetest::EngineTest {
protected:
    WayTest() {
        BF::TimerMgrObj::CreateInstance();
        BF::ShaderLoad::Shaders["Unlit/Transparent"] = engine::Shader::FromSource(
            "Shader \"Unlit/Transparent\" { Program \"Transparent\" }", "test.shader");
        gridObject = engine::SceneObject::Create("grid");
        grid = gridObject->AddComponent<BF::RectDiamond>();
        grid->CheckGridData();
        engine::SceneObject::Create("driver")->AddComponent<FrameDriver>();
    }
    ~WayTest() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::ShaderLoad::Shaders.clear();
    }
    void Step(double seconds = 0.1) { Frame(seconds); }
    int32_t LateCallbacks() { return BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[0].Count(); }

    // A texture of flat colour `c`, `tiles` tiles of 16 × 16 pixels side by side.
    engine::Texture2D* Texture(const char* name, int32_t tiles = 16) {
        engine::Texture2D* t = engine::Texture2D::Create(16 * tiles, 16);
        t->name(name);
        t->filterMode(engine::FilterMode::Point);
        for (int32_t i = 0; i < tiles; ++i)
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    const uint8_t k = uint8_t(16 * (i % 16) + (x + y) % 16);
                    t->SetPixel(16 * i + x, y, {k, uint8_t(255 - k), uint8_t(nameSalt(name) + y * 8), 255});
                }
        t->Apply();
        return t;
    }
    static uint8_t nameSalt(const char* n) { return uint8_t(std::string(n).size() * 37 + uint8_t(n[0])); }
    // Tile i of the texture, 1 × 1 unit (16 pixels per unit).
    engine::Sprite* Sprite(engine::Texture2D* t, int32_t i, const std::string& name) {
        return engine::Sprite::Create(t, {float(16 * i), 0, 16, 16}, {0.5f, 0.5f}, 16.0f, name);
    }
    // A tile set of all sixteen masks: masks without bit 1 on texture A,
    // the others on texture B.
    BF::WayResources* Ways(const char* name = "ways") {
        auto* set = engine::ScriptableObject::CreateInstance<BF::WayResources>(name);
        engine::Texture2D* a = Texture((std::string(name) + "A").c_str());
        engine::Texture2D* b = Texture((std::string(name) + "B").c_str());
        int32_t i = 0;
        for (int32_t m : AllMasks()) {
            engine::Sprite* s = Sprite((m & 2) ? b : a, i++, std::string(name) + ":" + TileName(m));
            // The tile's name is what the set reads: keep the digits after the first '_'.
            s->name(TileName(m));
            Append(set->fullSprites, s);
            tiles[name][m] = s;
        }
        return set;
    }
    // A set of tiles named as given, one texture.
    BF::WayResources* Named(std::initializer_list<const char*> names) {
        auto* set = engine::ScriptableObject::CreateInstance<BF::WayResources>("named");
        engine::Texture2D* t = Texture("T");
        int32_t i = 0;
        for (const char* n : names) Append(set->fullSprites, Sprite(t, i++, n));
        return set;
    }
    engine::Sprite* TileOf(const char* set, int32_t mask) { return tiles[set][mask]; }

    engine::SceneObject* gridObject;
    BF::RectDiamond* grid;
    std::map<std::string, std::map<int32_t, engine::Sprite*>> tiles;
    testsupport::LogCapture log;
};

}  // namespace waytest

// The repeated ground tile: the default cover's cell count and box, one
// combined mesh drawn with the asset's material at its queue, a rebuild only
// after a mark, following a target, and every case that shows nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/terrain/CustomTile.h"

namespace {

using BF::CustomTile;
using BF::DiamondInfo;
using BF::SpriteTextureAsset;

// Each test gets a fresh timer manager and its own player on a hand-driven clock. Tests set up a
// tile, call UpdateShow to mark it, then run Frame() before looking at the mesh, renderer or log.
class CustomTiles : public ::testing::Test {
protected:
    CustomTiles() : player(std::make_unique<engine::Player>(clock)) {
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimerMgrObj::CreateInstance();
    }
    ~CustomTiles() override {
        // The player is torn down first, while the timer manager still exists. The render pass is
        // reset last so that no draws carry over into the next test.
        player.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
        engine::RenderPass::Reset();
    }
    // One frame moves the clock by 0.1, steps the player, then runs the timer manager's update and
    // late update in that order.
    void Frame() {
        clock.Advance(0.1);
        player->Step();
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // A 1 × 0.5 unit picture with alpha.
    static SpriteTextureAsset* Asset() {
        auto* a = engine::ScriptableObject::CreateInstance<SpriteTextureAsset>("ground");
        a->texture = engine::Texture2D::Create(8, 4, engine::TextureFormat::RGBA32);
        a->width = 100;
        a->height = 50;
        return a;
    }
    static CustomTile* Make() { return engine::SceneObject::Create("tile")->AddComponent<CustomTile>(); }
    // The cells the cover must hold, counted here from the box alone.
    static std::set<std::pair<float, float>> Expected(engine::Vector2Int c, float w, float h, int32_t n) {
        const DiamondInfo& info = *DiamondInfo::tile_info();
        const engine::Vector3 p0 = info.GetPosition(c.x, c.y, 1);
        std::set<std::pair<float, float>> out;
        // Rounds up, so an odd n covers one cell more per axis: n = 28 runs from -14 to 13, while
        // n = 7 would run from -4 to 3, which is 8 cells.
        const int32_t half = n / 2 + n % 2;
        for (int32_t i = -half; i < half; ++i)
            for (int32_t j = -half; j < half; ++j) {
                const engine::Vector3 p = info.GetPosition(c.x + j, c.y + i, 1);
                if (p.x >= p0.x - w / 2 - 2 && p.x <= p0.x + w / 2 + 2 && p.y >= p0.y - h / 2 - 1 &&
                    p.y <= p0.y + h / 2 + 2)
                    out.insert({p.x, p.y});
            }
        return out;
    }
    // The tile corners (vertex 0 of each copy) in the combined mesh.
    static std::set<std::pair<float, float>> Corners(const engine::Mesh* m) {
        std::set<std::pair<float, float>> out;
        // Each copy adds four vertices in a row, so every fourth one starts a new copy.
        for (size_t i = 0; i < m->vertices().size(); i += 4)
            out.insert({m->vertices()[i].x, m->vertices()[i].y});
        return out;
    }

    // Must stay declared before the player, because members are built in this order and the
    // player's constructor is given the clock.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    testsupport::LogCapture log;
};

TEST_F(CustomTiles, TheDefaultCoverIsOneMeshAtQueue1900) {
    CustomTile* t = Make();
    SpriteTextureAsset* a = Asset();
    t->asset = a;
    t->UpdateShow(25, 12);
    // n = trunc(sqrt(25² + 12²) / 1.14) + 4 = trunc(27.73 / 1.14) + 4 = 28.
    EXPECT_EQ(int32_t(std::sqrt(25.0f * 25.0f + 12.0f * 12.0f) / DiamondInfo::tile_info()->size) + 4, 28);
    Frame();
    ASSERT_TRUE(t->mesh);
    const engine::Mesh* m = t->mesh.get();
    EXPECT_EQ(t->meshFilter->sharedMesh(), m);
    const auto expected = Expected({0, 0}, 25, 12, 28);
    // The set of corners would swallow a cell drawn twice; the vertex count would not, so both
    // checks are needed.
    EXPECT_EQ(size_t(m->vertexCount()), expected.size() * 4);
    EXPECT_EQ(Corners(m), expected);
    // Every copy lies in the 29 × 15 box, and the box is filled out to its edges.
    float xLo = 1e9f, xHi = -1e9f, yLo = 1e9f, yHi = -1e9f;
    for (const auto& [x, y] : expected) {
        xLo = std::min(xLo, x), xHi = std::max(xHi, x), yLo = std::min(yLo, y), yHi = std::max(yHi, y);
    }
    // With w = 25 and h = 12 around the origin, x may run from -12.5 - 2 to 12.5 + 2 and y from -6
    // - 1 to 6 + 2.
    EXPECT_GE(xLo, -14.5f);
    EXPECT_LE(xHi, 14.5f);
    EXPECT_GE(yLo, -7.0f);
    EXPECT_LE(yHi, 8.0f);
    EXPECT_LT(xLo, -13.0f);
    EXPECT_GT(yHi, 6.5f);
    EXPECT_TRUE(t->meshRenderer->enabled());
    EXPECT_EQ(t->meshRenderer->sharedMaterial(), a->SharedMaterial());
    EXPECT_EQ(a->SharedMaterial()->renderQueue(), 1900);

    // A camera sees one draw of the tile, at queue 1900.
    auto* camObject = engine::SceneObject::Create("cam");
    camObject->transform()->position({0, 0, -10});
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(8);
    cam->targetTexture(engine::RenderTexture::Create(16, 16, 24));
    Frame();
    size_t draws = 0;
    for (const auto& r : engine::RenderPass::drawList())
        if (r.owner == "tile") {
            ++draws;
            EXPECT_EQ(r.queue, 1900);
        }
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(CustomTiles, RebuildsOnlyAfterAMarkAndFollowsItsCell) {
    CustomTile* t = Make();
    t->asset = Asset();
    t->UpdateShow(6, 4);
    Frame();
    const int32_t first = t->mesh->vertexCount();
    EXPECT_GT(first, 0);
    // Writing the field directly sets no mark, so the count must hold although a width of 40 would
    // need more tiles.
    t->show_width = 40;  // no mark: nothing is rebuilt
    Frame();
    EXPECT_EQ(t->mesh->vertexCount(), first);
    t->cellIndex = {5, -3};
    t->UpdateShow(6, 4);
    Frame();
    const DiamondInfo& info = *DiamondInfo::tile_info();
    // sqrt(6² + 4²) is about 7.21; divided by 1.14 and truncated that is 6, plus 4 makes 10 cells
    // per axis.
    const int32_t n = int32_t(std::sqrt(52.0f) / info.size) + 4;
    EXPECT_EQ(Corners(t->mesh.get()), Expected({5, -3}, 6, 4, n));
    // The object moves to the corner of the cell under the target.
    const engine::Vector3 corner = info.GetPosition(7, 2, 1);
    // The target lies about 0.32 along the cell's x axis and 0.20 along its y axis, well within
    // the edge of 1.14, so it belongs to cell (7, 2). The object snaps to that cell's corner, and
    // the target's z of 4 is dropped.
    t->SetPosition({corner.x + 0.1f, corner.y + 0.3f, 4});
    EXPECT_EQ(t->transform()->position(), corner);
}

// Each row must leave the renderer off and log exactly one error with the given text. For the
// inverted box the left edge lands at 100 - 2 = 98 and the right at -100 + 2 = -98, so no corner
// can lie between them.
TEST_F(CustomTiles, NothingIsShownWithoutWhatItNeeds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool asset;
        float w, h;
        const char* said;
        int32_t assetWidth, assetHeight;
    } cases[] = {
        {"no asset", false, 25, 12, "no asset", 100, 50},
        {"inverted box", true, -200, 12, "no tile falls inside", 100, 50},
        {"not a number", true, nan, 12, "not a number or too large", 100, 50},
        {"too large", true, 1e7f, 12, "not a number or too large", 100, 50},
        {"asset of no width", true, 25, 12, "width or height is not positive", 0, 50},
        {"asset of no height", true, 25, 12, "width or height is not positive", 100, 0},
        {"asset of negative size", true, 25, 12, "width or height is not positive", -4, -4},
    };
    for (const Case& c : cases) {
        // Several rows expect the same text and the log is never cleared, so each row is judged by
        // the increase over this count.
        const size_t before = log.Count(engine::LogType::Error, c.said);
        CustomTile* t = Make();
        if (c.asset) {
            SpriteTextureAsset* a = Asset();
            a->width = c.assetWidth;
            a->height = c.assetHeight;
            t->asset = a;
        }
        t->UpdateShow(c.w, c.h);
        Frame();
        ASSERT_TRUE(t->meshRenderer) << c.what;
        EXPECT_FALSE(t->meshRenderer->enabled()) << c.what;
        EXPECT_EQ(log.Count(engine::LogType::Error, c.said), before + 1) << c.what;
        // Removed before the next row, so that this tile plays no part in the later frames.
        engine::Object::DestroyImmediate(t->sceneObject());
    }
    // A cover that worked and then loses its asset switches off.
    CustomTile* t = Make();
    t->asset = Asset();
    t->UpdateShow(5, 5);
    Frame();
    EXPECT_TRUE(t->meshRenderer->enabled());
    // The mesh from the working cover still exists, so the renderer itself has to be switched off
    // or the old tiles would go on showing.
    t->asset = nullptr;
    t->UpdateShow(5, 5);
    Frame();
    EXPECT_FALSE(t->meshRenderer->enabled());
    // Destroyed, it takes its mesh with it.
    engine::Handle<engine::Mesh> mesh = t->mesh;
    // Makes sure the handle was live before the destruction; otherwise its being empty afterwards
    // would prove nothing.
    ASSERT_TRUE(mesh);
    engine::Object::DestroyImmediate(t->sceneObject());
    EXPECT_FALSE(mesh);
}

}  // namespace

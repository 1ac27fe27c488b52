// Bad input for the images and code-built meshes: rectangles, borders and
// fills that are no numbers, sprites of size 0, and sprites, images and
// colliders destroyed between rebuilds. Never a crash, never a vertex that
// is no number.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "uiinput/CircleImage.h"
#include "uiinput/ImageDiagram.h"
#include "uiinput/LineGraphic.h"
#include "uiinput/MeshData.h"
#include "uiinput/MirrorImage.h"
#include "uiinput/SlicedFilledImage.h"

namespace {

using namespace engine;
using uitest::UiTest;

// Feeds bad sizes, fills, points and sprites to the image classes, then destroys what they depend
// on between two rebuilds. The first test builds each mesh directly and looks at its numbers, and
// also runs a frame per size so that the normal drawing path meets the same input. The second
// works mainly through frames, marking the graphics dirty after each loss. Many steps have no
// expectation of their own: getting past them without a crash is the check.
class ImagesBadInput : public UiTest {
protected:
    static bool AllFinite(Graphic* g) {
        VertexHelper vh;
        g->BuildMesh(vh);
        // Looks at position x and y and the first texture coordinates only. A mesh without
        // vertices passes, since drawing nothing is a fair answer to bad input.
        for (const UIVertex& v : vh.vertices())
            if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.uv0.x) ||
                !std::isfinite(v.uv0.y))
                return false;
        return true;
    }
    testsupport::LogCapture log;
};

TEST_F(ImagesBadInput, SizesThatAreNoNumbersAndEmptySpritesDrawNothingWrong) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Canvas* canvas = MakeCanvas();
    // Borders of 4 on each side of a 16 pixel sprite leave a middle of 8, so the sliced paths have
    // real borders to work with.
    Sprite* bordered = Sprite::Create(Solid(16, 16, {255, 255, 255, 255}), {0, 0, 16, 16});
    ASSERT_TRUE(bordered->SetBorder({4, 4, 4, 4}));
    // A sprite of size 0 is accepted, and so any division by its width or height has a zero
    // divisor.
    Sprite* empty = Sprite::Create(Solid(4, 4, {255, 255, 255, 255}), {0, 0, 0, 0});
    ASSERT_NE(empty, nullptr);
    std::vector<Graphic*> graphics;
    // Returns the pointer with its concrete type, so the caller can go on to set members that
    // Graphic lacks.
    auto add = [&](auto* g) {
        graphics.push_back(g);
        return g;
    };
    auto child = [&](const char* name) { return Child(canvas, name, {40, 40})->sceneObject(); };
    add(child("circle")->AddComponent<BF::CircleImage>())->SetSprite(bordered);
    add(child("diagram")->AddComponent<BF::ImageDiagram>());
    auto* line = add(child("line")->AddComponent<BF::LineGraphic>());
    // Besides the infinite and NaN points, 5, 5 appears twice: a segment of length 0 has no
    // direction to normalise.
    line->points = {{0, 0}, {inf, 1}, {nan, nan}, {5, 5}, {5, 5}, {9, 1}};
    auto* fill = add(child("fill")->AddComponent<BF::SlicedFilledImage>());
    fill->sprite(bordered);
    // The NaN fill stays in place for the whole size loop, so bad fill and bad size also meet in
    // one build.
    fill->fillAmount(nan);
    auto* fillEmpty = add(child("fillEmpty")->AddComponent<BF::SlicedFilledImage>());
    fillEmpty->sprite(empty);
    auto* mirror = add(child("mirror")->AddComponent<BF::MirrorImage>());
    mirror->SetSprite(bordered);
    mirror->type(Image::Type::Sliced);
    auto* mirrorEmpty = add(child("mirrorEmpty")->AddComponent<BF::MirrorImage>());
    mirrorEmpty->SetSprite(empty);
    auto* circleEmpty = add(child("circleEmpty")->AddComponent<BF::CircleImage>());
    circleEmpty->SetSprite(empty);

    // One good size comes first, then NaN, infinity, zero, a negative width and 1e30, which is
    // finite but overflows a float once squared.
    for (Vector2 size : {Vector2(40, 40), Vector2(nan, 40), Vector2(40, inf), Vector2(0, 0), Vector2(-30, 10),
                         Vector2(1e30f, 1e30f)}) {
        for (Graphic* g : graphics) {
            g->rectTransform()->sizeDelta = size;
            EXPECT_TRUE(AllFinite(g)) << g->name() << " " << size.x << " x " << size.y;
        }
        Frame();  // drawn too
    }
    // A valid fill is put back so that the infinite multiplier is the only bad value left on this
    // image.
    fill->fillAmount(1);
    fill->pixelsPerUnitMultiplier(inf);
    EXPECT_TRUE(AllFinite(fill));
    EXPECT_EQ(fill->preferredWidth(), 0);
    // No result is compared here; taking a native size, also from the sprite of size 0, just has
    // to return.
    mirror->SetNativeSize();
    mirrorEmpty->SetNativeSize();
}

TEST_F(ImagesBadInput, ThingsDestroyedBetweenRebuilds) {
    Canvas* canvas = MakeCanvas();
    Sprite* s = Sprite::Create(Solid(16, 16, {255, 255, 255, 255}), {0, 0, 16, 16});
    ASSERT_TRUE(s->SetBorder({4, 4, 4, 4}));
    SceneObject* go = Child(canvas, "fill", {40, 40})->sceneObject();
    auto* fill = go->AddComponent<BF::SlicedFilledImage>();
    fill->sprite(s);
    auto* circle = Child(canvas, "circle", {40, 40})->sceneObject()->AddComponent<BF::CircleImage>();
    circle->SetSprite(s);
    auto* mirror = Child(canvas, "mirror", {40, 40})->sceneObject()->AddComponent<BF::MirrorImage>();
    mirror->SetSprite(s);
    auto* collider = go->AddComponent<PolygonCollider2D>();
    go->AddComponent<BF::MeshData>();
    // Builds everything once while sprite, texture and collider still exist, so the later rebuilds
    // start from a state that used them.
    Frame();
    // The sprite, its texture and the collider go; the next rebuilds draw without them.
    Object::DestroyImmediate(collider);
    // The texture goes first and the sprite only after the next frame, so the graphics also meet a
    // live sprite whose texture is gone.
    Object::DestroyImmediate(s->texture());
    // Forces a rebuild in the next frame instead of relying on the destruction to cause one.
    fill->SetAllDirty();
    circle->SetAllDirty();
    mirror->SetAllDirty();
    Frame();
    Object::DestroyImmediate(s);
    fill->SetAllDirty();
    circle->SetAllDirty();
    mirror->SetAllDirty();
    Frame();
    // The getter gives null for a destroyed sprite, not the stale pointer.
    EXPECT_EQ(fill->sprite(), nullptr);
    EXPECT_EQ(fill->canvasRenderer()->vertices().size(), 4u);  // a plain rectangle once the sprite is gone
    // A late-bound sprite whose image is destroyed before its atlas arrives.
    auto* waiting = Child(canvas, "waiting", {40, 40})->sceneObject()->AddComponent<BF::SlicedFilledImage>();
    // The sprite names the atlas "late", which is not registered yet, so it has no picture at this
    // point.
    waiting->sprite(Sprite::CreateLateBound("bar", "late", {16, 16}));
    Object::DestroyImmediate(waiting->sceneObject());
    // Registering the atlas now supplies "bar" after the image that wanted it is gone; neither
    // this call nor the next frame may touch that image.
    EXPECT_TRUE(SpriteAtlasManager::Register(
        SpriteAtlas::Create("late", "late", Solid(16, 16, {255, 255, 255, 255}), {{"bar", {0, 0, 16, 16}}})));
    Frame();
    // The manager is shared by the whole process, so the atlas is dropped here to keep it out of
    // later tests.
    SpriteAtlasManager::Reset();
}

}  // namespace

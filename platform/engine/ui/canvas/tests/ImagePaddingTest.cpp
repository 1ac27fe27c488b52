// The engine image draws a padded sprite inside its padding: simple images
// by the padding's share of the sprite, sliced ones by its size in units.
#include <algorithm>
#include <utility>

#include "UiFixture.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Image.h"

namespace {

using namespace engine;
using uitest::UiTest;

class ImagePadding : public UiTest {};

TEST_F(ImagePadding, SimpleAndSlicedMeshesKeepOutOfThePadding) {
    Canvas* canvas = MakeCanvas();
    Sprite* s = Sprite::Create(Solid(20, 20, {255, 255, 255, 255}), {0, 0, 20, 20});
    Image* img = Child(canvas, "img", {40, 40})->sceneObject()->AddComponent<Image>();
    img->SetSprite(s);
    auto xs = [&] {
        VertexHelper vh;
        img->BuildMesh(vh);
        float lo = 1e9f, hi = -1e9f;
        for (const UIVertex& v : vh.vertices())
            lo = std::min(lo, v.position.x), hi = std::max(hi, v.position.x);
        return std::pair{lo, hi};
    };
    EXPECT_EQ(xs(), (std::pair{-20.0f, 20.0f}));
    ASSERT_TRUE(s->SetPadding({5, 0, 2, 0}));
    EXPECT_EQ(xs(), (std::pair{-10.0f, 16.0f}));  // a quarter and a tenth of the width
    ASSERT_TRUE(s->SetBorder({6, 6, 6, 6}));
    img->type(Image::Type::Sliced);
    EXPECT_EQ(xs(), (std::pair{-15.0f, 18.0f}));  // 5 and 2 units at one pixel a unit
}

}  // namespace

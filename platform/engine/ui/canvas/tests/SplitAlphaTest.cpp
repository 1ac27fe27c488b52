// A sprite whose alpha is a texture of its own: the image takes the UI's
// split-alpha material, hands the alpha texture to its canvas renderer, and
// the UI program draws that texture's red channel as the alpha.
#include "UiFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"

namespace {

using namespace engine;
using uitest::UiTest;

class SplitAlpha : public UiTest {};

TEST_F(SplitAlpha, TheAlphaTextureDecidesWhatShows) {
    Canvas* canvas = MakeCanvas();
    // Black backdrop, then an opaque red 32 x 32 picture whose alpha texture
    // is opaque in its left half only.
    Image* back = Child(canvas, "back", {64, 64})->sceneObject()->AddComponent<Image>();
    back->color(Color(0, 0, 0, 1));
    Texture2D* colour = Solid(32, 32, {255, 0, 0, 255});
    Texture2D* alpha = Texture2D::Create(32, 32);
    std::vector<Color32> px(32 * 32, Color32(0, 0, 0, 255));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) px[size_t(y * 32 + x)] = Color32(255, 255, 255, 255);
    alpha->SetPixels32(px);
    alpha->Apply();
    alpha->filterMode(FilterMode::Point);
    colour->filterMode(FilterMode::Point);
    Sprite* sprite = Sprite::Create(colour, {0, 0, 32, 32});
    Image* img = Child(canvas, "img", {32, 32})->sceneObject()->AddComponent<Image>();
    img->SetSprite(sprite);
    EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial());
    Frame();
    EXPECT_EQ(img->canvasRenderer()->alphaTexture(), nullptr);
    EXPECT_EQ(ScreenPixel(40, 32), Color32(255, 0, 0, 255));  // its own alpha: opaque everywhere

    sprite->alphaSplitTexture(alpha);
    img->SetMaterialDirty();
    Frame();
    EXPECT_EQ(img->material(), Graphic::defaultSplitAlphaMaterial());
    EXPECT_EQ(img->canvasRenderer()->alphaTexture(), alpha);
    EXPECT_EQ(ScreenPixel(20, 32), Color32(255, 0, 0, 255));  // left half: opaque alpha
    EXPECT_EQ(ScreenPixel(40, 32), Color32(0, 0, 0, 255));    // right half: transparent alpha
    // A material set on the graphic wins over the default one.
    Material* own = Material::Create(Shader::Find("UI/Default"), "own");
    img->material(own);
    EXPECT_EQ(img->material(), own);

    // The alpha texture destroyed mid-use: the sprite's own alpha again, no fault.
    img->material(nullptr);
    Object::DestroyImmediate(alpha);
    img->SetMaterialDirty();
    Frame();
    EXPECT_EQ(ScreenPixel(40, 32), Color32(255, 0, 0, 255));
}

}  // namespace

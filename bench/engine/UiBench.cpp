// The UI canvas: the canvas update over 2,000 graphics with none, 5 % and
// all of them dirty; drawing 500 sliced images on a 1280 x 720 overlay
// canvas against the same sprites drawn sliced by sprite renderers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/UiChild.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/canvas/Image.h"

namespace {

using namespace engine;

using bench::UiChild;

// A 32 x 32 picture of one translucent colour with an 8 pixel border on each side, so a sliced
// draw keeps the corners at 8 x 8 and stretches only the 16 pixel middle. The alpha of 220 means
// its pixels are not opaque.
Sprite* BorderedSprite() {
    auto* tex = Texture2D::Create(32, 32);
    tex->SetPixels32(std::vector<Color32>(32 * 32, Color32(200, 120, 40, 220)));
    tex->Apply();
    Sprite* s = Sprite::Create(tex, Rect(0, 0, 32, 32), {0.5f, 0.5f}, 100);
    s->SetBorder(Vector4(8, 8, 8, 8));
    return s;
}

// 2,000 images in 20 groups of 100; each pass marks `range(0)` percent dirty.
void CanvasUpdate2000(benchmark::State& state) {
    ManualClock clock;
    auto player = std::make_unique<Player>(clock);
    Screen::SetResolution(1280, 720);
    auto* canvasGo = SceneObject::CreateUI("canvas");
    canvasGo->AddComponent<Canvas>();
    std::vector<Image*> images;
    for (int g = 0; g < 20; ++g) {
        RectTransform* group = UiChild(canvasGo->transform(), {1280, 36}, {0, float(g * 36 - 360)});
        for (int i = 0; i < 100; ++i)
            images.push_back(UiChild(group, {12, 30}, {float(i * 12 - 600), 0})->sceneObject()->AddComponent<Image>());
    }
    // The first update builds all the new images outside the timed loop; otherwise the 0 % case
    // would include that work.
    CanvasUpdateRegistry::PerformUpdate();
    // With 2,000 images, 5 % gives 2000 * 5 / 100 = 100 images a pass, and 0 % leaves the marking
    // loop empty.
    const size_t dirty = images.size() * size_t(state.range(0)) / 100;
    size_t next = 0;
    for (auto _ : state) {
        // The cursor is kept between passes and wraps at the end, so at 5 % each pass dirties the
        // next 100 images and comes back to the first after 20 passes.
        for (size_t k = 0; k < dirty; ++k, next = (next + 1) % images.size()) images[next]->SetVerticesDirty();
        CanvasUpdateRegistry::PerformUpdate();
    }
    // Counts every image, dirty or not, so the rates of the three cases can be compared directly.
    state.SetItemsProcessed(state.iterations() * int64_t(images.size()));
    // Destroyed by hand because at the end of the scope it would go only after the resets below.
    player.reset();
    CanvasUpdateRegistry::Reset();
    Screen::Reset();
}
BENCHMARK(CanvasUpdate2000)->Name("ui/CanvasUpdate/Graphics2000/DirtyPercent")->Arg(0)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

// 500 sliced 64 x 48 pictures over a 1280 x 720 screen: as UI images
// (range 0) or as sprite renderers under an orthographic camera (range 1).
void SlicedDraw500(benchmark::State& state) {
    ManualClock clock;
    auto player = std::make_unique<Player>(clock);
    Screen::SetResolution(1280, 720);
    Sprite* sprite = BorderedSprite();
    const bool asSprites = state.range(0) == 1;
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value from 0 up to but not including 1, which a float
        // holds exactly.
        return float(seed >> 8) / float(1u << 24);
    };
    if (asSprites) {
        auto* camGo = SceneObject::Create("camera");
        // Half the view is 3.6 units high and, at 1280 x 720, 6.4 wide, so this centre makes the
        // view span 0 to 12.8 by 0 to 7.2, the range the sprites are scattered over.
        camGo->transform()->position(Vector3(6.4f, 3.6f, -10));
        auto* cam = camGo->AddComponent<Camera>();
        cam->orthographic(true);
        cam->orthographicSize(3.6f);  // 100 pixels per unit
        cam->clearFlags(CameraClearFlags::SolidColor);
        for (int i = 0; i < 500; ++i) {
            auto* go = SceneObject::Create("s");
            go->transform()->position(Vector3(rnd() * 12.8f, rnd() * 7.2f, 0));
            auto* r = go->AddComponent<SpriteRenderer>();
            r->sprite(sprite);
            r->drawMode(SpriteDrawMode::Sliced);
            r->size(Vector2(0.64f, 0.48f));
        }
    } else {
        auto* canvasGo = SceneObject::CreateUI("canvas");
        canvasGo->AddComponent<Canvas>();
        for (int i = 0; i < 500; ++i) {
            Image* img = UiChild(canvasGo->transform(), {64, 48}, {rnd() * 1280 - 640, rnd() * 720 - 360})
                             ->sceneObject()
                             ->AddComponent<Image>();
            img->SetSprite(sprite);
            img->type(Image::Type::Sliced);
        }
    }
    RenderPass::recordDrawList = false;
    // One whole frame runs untimed, so first-frame work stays out of the result.
    player->Step();
    for (auto _ : state) {
        // The loop calls the canvas update, render and present itself instead of Step, so the rest
        // of the player's frame is not measured.
        clock.AdvanceTicks(166'666);
        CanvasUpdateRegistry::PerformUpdate();
        RenderPass::RenderFrame();
        Raster::PresentScreen();  // the frame loop presents after the GUI pass
    }
    // The flag is static and outlives this run, so it is set back for the benchmarks that follow.
    RenderPass::recordDrawList = true;
    state.SetItemsProcessed(state.iterations() * 500);
    player.reset();
    CanvasUpdateRegistry::Reset();
    RenderPass::Reset();
    Raster::Reset();
    Screen::Reset();
}
BENCHMARK(SlicedDraw500)->Name("ui/Draw/Sliced500_1280x720/SpriteRenderers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

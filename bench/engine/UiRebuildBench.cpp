// What a change costs a canvas: a whole frame (pixel work off, so the canvas
// work shows) over a canvas of 4,000 images, idle against one image's colour
// changed a frame, an image moved in another canvas, a reparent of an object
// outside every canvas, and an idle scroll view (a rect mask over 100 rows)
// beside it. Idle is the baseline, in the same run, and an empty frame (the
// same player with no canvas at all) is the floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/UiChild.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using namespace engine;

using bench::UiChild;

enum Change { Idle, Colour, OtherCanvas, PlainReparent, IdleScrollView, EmptyFrame };

void CanvasChange4000(benchmark::State& state) {
    ManualClock clock;
    auto player = std::make_unique<Player>(clock);
    Screen::SetResolution(1280, 720);
    Raster::pixelWork(false);
    RenderPass::recordDrawList = false;
    const auto change = Change(state.range(0));
    const int rows = change == EmptyFrame ? 0 : 40;
    auto* canvasGo = SceneObject::CreateUI("canvas");
    if (rows > 0) canvasGo->AddComponent<Canvas>();
    std::vector<Image*> images;
    for (int g = 0; g < rows; ++g) {
        RectTransform* row = UiChild(canvasGo->transform(), {1280, 18}, {0, float(g * 18 - 360)});
        for (int i = 0; i < 100; ++i)
            images.push_back(
                UiChild(row, {12, 16}, {float(i * 12 - 600), 0})->sceneObject()->AddComponent<Image>());
    }
    auto* otherGo = SceneObject::CreateUI("other canvas");
    if (rows > 0) otherGo->AddComponent<Canvas>();
    RectTransform* slotA = UiChild(otherGo->transform(), {100, 100}, {0, 0});
    RectTransform* slotB = UiChild(otherGo->transform(), {100, 100}, {0, 0});
    Image* moving =
        rows > 0 ? UiChild(slotA, {10, 10}, {0, 0})->sceneObject()->AddComponent<Image>() : nullptr;
    SceneObject* plain = SceneObject::Create("plain");
    SceneObject* holderA = SceneObject::Create("holder a");
    SceneObject* holderB = SceneObject::Create("holder b");
    if (change == IdleScrollView) {
        auto* viewCanvas = SceneObject::CreateUI("view canvas");
        viewCanvas->AddComponent<Canvas>();
        RectTransform* view = UiChild(viewCanvas->transform(), {600, 400}, {0, 0});
        view->sceneObject()->AddComponent<Image>();
        view->sceneObject()->AddComponent<RectMask2D>();
        RectTransform* content = UiChild(view, {600, 4000}, {0, 0});
        for (int i = 0; i < 100; ++i)
            UiChild(content, {580, 36}, {0, float(2000 - 40 * i)})->sceneObject()->AddComponent<Image>();
    }
    player->Step();
    player->Step();
    size_t k = 0;
    for (auto _ : state) {
        switch (change) {
            case Colour:
                images[k % images.size()]->color(Color(float(k & 1), 0.5f, 0.5f, 1));
                ++k;
                break;
            case OtherCanvas:
                moving->transform()->SetParent((k++ & 1) ? slotA : slotB, false);
                break;
            case PlainReparent:
                plain->transform()->SetParent(((k++ & 1) ? holderA : holderB)->transform(), false);
                break;
            default:
                break;
        }
        clock.AdvanceTicks(166'666);
        player->Step();
    }
    state.SetItemsProcessed(state.iterations());
    Raster::pixelWork(true);
    RenderPass::recordDrawList = true;
    player.reset();
    CanvasUpdateRegistry::Reset();
    RenderPass::Reset();
    Screen::Reset();
}
BENCHMARK(CanvasChange4000)
    ->Name("ui/Frame/Images4000/Change")
    ->DenseRange(Idle, EmptyFrame)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

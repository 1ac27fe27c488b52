// The scroll view: a view of 1,000 child images dragged through the event
// system for 60 whole frames (press, 60 moves, release) with the canvas
// update; the viewport's rect mask culls the rows out of view, as in a real
// list. Elastic and clamped views, drawn (the software raster of a 720 x 1280
// screen, which dominates) or not drawn (the canvas's camera is switched off).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/support/UiChild.h"
#include "engine/input/Input.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectMask2D.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/GraphicRaycaster.h"
#include "engine/ui/events/InputModules.h"

namespace {

using namespace engine;

using bench::UiChild;

// range(0): the movement type (1 elastic, 2 clamped); range(1): 1 drawn, 0 not.
void ScrollDrag1000(benchmark::State& state) {
    ManualClock clock;
    auto player = std::make_unique<Player>(clock);
    Input::Reset();
    Screen::SetResolution(720, 1280);
    auto* canvasGo = SceneObject::CreateUI("canvas");
    auto* canvas = canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<GraphicRaycaster>();
    if (state.range(1) == 0) {
        auto* cam = SceneObject::Create("camera")->AddComponent<Camera>();
        canvas->renderMode(RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(cam);
        cam->enabled(false);  // still the event camera; it draws nothing
    }
    auto* es = SceneObject::Create("events");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();

    RectTransform* view = UiChild(canvasGo->transform(), {600, 1000}, {0, 0});
    view->sceneObject()->AddComponent<Image>();
    view->sceneObject()->AddComponent<RectMask2D>();
    RectTransform* content = UiChild(view, {600, 1000 * 40}, {0, 0});
    content->anchorMin = Vector2(0, 1);
    content->anchorMax = Vector2(0, 1);
    content->pivot = Vector2(0, 1);
    content->anchoredPosition = Vector2(0, 0);
    for (int i = 0; i < 1000; ++i) {
        RectTransform* item = UiChild(content, {580, 36}, {0, 0});
        item->anchorMin = Vector2(0, 1);
        item->anchorMax = Vector2(0, 1);
        item->pivot = Vector2(0, 1);
        item->anchoredPosition = Vector2(10, float(-40 * i));
        item->sceneObject()->AddComponent<Image>()->raycastTarget(false);
    }
    auto* scroll = view->sceneObject()->AddComponent<ScrollRect>();
    scroll->content(content);
    scroll->horizontal(false);
    scroll->movementType(ScrollRect::MovementType(state.range(0)));
    RenderPass::recordDrawList = false;
    InputSource::MouseMove({360, 640});
    player->Step();
    player->Step();

    float y = 640, farthest = 0;
    for (auto _ : state) {
        InputSource::MouseButton(0, true);
        clock.AdvanceTicks(166'666);
        player->Step();
        for (int f = 0; f < 60; ++f) {
            y += (f < 30) ? 12.0f : -12.0f;
            InputSource::MouseMove({360, y});
            clock.AdvanceTicks(166'666);
            player->Step();
            farthest = std::max(farthest, content->anchoredPosition().y);
        }
        InputSource::MouseButton(0, false);
        clock.AdvanceTicks(166'666);
        player->Step();
    }
    if (farthest < 100) state.SkipWithError("the drag did not scroll the content");
    state.SetItemsProcessed(state.iterations() * 60);
    RenderPass::recordDrawList = true;
    player.reset();
    Input::Reset();
    CanvasUpdateRegistry::Reset();
    RenderPass::Reset();
    Screen::Reset();
}
BENCHMARK(ScrollDrag1000)->Name("ui/ScrollView/Children1000_Drag60Frames/MovementType/Drawn")->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

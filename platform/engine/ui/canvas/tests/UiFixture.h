/*
 * Test scaffolding for canvas code: each test gets a 64 by 64 screen with cleared raster state,
 * and the destructor puts the shared UI and rendering state back. The static helpers build
 * canvases, child rects and one-colour textures. ScreenPixel then reads back what the last
 * presented frame holds, so a frame must have been presented before it is called.
 */
#pragma once
// Small canvases on a fixed screen, stepped frame by frame.
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"

namespace uitest {

using namespace engine;

class UiTest : public enginetest::EngineTest {
protected:
    UiTest() {
        Raster::Reset();
        Screen::SetResolution(64, 64);
    }
    // The player goes first, while the registries and raster state it may use still stand; left to
    // the base class, it would be released only after these resets.
    ~UiTest() override {
        player.reset();
        CanvasUpdateRegistry::Reset();
        RenderPass::Reset();
        Raster::Reset();
        Screen::Reset();
    }

    static Canvas* MakeCanvas(const std::string& name = "Canvas", RenderMode mode = RenderMode::ScreenSpaceOverlay) {
        auto* go = SceneObject::CreateUI(name);
        auto* c = go->AddComponent<Canvas>();
        c->renderMode(mode);
        return c;
    }
    // A UI object under `parent`, anchored at its centre with the given size.
    static RectTransform* Child(Component* parent, const std::string& name, Vector2 size = {10, 10},
                                Vector2 position = {0, 0}) {
        auto* go = SceneObject::CreateUI(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->sizeDelta = size;
        rt->anchoredPosition = position;
        return rt;
    }
    static Texture2D* Solid(int w, int h, Color32 c) {
        auto* t = Texture2D::Create(w, h);
        t->SetPixels32(std::vector<Color32>(size_t(w * h), c));
        t->Apply();
        return t;
    }
    // A pixel of the last presented screen frame.
    static Color32 ScreenPixel(int x, int y) {
        const auto& s = Raster::LastScreenFrame();
        // Rows are stored one after another with four bytes per pixel: on a 64-wide frame, pixel
        // (3, 2) starts at byte (2 * 64 + 3) * 4 = 524. Both coordinates must lie inside the
        // frame, as no range check is made.
        const uint8_t* p = s.color.data() + (size_t(y) * size_t(s.width) + size_t(x)) * 4;
        return Color32(p[0], p[1], p[2], p[3]);
    }
};

}  // namespace uitest

// Whole frames with 1, 5 and 20 panels of images shown take no heap memory
// once warm, with pixel work on and off. This program counts the calls of the
// global operator new (bench/support/AllocCounter.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PanelTestPanels.h"
#include "bench/support/AllocCounter.h"
#include "core/timers/TimeReal.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Raster.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace {

using namespace paneltest;

class FrameAllocTest : public PanelTest {
protected:
    FrameAllocTest() {
        engine::Screen::SetResolution(320, 200);
        ui.ui->livePanelMax = 100;
        ui.Start();
    }
    ~FrameAllocTest() override {
        engine::Raster::pixelWork(true);
        engine::Screen::Reset();
        // The frame clock's reading outlives the test: back to the start for the next one.
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{}; });
        BF::TimeReal::Update();
        BF::TimeReal::SetFrameSource(nullptr);
    }
    // A frame as the application steps it.
    void AppFrame() {
        Frame(0.016);
        BF::TimeReal::Update();
        ui.ui->ManualUpdate();
        ui.LateFrame();
    }
    void ShowPanelOfImages(const std::string& type) {
        ui.AddPanel<TestPanel>(type, [](engine::SceneObject& go, TestPanel&) {
            for (int k = 0; k < 10; ++k) {
                engine::SceneObject* img = engine::SceneObject::CreateUI("Image");
                img->transform()->SetParent(go.transform(), false);
                auto* rt = static_cast<engine::RectTransform*>(img->transform());
                rt->sizeDelta = engine::Vector2(20, 15);
                rt->anchoredPosition = engine::Vector2(float(k * 25 - 120), 0);
                img->AddComponent<engine::Image>();
            }
        });
        ui.ui->ShowPanel(type);
    }
};

TEST_F(FrameAllocTest, WarmFramesWithPanelsShownTakeNoHeapMemory) {
    if (!benchsupport::kCountsAllocs) GTEST_SKIP() << "a sanitizer counts the heap itself";
    int shown = 0;
    for (int panels : {1, 5, 20}) {
        while (shown < panels) ShowPanelOfImages("Panel" + std::to_string(shown++));
        for (bool pixels : {false, true}) {
            engine::Raster::pixelWork(pixels);
            for (int i = 0; i < 10; ++i) AppFrame();  // warm: lists and scratch at their size
            const long before = benchsupport::g_allocs.load();
            for (int i = 0; i < 200; ++i) AppFrame();
            EXPECT_EQ(benchsupport::g_allocs.load() - before, 0)
                << panels << " panels, pixel work " << (pixels ? "on" : "off");
        }
        EXPECT_EQ(int(ui.ui->currentShowPanels.size()), panels);
    }
}

TEST_F(FrameAllocTest, ResizingRectsAndPointsIntoRectsTakeNoHeapMemoryOnceWarm) {
    // A rect with stretched children resized every step, and a screen point
    // taken into a rect 40 levels deep, as scroll views and drags do.
    if (!benchsupport::kCountsAllocs) GTEST_SKIP() << "a sanitizer counts the heap itself";
    auto ui = [](engine::Transform* parent) {
        engine::SceneObject* go = engine::SceneObject::CreateUI("R");
        if (parent) go->transform()->SetParent(parent, false);
        auto* r = static_cast<engine::RectTransform*>(go->transform());
        r->anchorMin = engine::Vector2(0, 0);
        r->anchorMax = engine::Vector2(1, 1);
        return r;
    };
    engine::RectTransform* root = ui(nullptr);
    for (int k = 0; k < 5; ++k) ui(ui(root));
    engine::RectTransform* deep = root;
    for (int k = 0; k < 40; ++k) deep = ui(deep);
    struct Case {
        const char* what;
        std::function<void(int)> step;
    } cases[] = {
        {"resize", [&](int i) { root->sizeDelta = engine::Vector2(float(100 + i % 7), 50); }},
        {"point to local",
         [&](int i) {
             engine::Vector2 local;
             engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(deep, {float(i % 50), 20},
                                                                              nullptr, local);
         }},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 10; ++i) c.step(i);
        const long before = benchsupport::g_allocs.load();
        for (int i = 0; i < 100; ++i) c.step(i);
        EXPECT_EQ(benchsupport::g_allocs.load() - before, 0) << c.what;
    }
    engine::Object::DestroyImmediate(root->sceneObject());
}

}  // namespace

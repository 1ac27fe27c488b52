// Whole frames with 1, 5 and 20 panels of images shown take no heap memory
// once warm, with pixel work on and off. This program counts the calls of the
// global operator new; under a sanitizer, which brings its own, it does not.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "PanelTestPanels.h"
#include "core/timers/TimeReal.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Raster.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Image.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DURU_COUNT_NEWS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DURU_COUNT_NEWS 0
#endif
#endif
#ifndef DURU_COUNT_NEWS
#define DURU_COUNT_NEWS 1
#endif

namespace {
std::atomic<long> g_news{0};
}  // namespace

#if DURU_COUNT_NEWS
// The counting operator new takes its memory from malloc, so its operator
// delete frees it; the compiler cannot see that pairing once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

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
    if (!DURU_COUNT_NEWS) GTEST_SKIP() << "a sanitizer counts the heap itself";
    int shown = 0;
    for (int panels : {1, 5, 20}) {
        while (shown < panels) ShowPanelOfImages("Panel" + std::to_string(shown++));
        for (bool pixels : {false, true}) {
            engine::Raster::pixelWork(pixels);
            for (int i = 0; i < 10; ++i) AppFrame();  // warm: lists and scratch at their size
            const long before = g_news.load();
            for (int i = 0; i < 200; ++i) AppFrame();
            EXPECT_EQ(g_news.load() - before, 0)
                << panels << " panels, pixel work " << (pixels ? "on" : "off");
        }
        EXPECT_EQ(int(ui.ui->currentShowPanels.size()), panels);
    }
}

}  // namespace

// The animated draws on a canvas, as the software rasteriser draws them: a
// 200 x 60 overlay canvas at scale 1, a label over the whole screen, the
// fixed-metrics font (size s: advance s/2, glyph box s high, its atlas white
// over each box), frames stepped on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "SoftMaskFixture.h"
#include "anim/Cartoon.h"
#include "engine/log/Report.h"
#include "engine/render/Sprite.h"
#include "engine/text/Font.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/CartoonDraw.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/FontMaterial.h"
#include "uiinput/richtext/ISpriteDraw.h"
#include "uiinput/richtext/OutlineDraw.h"
#include "uiinput/richtext/SymbolText.h"

namespace {

using namespace engine;
using ZEL::SymbolText;

constexpr Color32 kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};
constexpr int kW = 200, kH = 60;

class FrameSprite final : public ZEL::ISprite {
public:
    explicit FrameSprite(Sprite* s) : sprite(s) {}
    int32_t width() const override { return 16; }
    int32_t height() const override { return 16; }
    void AddRef() override {}
    void SubRef() override {}
    Sprite* Get() const override { return sprite.get(); }
    Handle<Sprite> sprite;
};

class RichTextDrawsPicture : public softmasktest::SoftMaskTest {
protected:
    RichTextDrawsPicture() {
        Screen::SetResolution(kW, kH);
        ZEL::FontCache::Clear();
        font = Font::CreateFixed("Fixed");
        saved_ = ZEL::Tools::s_get_cartoon;
        ZEL::Tools::s_get_cartoon = [this](const std::string& n) {
            return n == "01" ? face : std::shared_ptr<BF::Cartoon>();
        };
        Frame();
        Box(canvas, "backdrop", {float(kW), float(kH)}, Color(0, 0, 0, 1));
    }
    ~RichTextDrawsPicture() override {
        ZEL::Tools::s_get_cartoon = saved_;
        ZEL::DrawFactory::ClearPools();
        ZEL::FontMaterial::Clear();
    }
    SymbolText* Label(const std::string& markup) {
        RectTransform* rt = Child(canvas, "label", {float(kW), float(kH)});
        auto* label = rt->sceneObject()->AddComponent<SymbolText>();
        label->font = font;
        label->fontSize = 20;
        label->wordSpacing = 0;
        label->m_SegmentElement = "Default";
        label->text(markup);
        return label;
    }
    template <class T>
    static T* DrawOf(SymbolText* label) {
        for (auto& d : label->m_UsedDraws)
            if (auto* t = dynamic_cast<T*>(d.get())) return t;
        return nullptr;
    }
    static int Count(Color32 c, int x0 = 0, int y0 = 0, int x1 = kW, int y1 = kH) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Top(x, y) == c) ++n;
        return n;
    }
    static Color32 Top(int x, int y) { return ScreenPixel(x, kH - 1 - y); }

    Font* font = nullptr;
    std::shared_ptr<BF::Cartoon> face;

private:
    ZEL::Tools::GetCartoonFn saved_;
};

TEST_F(RichTextDrawsPicture, BlinkingGlyphBoxOverBlackAtTheStepsAlpha) {
    SymbolText* label = Label("#ba");
    Frame(0.06);  // draws made; the blink records the time at the next step
    auto* d = DrawOf<ZEL::AlphaDraw>(label);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Top(5, 5), kWhite);
    Frame(0.06);
    EXPECT_EQ(Top(5, 5), kWhite);
    for (int step = 1; step <= 5; ++step) {
        Frame(0.06);
        const float alpha = 1.0f - 0.05f * float(step);
        EXPECT_FLOAT_EQ(d->rendererAlpha(), alpha);
        EXPECT_NEAR(Top(5, 5).r, std::lround(255 * alpha), 1) << step;
        EXPECT_EQ(Top(5, 5).r, Top(9, 19).r);  // the whole box
        EXPECT_EQ(Top(15, 5), kBlack);
    }
}

TEST_F(RichTextDrawsPicture, JitteringGlyphBoxShiftedByTheRoundedOffset) {
    SymbolText* label = Label("<offset x=10 y=10>ab");
    label->alignment = TextAnchor::MiddleCenter;
    Frame(0.25);
    auto* d = DrawOf<ZEL::OffsetDraw>(label);
    ASSERT_NE(d, nullptr);
    // In place: 20 x 20 in the middle of the screen.
    EXPECT_EQ(Count(kWhite, 90, 20, 110, 40), 20 * 20);
    // A quarter of the way from (-5, -5), eased: (-4.09, -4.09), 4 left and 4 down.
    Frame(0.25);
    EXPECT_NEAR(d->rectOffset().x, -4.0915f, 1e-3f);
    EXPECT_EQ(Count(kWhite), 20 * 20);
    EXPECT_EQ(Count(kWhite, 86, 24, 106, 44), 20 * 20);
    // Half way: back in the middle; three quarters: 4 right and 4 up.
    Frame(0.25);
    EXPECT_EQ(Count(kWhite, 90, 20, 110, 40), 20 * 20);
    Frame(0.25);
    EXPECT_EQ(Count(kWhite, 94, 16, 114, 36), 20 * 20);
}

TEST_F(RichTextDrawsPicture, DynamicUnderlineGrowsUnderTheText) {
    // Size 10: glyph boxes in rows 0 to 10, the underline in rows 10 and 11;
    // 40 characters of 5 make 200 units, drawn at 320 units a second.
    SymbolText* label = Label("<size=10>#taaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa#t</size>");
    Frame(0.1);
    auto* d = DrawOf<ZEL::OutlineDraw>(label);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->maxWidth, 200.0f);
    EXPECT_EQ(Count(kWhite, 0, 0, kW, 10), 200 * 10);
    EXPECT_EQ(Count(kWhite, 0, 10, kW, 12), 0);
    Frame(0.3125);
    EXPECT_EQ(Count(kWhite, 0, 10, kW, 12), 100 * 2);
    EXPECT_EQ(Count(kWhite, 0, 10, 100, 12), 100 * 2);
    Frame(0.3125);
    EXPECT_EQ(Count(kWhite, 0, 10, kW, 12), 200 * 2);
    Frame(0.3125);
    EXPECT_EQ(Count(kWhite, 0, 10, kW, 12), 200 * 2);
}

TEST_F(RichTextDrawsPicture, EmoticonPixelsSwitchFramesAtTheirDelay) {
    face = std::make_shared<BF::Cartoon>();
    face->name = "01";
    face->width = face->height = 16;
    face->space = 0;
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    face->frames.push_back(
        {std::make_shared<FrameSprite>(Sprite::Create(Solid(4, 4, red), {0, 0, 4, 4})), 0.1f});
    face->frames.push_back(
        {std::make_shared<FrameSprite>(Sprite::Create(Solid(4, 4, green), {0, 0, 4, 4})), 0.2f});
    SymbolText* label = Label("#01");
    label->faceHieght = 20;
    Frame(0.05);
    ASSERT_NE(DrawOf<ZEL::CartoonDraw>(label), nullptr);
    // 20 x 20 at the top left, the first frame.
    EXPECT_EQ(Count(red, 0, 0, 20, 20), 20 * 20);
    const struct {
        double dt;
        Color32 c;
    } frames[] = {{0.05, red}, {0.05, green}, {0.1, green}, {0.1, red}, {0.1, green}};
    for (const auto& f : frames) {
        Frame(f.dt);
        EXPECT_EQ(Count(f.c, 0, 0, 20, 20), 20 * 20) << f.dt;
    }
}

TEST_F(RichTextDrawsPicture, DrawsAndLabelsDestroyedFromOutside) {
    face = std::make_shared<BF::Cartoon>();
    face->name = "01";
    face->frames.push_back(
        {std::make_shared<FrameSprite>(Sprite::Create(Solid(4, 4, {255, 0, 0, 255}), {0, 0, 4, 4})), 0.1f});
    SymbolText* label = Label("#ba <offset x=4 y=4>b #tcc#t #01");
    Frame(0.06);
    ASSERT_GE(label->m_UsedDraws.size(), 4u);
    // Every draw's object destroyed under the label: the draws step on without them.
    for (auto& d : label->m_UsedDraws)
        if (d->rectTransform()) Object::DestroyImmediate(d->rectTransform()->sceneObject());
    for (int i = 0; i < 5; ++i) Frame(0.06);
    for (auto& d : label->m_UsedDraws) {
        if (auto* e = dynamic_cast<ZEL::EffectDrawObjec*>(d.get())) {
            EXPECT_TRUE(std::isfinite(e->rendererAlpha()));
        }
    }
    // Re-rendered, the draws get objects again and show.
    label->SetRenderDirty();
    label->SetVerticesDirty();
    Frame(0.06);
    EXPECT_GT(Count(kWhite), 0);
    // The label destroyed between frames, and another in the same frame as a step.
    Object::DestroyImmediate(label->sceneObject());
    Frame(0.06);
    EXPECT_EQ(Count(kWhite), 0);
    SymbolText* second = Label("#bx");
    Frame(0.06);
    Object::Destroy(second->sceneObject());
    Frame(0.06);
    Frame(0.06);
    EXPECT_EQ(Count(kWhite), 0);
}

TEST_F(RichTextDrawsPicture, DrawsAskedToRebuildDuringTheLabelsBuildBuildAtItsEnd) {
    // The label builds inside the canvas's graphic rebuild, where no rebuild
    // can be queued: a self-drawing sprite's draw and a kept growing line
    // asked for one there, which was refused with an error and left their
    // mesh to a later frame.
    std::vector<std::string> reports;
    const ReportSink saved =
        SetReportSink([&reports](LogType, std::string_view text) { reports.emplace_back(text); });
    auto late = std::make_shared<FrameSprite>(nullptr);
    const auto savedSprite = ZEL::Tools::s_get_sprite;
    ZEL::Tools::s_get_sprite = [late](const std::string&) -> std::shared_ptr<ZEL::ISprite> { return late; };
    SymbolText* label = Label("a<sprite n=gold w=16 h=16> #tbb#t");
    Frame(0.06);
    auto* own = DrawOf<ZEL::ISpriteDraw>(label);
    auto* line = DrawOf<ZEL::OutlineDraw>(label);
    ASSERT_TRUE(own && line);
    EXPECT_EQ(own->rebuildCount, 1);
    for (int i = 0; i < 3; ++i) Frame(0.06);
    const int lineBuilds = line->rebuildCount;
    label->SetVerticesDirty();  // meshed again with the draws kept
    Frame(0);
    EXPECT_EQ(own->rebuildCount, 2);
    EXPECT_EQ(line->rebuildCount, lineBuilds + 1);
    EXPECT_EQ(line->vertices().size(), 4u);
    for (const auto& r : reports) ADD_FAILURE() << r;
    ZEL::Tools::s_get_sprite = savedSprite;
    SetReportSink(saved);
}

}  // namespace

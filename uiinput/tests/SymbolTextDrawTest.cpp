// The rich-text label on a canvas, as the software rasteriser draws it: a
// 200 x 60 overlay canvas at scale 1 (world units are screen pixels), the
// label over the whole screen, the fixed-metrics font (size s: advance s/2,
// glyph box from the descent 0.2 s to the ascent 0.8 s, its atlas white
// over each box), so glyph pictures are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoftMaskFixture.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Graphic.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/FontMaterial.h"
#include "uiinput/richtext/RenderObject.h"
#include "uiinput/richtext/SymbolText.h"

namespace {

using namespace engine;
using ZEL::SymbolText;

constexpr Color32 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlack{0, 0, 0, 255};
constexpr int kW = 200, kH = 60;

class LabelSprite final : public ZEL::ISprite {
public:
    LabelSprite(int w, int h) : w_(w), h_(h) {}
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    void AddRef() override {}
    void SubRef() override {}
    Sprite* Get() const override { return nullptr; }

private:
    int w_, h_;
};

class SymbolTextDraw : public softmasktest::SoftMaskTest {
protected:
    SymbolTextDraw() {
        Screen::SetResolution(kW, kH);
        // The soft-mask variant of the glyph shader, as a shader table holds it.
        AddShader("UI/Text Detail Soft Mask", "UI Soft Mask");
        ZEL::FontCache::Clear();
        font = Font::CreateFixed("Fixed");
        other = Font::CreateFixed("Other");
        saved_ = ZEL::Tools::s_get_sprite;
        savedFont_ = ZEL::Tools::s_get_font;
        ZEL::Tools::s_get_font = [this](const std::string& n) -> Font* {
            return n == "Other" ? other : nullptr;
        };
        ZEL::Tools::s_get_sprite = [this](const std::string& n) -> std::shared_ptr<ZEL::ISprite> {
            return n == "box" ? box : nullptr;
        };
        Frame();
        backdrop = Box(canvas, "backdrop", {float(kW), float(kH)}, Color(0, 0, 0, 1));
    }
    ~SymbolTextDraw() override {
        ZEL::Tools::s_get_sprite = saved_;
        ZEL::Tools::s_get_font = savedFont_;
        ZEL::DrawFactory::Register(ZEL::DrawType::Default,
                                   [] { return std::make_unique<ZEL::DrawObject>(); });
        ZEL::DrawFactory::ClearPools();
        ZEL::FontMaterial::Clear();
    }
    // A label over the whole screen under `parent`.
    SymbolText* Label(Component* parent, const std::string& markup) {
        RectTransform* rt = Child(parent, "label", {float(kW), float(kH)});
        auto* label = rt->sceneObject()->AddComponent<SymbolText>();
        label->font = font;
        label->fontSize = 20;
        label->wordSpacing = 0;
        label->m_SegmentElement = "Default";
        label->text(markup);
        return label;
    }
    // Pixels of colour c in the box [x0, x1) x [y0, y1), y counted from the top.
    static int Count(Color32 c, int x0 = 0, int y0 = 0, int x1 = kW, int y1 = kH) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Top(x, y) == c) ++n;
        return n;
    }
    static Color32 Top(int x, int y) { return ScreenPixel(x, kH - 1 - y); }

    Font* font = nullptr;
    Font* other = nullptr;
    Image* backdrop = nullptr;
    std::shared_ptr<ZEL::ISprite> box = std::make_shared<LabelSprite>(20, 20);

private:
    ZEL::Tools::GetSpriteFn saved_;
    ZEL::Tools::GetFontFn savedFont_;
};

TEST_F(SymbolTextDraw, GlyphBoxesOfTwoColoursOnOneBaseline) {
    SymbolText* label = Label(canvas, "a#Rb");
    Frame();
    EXPECT_EQ(Errors(), 0u);
    // Two glyph boxes 10 wide from the top line down 20 (descent 4 below the
    // baseline at 16): white then red.
    EXPECT_EQ(Count(kWhite), 10 * 20);
    EXPECT_EQ(Count(kWhite, 0, 0, 10, 20), 10 * 20);
    EXPECT_EQ(Count(kRed), 10 * 20);
    EXPECT_EQ(Count(kRed, 10, 0, 20, 20), 10 * 20);
    EXPECT_EQ(Count(kBlack), kW * kH - 2 * 10 * 20);
    // The label's own renderer draws nothing; one draw per colour batch would
    // be one draw here (one texture), a child of the label.
    EXPECT_TRUE(label->canvasRenderer()->vertices().empty());
    ASSERT_EQ(label->m_UsedDraws.size(), 1u);
    ZEL::Draw* d = label->m_UsedDraws[0].get();
    ASSERT_NE(d->rectTransform(), nullptr);
    EXPECT_EQ(d->rectTransform()->parent(), label->transform());
    EXPECT_EQ(d->rectTransform()->sceneObject()->name(), d->name);
    EXPECT_EQ(d->canvasRenderer()->GetMaterial(0), ZEL::FontMaterial::Get(font));
    EXPECT_EQ(ZEL::FontMaterial::Get(font)->shader()->name(), "UI/Text Detail");

    // A new text re-renders through the same draw object.
    label->text("ab");
    Frame();
    EXPECT_EQ(Count(kWhite), 20 * 20);
    EXPECT_EQ(Count(kRed), 0);
    EXPECT_EQ(label->m_UsedDraws.size(), 1u);
}

TEST_F(SymbolTextDraw, AFontAtlasRebuiltDuringTheLabelsBuildKeepsItsBatches) {
    // Two fonts, two batches; making a draw raises the font's atlas event,
    // as a glyph request that grows the atlas does mid-build.
    ZEL::DrawFactory::ClearPools();
    ZEL::DrawFactory::Register(ZEL::DrawType::Default, [this] {
        Font::textureRebuilt.Invoke(font);
        return std::make_unique<ZEL::DrawObject>();
    });
    SymbolText* label = Label(canvas, "a#fOtherb");
    // A second label on the same font, told while the first one builds.
    SymbolText* second = Label(canvas, "#r#rcd#fOthere");
    Frame();
    EXPECT_EQ(label->m_UsedDraws.size(), 2u);
    EXPECT_EQ(second->m_UsedDraws.size(), 2u);
    EXPECT_EQ(Count(kWhite, 0, 0, kW, 20), 2 * 10 * 20);
    EXPECT_EQ(Count(kWhite, 0, 20, kW, kH), 3 * 10 * 20);  // below two empty lines
    EXPECT_EQ(Errors(), 0u);
    Object::DestroyImmediate(second->sceneObject());
    // Outside a build the event marks the label dirty; it is drawn again.
    Font::textureRebuilt.Invoke(font);
    EXPECT_TRUE(label->m_textDirty);
    Frame();
    EXPECT_EQ(Count(kWhite), 2 * 10 * 20);

    // The label destroyed: its draw objects go with it, the pooled draws
    // make new ones for the next label.
    Object::DestroyImmediate(label->sceneObject());
    Frame();
    EXPECT_EQ(Count(kWhite), 0);
    Label(canvas, "ab");
    Frame();
    EXPECT_EQ(Count(kWhite), 20 * 20);
}

TEST_F(SymbolTextDraw, UnderlineBandBelowTheBaseline) {
    // Size 10: glyph boxes from the top down 10 (baseline at 8, descent 2);
    // the underline runs 2 to 4 below the baseline, under the whole run.
    Label(canvas, "<size=10>#uab#u</size>");
    Frame();
    EXPECT_EQ(Count(kWhite, 0, 0, 10, 10), 10 * 10);
    EXPECT_EQ(Count(kWhite, 0, 10, 10, 12), 10 * 2);
    EXPECT_EQ(Count(kWhite), 10 * 10 + 10 * 2);
    // Without it only the glyphs.
    Object::DestroyImmediate(canvas->GetComponentInChildren<SymbolText>()->sceneObject());
    Label(canvas, "<size=10>ab</size>");
    Frame();
    EXPECT_EQ(Count(kWhite), 10 * 10);
}

TEST_F(SymbolTextDraw, TextFlowsRightOfASolidRectSprite) {
    Label(canvas, "<RectSprite n=box px=0 py=0 w=20 h=20>ab");
    Frame();
    // The obstacle itself is not drawn by the text; the text starts 5 right of it.
    EXPECT_EQ(Count(kWhite, 0, 0, 25, kH), 0);
    EXPECT_EQ(Count(kWhite, 25, 0, 45, 20), 20 * 20);
    EXPECT_EQ(Count(kWhite), 20 * 20);
}

TEST_F(SymbolTextDraw, ACentredLineSitsInTheMiddle) {
    SymbolText* label = Label(canvas, "ab");
    label->alignment = TextAnchor::MiddleCenter;
    Frame();
    // 20 wide, 20 high, in the middle of 200 x 60.
    EXPECT_EQ(Count(kWhite), 20 * 20);
    EXPECT_EQ(Count(kWhite, 90, 20, 110, 40), 20 * 20);
}

TEST_F(SymbolTextDraw, GroupAlphaAndDisablingReachTheDraws) {
    SymbolText* label = Label(canvas, "ab");
    Frame();
    EXPECT_EQ(Count(kWhite), 20 * 20);
    label->sceneObject()->AddComponent<CanvasGroup>()->alpha(0.5f);
    Frame();
    EXPECT_EQ(Count(kWhite), 0);
    EXPECT_NEAR(Top(5, 5).r, 128, 1);
    label->enabled(false);
    Frame();
    EXPECT_EQ(Top(5, 5), kBlack);
    label->enabled(true);
    Frame();
    EXPECT_NEAR(Top(5, 5).r, 128, 1);
}

TEST_F(SymbolTextDraw, UnderASoftMaskTheTextIsClipped) {
    // A hard mask 40 wide at the left of the screen: the label's draws take
    // the mask's material through the label's material modifiers.
    BF::RectSoftAlphaMask* mask = Mask(canvas, {40, float(kH)}, {-80, 0}, false);
    SymbolText* label = Label(mask, "");
    label->rectTransform()->sizeDelta = Vector2(float(kW), float(kH));
    label->rectTransform()->anchoredPosition = Vector2(80, 0);
    label->text("aaaaaaaaaa");  // 100 wide from the left edge
    mask->Set();
    Frame();
    EXPECT_EQ(Count(kWhite), 40 * 20);
    EXPECT_EQ(Count(kWhite, 0, 0, 40, 20), 40 * 20);
}

TEST_F(SymbolTextDraw, ACanvasScaledTenTimesShowsNoRichText) {
    canvas->scaleFactor(10);
    Label(canvas, "ab");
    Frame();
    EXPECT_EQ(Count(kWhite), 0);
}

}  // namespace

namespace {

TEST_F(SymbolTextDraw, RenderObjectFitsItsParentAndClearsWhenDisabled) {
    RectTransform* holder = Child(canvas, "holder", {40, 20}, {-80, 20});  // top-left corner of the screen
    RectTransform* other = Child(canvas, "other", {40, 20}, {80, -20});    // bottom-right corner
    holder->pivot = Vector2(0, 1);
    auto* go = SceneObject::CreateUI("mesh");
    go->transform()->SetParent(other, false);
    auto* ro = go->AddComponent<ZEL::RenderObject>();
    EXPECT_EQ(ro->rectTransform()->rect().width, 40);
    // A quad over the parent's rectangle in the parent's local space.
    VertexHelper vh;
    const Rect r = other->rect();
    const Color32 c(255, 255, 255, 255);
    vh.AddVert({r.xMin(), r.yMin(), 0}, c, {0, 0});
    vh.AddVert({r.xMin(), r.yMax(), 0}, c, {0, 1});
    vh.AddVert({r.xMax(), r.yMax(), 0}, c, {1, 1});
    vh.AddVert({r.xMax(), r.yMin(), 0}, c, {1, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
    ro->FillMesh(vh);
    ro->UpdateMaterial(Graphic::defaultGraphicMaterial(), nullptr);
    Frame();
    EXPECT_EQ(Count(kWhite), 40 * 20);
    EXPECT_EQ(Count(kWhite, 160, 40, 200, 60), 40 * 20);
    // Moved under another parent it takes that parent's space and pivot.
    go->transform()->SetParent(holder, false);
    EXPECT_EQ(ro->rectTransform()->pivot(), Vector2(0, 1));
    Frame();
    // Its origin is the holder's pivot, 20 in from the screen's left edge at the top.
    EXPECT_EQ(Count(kWhite), 40 * 20);
    EXPECT_EQ(Count(kWhite, 0, 0, 40, 20), 40 * 20);
    ro->enabled(false);
    Frame();
    EXPECT_EQ(Count(kWhite), 0);
}

}  // namespace

namespace {

TEST_F(SymbolTextDraw, AMeshEffectOnTheLabelsObjectIsTheRunsEffect) {
    struct Case {
        const char* name;
        bool outline;
        size_t vertices;  // of the one glyph "a" as a triangle stream
    } cases[] = {{"shadow", false, 12}, {"outline", true, 30}};
    for (const Case& c : cases) {
        SymbolText* label = Label(canvas, "");
        if (c.outline)
            label->sceneObject()->AddComponent<Outline>()->effectColor(Color(1, 0, 0, 1));
        else
            label->sceneObject()->AddComponent<engine::Shadow>()->effectColor(Color(1, 0, 0, 1));
        label->text("a");
        Frame();
        ASSERT_EQ(label->m_UsedDraws.size(), 1u) << c.name;
        auto* d = dynamic_cast<ZEL::DrawObject*>(label->m_UsedDraws[0].get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->vertices().size(), c.vertices) << c.name;
        EXPECT_TRUE(label->canvasRenderer()->vertices().empty()) << c.name;
        // The red effect shows beside the white glyph (distance 1, -1).
        EXPECT_EQ(Top(10, 10), kRed) << c.name;
        Object::DestroyImmediate(label->sceneObject());
    }
}

}  // namespace

namespace {

TEST_F(SymbolTextDraw, PreferredHeightWrapsAtTheRectsWidthBeforeTheFirstRebuild) {
    SymbolText* label = Label(canvas, "aaaa aaaa");
    label->rectTransform()->sizeDelta = Vector2(50, 60);
    // Two words of 50 (the first with its space) on two lines of 20.
    EXPECT_EQ(label->preferredHeight(), 40);
    EXPECT_EQ(label->preferredWidth(), 92);
}

}  // namespace

namespace {

TEST_F(SymbolTextDraw, TheTextsStoredStringIsTheMarkup) {
    RectTransform* rt = Child(canvas, "stored", {float(kW), float(kH)});
    auto* label = rt->sceneObject()->AddComponent<SymbolText>();
    label->font = font;
    label->fontSize = 20;
    label->wordSpacing = 0;
    // As a template or a scene sets the stored field.
    static_cast<engine::Text*>(label)->text = "a#Rb";
    Frame();
    EXPECT_EQ(label->text(), "a#Rb");
    EXPECT_EQ(Count(kWhite), 10 * 20);
    EXPECT_EQ(Count(kRed), 10 * 20);
    static_cast<engine::Text*>(label)->text = "ab";
    Frame();
    EXPECT_EQ(Count(kWhite), 20 * 20);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace

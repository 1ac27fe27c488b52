// Word-spaced text and the font spacing table, with the fixed-metrics font
// at size 20 (advance 10 for Latin letters, line height 20, glyph box the
// advance wide). Every spaced mesh is compared with an ordinary text of the
// same settings on the same canvas.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/Text.h"
#include "resources/assets/IAsset.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "uiinput/richtext/FontWordSpacing.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/TextEx.h"

namespace {

using namespace engine;
using BF::FontWordSpacing;
using BF::TextEx;

// An asset whose copy is an object with a spacing table.
class TableAsset final : public BF::IAsset {
public:
    // With withTable false the copy lacks the component, which lets a test take the path where an
    // asset loads but holds no table.
    explicit TableAsset(std::vector<FontWordSpacing::FontInfo> infos, bool withTable = true)
        : infos_(std::move(infos)), withTable_(withTable) {}
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path_; }
    Object* asset() const override { return nullptr; }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    void SubRef(int count) override { refs -= count; }
    // Each call builds a fresh object and copies the rows into a new array, so changes to one copy
    // do not reach the asset's own rows.
    SceneObject* Instantiate() override {
        auto* go = SceneObject::Create("FontWordSpacing(Clone)");
        if (!withTable_) return go;
        auto* table = go->AddComponent<FontWordSpacing>();
        table->fontInfos = rt::ArrayOf<FontWordSpacing::FontInfo>::New(infos_.size());
        for (size_t i = 0; i < infos_.size(); ++i) table->fontInfos.Set(i, infos_[i]);
        return go;
    }
    void AddEnd(BF::AssetEnd) override {}
    AssetBundle* assetBundle() const override { return nullptr; }
    // Starts at 1 for the creator's own reference. The counter never deletes the object, so a test
    // can still read it after a release.
    int refs = 1;

private:
    std::string path_ = "FontWordSpacing";
    std::vector<FontWordSpacing::FontInfo> infos_;
    bool withTable_;
};

class TextExTest : public uitest::UiTest {
protected:
    TextExTest() {
        font = Font::CreateFixed("Fixed");
        other = Font::CreateFixed("Other");
        canvas = MakeCanvas();
        savedLoader_ = FontWordSpacing::loader();
    }
    // The body runs before the members are destroyed, so kept_ is still alive while Release drops
    // the reference to it. The loader and both hooks are statics and would otherwise carry over
    // into the next test.
    ~TextExTest() override {
        FontWordSpacing::Release();
        FontWordSpacing::loader() = savedLoader_;
        TextEx::WorldSpacingByFont = nullptr;
        ZEL::SymbolText::WorldSpacingByFont = nullptr;
    }

    template <class T = TextEx>
    T* Make(const std::string& value, TextAnchor anchor, Vector2 size = {100, 50}, Font* f = nullptr) {
        // The label is built as a child of the shared canvas. Making a TextEx and a Text with the
        // same arguments gives a pair that differs in spacing alone.
        auto* t = Child(canvas, "label", size)->sceneObject()->AddComponent<T>();
        t->SetFont(f ? f : font);
        t->SetFontSize(20);
        t->SetAlignment(anchor);
        t->SetText(value);
        return t;
    }
    static const std::vector<UIVertex>& Verts(const Text* t) { return t->canvasRenderer()->vertices(); }
    // Left x of every quad that has a width.
    static std::vector<float> GlyphLefts(const Text* t) {
        std::vector<float> xs;
        // Four vertices make a quad, and 0 and 2 are opposite corners. The ordinary mesh holds
        // zero-width quads for spaces; skipping them lets both lists line up glyph by glyph.
        const auto& v = Verts(t);
        for (size_t i = 0; i + 3 < v.size(); i += 4)
            if (v[i].position.x != v[i + 2].position.x) xs.push_back(v[i].position.x);
        return xs;
    }
    static std::vector<float> Shifts(const Text* spaced, const Text* plain) {
        const std::vector<float> a = GlyphLefts(spaced), b = GlyphLefts(plain);
        std::vector<float> d;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) d.push_back(a[i] - b[i]);
        // NaN equals nothing, itself included, so a different number of glyphs fails the
        // comparison even when the shared part matches.
        if (a.size() != b.size()) d.push_back(std::numeric_limits<float>::quiet_NaN());
        return d;
    }
    void InstallTable(std::vector<FontWordSpacing::FontInfo> infos) {
        kept_ = std::make_unique<TableAsset>(std::move(infos));
        FontWordSpacing::loader() = [this](const std::string&, BF::AssetEnd end) { end(kept_.get()); };
        FontWordSpacing::Init(nullptr);
        FontWordSpacing::loader() = savedLoader_;
    }

    Font* font = nullptr;
    Font* other = nullptr;
    Canvas* canvas = nullptr;

private:
    FontWordSpacing::Loader savedLoader_;
    std::unique_ptr<TableAsset> kept_;  // the asset the table keeps a reference to
};

struct ShiftCase {
    const char* name;
    TextAnchor anchor;
    float ppu;
    const char* text;
    std::vector<float> shifts;  // per glyph with a width, in order
};

// Two lines with a space: "AB CD" then "EF"; the space gives no glyph and
// does not count. At ppu 2 a spacing of 4 is 2 pixels, one unit per step.
TEST_F(TextExTest, SpacingMovesEachGlyphByItsAlignment) {
    // Worked for "AB CD" at ppu 1: four glyphs make three steps of 4, so left gives 0 to 12, right
    // is that minus 12 and centre minus 6. At ppu 2 the 4 becomes 4 / 2 = 2 pixels, then 2 / 2 = 1
    // unit.
    const ShiftCase cases[] = {
        {"left", TextAnchor::UpperLeft, 1, "AB CD\nEF", {0, 4, 8, 12, 0, 4}},
        {"centre", TextAnchor::MiddleCenter, 1, "AB CD\nEF", {-6, -2, 2, 6, -2, 2}},
        {"right", TextAnchor::LowerRight, 1, "AB CD\nEF", {-12, -8, -4, 0, -4, 0}},
        {"left ppu 2", TextAnchor::MiddleLeft, 2, "AB CD\nEF", {0, 1, 2, 3, 0, 1}},
        {"centre ppu 2", TextAnchor::UpperCenter, 2, "AB CD\nEF", {-1.5f, -0.5f, 0.5f, 1.5f, -0.5f, 0.5f}},
        {"right ppu 2", TextAnchor::UpperRight, 2, "AB CD\nEF", {-3, -2, -1, 0, -1, 0}},
        // A line of one glyph in a text of several lines stays where it is.
        {"centre, one-glyph line", TextAnchor::MiddleCenter, 1, "AB\nC", {-2, 2, 0}},
    };
    // The spacing comes from the table: 4 for the font.
    InstallTable({{Handle<Font>(font), 4}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas->scaleFactor(c.ppu);
        TextEx* spaced = Make(c.text, c.anchor);
        // Checked first because with another spacing, such as the -1 used without a table, the
        // shifts below would fail for a misleading reason.
        ASSERT_EQ(spaced->wordSpacingUsed(), 4.0f);
        Text* plain = Make<Text>(c.text, c.anchor);
        Frame();
        // Exact comparison of floats works here because the shifts are multiples of one half,
        // which a float holds exactly.
        EXPECT_EQ(Shifts(spaced, plain), c.shifts);
        // The spaces are dropped; nothing else is.
        EXPECT_EQ(Verts(spaced).size(), GlyphLefts(plain).size() * 4);
        // Both labels go before the next case changes the canvas scale, so each frame draws a
        // single pair.
        Object::DestroyImmediate(spaced->sceneObject());
        Object::DestroyImmediate(plain->sceneObject());
    }
}

TEST_F(TextExTest, SingleLineCaretsMoveWithTheirGlyphs) {
    struct Case {
        TextAnchor anchor;
        float ppu;
        // The end caret moves as far as the last glyph, 8 and not 12, so no spacing is added after
        // the text. Centred carets do not move at all.
        std::vector<float> carets;  // "ABC": the three characters and the end
    } cases[] = {
        {TextAnchor::UpperLeft, 1, {0, 4, 8, 8}},
        {TextAnchor::UpperRight, 1, {-8, -4, 0, 0}},
        {TextAnchor::UpperCenter, 1, {0, 0, 0, 0}},
        {TextAnchor::UpperLeft, 2, {0, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        canvas->scaleFactor(c.ppu);
        TextEx* spaced = Make("ABC", c.anchor);
        spaced->wordSpacing = 4;
        Text* plain = Make<Text>("ABC", c.anchor);
        Frame();
        const auto& a = spaced->cachedTextGenerator().characters();
        const auto& b = plain->cachedTextGenerator().characters();
        // The loop below indexes both lists by the length of the first, so the sizes must agree
        // before it runs.
        ASSERT_EQ(a.size(), b.size());
        std::vector<float> moved;
        for (size_t i = 0; i < a.size(); ++i) moved.push_back(a[i].cursorPos.x - b[i].cursorPos.x);
        EXPECT_EQ(moved, c.carets);
        Object::DestroyImmediate(spaced->sceneObject());
        Object::DestroyImmediate(plain->sceneObject());
    }
}

TEST_F(TextExTest, PreferredWidthAddsTheSpacingOfTheLongestLine) {
    struct Case {
        float ppu, spacing;
        const char* text;
        // Spaces count here, unlike in the mesh: five characters have four gaps, so 5 * 10 + 4 * 4
        // = 66. At ppu 2 a gap adds 4 / 2 = 2, giving 58. A single character has no gap, and a NaN
        // spacing adds nothing.
        float width;
    } cases[] = {
        {1, 4, "AB CD\nEF", 50 + 4 * 4},  // five units on the longest line
        {2, 4, "AB CD\nEF", 50 + 2 * 4},
        {1, 0, "AB CD\nEF", 50},
        {1, 4, "A", 10},
        {1, std::numeric_limits<float>::quiet_NaN(), "AB", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        canvas->scaleFactor(c.ppu);
        TextEx* t = Make(c.text, TextAnchor::UpperLeft);
        t->wordSpacing = c.spacing;
        EXPECT_EQ(t->preferredWidth(), c.width);
        Object::DestroyImmediate(t->sceneObject());
    }
}

TEST_F(TextExTest, SpacedMeshSnapsToThePixelGridByTheFirstVertex) {
    // 101 wide: the left edge sits at -50.5, half a pixel off the grid.
    TextEx* loose = Make("AB", TextAnchor::UpperLeft, {101, 50});
    loose->wordSpacing = 4;
    Frame();
    // A copy and not a reference, because the next frame replaces the renderer's vertices and both
    // meshes are needed for the comparison.
    const std::vector<UIVertex> before = Verts(loose);
    canvas->pixelPerfect(true);
    // Marks the label so that the next frame rebuilds its mesh under the new canvas setting.
    loose->SetAllDirty();
    Frame();
    const auto& after = Verts(loose);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(before[0].position.x, -50.5f);
    for (size_t i = 0; i < after.size(); ++i) {
        // The first vertex goes from -50.5 to -51, and that same -0.5 is applied to the rest.
        // Rounding vertices one by one could change the glyph widths and the gaps. The height of
        // 50 already puts y on the grid.
        EXPECT_EQ(after[i].position.x, before[i].position.x - 0.5f) << i;
        EXPECT_EQ(after[i].position.y, before[i].position.y) << i;
    }
}

TEST_F(TextExTest, SpacingSourcesAndTheOrdinaryMesh) {
    TextEx* t = Make("AB CD", TextAnchor::UpperLeft);
    Text* plain = Make<Text>("AB CD", TextAnchor::UpperLeft);
    // No table: -1 is the spacing, each character one unit closer.
    Frame();
    EXPECT_EQ(t->wordSpacingUsed(), -1.0f);
    EXPECT_EQ(Shifts(t, plain), (std::vector<float>{0, -1, -2, -3}));
    // Spacing 0, a spacing that is not a number: the ordinary mesh, spaces too.
    for (float s : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        t->wordSpacing = s;
        t->SetAllDirty();
        Frame();
        const auto& a = Verts(t);
        const auto& b = Verts(plain);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].position, b[i].position) << i;
    }
    // No font set: ordinary too.
    t->wordSpacing = 4;
    t->font = {};
    t->SetAllDirty();
    Frame();
    // Five characters with four vertices each, the space included. A spaced mesh would drop the
    // space and have 16.
    EXPECT_EQ(Verts(t).size(), 20u);
    // A canvas not yet scaled: nothing is built spaced.
    t->SetFont(font);
    VertexHelper vh;
    // The last argument is the scale the spacing is divided by, so zero, a negative number and NaN
    // are all refused. The call with 1 shows that the same label is otherwise accepted.
    EXPECT_FALSE(t->PopulateSpaced(vh, 4, 0));
    EXPECT_FALSE(t->PopulateSpaced(vh, 4, -1));
    EXPECT_FALSE(t->PopulateSpaced(vh, 4, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(t->PopulateSpaced(vh, 4, 1));
}

TEST_F(TextExTest, TheTableGivesSpacingPerFontAndInitInstallsItForBothLabels) {
    InstallTable({{Handle<Font>(), 7}, {Handle<Font>(font), 4}, {Handle<Font>(font), 9}});
    ASSERT_NE(FontWordSpacing::instance.get(), nullptr);
    EXPECT_EQ(FontWordSpacing::GetWorldSpacingByFont(font), 4.0f);  // the first entry wins
    EXPECT_EQ(FontWordSpacing::GetWorldSpacingByFont(other), 0.0f);
    // The first row of the table has an empty font and spacing 7. A null font must not match it,
    // so the answer is 0.
    EXPECT_EQ(FontWordSpacing::GetWorldSpacingByFont(nullptr), 0.0f);
    ASSERT_TRUE(TextEx::WorldSpacingByFont);
    ASSERT_TRUE(ZEL::SymbolText::WorldSpacingByFont);
    EXPECT_EQ(ZEL::SymbolText::WorldSpacingByFont(font), 4.0f);

    TextEx* fromTable = Make("AB CD", TextAnchor::UpperLeft);
    TextEx* absent = Make("AB CD", TextAnchor::UpperLeft, {100, 50}, other);
    TextEx* own = Make("AB CD", TextAnchor::UpperLeft);
    // A spacing set on the label wins over the table: its glyphs step by 2 although the table says
    // 4 for the same font.
    own->wordSpacing = 2;
    Text* plain = Make<Text>("AB CD", TextAnchor::UpperLeft);
    Frame();
    EXPECT_EQ(Shifts(fromTable, plain), (std::vector<float>{0, 4, 8, 12}));
    EXPECT_EQ(Verts(absent).size(), Verts(plain).size());  // spacing 0: the ordinary mesh
    EXPECT_EQ(Shifts(own, plain), (std::vector<float>{0, 2, 4, 6}));

    // A change of the font's spacing marks the texts that take it from the table.
    EXPECT_FALSE(fromTable->verticesDirty());
    // Neither of the other two labels may be marked: one has its own spacing and the other uses a
    // different font.
    TextEx::OnFontWordSpaceing(font);
    EXPECT_TRUE(fromTable->verticesDirty());
    EXPECT_FALSE(own->verticesDirty());
    EXPECT_FALSE(absent->verticesDirty());
    fromTable->enabled(false);
    // The mark left by the first call has to be gone before the second one, or the check below
    // could not tell an old mark from a new one.
    Frame();
    TextEx::OnFontWordSpaceing(font);
    EXPECT_FALSE(fromTable->verticesDirty());  // disabled texts left the set

    // Destroying the table's component clears the instance: spacing 0.
    Object::DestroyImmediate(FontWordSpacing::instance.get());
    EXPECT_EQ(FontWordSpacing::instance.get(), nullptr);
    // The lookup must still work with no instance, since the installed hooks can be called after
    // the table is gone.
    EXPECT_EQ(FontWordSpacing::GetWorldSpacingByFont(font), 0.0f);
}

TEST_F(TextExTest, InitCallsItsEndOnceAndAMissingAssetInstallsNothing) {
    struct Case {
        const char* name;
        // Plays the loader's part: it receives the completion and decides which asset, or null, to
        // pass on.
        std::function<void(BF::AssetEnd)> deliver;
        bool installs;
    };
    TableAsset table({{Handle<Font>(font), 4}});
    TableAsset empty({}, false);
    const Case cases[] = {
        {"table", [&](BF::AssetEnd end) { end(&table); }, true},
        {"missing", [](BF::AssetEnd end) { end(nullptr); }, false},
        {"no component", [&](BF::AssetEnd end) { end(&empty); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table and both hooks are statics. Without this reset the hooks installed by the
        // first case would make the failing cases look installed.
        FontWordSpacing::Release();
        TextEx::WorldSpacingByFont = nullptr;
        ZEL::SymbolText::WorldSpacingByFont = nullptr;
        testsupport::LogCapture log;
        FontWordSpacing::loader() = [&](const std::string& name, BF::AssetEnd end) {
            EXPECT_EQ(name, "FontWordSpacing");
            c.deliver(std::move(end));
        };
        int ends = 0;
        FontWordSpacing::Init([&] { ++ends; });
        // The completion is due on failure as well, so code that waits for it before going on is
        // not left hanging.
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(bool(TextEx::WorldSpacingByFont), c.installs);
        EXPECT_EQ(bool(ZEL::SymbolText::WorldSpacingByFont), c.installs);
        EXPECT_EQ(FontWordSpacing::instance.get() != nullptr, c.installs);
        // Each failing case logs exactly one error. The capture is created inside the loop, so the
        // count starts from zero each time.
        EXPECT_EQ(log.Errors("FontWordSpacing"), c.installs ? 0u : 1u);
        if (c.installs) {
            EXPECT_EQ(table.refs, 2);  // the kept reference
            // Besides checking that the count falls from 2 back to 1, this lets go of an asset
            // that lives on the stack, before the fixture's own Release runs after the asset is
            // gone.
            FontWordSpacing::Release();
            EXPECT_EQ(table.refs, 1);
        }
    }
}

TEST_F(TextExTest, PictureShowsTheSecondGlyphFourPixelsRight) {
    // 64 x 64 screen; two rects 60 x 30, the spaced one above the ordinary
    // one: "AB" starts at pixel 2 in both, glyphs 20 pixels high.
    TextEx* spaced = Make("AB", TextAnchor::UpperLeft, {60, 30});
    spaced->wordSpacing = 4;
    static_cast<RectTransform*>(spaced->transform())->anchoredPosition = {0, 15};
    Text* plain = Make<Text>("AB", TextAnchor::UpperLeft, {60, 30});
    static_cast<RectTransform*>(plain->transform())->anchoredPosition = {0, -15};
    // Neighbouring white columns merge into one run, so glyphs that touch show as a single run and
    // a gap splits them.
    auto whiteRuns = [](int y) {
        std::vector<std::pair<int, int>> runs;  // [first, last] white columns
        for (int x = 0; x < 64; ++x) {
            if (ScreenPixel(x, y).r < 128) continue;
            if (!runs.empty() && runs.back().second == x - 1)
                runs.back().second = x;
            else
                runs.push_back({x, x});
        }
        return runs;
    };
    Frame();
    // The left edge is at 32 - 30 = 2 and a glyph is 10 wide: A covers 2 to 11, and B starts at 12
    // + 4 = 16. Row 52 cuts through the middle of the upper text, which spans 42 to 62.
    EXPECT_EQ(whiteRuns(52), (std::vector<std::pair<int, int>>{{2, 11}, {16, 25}}));
    // With no spacing B follows A directly, so both form one run of 20 columns, 2 to 21.
    EXPECT_EQ(whiteRuns(22), (std::vector<std::pair<int, int>>{{2, 21}}));
}

TEST_F(TextExTest, BadInputNeverGivesANonFiniteVertex) {
    std::string big(1 << 20, 'a');
    // Breaks the megabyte into lines: 64 letters in the first, then 63 between one newline and the
    // next.
    for (size_t i = 64; i < big.size(); i += 64) big[i] = '\n';
    // The literal is split before the B because a hex escape takes in all hex digits that follow,
    // and B is one.
    const std::string lone =
        "A\xED\xA0\x80"
        "B";  // an encoded lone surrogate
    struct Case {
        const char* name;
        std::string text;
        float spacing;
    } cases[] = {
        {"huge spacing", "AB CD\nEF", 1e6f},
        {"huge negative spacing", "AB CD\nEF", -1e6f},
        {"infinite spacing", "AB", std::numeric_limits<float>::infinity()},
        {"lone surrogate", lone, 4},
        {"1 MB", big, 3},
    };
    canvas->scaleFactor(1);
    // One label serves all the cases, so each text also replaces the mesh of the one before it.
    TextEx* t = Make("", TextAnchor::MiddleCenter, {400, 400});
    // Keeps the lines that do not fit the height of 400 out of the mesh; at 20 per line the 1 MB
    // text has far more than fit.
    t->SetVerticalOverflow(VerticalWrapMode::Truncate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t->wordSpacing = c.spacing;
        t->SetText(c.text);
        Frame();
        for (const UIVertex& v : Verts(t))
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y)) << v.position.x;
        EXPECT_TRUE(std::isfinite(t->preferredWidth()));
    }
    // A huge canvas scale: nothing overflows into the mesh.
    t->SetText("AB CD");
    t->wordSpacing = 1e6f;
    VertexHelper vh;
    // Spacing times scale would be 1e43, above the largest float of about 3.4e38, so a plain
    // product would be infinite. The call must still build a mesh, not refuse.
    ASSERT_TRUE(t->PopulateSpaced(vh, 1e6f, 1e37f));
    for (const UIVertex& v : vh.vertices())
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
}

TEST_F(TextExTest, RegisteredWithStoredFields) {
    const rt::Registry& reg = rt::Registry::Instance();
    const rt::Type* text = reg.FindType("BF.TextEx");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->GetField("wordSpacing"), nullptr);
    const rt::Type* table = reg.FindType("BF.FontWordSpacing");
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->GetField("fontInfos"), nullptr);
    // Hot code starts the table with its completion and hears it once.
    const rt::MethodInfo* init = table->GetMethod("Init");
    ASSERT_NE(init, nullptr);
    // Answers with no asset at once, so this also shows that the completion reaches hot code when
    // loading fails.
    FontWordSpacing::loader() = [](const std::string&, BF::AssetEnd end) { end(nullptr); };
    int ends = 0;
    auto onend = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object>) {
            ++ends;
            return rt::Object();
        },
        "Start", "OnEnd");
    {
        testsupport::LogCapture log;
        // Init is called without an instance, so an empty object stands in the place of the
        // target.
        init->Call(rt::Object(), onend);
        init->Call(rt::Object(), rt::Ref<rt::Delegate>());  // no completion
    }
    // Two calls but one completion: the call with an empty delegate must pass without error and
    // adds nothing to the count.
    EXPECT_EQ(ends, 1);
    const rt::Type* info = reg.FindType("BF.FontWordSpacing+FontInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->GetField("font"), nullptr);
    EXPECT_NE(info->GetField("wordSpacing"), nullptr);
    // b differs from a in nothing and c in its font; b's spacing is changed afterwards, so each
    // field is shown to matter on its own.
    FontWordSpacing::FontInfo a{Handle<Font>(font), 2}, b{Handle<Font>(font), 2}, c{Handle<Font>(other), 2};
    EXPECT_TRUE(a.IsEquals(b));
    EXPECT_FALSE(a.IsEquals(c));
    b.wordSpacing = 3;
    EXPECT_FALSE(a.IsEquals(b));
}

}  // namespace

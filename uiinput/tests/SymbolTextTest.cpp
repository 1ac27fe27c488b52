// The rich-text label's layout, runs, batches and bad input, with the
// fixed-metrics font (size s: advance s/2 for Latin, s for CJK, ascent
// 0.8 s, descent 0.2 s, line height s).
#include <cmath>
#include <limits>

#include "RichTextFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"
#include "runtime/Type.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/Effect.h"
#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/ElementSegment.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/SpriteMaterial.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/SymbolTextEvent.h"

namespace richtext {
namespace {

using ZEL::SymbolText;

// Formats the way the runtime does, so expected rows are written as short text: 50 gives "50" and
// the tiny width of a vertical-space line gives "0.001".
std::string Num(float v) {
    return rt::ToString(v);
}

// One row per laid-out line, as width used "/" line height. At size 20 the line "aaaa " gives
// "50/20", since each Latin character advances 10.
std::vector<std::string> LineRows(const SymbolText& t) {
    std::vector<std::string> rows;
    for (const ZEL::Line* l : t.mLines) rows.push_back(Num(l->x) + "/" + Num(l->y));
    return rows;
}

// One row per run in the order the layout placed them, as text@x,y,width,height. The y counts down
// from the top of the text, so a run on the second line of size 20 has y 20. CJK characters come
// out as "?", and a run that is not text is written as "sprite".
std::vector<std::string> RunRows(const SymbolText& t) {
    std::vector<std::string> rows;
    for (const ZEL::BaseData* d : t.mRenderCache.DataList) {
        const auto& r = d->m_Rect;
        const std::string what = dynamic_cast<const ZEL::TextData*>(d) ? d->ToString() : "sprite";
        rows.push_back(what + "@" + Num(r.x) + "," + Num(r.y) + "," + Num(r.width) + "," + Num(r.height));
    }
    return rows;
}

// A batch's draw: records its mesh like the plain draw, of another kind.
class KindDraw final : public ZEL::DrawObject {
public:
    // The kind is handed in, so one class can stand in for whichever kind a test registers. It
    // keeps the vertex list of the plain draw, which lets Vertices() read it too.
    explicit KindDraw(ZEL::DrawType t) : t_(t) {}
    ZEL::DrawType type() const override { return t_; }

private:
    ZEL::DrawType t_;
};

class SymbolTextTest : public RichTextTest {
protected:
    // The font cache is emptied first because a test counts generator calls and needs each first
    // lookup to miss. Word spacing is set to 0 because the default of -1 would narrow every
    // character by one: "ab" would be 18 wide instead of 20.
    SymbolTextTest() {
        ZEL::FontCache::Clear();
        label.font = font;
        label.fontSize = 20;
        label.size = {100, 60};
        label.alignment = engine::TextAnchor::UpperLeft;
        label.wordSpacing = 0;
    }
    // The label gives up its draws before the pools are cleared, so a draw that goes back to a
    // pool here is cleared with the rest. Otherwise a KindDraw made by one test could be handed
    // out in the next.
    ~SymbolTextTest() override {
        label.FreeDraws();
        ZEL::DrawFactory::ClearPools();
        ZEL::RegisterDrawKinds();  // the real kinds back for the next test
    }
    // Parses and lays out but builds no mesh; a test that reads Vertices() calls Rebuild() after
    // it. Setting the text the label already has does not parse it again, so a test that repeats
    // the same markup after changing an alignment or the pixels per unit calls SetAllDirty()
    // first.
    void Layout(std::string_view markup, float width, std::string segment = "Default") {
        label.m_SegmentElement = std::move(segment);
        label.size.x = width;
        label.text(std::string(markup));
        label.UpdateByDirty();
    }
    // The vertices of every used draw, in draw order.
    std::vector<engine::UIVertex> Vertices() const {
        // Each glyph box adds four vertices, starting at the top left and going clockwise, so
        // glyph n of a draw begins at index 4n. An underline or strike-out adds four more after
        // the glyph. Draws that are not a DrawObject add nothing.
        std::vector<engine::UIVertex> all;
        for (const auto& d : label.m_UsedDraws)
            if (auto* o = dynamic_cast<const ZEL::DrawObject*>(d.get()))
                all.insert(all.end(), o->vertices().begin(), o->vertices().end());
        return all;
    }
    // Used without a scene object or canvas: the tests set its size and pixels per unit directly
    // and call UpdateByDirty() and Rebuild() themselves.
    SymbolText label;
};

// One markup laid out at one width, with the rows LineRows() and RunRows() must then return.
struct LayoutCase {
    const char* markup;
    float width;
    std::vector<std::string> lines;
    std::vector<std::string> runs;
};

TEST_F(SymbolTextTest, LinesAndRunsFollowTheBreakingRules) {
    // With 10 per Latin character and 20 per CJK one, the rows can be worked out by hand. "ab,"
    // takes 30 of 35, so "cd" would end at 50 and wraps. Two CJK characters take 40 of 45 and the
    // third would need 60. A line's width counts its indent or obstacle: 20 of indent and "aa"
    // give 40, and a sprite of 20, the gap of 5 and "abc" give 55. After "a#y8" the next run
    // starts at 30: one line of 20 and one raised from 8 to the minimum of 10.
    const LayoutCase cases[] = {
        // A Latin word stays whole; the space closes the first one.
        {"aaaa aaaa", 50, {"50/20", "40/20"}, {"aaaa @0,0,50,20", "aaaa@0,20,40,20"}},
        // A word wider than the line breaks between characters.
        {"aaaaaaaa", 30, {"30/20", "30/20", "20/20"}, {"aaa@0,0,30,20", "aaa@0,20,30,20", "aa@0,40,20,20"}},
        // CJK characters are elements of their own.
        {"中文字", 45, {"40/20", "20/20"}, {"??@0,0,40,20", "?@0,20,20,20"}},
        // Punctuation closes its element.
        {"ab,cd", 35, {"30/20", "20/20"}, {"ab,@0,0,30,20", "cd@0,20,20,20"}},
        // Continuation lines start at the indent.
        {"#&20aaaaaa", 40, {"40/20", "40/20"}, {"aaaa@0,0,40,20", "aa@20,20,20,20"}},
        // Text flows right of a rectangle, 5 away.
        {"<RectSprite n=gold px=0 py=0 w=20 h=20>abc",
         100,
         {"55/20"},
         {"sprite@0,0,20,20", "abc@25,0,30,20"}},
        // Horizontal space.
        {"a#x15b", 100, {"35/20"}, {"a@0,0,10,20", "b@25,0,10,20"}},
        // Vertical space: its line is at least the minimum line height.
        {"a#y8b", 100, {"10/20", "0.001/10", "10/20"}, {"a@0,0,10,20", "b@0,30,10,20"}},
        // An empty line.
        {"a#r#rb", 100, {"10/20", "0/10", "10/20"}, {"a@0,0,10,20", "b@0,30,10,20"}},
        // Absolute and relative positions.
        {"<pos v=30 t=0>b", 100, {"40/20"}, {"b@30,0,10,20"}},
        {"<pos v=0.5 t=1>b", 100, {"60/20"}, {"b@50,0,10,20"}},
        // Small text: the line is still 10 high.
        {"<size=4>a</size>", 100, {"2/10"}, {"a@0,0,2,4"}},
    };
    // The same label takes all cases in turn, so lines or runs left over from the case before
    // would show up as extra rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        Layout(c.markup, c.width);
        EXPECT_EQ(LineRows(label), c.lines);
        EXPECT_EQ(RunRows(label), c.runs);
    }
}

// An empty segmenter name gives no segmenter, and the line may then break after any character. In
// "ab cd" at width 35 the first three characters take 30 and "c" would end at 40, so it starts the
// second line.
TEST_F(SymbolTextTest, WithoutASegmenterEveryCharacterBreaksAlone) {
    Layout("aaaa aaaa", 50, "");
    EXPECT_EQ(LineRows(label), (std::vector<std::string>{"50/20", "40/20"}));
    EXPECT_EQ(RunRows(label), (std::vector<std::string>{"aaaa @0,0,50,20", "aaaa@0,20,40,20"}));
    Layout("ab cd", 35, "");
    EXPECT_EQ(LineRows(label), (std::vector<std::string>{"30/20", "20/20"}));
}

TEST_F(SymbolTextTest, WordSpacingWidensEveryCharacter) {
    // -1 without a spacing function is the spacing itself.
    SymbolText plain;
    // A label of its own, because the fixture's label has its word spacing set to 0 and this test
    // needs the default.
    plain.font = font;
    plain.fontSize = 20;
    plain.text("ab");
    plain.UpdateByDirty();
    // Two characters of 10 with -1 each: 2 x 9 = 18.
    EXPECT_EQ(RunRows(plain), (std::vector<std::string>{"ab@0,0,18,20"}));
    // The function belongs to the class, not to one label, so it is set back to null as soon as
    // the layout is done; labels in later tests would be spaced by it too.
    SymbolText::WorldSpacingByFont = [](engine::Font*) { return 3.0f; };
    // Neither the text nor a field of the label has changed, so the layout has to be marked out of
    // date by hand before the new spacing is asked for.
    plain.SetAllDirty();
    plain.UpdateByDirty();
    SymbolText::WorldSpacingByFont = nullptr;
    // The function's 3 replaces the -1 and is added per character: 2 x 13 = 26.
    EXPECT_EQ(RunRows(plain), (std::vector<std::string>{"ab@0,0,26,20"}));
}

TEST_F(SymbolTextTest, DefaultSegmenterGroups) {
    // Each number is the length of one unbreakable element, and together they cover the whole
    // text: "hi there" is "hi " plus "there", 3 + 5 = 8. A space or closing mark stays with what
    // comes before it. A CJK character right after a Latin one closes that element, so "a", the
    // character and "b" group as 2 and 1. An empty text has no elements.
    const std::pair<std::u16string, std::vector<int>> cases[] = {
        {u"hi there", {3, 5}},  {u"ab,cd", {3, 2}},          {u"中文", {1, 1}}, {u"a中b", {2, 1}},
        {u"中。文", {1, 1, 1}}, {u"x\u201Cy\u201D", {2, 2}}, {u"", {}},
    };
    ZEL::ElementSegment* es = ZEL::ESFactory::Get("Default");
    ASSERT_NE(es, nullptr);
    // No segmenter answers to the empty name; this is the setting in which a label breaks between
    // any two characters.
    EXPECT_EQ(ZEL::ESFactory::Get(""), nullptr);
    for (const auto& [text, lens] : cases) {
        std::vector<int> out;
        es->Segment(text, out);
        EXPECT_EQ(out, lens);
    }
}

TEST_F(SymbolTextTest, LineAnchorsPlaceRunsAcross) {
    // The run is 20 wide in a label of 100, which leaves 80 free: left puts it at 0, centre at
    // half of that, 40, and right at 80. Only the column of the anchor matters here, so the rows
    // are mixed.
    const std::pair<ZEL::Anchor, float> cases[] = {
        {ZEL::Anchor::UpperLeft, 0},    {ZEL::Anchor::MiddleCenter, 40}, {ZEL::Anchor::LowerRight, 80},
        {ZEL::Anchor::UpperCenter, 40}, {ZEL::Anchor::MiddleRight, 80},
    };
    for (const auto& [anchor, x] : cases) {
        // The cast goes through int, so it relies on both enums numbering the nine anchors alike.
        label.alignment = engine::TextAnchor(int(anchor));
        // The text stays "ab" in every pass, so without this the new alignment would not be laid
        // out.
        label.SetAllDirty();
        Layout("ab", 100);
        ASSERT_EQ(label.mRenderCache.DataList.size(), 1u);
        EXPECT_EQ(label.mRenderCache.DataList[0]->m_Rect.x, x) << int(anchor);
    }
}

TEST_F(SymbolTextTest, NineAnchorsPlaceTheGlyphBox) {
    // Label 100 x 60 around its centre: local x from -50, top at y 30. One
    // glyph "a" at size 20: 10 wide, from 4 below to 16 above its baseline,
    // which lies 16 below the line top.
    for (int a = 0; a < 9; ++a) {
        SCOPED_TRACE(a);
        label.alignment = engine::TextAnchor(a);
        label.SetAllDirty();
        Layout("a", 100);
        ASSERT_TRUE(label.Rebuild());
        const auto v = Vertices();
        ASSERT_EQ(v.size(), 4u);
        // The column is a % 3 and shares out the free width, 100 - 10 = 90. The row is a / 3 and
        // shares out the free height, 60 - 20 = 40. For a = 4, the middle, the box runs from x -5
        // to 5 and from y -10 to 10, centred on the origin.
        const float ax = std::array<float, 3>{0, 45, 90}[size_t(a % 3)];
        const float s = std::array<float, 3>{0, 20, 40}[size_t(a / 3)];
        // Corners: top-left, top-right, bottom-right, bottom-left.
        EXPECT_EQ(v[3].position.x, -50 + ax);
        EXPECT_EQ(v[3].position.y, 10 - s);
        EXPECT_EQ(v[1].position.x, -40 + ax);
        EXPECT_EQ(v[1].position.y, 30 - s);
    }
}

TEST_F(SymbolTextTest, LineAlignmentsPlaceAShortSprite) {
    // A 10-high sprite beside 20-high text: its bottom-left start in layout y.
    const std::pair<ZEL::LineAlignment, float> cases[] = {
        {ZEL::LineAlignment::Top, 10}, {ZEL::LineAlignment::Center, 15}, {ZEL::LineAlignment::Bottom, 20}};
    // The line is 20 high and y counts down. At the top the sprite's lower edge is at 10, centred
    // it has 5 free above and ends at 15, and at the bottom it ends with the line at 20. Its x is
    // 10 in each case, right after the "a".
    for (const auto& [alignment, y] : cases) {
        label.SetLineAlignment(alignment);
        Layout("a<sprite n=gold w=10 h=10>", 100);
        ASSERT_EQ(label.mRenderCache.DataList.size(), 2u);
        const ZEL::BaseData* sprite = label.mRenderCache.DataList[1];
        EXPECT_EQ(sprite->GetStartLeftBottom(1).y, y) << int(alignment);
        EXPECT_EQ(sprite->GetStartLeftBottom(1).x, 10);
    }
}

TEST_F(SymbolTextTest, PreferredSizes) {
    Layout("ab#rabc", 100);
    // The widest line, "abc", is 30 and the preferred width is 2 more than that. The height is the
    // two lines of 20 without any addition.
    EXPECT_EQ(label.preferredWidth(), 32);
    EXPECT_EQ(label.preferredHeight(), 40);
    Layout("ab", 0);  // a width of 0 lays out against 10
    EXPECT_EQ(LineRows(label), (std::vector<std::string>{"10/20", "10/20"}));
    // At width 0 the lines are still measured, one character of 10 on each, but no run is placed,
    // so there is nothing to draw.
    EXPECT_TRUE(label.mRenderCache.DataList.empty());
}

// parseCount shows the saving: setting "ab" twice parses once, and the change to an empty text is
// a real change that parses again and empties the node list.
TEST_F(SymbolTextTest, SettingTheSameTextParsesOnce) {
    label.text("ab");
    label.UpdateByDirty();
    label.text("ab");
    label.UpdateByDirty();
    EXPECT_EQ(label.parseCount, 1);
    SymbolText empty;
    empty.text("");
    EXPECT_TRUE(empty.text().empty());
    label.text("");
    label.UpdateByDirty();
    EXPECT_EQ(label.parseCount, 2);
    EXPECT_TRUE(label.mNodeList.empty());
}

TEST_F(SymbolTextTest, ALabelsOwnEmoticonSourceAloneAnswersItsParse) {
    // The shared provider knows "01" and "1"; the label's source knows "mine"
    // (and, under the shared name "01", an emoticon of its own).
    auto mine = MakeCartoon("mine", 12, 12), own01 = MakeCartoon("01", 20, 20);
    // Records each name the label's source is asked for, in order. A name it does not know must
    // appear here too, which shows that the question came to it first.
    std::vector<std::string> asked;
    // Collects the emoticons of the parsed nodes in text order. A face whose name was not found
    // leaves no entry.
    const auto cartoonsOf = [](const SymbolText& t) {
        std::vector<const BF::Cartoon*> out;
        for (const auto& n : t.mNodeList)
            if (auto* c = dynamic_cast<const ZEL::CartoonNode*>(n.get())) out.push_back(c->cartoon.get());
        return out;
    };
    label.getCartoon = [&](const std::string& name) -> std::shared_ptr<BF::Cartoon> {
        asked.push_back(name);
        return name == "mine" ? mine : name == "01" ? own01 : nullptr;
    };
    Layout("<face n=mine>a<face n=01><face n=1>", 100);
    // Two emoticons from three faces: the source returns null for "1", and the shared provider is
    // not asked instead although it knows that name. For "01", which both know, the label's own
    // one is used.
    EXPECT_EQ(cartoonsOf(label), (std::vector<const BF::Cartoon*>{mine.get(), own01.get()}));
    EXPECT_EQ(asked, (std::vector<std::string>{"mine", "01", "1"}));
    // The "#" escape asks the same source.
    Layout("#1x", 100);
    EXPECT_TRUE(cartoonsOf(label).empty());
    // Without a source of its own the shared provider answers again.
    label.getCartoon = nullptr;
    // Changing the source does not mark the label, and its text is still "#1x", so a new parse has
    // to be requested.
    label.SetTextDirty();
    label.UpdateByDirty();
    ASSERT_EQ(cartoonsOf(label).size(), 1u);
    EXPECT_EQ(cartoonsOf(label)[0], cartoons["1"].get());
    // The character-limit operations keep to the shared provider.
    EXPECT_EQ(ZEL::TextParser::ParserValidTextLength("#1x"), 2);
}

// A refused rebuild leaves the text marked dirty, so nothing is lost: once the pixels per unit
// drop below 10, here to 9.5, the next Rebuild() parses and draws it.
TEST_F(SymbolTextTest, NoRebuildAtTenPixelsPerUnit) {
    label.text("ab");
    label.pixelsPerUnit = 10;
    EXPECT_FALSE(label.Rebuild());
    EXPECT_TRUE(label.m_textDirty);
    label.pixelsPerUnit = 9.5f;
    EXPECT_TRUE(label.Rebuild());
    EXPECT_FALSE(label.m_textDirty);
}

TEST_F(SymbolTextTest, KeyPrefixBits) {
    struct Case {
        bool blink, offset;
        engine::Rect rect;
        int64_t key;
    };
    // The key packs blink and offset with the edges of the offset rectangle. Blink is bit 31
    // carried as a sign, hence -2147483648, and offset is bit 30, 1073741824. The edges follow in
    // the order xMin, xMax, yMin, yMax at shifts 26, 22, 18 and 14. For {-5, -5, 10, 10} they are
    // -5, 5, -5 and 5, with yMin cut to its low byte, 251.
    const Case cases[] = {
        {false, false, {}, 0},
        {true, false, {}, -2147483648LL},
        // -5 << 26 = -335544320, 5 << 22, 251 << 18, 5 << 14.
        {false, true, {-5, -5, 10, 10}, 1073741824LL - 335544320LL + 20971520LL + 65798144LL + 81920LL},
        // 32 << 26 leaves 32 bits: it is the sign bit, sign-extended; xMax 32 adds 32 << 22.
        {false, true, {32, 0, 0, 0}, 1073741824LL - 2147483648LL + 134217728LL},
        {true, true, {0, 0, 0, 0}, -2147483648LL + 1073741824LL},
    };
    ZEL::TextNode node;
    for (const auto& c : cases) {
        node.d_bBlink = c.blink;
        node.d_bOffset = c.offset;
        node.d_rectOffset = c.rect;
        // The node is shared by all cases and the checks below turn both flags on, so they are
        // cleared again for each case.
        node.d_bDynUnderline = node.d_bDynStrickout = false;
        EXPECT_EQ(node.keyPrefix(), c.key);
        node.d_bDynUnderline = true;
        EXPECT_EQ(node.textKeyPrefix(), c.key + 8192);
        node.d_bDynStrickout = true;
        // The underline flag is still on here, yet the key gains 16384 in all and not 8192 +
        // 16384.
        EXPECT_EQ(node.textKeyPrefix(), c.key + 16384);
    }
}

TEST_F(SymbolTextTest, UnderlineAndStrikeOutCorners) {
    // Baseline at local y 14 (see NineAnchors); the line is 2 pixels high.
    struct Case {
        float ppu;
        const char* markup;
        float top, bottom;
    };
    // The thickness is counted in pixels, so at 2 pixels per unit the line is 1 unit high. The
    // underline keeps its top edge at 12, 2 below the baseline, and moves its lower edge from 10
    // to 11. The strike-out keeps its middle at 20 and shrinks on both sides, from 21..19 to
    // 20.5..19.5.
    const Case cases[] = {
        {1, "#ua", 12, 10},
        {2, "#ua", 12, 11},
        {1, "#ea", 21, 19},
        {2, "#ea", 20.5f, 19.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup + std::string(" ppu ") + Num(c.ppu));
        label.pixelsPerUnit = c.ppu;
        label.SetAllDirty();
        Layout(c.markup, 100);
        ASSERT_TRUE(label.Rebuild());
        const auto v = Vertices();
        // Four vertices for the glyph "a", then four for the line, so indices 4 to 7 are the line:
        // 4 its top left, 5 its top right, 6 its bottom right.
        ASSERT_EQ(v.size(), 8u);
        EXPECT_EQ(v[4].position.x, -50);
        EXPECT_EQ(v[5].position.x, -40);
        EXPECT_EQ(v[4].position.y, c.top);
        EXPECT_EQ(v[6].position.y, c.bottom);
        EXPECT_EQ(v[4].uv0.x, v[6].uv0.x);  // one texture coordinate for the whole line
    }
}

TEST_F(SymbolTextTest, ShadowAndOutlineStreams) {
    engine::VertexHelper vh;
    const engine::Color32 white(255, 255, 255, 128);
    vh.AddVert({0, 0, 0}, white, {});
    vh.AddVert({0, 1, 0}, white, {});
    vh.AddVert({1, 1, 0}, white, {});
    vh.AddVert({1, 0, 0}, white, {});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
    // Copied before the shadow is added, because the effect changes the helper it is given and the
    // outline must start from the plain quad.
    engine::VertexHelper outline = vh;
    ZEL::Effect::Shadow(vh, 0, {0, 0, 0, 1}, {2, -3});
    std::vector<engine::UIVertex> s;
    vh.GetUIVertexStream(s);
    // The quad's two triangles make 6 stream vertices, and the shadow doubles them. The shadow
    // copy comes first so that the text, at indices 6 to 11, is drawn over it.
    ASSERT_EQ(s.size(), 12u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i].position.x, s[i + 6].position.x + 2);
        EXPECT_EQ(s[i].position.y, s[i + 6].position.y - 3);
        EXPECT_EQ(s[i].color.r, 0);
        EXPECT_EQ(s[i].color.a, 128);  // effect alpha x vertex alpha
        EXPECT_EQ(s[i + 6].color.r, 255);
    }
    ZEL::Effect::Outline(outline, 0, {0, 0, 0, 1}, {1, 1});
    outline.GetUIVertexStream(s);
    // Four shifted copies and the text itself: 5 x 6 = 30. Copy n starts at index 6n and the text
    // at 24.
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s[24].color.r, 255);  // the unshifted text last
    EXPECT_EQ(s[24].position.x, 0);
    // The corner each copy is shifted to, in the order the copies are added.
    const float dx[4] = {1, 1, -1, -1}, dy[4] = {1, -1, 1, -1};
    for (int pass = 0; pass < 4; ++pass) {
        EXPECT_EQ(s[size_t(pass) * 6].position.x, s[24].position.x + dx[pass]) << pass;
        EXPECT_EQ(s[size_t(pass) * 6].position.y, s[24].position.y + dy[pass]) << pass;
    }
}

TEST_F(SymbolTextTest, DrawsPerKeyAreReusedAcrossRebuilds) {
    // Replaces the maker of the blinking kind with one that reports that kind and records its
    // vertices. The fixture's destructor puts the real one back.
    ZEL::DrawFactory::Register(ZEL::DrawType::Alpha,
                               [] { return std::make_unique<KindDraw>(ZEL::DrawType::Alpha); });
    Layout("ab#bc", 100);
    ASSERT_TRUE(label.Rebuild());
    ASSERT_EQ(label.m_UsedDraws.size(), 2u);  // same texture, blink or not
    EXPECT_EQ(label.m_UsedDraws[0]->type(), ZEL::DrawType::Default);
    EXPECT_EQ(label.m_UsedDraws[1]->type(), ZEL::DrawType::Alpha);
    // A batch's key is the texture's id plus the prefix of its nodes. "ab" has no prefix; "c"
    // follows the blink mark and gets the blink bit, 2147483648 less, so the two never share a
    // draw although they share the atlas.
    const int64_t tex = font->atlasTexture()->GetInstanceID();
    EXPECT_EQ(label.m_UsedDraws[0]->key(), tex);
    EXPECT_EQ(label.m_UsedDraws[1]->key(), tex - 2147483648LL);
    const std::string first = label.m_UsedDraws[0]->name, second = label.m_UsedDraws[1]->name;
    // Asks for the runs to be drawn again without a new text. Each batch must then find the draw
    // with its own key, which the names show.
    label.SetRenderDirty();
    ASSERT_TRUE(label.Rebuild());
    ASSERT_EQ(label.m_UsedDraws.size(), 2u);
    EXPECT_EQ(label.m_UsedDraws[0]->name, first);
    EXPECT_EQ(label.m_UsedDraws[1]->name, second);
    // Two glyphs of four vertices. A reused draw has its mesh replaced; if the new one were added
    // to the old, this would be 16.
    EXPECT_EQ(dynamic_cast<ZEL::DrawObject*>(label.m_UsedDraws[0].get())->vertices().size(), 8u);
}

// The batch is left out with one log entry, while the rebuild still succeeds and the batch of the
// plain "a" is drawn.
TEST_F(SymbolTextTest, ABatchWhoseKindHasNoMakerIsSkipped) {
    ZEL::DrawFactory::Unregister(ZEL::DrawType::Alpha);
    Layout("a#bb", 100);
    ASSERT_TRUE(label.Rebuild());
    ASSERT_EQ(label.m_UsedDraws.size(), 1u);
    EXPECT_EQ(engineLog.Count("type:1 not find!"), 1u);
}

TEST_F(SymbolTextTest, KeyGroupingKeepsFirstAppearance) {
    // 600 runs over 200 keys: texture, blink and two offset rectangles.
    std::vector<std::unique_ptr<ZEL::TextNode>> nodes;
    // The low bit of n sets blink and the upper half sets the offset, so the four nodes are plain,
    // blinking, offset, and both. That gives four prefixes for each of the 50 textures.
    for (int n = 0; n < 4; ++n) {
        auto node = std::make_unique<ZEL::TextNode>();
        node->d_bBlink = n & 1;
        node->d_bOffset = n >= 2;
        node->d_rectOffset = n == 3 ? engine::Rect(-5, -5, 10, 10) : engine::Rect(0, 0, 1, 1);
        nodes.push_back(std::move(node));
    }
    std::vector<ZEL::TextData> runs(600);
    std::vector<ZEL::BaseData*> list;
    std::vector<std::pair<int, int>> expected;  // (texture, node) in first-appearance order
    for (int i = 0; i < 600; ++i) {
        // 7 and 200 share no factor, so 200 steps in a row meet each key exactly once, in a
        // scattered order: 0, 7, 14 and so on, with run 29 at key 3. The order of the groups can
        // therefore not come from sorting. The next 400 runs repeat the round twice, which gives
        // each key three runs.
        const int key = (i * 7) % 200;  // every key first seen in the first 200 runs
        runs[size_t(i)].subMaterial = key / 4;
        runs[size_t(i)].node = nodes[size_t(key % 4)].get();
        // The list points into the vector of runs, which has its full size from the start and must
        // not grow while the list is in use.
        list.push_back(&runs[size_t(i)]);
        if (i < 200) expected.emplace_back(key / 4, key % 4);
    }
    std::vector<ZEL::Key> keys;
    ASSERT_EQ(ZEL::RenderCache::GroupKeys(list, keys), 200u);
    for (size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(keys[k].subMaterial, expected[k].first);
        const ZEL::TextNode* node = nodes[size_t(expected[k].second)].get();
        EXPECT_EQ(keys[k].isBlink, node->d_bBlink);
        EXPECT_EQ(keys[k].isOffset, node->d_bOffset);
        ASSERT_EQ(keys[k].nodes->size(), 3u);
        for (const ZEL::BaseData* d : *keys[k].nodes) EXPECT_EQ(d->node, node);
    }
    // Comes after the loop, since the loop reads the run list each key points to.
    ZEL::RenderCache::FreeKeys(keys);
}

TEST_F(SymbolTextTest, TheEleventhFreedDrawIsDestroyed) {
    std::vector<std::unique_ptr<ZEL::Draw>> draws;
    // All eleven are held at once, so none of them can be another one handed out again, and their
    // names must differ.
    for (int i = 0; i < 11; ++i) draws.push_back(ZEL::DrawFactory::Create(ZEL::DrawType::Default));
    EXPECT_NE(draws[0]->name, draws[1]->name);
    // The counter runs on across tests, so only the difference is checked.
    const int64_t destroyed = ZEL::DrawFactory::destroyedCount;
    for (auto& d : draws) ZEL::DrawFactory::Free(std::move(d));
    // The pool keeps ten draws of a kind. The first ten freed fill it and the eleventh finds no
    // room.
    EXPECT_EQ(ZEL::DrawFactory::KeptCount(ZEL::DrawType::Default), 10u);
    EXPECT_EQ(ZEL::DrawFactory::destroyedCount, destroyed + 1);
}

// The limit lies between the two alphas. Below it the run is dropped before batching, so not even
// an empty draw is made for it.
TEST_F(SymbolTextTest, FaintRunsAddNothing) {
    Layout("#cFFFFFF02a", 100);  // alpha 2/255: 0.0078
    ASSERT_TRUE(label.Rebuild());
    EXPECT_TRUE(label.m_UsedDraws.empty());
    label.SetAllDirty();
    Layout("#cFFFFFF06a", 100);  // 0.0235
    ASSERT_TRUE(label.Rebuild());
    EXPECT_EQ(label.m_UsedDraws.size(), 1u);
}

TEST_F(SymbolTextTest, BlockedStepsUnderATallObstacleEnd) {
    // A space node (0.01 high) and a size-0 node under an obstacle a million
    // units tall that fills the line: they move straight below it.
    Layout("<RectSprite n=gold px=0 py=0 w=100 h=1000000>#x5<size=0>a</size>b", 100);
    // Stepping down by its own height, a node 0.01 high would need 100 million steps to pass the
    // obstacle, and one of height 0 would never pass it. The small line count shows that neither
    // happens.
    EXPECT_LE(label.mLines.size(), 3u);
    ASSERT_FALSE(label.mRenderCache.DataList.empty());
    EXPECT_GE(label.mRenderCache.DataList.back()->m_Rect.y, 0.0f);
    // Text of 20 steps down line by line until the line cap.
    Layout("<RectSprite n=gold px=0 py=0 w=100 h=1000000>b", 100);
    // At 20 per line it would take 50000 lines to get below the obstacle, so the cap of 10000 is
    // met first and ends the layout.
    EXPECT_EQ(label.mLines.size(), ZEL::Line::kMaxLines);
    EXPECT_EQ(engineLog.Count("more than 10000 lines"), 1u);
}

// The cap holds for plain line breaks as well as for blocked text. The message is logged once per
// layout, not once for each line left out.
TEST_F(SymbolTextTest, LinesAreCapped) {
    std::string markup;
    for (int i = 0; i < 10001; ++i) markup += "#r";
    Layout(markup + "a", 100);
    EXPECT_EQ(label.mLines.size(), 10000u);
    EXPECT_EQ(engineLog.Count("more than 10000 lines"), 1u);
}

TEST_F(SymbolTextTest, FontCacheKeepsFontsAndSizesApart) {
    engine::Font* builtin = engine::Font::GetBuiltin();
    engine::CharacterInfo info;
    builtin->RequestCharactersInTexture(u"a", 200);
    ASSERT_TRUE(builtin->GetCharacterInfo(u'a', info, 200));
    // The fixed font's advance at this size is 100. If the built-in font had the same one, a cache
    // that mixed up the two fonts would go unnoticed below.
    ASSERT_NE(info.advance, 100);
    const int64_t calls = ZEL::FontCache::generatorCalls;
    EXPECT_EQ(ZEL::FontCache::GetAdvance(font, 200, engine::FontStyle::Normal, u'a', u"a"), 100);
    EXPECT_EQ(ZEL::FontCache::GetAdvance(builtin, 200, engine::FontStyle::Normal, u'a', u"a"), info.advance);
    EXPECT_EQ(ZEL::FontCache::GetAdvance(font, 200, engine::FontStyle::Normal, u'a', u"a"), 100);
    EXPECT_EQ(ZEL::FontCache::GetAdvance(font, 72, engine::FontStyle::Normal, u'a', u"a"), 36);
    // Four lookups but three calls: the third asks for the same font, size and character as the
    // first and is answered from the cache, even with the other font asked in between.
    EXPECT_EQ(ZEL::FontCache::generatorCalls, calls + 3);
    EXPECT_EQ(ZEL::FontCache::GetLineHeight(font, 200, engine::FontStyle::Normal), 200);
    EXPECT_EQ(ZEL::FontCache::GetLineHeight(font, 200, engine::FontStyle::Normal), 200);
    // Line heights are cached as well, so the two equal questions add one call.
    EXPECT_EQ(ZEL::FontCache::generatorCalls, calls + 4);
}

TEST_F(SymbolTextTest, HugeSizesDrawAtTheCap) {
    // Wide and high enough for the capped glyph, so neither wrapping nor the label's edge affects
    // the numbers.
    label.size = {1000, 600};
    Layout("<size=100000>a", 1000);
    EXPECT_EQ(LineRows(label), (std::vector<std::string>{"256/512"}));
    ASSERT_TRUE(label.Rebuild());
    const auto v = Vertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].position.x - v[0].position.x, 256);
    EXPECT_EQ(v[0].position.y - v[3].position.y, 512);
}

TEST_F(SymbolTextTest, BadInputEndsWithoutNaN) {
    std::string many;
    // Ten thousand small obstacles, one starting at each unit of height and spread over x 0 to 96,
    // so that the text has many of them to get past.
    for (int i = 0; i < 10000; ++i)
        many += "<RectSprite n=gold px=" + std::to_string(i % 97) + " py=" + std::to_string(i) + " w=3 h=3>";
    // Obstacles larger than the label, positions and sizes that are not numbers, font sizes of 0
    // and a million, an indent ten times the label's width, and a position far outside it. Each
    // must end within the line cap and leave only finite vertex positions.
    const std::string cases[] = {
        "<RectSprite n=gold px=0 py=0 w=1000000000 h=1000000000>abc",
        "<RectSprite n=gold px=NaN py=NaN w=10 h=10>abc",
        "<RectSprite n=gold px=0 py=0 w=NaN h=NaN>abc",
        "<size=0>abc</size><size=1000000>d",
        "#&500aaaaaaaaaaaa bbbb",
        "<pos v=NaN t=0>a<pos v=1e30 t=1>b",
        many + "ab cd ef",
    };
    for (const auto& markup : cases) {
        // Cut to 60 characters because the last markup is hundreds of thousands long.
        SCOPED_TRACE(markup.substr(0, 60));
        label.SetAllDirty();
        Layout(markup, 50);
        EXPECT_LE(label.mLines.size(), ZEL::Line::kMaxLines);
        // The result is not checked: some of these cases may have nothing to draw, and what counts
        // is that the vertices that do exist are finite.
        label.Rebuild();
        for (const auto& v : Vertices()) {
            EXPECT_TRUE(std::isfinite(v.position.x));
            EXPECT_TRUE(std::isfinite(v.position.y));
        }
    }
}

TEST_F(SymbolTextTest, ClicksNeedTheSameRunAtPressAndRelease) {
    // "ab" at local x -50..-30, the link "go" at -30..-10, both from y 30 down to 10.
    Layout("ab<hy t=go l=url fhc=red>", 100);
    ASSERT_TRUE(label.Rebuild());
    // Made directly on the label, so positions are passed in the label's local space, y up,
    // without an event system.
    ZEL::SymbolTextEvent events(&label);
    std::vector<std::string> calls;
    const auto name = [](ZEL::NodeBase* n) {
        auto* t = dynamic_cast<ZEL::TextNode*>(n);
        return t ? t->text() : std::string("none");
    };
    events.OnClick.push_back([&](ZEL::NodeBase* n) { calls.push_back("click " + name(n)); });
    events.OnRawClick.push_back([&](ZEL::NodeBase* n) { calls.push_back("raw " + name(n)); });
    struct Case {
        engine::Vector2 down, up;
        bool dragging;
        std::vector<std::string> calls;
    };
    // Both positions are looked up, and only the same answer twice counts. The same run gives
    // OnClick and then OnRawClick; empty space both times gives OnRawClick alone, with null. Two
    // different answers, or a release while dragging, give nothing.
    const Case cases[] = {
        {{-25, 20}, {-15, 15}, false, {"click go", "raw go"}},
        {{-45, 20}, {-45, 12}, false, {"click ab", "raw ab"}},
        {{-45, 20}, {-25, 20}, false, {}},  // another run
        {{0, -20}, {10, -25}, false, {"raw none"}},
        {{-25, 20}, {0, -20}, false, {}},
        {{-25, 20}, {-25, 20}, true, {}},  // dragging
    };
    for (const auto& c : cases) {
        calls.clear();
        events.OnPointerDown(c.down);
        events.OnPointerUp(c.up, c.dragging);
        EXPECT_EQ(calls, c.calls) << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
    }
    // The dragged release left its press; disabling forgets it.
    calls.clear();
    events.OnDisable();
    // The same place as the last press, so this would click "go" if the press had survived.
    events.OnPointerUp({-25, 20}, false);
    // A fresh press shows the same without a drag before it.
    events.OnPointerDown({-25, 20});
    events.OnDisable();
    events.OnPointerUp({-25, 20}, false);
    EXPECT_TRUE(calls.empty());
    auto* link = dynamic_cast<ZEL::HyperlinkNode*>(label.mNodeList.back().get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->d_link, "url");
}

// Nodes come from pools: a label parsed again between press and release (a
// list row bound to another message) may hold its new link in the node and
// rectangle the press saw. The press is dropped; a plain re-render keeps it.
TEST_F(SymbolTextTest, APressIsDroppedWhenTheLabelIsParsedAgainBeforeTheRelease) {
    struct Case {
        const char* name;
        const char* then;  // the text set between press and release; null keeps it
        bool rebuild;      // the label rebuilds before the release
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"another link at the same place", "ab<hy t=go l=other fhc=red>", true, {}},
        {"set, not yet parsed", "ab<hy t=go l=other fhc=red>", false, {}},
        {"parsed again with the same text", nullptr, true, {}},
        {"re-rendered only (hover)", "", true, {"click url", "raw url"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout("ab<hy t=go l=url fhc=red>", 100);
        ASSERT_TRUE(label.Rebuild());
        // A new one for each case, so no press is carried over from the case before.
        ZEL::SymbolTextEvent events(&label);
        std::vector<std::string> calls;
        // Reports the link and not the shown text, because the old and the new link both read "go"
        // and could not be told apart by it.
        const auto target = [](ZEL::NodeBase* n) {
            auto* l = dynamic_cast<ZEL::HyperlinkNode*>(n);
            return l ? l->d_link : std::string("none");
        };
        events.OnClick.push_back([&](ZEL::NodeBase* n) { calls.push_back("click " + target(n)); });
        events.OnRawClick.push_back([&](ZEL::NodeBase* n) { calls.push_back("raw " + target(n)); });
        events.OnPointerDown({-25, 20});
        // Kept only to compare addresses: after another parse this node may be in use for
        // something else.
        const ZEL::NodeBase* pressed = label.mNodeList.back().get();
        // The case's text picks the action: null asks for a new parse of the same text, a
        // non-empty one is set, and an empty one leaves the text alone and only moves the pointer
        // onto the link.
        if (!c.then)
            label.SetTextDirty();
        else if (*c.then)
            label.text(c.then);
        else
            events.OnPointerMove({-25, 20});  // the link's hover colour: runs remade, nodes kept
        // Without the rebuild, the release arrives while the new text is set but the nodes are
        // still the old ones; the press must be dropped then too.
        if (c.rebuild) {
            ASSERT_TRUE(label.Rebuild());
        }
        if (c.then && *c.then && c.rebuild) {
            // The fault's setting: the new link in the node the press saw.
            ASSERT_EQ(label.mNodeList.back().get(), pressed);
        }
        events.OnPointerUp({-25, 20}, false);
        EXPECT_EQ(calls, c.calls);
        // Moves off the link, so the hover from the last case ends while its event object still
        // exists.
        events.OnPointerMove({0, -20});
    }
}

TEST_F(SymbolTextTest, HoverReachesTheLinkAndItsColour) {
    Layout("ab<hy t=go l=url fhc=red>", 100);
    ASSERT_TRUE(label.Rebuild());
    auto* link = dynamic_cast<ZEL::HyperlinkNode*>(label.mNodeList.back().get());
    ASSERT_NE(link, nullptr);
    ZEL::SymbolTextEvent events(&label);
    events.OnPointerMove({-25, 20});
    EXPECT_TRUE(link->isEnter);
    // Hover changes only the colour, so it asks for the runs to be made again and not for a parse;
    // the link node stays the same one.
    EXPECT_TRUE(label.m_renderNodeDirty);
    ASSERT_TRUE(label.Rebuild());
    auto v = Vertices();
    // Four glyphs of four vertices: 0 to 7 are "ab", which keeps its white, and 8 to 15 are "go",
    // which takes the hover colour red.
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0].color, engine::Color32(255, 255, 255, 255));
    EXPECT_EQ(v[8].color, engine::Color32(255, 0, 0, 255));
    // Between runs of the link nothing changes; off it the link hears of it.
    events.OnPointerMove({-15, 15});
    EXPECT_FALSE(label.m_renderNodeDirty);
    events.OnPointerMove({0, -20});
    EXPECT_FALSE(link->isEnter);
    ASSERT_TRUE(label.Rebuild());
    v = Vertices();
    EXPECT_EQ(v[8].color, engine::Color32(255, 255, 255, 255));
}

TEST_F(SymbolTextTest, FontTextureRebuildsMarkItsLabelsDirty) {
    SymbolText same, other, off;
    // Each label is brought up to date first, so a dirty flag seen later can only come from the
    // events below.
    for (SymbolText* t : {&same, &other, &off}) {
        t->fontSize = 20;
        t->text("ab");
        t->UpdateByDirty();
    }
    same.font = font;
    other.font = this->other;
    off.font = font;
    // Only enabled labels hear of font events. The third label has the same font but is never
    // enabled, and stays as it is.
    same.OnEnable();
    other.OnEnable();
    engine::Font::textureRebuilt.Invoke(font);
    EXPECT_TRUE(same.m_textDirty);
    EXPECT_FALSE(other.m_textDirty);
    EXPECT_FALSE(off.m_textDirty);
    // The shared list is empty again once the event has been handled, so no label is left in it.
    EXPECT_TRUE(SymbolText::Temps().empty());
    // Word spacing of a font reaches labels that take it from the font.
    same.UpdateByDirty();
    // A spacing of its own makes the label independent of the font's spacing, so the first call
    // leaves it alone. With -1 it takes the font's and is marked.
    same.wordSpacing = 2;
    SymbolText::OnFontWordSpaceing(font);
    EXPECT_FALSE(same.m_textDirty);
    same.wordSpacing = -1;
    SymbolText::OnFontWordSpaceing(font);
    EXPECT_TRUE(same.m_textDirty);
    same.OnDisable();
    EXPECT_EQ(std::count(SymbolText::ActiveList().begin(), SymbolText::ActiveList().end(), &same), 0);
}

TEST_F(SymbolTextTest, HotCodeReachesTheLabelByName) {
    auto& reg = rt::Registry::Instance();
    const rt::Type* type = reg.FindType("ZEL.SymbolText");
    ASSERT_NE(type, nullptr);
    // Both the names and their order are compared. The names are used as they are spelled, so
    // renaming a field, even to correct it, changes what a lookup by name finds.
    std::vector<std::string> fields;
    for (const auto& f : type->DeclaredFields()) fields.push_back(f->Name());
    EXPECT_EQ(fields,
              (std::vector<std::string>{"wordSpacing", "faceHieght", "m_SegmentElement", "m_textDirty",
                                        "m_renderNodeDirty", "m_layoutDirty", "m_MinLineHeight"}));
    EXPECT_NE(type->GetMethod("SetTextDirty"), nullptr);
    const rt::Type* draws = reg.FindType("ZEL.DrawType");
    ASSERT_NE(draws, nullptr);
    const rt::Type* es = reg.FindType("ZEL.ESFactory");
    ASSERT_NE(es, nullptr);
    EXPECT_NE(es->GetMethod("Remove"), nullptr);
}

TEST_F(SymbolTextTest, SpriteMaterialsAreKeptPerTexture) {
    engine::Texture* a = font->atlasTexture();
    engine::Texture* b = other->atlasTexture();
    // The checks below mean something only if the two fonts have different atlases.
    ASSERT_TRUE(a && b && a != b);
    engine::Material* ma = ZEL::SpriteMaterial::Get(a);
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(ma->mainTexture(), a);
    EXPECT_EQ(ZEL::SpriteMaterial::Get(a), ma);
    EXPECT_NE(ZEL::SpriteMaterial::Get(b), ma);
    EXPECT_EQ(ZEL::SpriteMaterial::Get(nullptr), nullptr);
    // The cache still has an entry for this texture, but its material is gone. Get() must notice
    // that and make a new one instead of returning the destroyed one.
    engine::Object::DestroyImmediate(ma);
    engine::Material* again = ZEL::SpriteMaterial::Get(a);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mainTexture(), a);
    ZEL::SpriteMaterial::Clear();
}

TEST_F(SymbolTextTest, NodesWithoutFontOrEntriesPlaceNothing) {
    // A text node without a font leaves x where it was.
    auto node = std::make_unique<ZEL::TextNode>();
    // The node gets an owner but no font, although the owner has one: the font is not taken from
    // the label at this point.
    node->owner = &label;
    node->d_text = u"abc";
    node->d_fontSize = 20;
    std::vector<ZEL::Line*> lines;
    // One line to write into, taken through Line::Push and given back through Line::Free at the
    // end.
    ZEL::Line::Push(lines, 0, 20);
    float x = 7;
    int yline = 0;
    node->render(100, label.mRenderCache, x, yline, lines, 0, 0);
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(label.mRenderCache.DataList.empty());
    ZEL::Line::Free(lines);
    // A null entry in the node list is reported when the label clears.
    label.mNodeList.push_back(nullptr);
    label.Clear();
    EXPECT_EQ(engineLog.Count("FreeNode error! node == null"), 1u);
    // A pixels-per-unit that is not a number lays nothing out.
    label.pixelsPerUnit = std::numeric_limits<float>::quiet_NaN();
    Layout("abc", 100);
    // One empty line of the minimum height and no runs. Comparisons with NaN are false, so a plain
    // test for "10 or more" would not catch this value.
    EXPECT_EQ(LineRows(label), (std::vector<std::string>{"0/10"}));
    EXPECT_FALSE(label.Rebuild());
}

// The text is given once, in the constructor. Setting it later throws, and the label goes on
// showing the first text.
TEST_F(SymbolTextTest, SymbolLabelKeepsItsText) {
    ZEL::SymbolLabel fixed("ab");
    fixed.font = font;
    fixed.fontSize = 20;
    try {
        fixed.text("cd");
        FAIL() << "no error";
    } catch (const rt::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "text");
    }
    fixed.UpdateByDirty();
    // 18 and not 20 wide, because this label keeps the default spacing of -1 per character.
    EXPECT_EQ(RunRows(fixed), (std::vector<std::string>{"ab@0,0,18,20"}));
    fixed.MarkLayoutDirty();
    fixed.UpdateByDirty();
    // For this label marking the layout leads to a second parse, although its text cannot have
    // changed.
    EXPECT_EQ(fixed.parseCount, 2);
}

}  // namespace
}  // namespace richtext

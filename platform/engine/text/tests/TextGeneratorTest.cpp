// Text layout with the fixed font (exact positions) and the built-in
// FreeType font (properties only: metrics change between font versions).
//
// Fixed font at size 10: narrow advance 5, wide advance 10, ascent 8,
// descent 2, line height 10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "runtime/Utf16.h"

namespace {

using namespace engine;

// GoogleTest builds a new fixture for each test, so fixed and gen start fresh. fixed is created by
// its member initialiser, after the base fixture is constructed and before the test body.
class TextLayoutTest : public enginetest::EngineTest {
protected:
    // The mode defaults stay in place: wrapping at the width and truncation at the height. A test
    // about something else needs a box big enough that neither cuts in.
    TextGenerationSettings Settings(Vector2 extents, TextAnchor anchor = TextAnchor::UpperLeft) {
        TextGenerationSettings s;
        s.font = fixed;
        s.fontSize = 10;
        s.generationExtents = extents;
        s.textAnchor = anchor;
        s.pivot = {0, 1};  // origin at the top left: x right, y up (lines go negative)
        return s;
    }
    std::vector<int32_t> LineStarts() const {
        std::vector<int32_t> v;
        for (const auto& l : gen.lines()) v.push_back(l.startCharIdx);
        return v;
    }
    Font* fixed = Font::CreateFixed();
    TextGenerator gen;
};

// Two lines of 10 in a box from 500 down to -500: bottom alignment moves them down 980, so the
// first line's top is at -480 and the second's at -490, ending on -500. Vertices 0 to 3 belong to
// the first letter and 4 to 7 to the second, since the line feed adds none.
TEST_F(TextLayoutTest, LineFeedMovesOneLineDownAndHasNoQuad) {
    TextGenerationSettings s = Settings({1000, 1000}, TextAnchor::LowerLeft);
    s.pivot = {0.5f, 0.5f};
    ASSERT_TRUE(gen.Populate("a\na", s));
    ASSERT_EQ(gen.vertexCount(), 8);
    EXPECT_EQ(gen.verts()[0].position.y - gen.verts()[4].position.y, 10.0f);
    EXPECT_EQ(gen.verts()[0].position.x, gen.verts()[4].position.x);
    // Lower-left: the last line's bottom sits on the box's bottom edge.
    EXPECT_EQ(gen.verts()[6].position.y, -500.0f);
    EXPECT_EQ(gen.verts()[0].position.x, -500.0f);
}

TEST_F(TextLayoutTest, SpaceIsAZeroWidthQuadThatAdvances) {
    ASSERT_TRUE(gen.Populate("a b", Settings({100, 100})));
    ASSERT_EQ(gen.vertexCount(), 12);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(gen.verts()[size_t(i)].position.x, 5.0f) << i;
    EXPECT_EQ(gen.verts()[8].position.x, 10.0f);
    EXPECT_EQ(gen.characters()[1].charWidth, 5.0f);
}

// The two halves of the pair are units 2 and 3. The first carries the advance of 10; the second
// sits at 25, where the pair ends, with width 0, and still adds a zero-width quad.
TEST_F(TextLayoutTest, CharacterRecordsCountCodeUnits) {
    // "a", an ideograph, a surrogate pair (one wide code point) and "b".
    ASSERT_TRUE(gen.Populate("a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b", Settings({1000, 100})));
    ASSERT_EQ(gen.characterCount(), 6);  // five units and one past the end
    const std::vector<float> x = {0, 5, 15, 25, 25, 30};
    const std::vector<float> w = {5, 10, 10, 0, 5, 0};
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(gen.characters()[i].cursorPos.x, x[i]) << i;
        EXPECT_EQ(gen.characters()[i].charWidth, w[i]) << i;
        EXPECT_EQ(gen.characters()[i].cursorPos.y, 0.0f) << i;
    }
    EXPECT_EQ(gen.vertexCount(), 20);  // four per unit, the pair's halves included
}

// The box is 1000 high, so only the width shapes the lines. In the 12-wide case two letters take
// 10, the ideograph would end at 20, and the break falls before it at index 2. With width 0 each
// line takes one letter, and the space stays behind the second letter because spaces do not wrap,
// giving 0, 1, 3, 4.
TEST_F(TextLayoutTest, Wrapping) {
    struct Case {
        const char* text;
        float width;
        std::vector<int32_t> starts;
    } cases[] = {
        {"aa aa", 30, {0}},
        {"aa aa", 15, {0, 3}},                               // at the space; the space stays behind
        {"\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 25, {0, 2}},  // between ideographs
        {"ab\xE4\xB8\xAD", 12, {0, 2}},                      // before an ideograph
        {"aaaaaaa", 15, {0, 3, 6}},                          // a word longer than the line
        {"a\n\nb", 100, {0, 2, 3}},
        {"aa aa", 0, {0, 1, 3, 4}},                          // no width: a unit per line, spaces hang
    };
    for (const auto& c : cases) {
        gen.Populate(c.text, Settings({c.width, 1000}));
        EXPECT_EQ(LineStarts(), c.starts) << c.text << " in " << c.width;
    }
}

// The expected numbers are the free space, halved or whole: 100 - 10 leaves 90, so centre is 45
// and right is 90; 50 - 10 leaves 40, so middle is -20 and lower is -40, negative as y grows
// upwards.
TEST_F(TextLayoutTest, NineAlignments) {
    // "aa" is 10 x 10 in a 100 x 50 box: vertex 0 is the glyph's top left.
    struct Case {
        TextAnchor anchor;
        float x, y;
    } cases[] = {
        {TextAnchor::UpperLeft, 0, 0},     {TextAnchor::UpperCenter, 45, 0},   {TextAnchor::UpperRight, 90, 0},
        {TextAnchor::MiddleLeft, 0, -20},  {TextAnchor::MiddleCenter, 45, -20}, {TextAnchor::MiddleRight, 90, -20},
        {TextAnchor::LowerLeft, 0, -40},   {TextAnchor::LowerCenter, 45, -40},  {TextAnchor::LowerRight, 90, -40},
    };
    for (const auto& c : cases) {
        gen.Populate("aa", Settings({100, 50}, c.anchor));
        ASSERT_EQ(gen.vertexCount(), 8);
        EXPECT_EQ(gen.verts()[0].position.x, c.x) << int(c.anchor);
        EXPECT_EQ(gen.verts()[0].position.y, c.y) << int(c.anchor);
    }
}

// With advance 5 the first word and its space take 25 and the next letter reaches exactly 30,
// which still fits; the letter after it breaks the line back at index 5. That makes three lines
// starting at 0, 5 and 10. A height of 15 holds one line of 10, so five units are visible: four
// letters and the space.
TEST_F(TextLayoutTest, OverflowModes) {
    struct Case {
        HorizontalWrapMode h;
        VerticalWrapMode v;
        int lines, visible;
    } cases[] = {
        {HorizontalWrapMode::Wrap, VerticalWrapMode::Truncate, 3, 5},
        {HorizontalWrapMode::Wrap, VerticalWrapMode::Overflow, 3, 14},
        {HorizontalWrapMode::Overflow, VerticalWrapMode::Truncate, 1, 14},
        {HorizontalWrapMode::Overflow, VerticalWrapMode::Overflow, 1, 14},
    };
    for (const auto& c : cases) {
        TextGenerationSettings s = Settings({30, 15});
        s.horizontalOverflow = c.h;
        s.verticalOverflow = c.v;
        gen.Populate("aaaa aaaa aaaa", s);
        EXPECT_EQ(gen.lineCount(), c.lines) << int(c.h) << int(c.v);
        EXPECT_EQ(gen.characterCountVisible(), c.visible) << int(c.h) << int(c.v);
        EXPECT_EQ(gen.vertexCount(), 4 * c.visible);
        EXPECT_EQ(gen.characterCount(), 15);  // records for cut-off units too
    }
}

// In the first case size 20 needs 4 x 10 = 40, while 21 rounds to an advance of 11 and needs 44.
// In the second, size 40 puts two letters of 20 on a line and two lines make 80; at 41 only one
// letter fits per line, and four lines of 41 exceed 100. In the last, the search narrows down to
// the minimum without testing it.
TEST_F(TextLayoutTest, BestFitTakesTheLargestSizeThatFits) {
    struct Case {
        HorizontalWrapMode h;
        Vector2 box;
        int size;
    } cases[] = {
        {HorizontalWrapMode::Overflow, {40, 100}, 20},  // one line: 4 x round(s / 2) <= 40
        {HorizontalWrapMode::Wrap, {40, 100}, 40},      // two per line, two lines of 40
        {HorizontalWrapMode::Wrap, {1, 1}, 5},          // nothing fits: the min size
    };
    for (const auto& c : cases) {
        TextGenerationSettings s = Settings(c.box);
        s.horizontalOverflow = c.h;
        s.resizeTextForBestFit = true;
        s.resizeTextMinSize = 5;
        s.resizeTextMaxSize = 50;
        gen.Populate("aaaa", s);
        EXPECT_EQ(gen.fontSizeUsedForBestFit(), c.size) << c.box.x << "x" << c.box.y;
    }
}

// The box height of 0 must not matter, since both calls turn vertical truncation off. The width
// call also turns wrapping off, so it gives six units of 5, which is 30, even for a box of 15.
TEST_F(TextLayoutTest, PreferredSizes) {
    struct Case {
        float width, spacing, prefW, prefH;
    } cases[] = {
        {1000, 1, 30, 20},
        {1000, 2, 30, 30},  // one pitch of 20 and a line of 10
        {15, 1, 30, 30},    // wrapped: "aa " / "aaa" / "b"
    };
    for (const auto& c : cases) {
        TextGenerationSettings s = Settings({c.width, 0});
        s.lineSpacing = c.spacing;
        EXPECT_EQ(gen.GetPreferredWidth("aa aaa\nb", s), c.prefW);
        EXPECT_EQ(gen.GetPreferredHeight("aa aaa\nb", s), c.prefH) << c.width << " " << c.spacing;
    }
}

// The pitch is 10 x 1.5 = 15, which puts the second line at -15, while the recorded height stays
// 10. The line feed at index 2 belongs to the first line, so the second starts at 3.
TEST_F(TextLayoutTest, LineRecords) {
    TextGenerationSettings s = Settings({100, 100});
    s.lineSpacing = 1.5f;
    gen.Populate("ab\ncd", s);
    ASSERT_EQ(gen.lineCount(), 2);
    EXPECT_EQ(gen.lines()[0].startCharIdx, 0);
    EXPECT_EQ(gen.lines()[1].startCharIdx, 3);
    EXPECT_EQ(gen.lines()[0].height, 10);
    EXPECT_EQ(gen.lines()[0].topY, 0.0f);
    EXPECT_EQ(gen.lines()[1].topY, -15.0f);
    EXPECT_EQ(gen.characters()[3].cursorPos, (Vector2{0, -15}));
}

TEST_F(TextLayoutTest, ScaleFactorWorksInPixels) {
    TextGenerationSettings s = Settings({100, 100});
    s.scaleFactor = 2;  // size 10 in units is 20 pixels: same layout in units
    gen.Populate("ab", s);
    EXPECT_EQ(gen.characters()[1].cursorPos.x, 5.0f);
    EXPECT_EQ(gen.verts()[0].position.y - gen.verts()[2].position.y, 10.0f);
}

// No case asserts a successful return, as sizes of 0 and -5 give false with the records still
// filled in. What must hold throughout is one record per unit plus the end, at most four vertices
// per unit, at least one line and no NaN in x.
TEST_F(TextLayoutTest, BadInputStaysInBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Over a million units, well past the size the generator keeps for the thread, so the release
    // of large buffers runs too.
    std::string big(1 << 20, 'a');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = ' ';
    struct Case {
        std::string text;
        int size;
        Vector2 box;
        float spacing;
    } cases[] = {
        {"\xED\xA0\x80 lone \xED\xB0\x80", 10, {100, 100}, 1},  // lone surrogates as bytes
        {std::string("a\0b", 3), 10, {100, 100}, 1},
        {"abc", 0, {100, 100}, 1},
        {"abc", -5, {100, 100}, 1},
        {"abc", 10, {nan, nan}, nan},
        {"abc", 10, {-10, std::numeric_limits<float>::infinity()}, -3},
        {"abc", 1 << 30, {100, 100}, 1},
        {big, 10, {300, 1e9f}, 1},
    };
    for (const auto& c : cases) {
        TextGenerationSettings s = Settings(c.box);
        s.fontSize = c.size;
        // A NaN spacing becomes 1 and the box's bad sides become 0; -3 is finite and stays, giving
        // a negative pitch.
        s.lineSpacing = c.spacing;
        gen.Populate(c.text, s);
        size_t units = rt::Utf8ToUtf16(c.text).size();
        EXPECT_EQ(gen.characters().size(), units + 1);
        EXPECT_LE(gen.verts().size(), units * 4);
        EXPECT_GE(gen.lineCount(), 1);
        // ASSERT ends the test at the first NaN; with EXPECT the long text could print millions of
        // failures.
        for (const auto& v : gen.verts()) ASSERT_FALSE(std::isnan(v.position.x)) << c.size;
    }
}

// ---- FreeType ---------------------------------------------------------------

std::vector<uint8_t> FontBytes() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TextLayoutTest, BuiltinFontLaysOutLatinAndChinese) {
    Font* arial = Font::GetBuiltin();
    ASSERT_FALSE(arial->isFixed());
    for (char32_t c : {U'H', U'\u4F60', U'\u597D'}) EXPECT_TRUE(arial->HasCharacter(c)) << uint32_t(c);
    TextGenerationSettings s = Settings({1000, 1000});
    s.font = arial;
    for (const char* text : {"Hello, world", "\xE4\xBD\xA0\xE5\xA5\xBD"}) {
        ASSERT_TRUE(gen.Populate(text, s));
        size_t units = rt::Utf8ToUtf16(text).size();
        EXPECT_EQ(gen.verts().size(), units * 4) << text;
        EXPECT_GT(gen.characters()[units].cursorPos.x, 0.0f) << text;  // advanced
        EXPECT_GT(gen.rectExtents().width, 0.0f) << text;
    }
    // Advances grow with the size.
    CharacterInfo small, large;
    arial->RequestCharactersInTexture(u"W", 12);
    arial->RequestCharactersInTexture(u"W", 48);
    ASSERT_TRUE(arial->GetCharacterInfo(U'W', small, 12));
    ASSERT_TRUE(arial->GetCharacterInfo(U'W', large, 48));
    EXPECT_GT(large.advance, small.advance);
    EXPECT_GT(large.glyphHeight(), small.glyphHeight());
}

TEST_F(TextLayoutTest, AtlasGrowsOnceWithOneRebuiltEvent) {
    Font* font = Font::Create("DejaVuSans", FontBytes());
    ASSERT_FALSE(font->isFixed());
    int events = 0;
    Font* seen = nullptr;
    // The lambda captures locals by reference and the event is static, so the listener is removed
    // at the end before those locals go away.
    auto listener = Font::textureRebuilt.AddListener([&](Font* f) {
        ++events;
        seen = f;
    });
    font->RequestCharactersInTexture(u"abc", 16);
    const int32_t width = font->atlasTexture()->width(), height = font->atlasTexture()->height();
    EXPECT_EQ(events, 0);  // room left: no rebuild
    std::u16string many;
    for (char16_t c = 0x4E00; c < 0x4E00 + 120; ++c) many.push_back(c);  // from the fallback face
    font->RequestCharactersInTexture(many, 48);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(seen, font);
    EXPECT_GT(font->atlasTexture()->width() * font->atlasTexture()->height(), width * height);
    CharacterInfo a;
    ASSERT_TRUE(font->GetCharacterInfo(U'a', a, 16));  // kept through the rebuild
    EXPECT_GT(a.uvTopRight.x, a.uvBottomLeft.x);
    font->RequestCharactersInTexture(many, 48);  // nothing new
    EXPECT_EQ(events, 1);
    {
        // Two requests follow under the hold. The count stays at 1 inside the block and rises by
        // one, not two, when the hold is destroyed at the closing brace.
        TextureRebuildHold hold;  // held back and raised once at the end
        std::u16string more;
        for (char16_t c = 0x5000; c < 0x5000 + 300; ++c) more.push_back(c);
        font->RequestCharactersInTexture(more, 48);
        font->RequestCharactersInTexture(more, 60);
        EXPECT_EQ(events, 1);
    }
    EXPECT_EQ(events, 2);
    Font::textureRebuilt.RemoveListener(listener);
}

// Glyphs of 400 pixels: about a hundred fill the largest atlas.
TEST_F(TextLayoutTest, FullAtlasStartsAgainFromWhatIsAskedAndReportsARequestTooBigOnce) {
    Font* font = Font::Create("DejaVuSans", FontBytes());
    int events = 0;
    auto listener = Font::textureRebuilt.AddListener([&](Font*) { ++events; });
    auto run = [](char16_t from, int n) {
        std::u16string s;
        for (char16_t c = from; c < from + n; ++c) s.push_back(c);
        return s;
    };
    // A glyph counts as drawn only when its info exists and its atlas corners span some width, so
    // one left blank fails.
    auto drawn = [&](char32_t c) {
        CharacterInfo info;
        return font->GetCharacterInfo(c, info, 400) && info.uvTopRight.x > info.uvBottomLeft.x;
    };
    Frame();
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x4E00, 80), 400));
    EXPECT_TRUE(drawn(0x4E00 + 79));
    // Taken after the first fill, since growing to that size may already have raised events.
    const uint32_t generation = font->atlasGeneration();
    const int before = events;
    // The next texts need more than is left: the atlas starts again from them.
    Frame();
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x5000, 80), 400));
    for (char32_t c : {char32_t(0x5000), char32_t(0x5000 + 79)}) EXPECT_TRUE(drawn(c)) << uint32_t(c);
    EXPECT_GT(font->atlasGeneration(), generation);
    EXPECT_EQ(events, before + 1);
    EXPECT_EQ(Errors("Font 'DejaVuSans'"), 0u);
    // Texts showing the dropped glyphs ask again and get them back.
    Frame();
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x4E00, 10), 400));
    EXPECT_TRUE(drawn(0x4E00));
    // One request that no atlas holds: reported once, the rest drawn.
    for (int i = 0; i < 3; ++i) {
        Frame();
        // Three frames repeat the same oversized request; the call still returns true each time
        // and the report count below stays at 1.
        ASSERT_TRUE(font->RequestCharactersInTexture(run(0x6000, 150), 400));
    }
    EXPECT_EQ(Errors("do not fit the largest atlas"), 1u);
    EXPECT_TRUE(drawn(0x6000));
    EXPECT_EQ(font->atlasTexture()->width(), 4096);
    // Two texts of one frame that cannot share it: it is emptied once a frame,
    // so the second one's leftover glyphs are blank (reported once) until the next.
    Frame();
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x7000, 80), 400));
    // This call returns true even though some glyphs stay blank; the shortage shows only in drawn
    // and in the report.
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x7100, 80), 400));
    EXPECT_TRUE(drawn(0x7000 + 79));
    EXPECT_FALSE(drawn(0x7100 + 79));
    EXPECT_EQ(Errors("is full for this frame's texts"), 1u);
    Frame();
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x7100, 80), 400));
    EXPECT_TRUE(drawn(0x7100 + 79));
    EXPECT_EQ(Errors("Font 'DejaVuSans'"), 2u);
    Font::textureRebuilt.RemoveListener(listener);
}

// The largest atlas, full and rebuilt, holds its coverage once at one byte
// a pixel; drawing its glyphs adds no copy.
TEST_F(TextLayoutTest, AFullLargestAtlasKeepsOneBytePerPixelOnce) {
    Font* font = Font::Create("DejaVuSans", FontBytes());
    auto run = [](char16_t from, int n) {
        std::u16string s;
        for (char16_t c = from; c < from + n; ++c) s.push_back(c);
        return s;
    };
    Frame();
    // Taking 400 x 400 pixels a glyph, 80 need 12.8 million of the 16.8 million, so the next 80
    // force a restart.
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x4E00, 80), 400));
    Frame();
    ASSERT_TRUE(font->RequestCharactersInTexture(run(0x5000, 80), 400));  // full: rebuilt from these
    Texture2D* atlas = font->atlasTexture();
    ASSERT_EQ(atlas->width(), 4096);
    ASSERT_EQ(atlas->height(), 4096);
    EXPECT_EQ(atlas->format(), TextureFormat::Alpha8);
    constexpr size_t kPixels = size_t(4096) * 4096;
    EXPECT_EQ(atlas->pixelBytes(), kPixels);
    // What remains after the pixels is the glyph table. The bound of 64 KiB leaves about 819 bytes
    // for each of the 80 glyphs, far too little for a second copy of their coverage.
    const size_t table = font->atlasBytes() - atlas->pixelBytes();
    EXPECT_GT(table, 0u);
    EXPECT_LT(table, size_t(64) << 10) << "80 glyphs";

    // One glyph drawn from the atlas into a target: coverage shows, no copy is made.
    CharacterInfo info;
    ASSERT_TRUE(font->GetCharacterInfo(0x5000 + 79, info, 400));
    RenderTexture* rt = RenderTexture::Create(64, 64);
    Raster::Clear({rt}, true, true, Color::clear());
    DrawState st = DrawState::For(RasterProgram::UI);
    st.mainTexture = atlas;
    const std::vector<RasterVertex> quad = {{{-1, -1, 0, 1}, info.uvBottomLeft},
                                            {{1, -1, 0, 1}, info.uvBottomRight},
                                            {{1, 1, 0, 1}, info.uvTopRight},
                                            {{-1, 1, 0, 1}, info.uvTopLeft}};
    ASSERT_TRUE(Raster::DrawPrimitives({rt}, quad, {}, MeshTopology::Quads, st).accepted);
    int covered = 0;
    // Looks at the fourth value of every pixel and counts those above 0. The glyph has to cover
    // more than 4096 / 8 = 512 pixels.
    for (size_t i = 3; i < rt->surface().color.size(); i += 4) covered += rt->surface().color[i] > 0 ? 1 : 0;
    EXPECT_GT(covered, 64 * 64 / 8);
    EXPECT_EQ(atlas->pixelBytes(), kPixels);
    EXPECT_EQ(font->atlasBytes(), kPixels + table);
}

TEST_F(TextLayoutTest, DamagedFontLogsItsNameAndFallsBack) {
    std::vector<uint8_t> bytes = FontBytes();
    // About 2 percent of the file is left. The other two payloads are a few junk bytes and an
    // empty file.
    bytes.resize(bytes.size() / 50);  // cut short
    for (auto& payload : {bytes, std::vector<uint8_t>{0, 1, 0, 0, 9, 9}, std::vector<uint8_t>{}}) {
        reports.clear();
        Font* font = Font::Create("BrokenFont", payload);
        ASSERT_TRUE(font->RequestCharactersInTexture(u"ab", 14));
        EXPECT_EQ(Errors("BrokenFont"), 1u);
        EXPECT_FALSE(font->opened());
        CharacterInfo info;
        EXPECT_TRUE(font->GetCharacterInfo(U'a', info, 14));
    }
}

TEST_F(TextLayoutTest, MissingCharacterHasNoInfoAndAZeroWidthQuad) {
    EXPECT_FALSE(fixed->HasCharacter(U'\x01'));
    fixed->RequestCharactersInTexture(u"\x01", 10);
    CharacterInfo info;
    EXPECT_FALSE(fixed->GetCharacterInfo(U'\x01', info, 10));
    // The literal is split because a hex escape takes every hex digit that follows, and b is one;
    // joined, the two would become a single character.
    gen.Populate("a\x01" "b", Settings({100, 100}));
    ASSERT_EQ(gen.vertexCount(), 12);
    // Top left and top right of the missing character share an x, and the b starts at 5, so it
    // took no advance.
    EXPECT_EQ(gen.verts()[4].position.x, gen.verts()[5].position.x);
    EXPECT_EQ(gen.characters()[2].cursorPos.x, 5.0f);
    auto fonts = Font::GetLoadedFonts();
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), fixed), fonts.end());
}

}  // namespace

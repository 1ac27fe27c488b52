// Tag attributes, named colours and the colour and number readers.
#include <gtest/gtest.h>

#include "RichTextFixture.h"
#include "uiinput/richtext/TagAttributes.h"

namespace richtext {
namespace {

using ZEL::TagAttributes;
using ZEL::TextTools;

// The second and later inputs reuse the same object and the same log, so counts of pairs start
// again after each Release while counts of log lines add up through the test.
TEST(TagAttributes, PairsSplitBySingleSpaces) {
    EngineLines log;
    TagAttributes a;
    // Three pairs but two distinct keys: n is stored as gold, then replaced by silver, so the
    // count is 2.
    a.Add("n=gold w=24 n=silver");
    EXPECT_EQ(a.getCount(), 2);
    EXPECT_EQ(a.getValueAsString("n"), "silver");  // a repeated key overwrites
    a.Release();
    a.Add("a=1 b=2  c=3");
    // The second space has no open name: logged, the pairs before it kept.
    EXPECT_EQ(log.Count("error param!"), 1u);
    EXPECT_EQ(a.getCount(), 2);
    EXPECT_FALSE(a.exists("c"));
    a.Release();
    // A leading space fails in the same way. Reading stops there, before a=1, so nothing is stored
    // and the running log count rises from 1 to 2.
    a.Add(" a=1");
    EXPECT_EQ(log.Count("error param!"), 2u);
    EXPECT_EQ(a.getCount(), 0);
    a.Release();
    a.Add("x=1 tail y=");
    EXPECT_EQ(a.getValueAsString("x"), "1");
    EXPECT_EQ(a.getValue("y"), nullptr);  // "tail y" closes at the space: no name open
    a.Release();
    a.Add("c=#FF0000 v=");
    EXPECT_EQ(a.getValueAsString("c"), "#FF0000");
    // A name with nothing after its equals sign is stored with an empty value. The pointer tells
    // that apart from a missing key, which gives null as for y above, and the ASSERT guards the
    // dereference below.
    ASSERT_NE(a.getValue("v"), nullptr);
    EXPECT_EQ(*a.getValue("v"), "");
}

TEST(TagAttributes, SetRemoveAndText) {
    TagAttributes a;
    a.add("k", "1");
    a.add("j", "2");
    // Overwriting keeps the key's place in the order, so the text still lists k before j, now with
    // value 3.
    a.add("k", "3");
    EXPECT_EQ(a.ToString(), "count:2\nkey:k value:3\nkey:j value:2");
    a.remove("k");
    EXPECT_FALSE(a.exists("k"));
    EXPECT_EQ(a.getValueAsString("j"), "2");
    // After a remove the key counts as new and goes to the end, behind j.
    a.add("k", "4");
    EXPECT_EQ(a.ToString(), "count:2\nkey:j value:2\nkey:k value:4");
    a.Release();
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(a.getValueAsString("j", "def"), "def");
}

TEST(TagAttributes, Getters) {
    TagAttributes a;
    // The two literals join into one string. The first ends in a space, so exactly one separates
    // word=yes from c6; a second one would stop the parse.
    a.Add(
        "i=42 neg=-7 f=2.5 big=99999999999 nan=NaN inf=Infinity t=TRUE fl=False one=1 zero=0 word=yes "
        "c6=00FF00 c8=FF000080 bad=12");
    // An integer must be the whole value and fit an int: 2.5 is not cut to 2, and 99999999999 is
    // above 2147483647, so both give the default 9.
    struct IntCase {
        const char* name;
        int def, want;
    } ints[] = {{"i", 0, 42}, {"neg", 0, -7}, {"f", 9, 9}, {"big", 9, 9}, {"none", 5, 5}, {"word", 3, 3}};
    for (auto& c : ints) EXPECT_EQ(a.getValueAsInteger(c.name, c.def), c.want) << c.name;
    // Whole numbers are accepted as floats, but the texts NaN and Infinity give the default, which
    // keeps non-finite values away from callers.
    struct FloatCase {
        const char* name;
        float def, want;
    } floats[] = {{"f", 0, 2.5f}, {"i", 0, 42}, {"nan", 1, 1}, {"inf", 1, 1}, {"word", 3, 3}, {"none", 4, 4}};
    for (auto& c : floats) EXPECT_EQ(a.getValueAsFloat(c.name, c.def), c.want) << c.name;
    // Letter case is ignored and 1 and 0 are accepted. The value yes is tried with both defaults
    // to show that the default comes back and not a fixed answer.
    struct BoolCase {
        const char* name;
        bool def, want;
    } bools[] = {{"t", false, true},   {"fl", true, false},    {"one", false, true}, {"zero", true, false},
                 {"word", true, true}, {"word", false, false}, {"none", true, true}};
    for (auto& c : bools) EXPECT_EQ(a.getValueAsBool(c.name, c.def), c.want) << c.name;
    EXPECT_EQ(ColourName(a.getValueAsColor("c6", engine::Color::black())), "green");
    EXPECT_EQ(ColourName(a.getValueAsColor("c8", engine::Color::black())), "FF000080");
    // A value that is present but too short gives white, not the black passed in. The default is
    // for a missing key, as the next line shows.
    EXPECT_EQ(ColourName(a.getValueAsColor("bad", engine::Color::black())), "white");
    EXPECT_EQ(ColourName(a.getValueAsColor("none", engine::Color::black())), "black");
}

TEST(ColorConst, FixedNamesAndRegisteredOnes) {
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"red", "red"},       {"R", "red"},           {"G", "green"},           {"K", "black"},
        {"Y", "yellow"},      {"W", "white"},         {"cyan", "00FFFFFF"},     {"grey", "808080FF"},
        {"aqua", "00FFFFFF"}, {"brown", "A52A2AFF"},  {"darkblue", "0000A0FF"}, {"lightblue", "ADD8E6FF"},
        {"navy", "000080FF"}, {"orange", "FFA500FF"}, {"teal", "008080FF"},     {"silver", "C0C0C0FF"}};
    for (auto& c : cases) {
        engine::Color col;
        EXPECT_TRUE(ZEL::ColorConst::Get(c.name, col)) << c.name;
        EXPECT_EQ(ColourName(col), c.want) << c.name;
    }
    // The colour starts as black, so finding white afterwards proves that a failed lookup writes
    // to its output.
    engine::Color col = engine::Color::black();
    EXPECT_FALSE(ZEL::ColorConst::Get("Red", col));  // case-sensitive
    EXPECT_EQ(ColourName(col), "white");
    // This overload hands back the caller's colour for an unknown name, where the one above writes
    // white.
    EXPECT_EQ(ColourName(ZEL::ColorConst::Get("nosuch", engine::Color::blue())), "blue");
    // A registered name comes first, also over a fixed one.
    ZEL::ColorConst::Set("red", engine::Color::green());
    // The green part 0.84 becomes 0.84 * 255 = 214.2, which is D6 in the expected name.
    ZEL::ColorConst::Set("gold", {1, 0.84f, 0, 1});
    EXPECT_EQ(ColourName(ZEL::ColorConst::Get("red", engine::Color::black())), "green");
    EXPECT_EQ(ColourName(ZEL::ColorConst::Get("gold", engine::Color::black())), "FFD600FF");
    // Registered names are shared by the whole process. Without this call red would stay green for
    // tests that run later.
    ZEL::ColorConst::ClearRegistered();
    EXPECT_EQ(ColourName(ZEL::ColorConst::Get("red", engine::Color::black())), "red");
}

TEST(TextTools, ColourReaders) {
    // A character that is not a hex digit counts as 15, the same as F, so callers that must reject
    // it need IsHexadecimal.
    EXPECT_EQ(TextTools::HexToDecimal(u'g'), 15);
    EXPECT_EQ(TextTools::HexToDecimal(u'a'), 10);
    EXPECT_EQ(TextTools::HexToDecimal(u'F'), 15);
    EXPECT_EQ(TextTools::HexToDecimal(u'7'), 7);
    EXPECT_FALSE(TextTools::IsHexadecimal(u'g'));
    engine::Color c;
    EXPECT_TRUE(TextTools::ParseColor(std::u16string_view(u"xx00FF00"), 2, c));
    EXPECT_EQ(ColourName(c), "green");
    // Nine digits: the first eight are read, with 80 as alpha, and the ninth is ignored.
    EXPECT_TRUE(TextTools::ParseColor(std::u16string_view(u"FF0000801"), 0, c));
    EXPECT_EQ(ColourName(c), "FF000080");
    EXPECT_FALSE(TextTools::ParseColor(std::u16string_view(u"FF00"), 0, c));
    EXPECT_EQ(ColourName(c), "white");
    // The start index 5 lies past the one-character text, and the default comes back.
    EXPECT_EQ(ColourName(TextTools::ParseColor(std::u16string_view(u"F"), 5, engine::Color::blue())), "blue");

    // Attribute colours: "#" then digits, where other characters count as F.
    EXPECT_EQ(ColourName(ZEL::TextParser::ParserColorName("#00gg00", 0, engine::Color::black())), "green");
    EXPECT_EQ(ColourName(ZEL::TextParser::ParserColorName("xred", 1, engine::Color::black())), "red");
    EXPECT_EQ(ColourName(ZEL::TextParser::ParserColorName("", 0, engine::Color::black())), "black");
    // Too few digits give the default here, while ParseColor above writes white for a short text.
    EXPECT_EQ(ColourName(ZEL::TextParser::ParserColorName("#12", 0, engine::Color::black())), "black");

    // Escape colours after the character at pos.
    struct Case {
        std::u16string_view text;
        size_t pos;
        const char* want;
        // Where pos must stand afterwards. A closed bracket moves it past the bracket, an unclosed
        // one moves it by 1, and a bare c leaves it at 0. Four digits are consumed though they
        // give no colour, and of ten digits eight are taken: 1 + 8 = 9.
        size_t end;
    } cases[] = {{u"c[red]x", 0, "red", 6}, {u"c[red", 0, "black", 1}, {u"cFF0000x", 0, "red", 7},
                 {u"c1234", 0, "black", 5}, {u"c", 0, "black", 0},     {u"c00FF00FF00", 0, "green", 9}};
    for (auto& k : cases) {
        size_t pos = k.pos;
        EXPECT_EQ(ColourName(TextTools::ParserColorName(k.text, pos, engine::Color::black())), k.want);
        EXPECT_EQ(pos, k.end);
    }
}

TEST(TextTools, NumberReaders) {
    struct Case {
        std::u16string_view text;
        // This does not limit the characters read: 2.5 takes three with a num of 2. For 123456 a
        // num of 3 stops after 123.
        int num;
        bool ok;
        float value;
        size_t end;
    } floats[] = {{u"s24x", 2, true, 24, 3},     {u"s2.5x", 2, true, 2.5f, 4}, {u"s.5", 2, true, 0.5f, 3},
                  {u"s.", 2, false, 0, 0},       {u"sx", 2, false, 0, 0},      {u"s", 2, false, 0, 0},
                  {u"x123456", 3, true, 123, 4}, {u"x1.2.3", 3, true, 1.2f, 4}};
    for (auto& c : floats) {
        // Reading begins one past pos, which stands on the letter before the number. On failure
        // pos must stay at 0.
        size_t pos = 0;
        float v = -1;
        EXPECT_EQ(ZEL::TextParser::ParserFloat(pos, c.text, v, c.num), c.ok);
        EXPECT_EQ(pos, c.end);
        if (c.ok) {
            EXPECT_FLOAT_EQ(v, c.value);
        }
    }
    size_t pos = 0;
    int v = 0;
    // Five of the seven digits are taken, so pos ends at 1 + 5 = 6 and 67 is left unread.
    EXPECT_TRUE(ZEL::TextParser::ParserInt(pos, u"l1234567", v, 5));
    EXPECT_EQ(v, 12345);
    EXPECT_EQ(pos, 6u);
    pos = 0;
    EXPECT_FALSE(ZEL::TextParser::ParserInt(pos, u"l-1", v, 5));
    EXPECT_EQ(pos, 0u);
    // One above the largest int, so the default comes back instead of a wrapped number.
    EXPECT_EQ(TextTools::stringToInt("2147483648", 3), 3);
    EXPECT_EQ(TextTools::stringToInt(" 12 ", 3), 12);
    EXPECT_EQ(TextTools::stringToFloat("1e40", 3), 3);
    EXPECT_EQ(TextTools::stringToFloat("-Infinity", 3), 3);
}

TEST(TextParser, SizesAndLetterColours) {
    EXPECT_EQ(ZEL::TextParser::GetSize(u"ab中"), 4);
    // The border between width 1 and width 2 lies between 7F and 80, giving 1 + 2 = 3.
    EXPECT_EQ(ZEL::TextParser::GetSize(u"\x7f\x80"), 3);
    EXPECT_EQ(ColourName(ZEL::TextParser::GetColour(u'R')), "red");
    EXPECT_EQ(ColourName(ZEL::TextParser::GetColour(u'Y')), "yellow");
    EXPECT_EQ(ColourName(ZEL::TextParser::GetColour(u'P')), "white");
}

TEST(Config, SameComparesEffectsAndOffsetsOnlyWhenInUse) {
    ZEL::Config a, b;
    EXPECT_TRUE(a.isSame(b));
    b.effectColor = engine::Color::red();  // no effect on either side
    EXPECT_TRUE(a.isSame(b));
    b.effectType = ZEL::EffectType::Shadow;
    EXPECT_FALSE(a.isSame(b));
    b = a;
    b.offsetRect = engine::Rect(1, 1, 2, 2);  // offsets off on both sides
    EXPECT_TRUE(a.isSame(b));
    // The rectangles already differ from the step above; switching both flags on is what makes the
    // difference count.
    a.isOffset = b.isOffset = true;
    EXPECT_FALSE(a.isSame(b));
    b = a;
    b.dyncSpeed = 5;
    EXPECT_FALSE(a.isSame(b));
    b = a;
    // Alpha alone is enough to make two settings differ.
    b.fontColor.a = 0.5f;
    EXPECT_FALSE(a.isSame(b));
    b.Clear();
    EXPECT_EQ(b.anchor, ZEL::Anchor::Null);
    EXPECT_EQ(b.lineAlignment, ZEL::LineAlignment::Default);
    EXPECT_EQ(ColourName(b.effectColor), "black");
}

}  // namespace
}  // namespace richtext

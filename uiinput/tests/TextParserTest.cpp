// The markup parser: each escape and tag, the hyperlink sub-parser, and the
// edge cases of malformed markup, compared as node rows.
#include <gtest/gtest.h>

#include "RichTextFixture.h"

namespace richtext {
namespace {

using Rows_ = std::vector<std::string>;

// One row of a table: the markup to parse and the node rows it must give, in order. An empty row
// list means that the markup adds no node, as with "<face n=nosuch>".
struct Case {
    const char* markup;
    Rows_ rows;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failing parameter is then printed as its markup instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.markup;
}

// Joins the parser fixture with the table parameter. googletest builds a new fixture object for
// each table entry, so no parser or list state passes from one case to the next.
class TextParserRows : public RichTextTest, public ::testing::WithParamInterface<Case> {};

// Shared by the three tables below. The whole row vectors are compared, so a missing flush, an
// extra node or a wrong order fails just as a wrong field does.
TEST_P(TextParserRows, ParsesTo) {
    const Case& c = GetParam();
    EXPECT_EQ(Parse(c.markup), c.rows) << c.markup;
}

// Rows are kind|text|colour|size|style|flags|link|end.
const Case kEscapes[] = {
    {"a#Rb#nc", {"text|a|white|20|0|||", "text|b|red|20|0|||", "text|c|white|20|0|||"}},
    {"#Gg#Bb#Kk#Yy",
     {"text|g|green|20|0|||", "text|b|blue|20|0|||", "text|k|black|20|0|||", "text|y|yellow|20|0|||"}},
    // White is the colour in force: no flush.
    {"a#Wb", {"text|ab|white|20|0|||"}},
    {"a##b", {"text|a#b|white|20|0|||"}},
    {"#<b>", {"text|<b>|white|20|0|||"}},
    {"#[lime]go", {"text|go|green|20|0|||"}},
    {"#[nosuch]go", {"text|go|white|20|0|||"}},
    {"#[lime", {"text|[lime|white|20|0|||"}},
    {"#cFF000080x", {"text|x|FF000080|20|0|||"}},
    {"#c12345x", {"text|x|white|20|0|||"}},
    {"#c00FF00x", {"text|x|green|20|0|||"}},
    {"#c00FF001x", {"text|x|green|20|0|||"}},
    {"#c[red]x", {"text|x|red|20|0|||"}},
    {"#c[red", {"text|[red|white|20|0|||"}},
    {"#c", {"text|c|white|20|0|||"}},
    {"a#bb#bc", {"text|a|white|20|0|||", "text|b|white|20|0|b||", "text|c|white|20|0|||"}},
    {"#d2x#d4y#d1z", {"text|x|white|20|1|||", "text|y|white|20|3|||", "text|z|white|20|0|||"}},
    {"#d5x", {"text|5x|white|20|0|||"}},
    {"#ea#ma#ua#ta",
     {"text|a|white|20|0|s||", "text|a|white|20|0|sS||", "text|a|white|20|0|usS||",
      "text|a|white|20|0|usUS||"}},
    {"#fNoFontx", {"text|fNoFontx|white|20|0|||"}},
    {"#R#d2#ua#gb", {"text|a|red|20|1|u||", "text|b|white|20|0|||"}},
    // Nothing differs from the start: "#g" and "#n" do nothing.
    {"a#g#nb", {"text|ab|white|20|0|||"}},
    {"a#rb", {"text|a|white|20|0|||end", "text|b|white|20|0|||"}},
    {"#r", {"line||white|||||end"}},
    {"a#s24b", {"text|a|white|20|0|||", "text|b|white|24|0|||"}},
    {"#s2.5x#s24.5", {"text|x|white|2|0|||", "text|.5|white|24|0|||"}},
    {"#sx", {"text|sx|white|20|0|||"}},
    // A size equal to the current one still flushes.
    {"a#s20b", {"text|a|white|20|0|||", "text|b|white|20|0|||"}},
    {"a#x10b", {"text|a|white|20|0|||", "x||white|10||||", "text|b|white|20|0|||"}},
    {"a#x0b", {"text|ab|white|20|0|||"}},
    {"#xb", {"text|xb|white|20|0|||"}},
    {"a#y8b", {"text|a|white|20|0|||end", "y||white|8||||end", "text|b|white|20|0|||"}},
    {"a#z8b", {"text|a|white|20|0|||", "y||white|8||||", "text|b|white|20|0|||"}},
    {"#hname{id:3}#h", {"link|name|white|20|0||id:3|"}},
    {"a#hname", {"text|ahname|white|20|0|||"}},
    {"#hno link#h", {"link|no link|white|20|0|||"}},
    {"#01x", {"face|01|white|48x32||||", "text|x|white|20|0|||"}},
    {"#12345", {"face|12345|white|30x30||||"}},
    {"#q", {"text|q|white|20|0|||"}},
    {"ab#", {"text|ab|white|20|0|||"}},
};
// Cases are numbered by their position in the array, so an entry inserted in the middle renames
// the tests after it. Appending keeps existing test filters valid.
INSTANTIATE_TEST_SUITE_P(Escapes, TextParserRows, ::testing::ValuesIn(kEscapes));

// Inside a hyperlink only a few escapes apply, to the link node itself.
const Case kHyperlink[] = {
    {"#h#Rred#h", {"link|red|red|20|0|||"}},
    {"#h#Pa#h", {"link|a|white|20|0|||"}},
    {"#h#cFF0000x#h", {"link|x|red|20|0|||"}},
    {"#h#c[red]a#c[nosuch]b#c[x#h", {"link|ab[x|red|20|0|||"}},
    {"#h#c[x]a#c[red]b]#h", {"link|ab]|red|20|0|||"}},
    {"#R#h#na#h", {"link|a|white|20|0|||"}},
    {"#h#s30a#h", {"link|a|white|30|0|||"}},
    {"#h#ua#ea#h", {"link|aa|white|20|0|us||"}},
    {"#h##a#h", {"link|#a|white|20|0|||"}},
    {"#h#qa#h", {"link|qa|white|20|0|||"}},
    {"#h#fOthera#h", {"link|a|white|20|0|||"}},
    // A "{" inside the shown text ends it at the first "{".
    {"#ha{b{c}#h", {"link|a|white|20|0||b{c|"}},
};
INSTANTIATE_TEST_SUITE_P(Hyperlink, TextParserRows, ::testing::ValuesIn(kHyperlink));

// Style is a bit set, 1 for bold and 2 for italic, and a closing tag clears only its own bit:
// "<b><i>x</b>y</i>z" goes 3, 2, 0. For pictures, t=1 keeps the width and derives the height, t=2
// the reverse: gold is 48x32, so w=24 gives 24*32/48 = 16, and h=16 gives 16*48/32 = 24. A number
// that does not fit, such as 2147483648 for a size, leaves the value in force.
const Case kTags[] = {
    {"<b>x</b>y", {"text|x|white|20|1|||", "text|y|white|20|0|||"}},
    {"<b><i>x</b>y</i>z", {"text|x|white|20|3|||", "text|y|white|20|2|||", "text|z|white|20|0|||"}},
    {"a<color=red>b</color>c", {"text|a|white|20|0|||", "text|b|red|20|0|||", "text|c|white|20|0|||"}},
    {"<color=#00FF00>x", {"text|x|green|20|0|||"}},
    {"<color=#zz>x", {"text|x|white|20|0|||"}},
    {"<color=>x", {"text|x|white|20|0|||"}},
    {"<color = red>", {"text|<color = red>|white|20|0|||"}},
    {"<size=30>x</size>y", {"text|x|white|30|0|||", "text|y|white|20|0|||"}},
    {"<size=2147483648>x", {"text|x|white|20|0|||"}},
    {"<size=NaN>x", {"text|x|white|20|0|||"}},
    {"<sprite n=gold>", {"sprite||white|48x32||||"}},
    {"<sprite n=gold w=24 t=1>", {"sprite||white|24x16||||"}},
    {"<sprite n=gold h=16 t=2>", {"sprite||white|24x16||||"}},
    {"<sprite n=gold w=10 h=5>", {"sprite||white|10x5||||"}},
    {"<sprite n=flat w=10 t=1>", {"sprite||white|10x0||||"}},
    {"<sprite n=flat h=10 t=2>", {"sprite||white|0x10||||"}},
    {"<sprite n=gold c=#FF0000 b=true>", {"sprite||red|48x32||b||"}},
    {"<sprite n=gold c=blue b=0>", {"sprite||blue|48x32||||"}},
    {"<sprite n=gold w=99999999999999999999>", {"sprite||white|48x32||||"}},
    {"<sprite n=nosuch>x", {"text|x|white|20|0|||"}},
    {"<face n=12345>", {"face|12345|white|30x30||||"}},
    {"<face n=12345 w=60 t=1>", {"face|12345|white|60x60||||"}},
    {"<face n=nosuch>", {}},
    {"<RectSprite n=gold px=5 py=6 w=10 h=12>", {"rect||white|5,6,10x12||||"}},
    {"<RectSprite n=gold>", {"rect||white|0,0,48x32||||"}},
    {"<pos v=0.5 t=1>", {"pos||white|1:0.5||||"}},
    {"<pos v=3 t=9>", {"pos||white|0:3||||"}},
    {"<hy t=name l=id fc=#FF0000 ul=true>", {"link|name|red|20|0|u|id|"}},
    {"<hy t=#R<b fs=30 ft=1 so=1>", {"link|#R<b|white|30|1|s||"}},
    {"<external a=1>x", {"text|x|white|20|0|||"}},
    {"<zz>x", {"text|<zz>x|white|20|0|||"}},
    {"a<", {"text|a<|white|20|0|||"}},
    {"a<b", {"text|a<b|white|20|0|||"}},
    {"<<b>x", {"text|<|white|20|0|||", "text|x|white|20|1|||"}},
    {"a\n\nb", {"text|a|white|20|0|||end", "line||white|||||end", "text|b|white|20|0|||"}},
    {"a\nb", {"text|a|white|20|0|||end", "text|b|white|20|0|||"}},
};
INSTANTIATE_TEST_SUITE_P(Tags, TextParserRows, ::testing::ValuesIn(kTags));

TEST_F(RichTextTest, TagsAndEscapesThatSetFieldsBeyondTheRows) {
    // The shown letters a to j fall into one node each, because every escape or tag between them
    // flushes the pending text. Node index 0 is therefore "a" and index 9 is "j", which is how the
    // checks below address them.
    Parse("#fOthera#l100b#&30c#w2d#a2e<ol c=#FF0000 x=2 y=3>f</ol><so>g<offset x=4 y=2>h<so c=blue>i</so>j");
    ASSERT_EQ(list.size(), 10u);
    // The cast gives null for a node of another kind. The size check above has to come first,
    // since the index itself is not checked.
    auto text = [&](size_t i) { return dynamic_cast<const ZEL::TextNode*>(list[i].get()); };
    EXPECT_EQ(text(0)->d_font.get(), other);
    EXPECT_EQ(text(1)->d_dynSpeed, 100);
    EXPECT_EQ(text(2)->d_nextLineX, 30);
    EXPECT_EQ(text(3)->formatting, ZEL::Anchor::MiddleCenter);
    EXPECT_EQ(text(4)->lineAlignment, ZEL::LineAlignment::Center);
    EXPECT_EQ(text(5)->effectType, ZEL::EffectType::Outline);
    EXPECT_EQ(ColourName(text(5)->effectColor), "red");
    EXPECT_EQ(text(5)->effectDistance.x, 2.0f);
    EXPECT_EQ(text(5)->effectDistance.y, 3.0f);
    // "<so>" without a space is no tag: it shows as text.
    EXPECT_EQ(text(6)->text(), "<so>g");
    EXPECT_EQ(text(6)->effectType, ZEL::EffectType::Null);
    EXPECT_TRUE(text(7)->d_bOffset);
    // The offset is spread evenly around zero: x=4 gives -2 to 2, and y=2 gives -1 to 1.
    EXPECT_EQ(text(7)->d_rectOffset.xMin(), -2.0f);
    EXPECT_EQ(text(7)->d_rectOffset.yMax(), 1.0f);
    EXPECT_EQ(text(8)->effectType, ZEL::EffectType::Shadow);
    EXPECT_EQ(ColourName(text(8)->effectColor), "blue");
    // The tag names only a colour, so the distance is the default of 1. The outline's x=2 from
    // earlier in the same text must not leak in here.
    EXPECT_EQ(text(8)->effectDistance.x, 1.0f);
    EXPECT_EQ(text(9)->effectType, ZEL::EffectType::Null);
    // Well-formed markup must leave the engine log empty, even where "<so>" falls back to plain
    // text.
    EXPECT_EQ(engineLog.lines.size(), 0u);
}

TEST_F(RichTextTest, AnchorAndLineAlignmentAreSetBeforeTheirFlush) {
    Parse("a#w3b");
    ASSERT_EQ(list.size(), 2u);
    // "a" stands before the escape and still gets the new anchor, because the value is stored
    // first and the pending text is flushed afterwards. Colour works the other way round: in
    // "a#Rb" the "a" stays white.
    EXPECT_EQ(list[0]->formatting, ZEL::Anchor::MiddleRight);
    EXPECT_EQ(list[1]->formatting, ZEL::Anchor::MiddleRight);
    Parse("a#a3b");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->lineAlignment, ZEL::LineAlignment::Bottom);
    // A digit escape without its digit consumes only its letter.
    EXPECT_EQ(Parse("#wx#ay"), Rows_({"text|xy|white|20|0|||"}));
}

TEST_F(RichTextTest, PictureTagAttributesSetJitterHalvesTruncated) {
    Parse("<sprite n=gold x=5>");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]->d_bOffset);
    // The half is an integer division: 5 / 2 = 2, so the range is -2 to 2 and one unit is lost.
    // With y absent the height stays 0.
    EXPECT_EQ(list[0]->d_rectOffset.xMin(), -2.0f);
    EXPECT_EQ(list[0]->d_rectOffset.xMax(), 2.0f);
    EXPECT_EQ(list[0]->d_rectOffset.height, 0.0f);
    // Neither a zero nor a negative value switches the offset on.
    Parse("<sprite n=gold x=0 y=-3>");
    EXPECT_FALSE(list[0]->d_bOffset);
}

TEST_F(RichTextTest, MessagesOfTheEngineLog) {
    // Four faulty tags in one parse: the first three log a message and add no node, and parsing
    // carries on after each of them. Only the last one leaves a node.
    Parse("<sprite n=nosuch><RectSprite n=gone><external k=v><sprite n=gold  w=10>");
    EXPECT_EQ(engineLog.Count("not find sprite:nosuch!"), 1u);
    EXPECT_EQ(engineLog.Count("not find sprite:gone!"), 1u);
    EXPECT_EQ(engineLog.Count("external node but getExternalNode is null!"), 1u);
    // Two spaces: the pairs before the gap are kept, the sprite keeps its own size.
    EXPECT_EQ(engineLog.Count("error param!"), 1u);
    EXPECT_EQ(Rows(list), Rows_({"sprite||white|48x32||||"}));

    // A copy, so that the fixture's start configuration keeps its font.
    ZEL::Config noFont = start;
    noFont.font = nullptr;
    // Emptied first, so that the check below shows that the call without a font added nothing.
    list.clear();
    parser.parser(&owner, "abc", noFont, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(engineLog.Count("TextParser pFont == null"), 1u);
}

TEST_F(RichTextTest, ExternalNodesComeFromTheSupplierAndHandlerExceptionsAreLogged) {
    // Counts its destructions through a pointer to a local of the test, and reports a fixed size
    // that the node has to pass on.
    struct Box : ZEL::IExternalNode {
        int* destroyed;
        explicit Box(int* d) : destroyed(d) {}
        void OnDestroy() override { ++*destroyed; }
        void OnRender(const engine::Rect&) override {}
        float width() const override { return 7; }
        float height() const override { return 9; }
    };
    int destroyed = 0;
    std::string seen;
    // Covers the three outcomes by the value of "k": a node, an exception and null. The attribute
    // is recorded before the branch.
    auto supplier = [&](const ZEL::TagAttributes& a) -> std::shared_ptr<ZEL::IExternalNode> {
        seen = a.getValueAsString("k");
        if (seen == "throw") throw std::runtime_error("supplier failed");
        if (seen == "none") return nullptr;
        return std::make_shared<Box>(&destroyed);
    };
    list.clear();
    parser.parser(&owner, "a<external k=v>b<external k=throw>c<external k=none>", start, list, supplier);
    // "b" and "c" stay separate nodes although the throwing tag between them adds none: the
    // pending text is flushed before the supplier's result is known. The null result at the end
    // adds nothing either.
    EXPECT_EQ(Rows(list), Rows_({"text|a|white|20|0|||", "external||white|||||", "text|b|white|20|0|||",
                                 "text|c|white|20|0|||"}));
    EXPECT_EQ(list[1]->getWidth(), 7.0f);
    EXPECT_EQ(engineLog.Count("supplier failed"), 1u);
    // Dropping the list must call OnDestroy exactly once. The list belongs to the fixture and
    // outlives the local counter, so the box has to go before this function returns.
    list.clear();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RichTextTest, FontEscapesTakeTheLongestKnownPrefix) {
    // Makes "Oth" a known font too, so that "Otherx" has two matching prefixes. Taking the shorter
    // one would give the wrong font and leave "er" in the text.
    fonts["Oth"] = font;
    Parse("#fOtherx");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(dynamic_cast<const ZEL::TextNode&>(*list[0]).d_font.get(), other);
    std::u16string text = u"xOtherwise";
    // The match starts at index 1 and "Other" is 5 units long, so the position ends at 1 + 5 = 6,
    // on the "w".
    size_t pos = 1;
    EXPECT_EQ(ZEL::TextTools::ParserFontName(text, pos), other);
    EXPECT_EQ(pos, 6u);
    // No known font starts at "x": the result is null and the position stays put, so the caller
    // can treat the letters as text.
    pos = 0;
    EXPECT_EQ(ZEL::TextTools::ParserFontName(text, pos), nullptr);
    EXPECT_EQ(pos, 0u);
}

TEST_F(RichTextTest, FontEscapesNeverMatchUnderTheStartUpProviders) {
    // What the start-up sequence installs before the tables load.
    ZEL::Tools::s_get_sprite = [](const std::string&) { return std::shared_ptr<ZEL::ISprite>(); };
    ZEL::Tools::s_get_cartoon = [](const std::string&) { return std::shared_ptr<BF::Cartoon>(); };
    ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
    // With no font and no emoticon found, both escapes lose only their "#", and the remaining
    // characters join into one text node.
    EXPECT_EQ(Parse("#fFixed#01"), Rows_({"text|fFixed01|white|20|0|||"}));
}

TEST_F(RichTextTest, AParserIsReusedWithoutCarryingState) {
    // Leaves as much behind as it can: a red colour, an unclosed bold tag, a finished hyperlink
    // and a lone "#" at the end. The next parse must still start from the plain configuration.
    Parse("#R<b>#hx{l}#h#");
    EXPECT_EQ(Parse("plain"), Rows_({"text|plain|white|20|0|||"}));
    EXPECT_TRUE(parser.d_text.empty());
    // The parser holds the caller's list only while it runs. A pointer kept after the call could
    // dangle once that list is gone.
    EXPECT_EQ(parser.d_nodeList, nullptr);
}

}  // namespace
}  // namespace richtext

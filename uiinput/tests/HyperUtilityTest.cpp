// The markup builders: exact texts, and what each reads back as.
#include <gtest/gtest.h>

#include "RichTextFixture.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "uiinput/richtext/HyperUtility.h"

namespace richtext {
namespace {

using ZEL::HyperUtility;
using Rows_ = std::vector<std::string>;

// Covers the markup builders from three sides: the exact text they write, the rows the parser
// makes of that text, and the same functions called by name through the registry. Sb serves the
// forms that append to a string; it starts from "<" so that a builder which overwrote its target
// would be caught.
std::string Sb(void (*write)(std::string&)) {
    std::string sb = "<";  // appends keep what was there
    write(sb);
    return sb;
}

// Numbers are written in their shortest form, so 24 gives w=24 and 0.125 stays as it is. A height
// appears only when one is passed, and an empty colour leaves out the colour tags around a link.
TEST(HyperUtility, WritesExactly) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {HyperUtility::ToSpriteSymbol("gold", 24), "<color=white><sprite n=gold w=24 t=1></color>"},
        {HyperUtility::ToSpriteSymbol("gold", 24.5f), "<color=white><sprite n=gold w=24.5 t=1></color>"},
        {HyperUtility::ToSpriteSymbol("gold", 24, 10), "<color=white><sprite n=gold w=24 h=10 t=1></color>"},
        {Sb([](std::string& sb) { HyperUtility::ToSpriteSymbol(sb, "gold", 0.125f); }),
         "<<color=white><sprite n=gold w=0.125 t=1></color>"},
        {HyperUtility::ToSpriteSymbolNoSize("gold"), "<color=white><sprite n=gold></color>"},
        {Sb([](std::string& sb) { HyperUtility::ToSpriteSymbolNoSize(sb, "gold"); }),
         "<<color=white><sprite n=gold></color>"},
        {Sb([](std::string& sb) { HyperUtility::ToColorSymbol(sb, "hi", "FF0000"); }),
         "<<color=#FF0000>hi</color>"},
        {Sb([](std::string& sb) { HyperUtility::ToLinkSymbol(sb, "name", "id:3", ""); }), "<#hname{id:3}#h"},
        {Sb([](std::string& sb) { HyperUtility::ToLinkSymbol(sb, "name", "id:3", "00FF00"); }),
         "<<color=#00FF00>#hname{id:3}#h</color>"},
        {HyperUtility::ToLinkSymbolWithUnderline("name", "id", "FF0000"),
         "<color=#FF0000>#u#hname{id}#h#u</color>"},
        {Sb([](std::string& sb) { HyperUtility::ToLinkSymbolWithUnderline(sb, "name", "id", "FF0000"); }),
         "<<color=#FF0000>#u#hname{id}#h#u</color>"},
        {HyperUtility::ToLinkSymbolWithUnderline("name", "id"), "#u#hname{id}#h#u"},
        {Sb([](std::string& sb) { HyperUtility::ToLinkSymbolWithUnderline(sb, "name", "id"); }),
         "<#u#hname{id}#h#u"},
        // Arguments go in unchanged.
        {HyperUtility::ToLinkSymbolWithUnderline("a#R{b", "k"), "#u#ha#R{b{k}#h#u"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Each row lists kind, text, colour and size, with later fields for the underline mark "u" and the
// link's data. The sprite's own size is 48x32, so a width of 24 gives 24 * 32 / 48 = 16 for the
// height, even where the markup asks for 10.
TEST_F(RichTextTest, BuiltMarkupReadsBackAsIntended) {
    struct Case {
        std::string markup;
        Rows_ rows;
    } cases[] = {
        {HyperUtility::ToSpriteSymbol("gold", 24), {"sprite||white|24x16||||"}},
        // The given height gives way to the sprite's ratio.
        {HyperUtility::ToSpriteSymbol("gold", 24, 10), {"sprite||white|24x16||||"}},
        {HyperUtility::ToSpriteSymbolNoSize("gold"), {"sprite||white|48x32||||"}},
        {[] {
             // The appending form writes into its argument, so a lambda called on the spot turns
             // it into a value for the table.
             std::string sb;
             HyperUtility::ToColorSymbol(sb, "hi", "FF0000");
             return sb;
         }(),
         {"text|hi|red|20|0|||"}},
        {[] {
             std::string sb;
             HyperUtility::ToLinkSymbol(sb, "name", "id:3", "00FF00");
             return sb;
         }(),
         {"link|name|green|20|0||id:3|"}},
        {"a" + HyperUtility::ToLinkSymbolWithUnderline("name", "id") + "b",
         {"text|a|white|20|0|||", "link|name|white|20|0|u|id|", "text|b|white|20|0|||"}},
        {"a" + HyperUtility::ToLinkSymbolWithUnderline("name", "id", "FF0000") + "b",
         {"text|a|white|20|0|||", "link|name|red|20|0|u|id|", "text|b|white|20|0|||"}},
        // A "{" in the shown text ends it at the first "{".
        {HyperUtility::ToLinkSymbolWithUnderline("a{b", "k"), {"link|a|white|20|0|u|b{k|"}},
    };
    // The plain "a" and "b" around a link show that colour, underline and link data all end with
    // it. For "a{b" the markup is "#u#ha{b{k}#h#u": the text stops at the first "{", which leaves
    // "b{k" as the link's data.
    for (auto& c : cases) EXPECT_EQ(Parse(c.markup), c.rows) << c.markup;
    // The sprite is white even inside other colour.
    start.fontColor = engine::Color::red();
    // The builder's own white tag wins over the red start colour.
    EXPECT_EQ(Parse(HyperUtility::ToSpriteSymbol("gold", 24)), Rows_({"sprite||white|24x16||||"}));
}

TEST_F(RichTextTest, HotCodeReachesTheBuildersAndLimitsByName) {
    auto& reg = rt::Registry::Instance();
    const rt::Type* hyper = reg.FindType("ZEL.HyperUtility");
    const rt::Type* textParser = reg.FindType("ZEL.TextParser");
    const rt::Type* colors = reg.FindType("ZEL.ColorConst");
    // A missing type ends the test here, before the pointers are used.
    ASSERT_TRUE(hyper && textParser && colors);
    EXPECT_EQ(
        hyper->GetMethod("ToSpriteSymbol")->Call(rt::Object(), std::string("gold"), 24.0f).As<std::string>(),
        "<color=white><sprite n=gold w=24 t=1></color>");
    // The two letters count 1 each and the Chinese character 2, which makes 4; in UTF-8 the string
    // has 5 bytes, so this is not a byte count.
    EXPECT_EQ(
        textParser->GetMethod("ParserValidTextLength")->Call(rt::Object(), std::string("ab中")).As<int32_t>(),
        4);
    // The colour code "#R" uses up none of the limit of 2 and is left out of the result.
    EXPECT_EQ(textParser->GetMethod("SubValidTextString")
                  ->Call(rt::Object(), std::string("#Rabc"), 2)
                  .As<std::string>(),
              "ab");
    // A colour set by name can be used at once in "#[name]" markup, as the parse below shows.
    colors->GetMethod("Set")->Call(rt::Object(), std::string("gold"), engine::Color::green());
    EXPECT_EQ(Parse("#[gold]x"), Rows_({"text|x|green|20|0|||"}));
    EXPECT_NE(reg.FindType("ZEL.SymbolTextInit"), nullptr);
}

}  // namespace
}  // namespace richtext

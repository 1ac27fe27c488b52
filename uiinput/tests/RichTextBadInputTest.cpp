// Hostile markup: floods, deep nesting, bad numbers and bytes, failing
// providers. Nothing fails but the cut's own error, and the nodes stay
// bounded by the text.
#include <gtest/gtest.h>

#include "RichTextFixture.h"
#include "runtime/Utf16.h"

namespace richtext {
namespace {

using ZEL::TextParser;

// Reserving the full length first means a 64 KiB flood built from a one-character part does not
// reallocate as it grows.
std::string Repeat(std::string_view part, size_t times) {
    std::string s;
    s.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) s += part;
    return s;
}

// Survives is the common check for input whose exact result does not matter: it must return, and
// what it yields must stay in proportion to the text.
class BadMarkup : public RichTextTest {
protected:
    // Parses, and checks the nodes are bounded by the text and the limit
    // operations answer.
    void Survives(const std::string& text) {
        // The bounds count UTF-16 units, not bytes: 5000 times "<sprite n=gold>" is 75000 units,
        // so at most 75001 nodes may come out.
        const size_t units = rt::Utf16Length(text);
        Parse(text);
        // The extra one leaves room for a node even when the text has no units. Only the first 40
        // bytes go into the message, since some texts are over 100000 long.
        EXPECT_LE(list.size(), units + 1) << text.substr(0, 40);
        const int length = TextParser::ParserValidTextLength(text);
        EXPECT_LE(length, static_cast<int>(2 * units + list.size()));
        (void)TextParser::SubValidTextString(text, 100);
    }
};

TEST_F(BadMarkup, FloodsAndNesting) {
    const size_t k64 = 64 * 1024;
    // Dividing by the part's length keeps the floods near 64 KiB whatever the part: the ten bytes
    // of "<sprite n=" are repeated 6553 times.
    for (std::string_view part :
         {"<", "#[", "#h", "#", "<b", "<sprite n=", "#c[", "<<>", "#hx{", "#s9", "<b>"})
        Survives(Repeat(part, k64 / part.size()));
    // Four tags opened 25000 times leave 100000 levels open around the single x, closed again in
    // reverse order.
    Survives(Repeat("<b><i><color=red><size=30>", 25000) + "x" + Repeat("</size></color></i></b>", 25000));
    Survives(Repeat("<sprite n=gold>", 5000));
    Survives("<" + Repeat("a", 100000) + ">");
    Survives(Repeat("#h", 3) + Repeat("a", 1000));
    // Colour escapes inside one long hyperlink.
    Survives("#h" + Repeat("#c[", k64 / 3) + "#h");
    // Here the colour escape has no bracket behind it, so the hyperlink holds 32768 bare ones.
    Survives("#h" + Repeat("#c", k64 / 2) + "#h");
}

TEST_F(BadMarkup, UnclosedMarkupShowsAsText) {
    EXPECT_EQ(Parse("<b"), std::vector<std::string>({"text|<b|white|20|0|||"}));
    // The # of an escape that comes to nothing is dropped and its letters stay, while the < of an
    // unclosed tag is kept.
    EXPECT_EQ(Parse("#hlink{x}"), std::vector<std::string>({"text|hlink{x}|white|20|0|||"}));
    EXPECT_EQ(Parse("#[red"), std::vector<std::string>({"text|[red|white|20|0|||"}));
    EXPECT_EQ(Parse("<sprite n=gold"), std::vector<std::string>({"text|<sprite n=gold|white|20|0|||"}));
}

TEST_F(BadMarkup, NumbersAndAttributes) {
    for (const char* text : {"<size=2147483648>x", "<size=99999999999999999999>x", "<size=-1e39>x",
                             "<sprite n=gold w=12345678901234567890 h=NaN t=1>", "#s99999999999999999999x",
                             "#x99999999999999999999", "#l99999999999999999999x", "#&99999999999999999999x",
                             "<pos v=1e39 t=99999999999999999999>", "<sprite  n=gold>", "<sprite n=gold >",
                             "<sprite n==gold>", "<sprite =>", "<hy t= l=  fs=x>", "<ol c= x=y>",
                             "<offset x=Infinity y=-Infinity>", "<color=#>", "<color=#1>"})
        Survives(text);
    Parse("<size=2147483648>x");
    ASSERT_EQ(list.size(), 1u);
    // 2147483648 is one more than a 32-bit int holds, so the text keeps the 20 it has without the
    // tag.
    EXPECT_EQ(dynamic_cast<const ZEL::TextNode&>(*list[0]).d_fontSize, 20);
    Parse("<offset x=Infinity y=5>x");
    ASSERT_EQ(list.size(), 1u);
    // The range is spread evenly about zero, so y=5 gives an upper edge of 5 / 2 = 2.5.
    EXPECT_EQ(list[0]->d_rectOffset.yMax(), 2.5f);  // an infinite side counts as absent
    EXPECT_EQ(list[0]->d_rectOffset.xMax(), 0.0f);
}

TEST_F(BadMarkup, BadBytes) {
    using namespace std::string_literals;
    // The s suffix keeps embedded zero bytes: "a\0b"s has three bytes, where a plain literal would
    // end at the zero.
    for (const std::string& text : {"a\xff\xfe b"s, "\xed\xa0\x80x"s, "\xed\xb0\x80"s, "a\0b"s, "#\0"s,
                                    "<\0>"s, "#\xff"s, "\xc3"s, "\xf0\x9f\x98"s, "#h\xff#h"s})
        Survives(text);
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    Parse(
        "a\xff"
        "b");
    EXPECT_EQ(dynamic_cast<const ZEL::TextNode&>(*list[0]).d_text, u"a\uFFFDb");
    Parse(std::string("a\0b", 3));
    EXPECT_EQ(dynamic_cast<const ZEL::TextNode&>(*list[0]).d_text, std::u16string(u"a\0b", 3));
    // A lone surrogate read from UTF-16 directly.
    list.clear();
    // The length 4 is given outright: a, a high surrogate, # and a low surrogate. The two halves
    // are apart, so they form no pair, and all four stay in one node.
    parser.parser(&owner, std::u16string_view(u"a\xD800#\xDC00", 4), start, list);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(BadMarkup, ProvidersThatThrowOrAnswerNone) {
    ZEL::Tools::s_get_cartoon = [](const std::string&) -> std::shared_ptr<BF::Cartoon> {
        throw std::runtime_error("emoticons down");
    };
    ZEL::Tools::s_get_sprite = [](const std::string&) -> std::shared_ptr<ZEL::ISprite> {
        throw std::runtime_error("sprites down");
    };
    ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* {
        throw std::runtime_error("fonts down");
    };
    // The failed emoticon and font leave their letters in the running text (aqb, cfxd), while the
    // failed sprite and face tags add no node but still end the text before them.
    EXPECT_EQ(Parse("a#qb<sprite n=gold>c#fxd<face n=1>e"),
              std::vector<std::string>(
                  {"text|aqb|white|20|0|||", "text|cfxd|white|20|0|||", "text|e|white|20|0|||"}));
    EXPECT_GE(engineLog.Count("emoticons down"), 1u);
    // One sprite tag means one lookup and one report. The other two kinds are only checked from
    // below, which leaves room for repeated lookups.
    EXPECT_EQ(engineLog.Count("sprites down"), 1u);
    EXPECT_GE(engineLog.Count("fonts down"), 1u);
    EXPECT_EQ(TextParser::SubValidTextString("#01x", 5), std::optional<std::string>("01x"));

    ZEL::Tools::s_get_cartoon = [](const std::string&) { return std::shared_ptr<BF::Cartoon>(); };
    ZEL::Tools::s_get_sprite = [](const std::string&) { return std::shared_ptr<ZEL::ISprite>(); };
    ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
    // An empty answer must end like a throw: the emoticon turns into the text 01 and the sprite
    // into nothing.
    EXPECT_EQ(Parse("#01<sprite n=gold>"), std::vector<std::string>({"text|01|white|20|0|||"}));
}

TEST_F(BadMarkup, ALimitAskedForInsideAnotherIsRefused) {
    // Starting at -1 tells a refused inner call, which gives 0, from a provider that was not
    // called.
    int inner = -1;
    ZEL::Tools::s_get_cartoon = [&](const std::string&) -> std::shared_ptr<BF::Cartoon> {
        inner = TextParser::ParserValidTextLength("abc");
        return nullptr;
    };
    EXPECT_EQ(TextParser::ParserValidTextLength("#q"), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_GE(engineLog.Count("character-limit operation was asked for inside another"), 1u);
    // Also while a cut walks its nodes (it looks its emoticons up again).
    ZEL::Tools::s_get_cartoon = [&](const std::string& n) -> std::shared_ptr<BF::Cartoon> {
        // The inner request is made on every lookup, but only 01 gets a picture, so both emoticons
        // in the text below are real ones.
        inner = TextParser::ParserValidTextLength("abc");
        return n == "01" ? cartoons["01"] : nullptr;
    };
    inner = -1;
    EXPECT_EQ(TextParser::SubValidTextString("#01x#01y", 5), std::optional<std::string>("#01x#01y"));
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(TextParser::ParserValidTextLength("abc"), 3);  // free again afterwards
}

// A provider may parse markup of its own while a tag or a hyperlink is being
// read: the tag's attributes and the hyperlink being filled stay intact.
TEST_F(BadMarkup, AProviderThatParsesMarkupLeavesTheParseIntact) {
    auto plainSprites = ZEL::Tools::s_get_sprite;
    ZEL::Tools::s_get_sprite = [&](const std::string& n) {
        // The inner tag uses the attribute names w and h too, with 5 and 6. If they leaked, the
        // sprite below would not come out as 10x7.
        EXPECT_EQ(TextParser::ParserValidTextLength("<pos v=1 w=5 h=6 q=1>"), 1);
        return plainSprites(n);
    };
    EXPECT_EQ(Parse("<sprite n=gold w=10 h=7>"), std::vector<std::string>({"sprite||white|10x7||||"}));

    auto plainFonts = ZEL::Tools::s_get_font;
    ZEL::Tools::s_get_font = [&](const std::string& n) {
        // "long inner" is ten characters and the pos tag counts one, which makes 11. The inner
        // hyperlink is read while the outer one is still open.
        EXPECT_EQ(TextParser::ParserValidTextLength("#hlong inner#h<pos v=1 a=1 b=2 c=3 d=4 e=5>"), 11);
        return plainFonts(n);
    };
    // The font is looked up between #h and the closing #h, so the outer link must still collect
    // exactly "ab".
    EXPECT_EQ(Parse("#h#fOthera#ub#h"), std::vector<std::string>({"link|ab|white|20|0|u||"}));
    EXPECT_EQ(Parse("<hy t=x l=y fn=Other ul=1>"), std::vector<std::string>({"link|x|white|20|0|u|y|"}));
}

}  // namespace
}  // namespace richtext

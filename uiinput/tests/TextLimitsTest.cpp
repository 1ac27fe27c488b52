// The character-limit operations: counting, cutting, and cuts that read
// back as exactly the text and emoticons they kept.
#include <gtest/gtest.h>

#include "RichTextFixture.h"

namespace richtext {
namespace {

using ZEL::TextParser;

class TextLimits : public RichTextTest {
protected:
    TextLimits() {
        sprites["x"] = std::make_shared<FakeSprite>(10, 10);
        // Names a cut could read wrongly: one that extends "01", and ones only
        // the face tag reaches.
        for (const char* name : {"012", "R1", "toolong", "<x"}) cartoons[name] = MakeCartoon(name, 10, 10);
    }

    // What a text shows: text units, and an emoticon as its name between
    // U+E000 and U+E001.
    // False when it holds any other node.
    bool Shown(std::string_view markup, std::u16string& out) {
        out.clear();
        Parse(markup);
        for (const auto& n : list) {
            if (auto* t = dynamic_cast<const ZEL::TextNode*>(n.get())) {
                out += t->d_text;
            } else if (auto* c = dynamic_cast<const ZEL::CartoonNode*>(n.get())) {
                out += u'\uE000';
                std::u16string name;
                ZEL::AssignUtf16(name, c->cartoon->name);
                out += name;
                out += u'\uE001';
            } else {
                return false;
            }
        }
        return true;
    }
};

TEST_F(TextLimits, Length) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"ab中", 4},     {"#01x", 2},   {"#hab{l}#h", 2}, {"<sprite n=gold>a", 2},
                 {"#R#ua\nb", 2}, {"a\n\nb", 3}, {"", 0},          {"\xF0\x9F\x98\x80", 4}};
    for (auto& c : cases) EXPECT_EQ(TextParser::ParserValidTextLength(c.text), c.want) << c.text;
}

TEST_F(TextLimits, Cut) {
    struct Case {
        const char* text;
        int length;
        const char* want;
    } cases[] = {
        {"#Rabc", 2, "ab"},
        {"#01xyz", 2, "#01x"},
        {"ab#01", 2, "ab"},
        {"#hab{l}#hc", 3, "abc"},
        {"<b>a</b>b", 5, "ab"},
        // A surrogate pair is kept whole or not at all.
        {"a\xF0\x9F\x98\x80"
         "b",
         2, "a"},
        {"a\xF0\x9F\x98\x80"
         "b",
         3, "a\xF0\x9F\x98\x80"},
        // Every unit counts 1 here, while the length counts 2 for each above 127.
        {"中中中", 2, "中中"},
        {"a", 0, ""},
        // Shown markup characters are written so that they stay text.
        {"a##b", 5, "a##b"},
        {"<<b>x", 5, "#<x"},
        // "#012" would read as the longer emoticon: a no-op "#n" keeps them apart.
        {"#01<b>2", 5, "#01#n2"},
        {"#01<b>#012", 5, "#01#012"},
    };
    for (auto& c : cases) {
        const auto cut = TextParser::SubValidTextString(c.text, c.length);
        ASSERT_TRUE(cut.has_value()) << c.text;
        EXPECT_EQ(*cut, c.want) << c.text;
    }
    EXPECT_EQ(TextParser::ParserValidTextLength("中中"), 4);
}

TEST_F(TextLimits, CutFailsOnNodesOtherThanTextAndEmoticons) {
    // Emoticons whose "#" and name would read back as something else count
    // as other nodes.
    for (const char* text : {"a\n\nb", "<sprite n=gold>", "a#x5b", "<pos v=1>", "<face n=R1>",
                             "<face n=toolong>", "<face n=<x>"}) {
        engineLog.lines.clear();
        EXPECT_FALSE(TextParser::SubValidTextString(text, 5).has_value()) << text;
        EXPECT_EQ(engineLog.Count(TextParser::kCutError), 1u) << text;
    }
    // Within the budget nothing else is looked at.
    EXPECT_EQ(TextParser::SubValidTextString("ab<sprite n=gold>", 2), std::optional<std::string>("ab"));
}

// Cut at every length, each of these reads back as text and emoticons only,
// showing a prefix of what the input shows.
TEST_F(TextLimits, CutsNeverBringMarkupBack) {
    const char* texts[] = {"a##b",
                           "<<b>sprite n=x>",
                           "#h<b>x#h",
                           "#h#<#h",
                           "ab#",
                           "ab<",
                           "x#<y",
                           "#01<b>",
                           "##hx{l}##h",
                           "<<<b>sprite n=x>>",
                           "#[red]<[b]>",
                           "#ha\n\nb#hc",
                           "a\xF0\x9F\x98\x80<\xF0\x9F\x98\x80"};
    for (const char* text : texts) {
        std::u16string full;
        ASSERT_TRUE(Shown(text, full)) << text;
        // A line feed inside a hyperlink's shown text is not written back.
        std::erase(full, u'\n');
        const int units = static_cast<int>(full.size()) + 2;
        for (int n = 0; n <= units; ++n) {
            const auto cut = TextParser::SubValidTextString(text, n);
            ASSERT_TRUE(cut.has_value()) << text << " cut " << n;
            std::u16string shown;
            EXPECT_TRUE(Shown(*cut, shown)) << text << " cut " << n << ": " << *cut;
            EXPECT_EQ(full.substr(0, shown.size()), shown) << text << " cut " << n << ": " << *cut;
            EXPECT_LE(TextParser::ParserValidTextLength(*cut), 2 * n) << text << " cut " << n;
        }
        // A cut long enough keeps everything.
        std::u16string whole;
        ASSERT_TRUE(Shown(*TextParser::SubValidTextString(text, units), whole));
        EXPECT_EQ(whole, full) << text;
    }
}

}  // namespace
}  // namespace richtext

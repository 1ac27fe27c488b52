// The chat's markup as an entry shows it, the cut of long bodies and the
// seeded history.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineFixture.h"
#include "anim/Cartoon.h"
#include "demo/modules/Logic/ChatMarkup.h"
#include "engine/text/Font.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/TextNode.h"
#include "uiinput/richtext/TextParser.h"

namespace {

// Turns chat bodies into views with ReadChatMarkup and checks them at several depths. The plain
// cases compare the shown text and flags, the limit cases add the spans that survive a cut, and
// the rich cases compare the string written for the label. ChatRichText then sets that string on a
// real SymbolText and walks the nodes it builds, so writer and parser are held to the same
// escapes, colours and length count. The last test runs seeded history through the same reader.
struct MarkupCase {
    const char* markup;
    const char* text;
    bool broken;
    bool bold;
    const char* emote;
    const char* link;
};

// A good body gives text without its tags. A broken one gives its source unchanged and leaves
// bold, emote and link at their defaults: one bad tag discards the styling of the whole body, not
// just its own part.
TEST(ChatMarkup, ReadsTagsOrShowsBrokenMarkupAsText) {
    // In the second case the space after the emoticon stays, so the text starts with a blank. Its
    // bold flag is true although only "hi" is bold: the flag tells that some part is bold.
    const MarkupCase cases[] = {
        {"plain words", "plain words", false, false, "", ""},
        {"<emote=smile/> <color=#FF8000><b>hi</b> there</color>", " hi there", false, true, "smile", ""},
        {"go <link=notice/49>see</link>", "go see", false, false, "", "notice/49"},
        // Broken: each shows as written, with no markup applied.
        {"<b>open", "<b>open", true, false, "", ""},
        {"<b><color=#000000>x</b></color>", "<b><color=#000000>x</b></color>", true, false, "", ""},
        {"a < b", "a < b", true, false, "", ""},
        {"<color=red>x</color>", "<color=red>x</color>", true, false, "", ""},
        {"<script>x</script>", "<script>x</script>", true, false, "", ""},
        {"<link=a b>x</link>", "<link=a b>x</link>", true, false, "", ""},
        {"</b>", "</b>", true, false, "", ""},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.markup);
        const TQ::ChatView v = TQ::ReadChatMarkup(c.markup);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.broken, c.broken);
        EXPECT_EQ(v.bold, c.bold);
        EXPECT_EQ(v.emote, c.emote);
        EXPECT_EQ(v.link, c.link);
    }
    // Hex digits of either case are read: 0A80fF gives 10, 128 and 255. The table above does not
    // look at colours.
    const TQ::ChatView coloured = TQ::ReadChatMarkup("<color=#0A80fF>x</color>");
    EXPECT_TRUE(coloured.hasColour);
    EXPECT_EQ(coloured.colour[0], 0x0A);
    EXPECT_EQ(coloured.colour[1], 0x80);
    EXPECT_EQ(coloured.colour[2], 0xFF);
}

// First the default limit, then explicit ones. The cut is measured in the label's units, not in
// bytes or characters.
TEST(ChatMarkup, LongBodiesAreCutInTheRichTextsCount) {
    const TQ::ChatView huge = TQ::ReadChatMarkup(std::string(100000, 'x'));
    EXPECT_TRUE(huge.cut);
    // The length is that of the whole body, while the text holds only what was kept.
    EXPECT_EQ(huge.length, 100000u);
    EXPECT_EQ(huge.text, std::string(TQ::kChatLengthLimit, 'x'));
    // A body of exactly the limit is left whole; the cut begins one unit later.
    EXPECT_FALSE(TQ::ReadChatMarkup(std::string(TQ::kChatLengthLimit, 'x')).cut);
    struct Case {
        // The literals are split after a hex escape because an escape takes every hex digit that
        // follows: a "c" written directly after \xA9 would become part of it.
        std::string markup;
        // At 3, "ab" uses 2 and the accented letter would make 4, so it is dropped whole; at 4 it
        // just fits and "c" would make 5. With the emoji, 1 + 4 = 5 is over a limit of 4 and fits
        // a limit of 5.
        size_t limit;
        std::string text;
        // An emoticon is a span without text. For "<b>ab</b><emote=smile/>cd", limit 3 keeps the
        // bold span and the emoticon (2 + 1), and limit 4 adds "c" as a third span.
        size_t spans;
    } cases[] = {
        // A character of the basic plane counts 2, one beyond it 4; none is split.
        {"ab\xC3\xA9"
         "c",
         3, "ab", 1},
        {"ab\xC3\xA9"
         "c",
         4, "ab\xC3\xA9", 1},
        {"a\xF0\x9F\x98\x80"
         "b",
         4, "a", 1},
        {"a\xF0\x9F\x98\x80"
         "b",
         5, "a\xF0\x9F\x98\x80", 1},
        // An emoticon counts 1; the cut keeps the markup of what it keeps.
        {"<b>ab</b><emote=smile/>cd", 3, "ab", 2},
        {"<b>ab</b><emote=smile/>cd", 4, "abc", 3},
        {"<color=#FF0000>abc</color>", 2, "ab", 1},
        // A broken body is cut as its text.
        {"<b>open", 4, "<b>o", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup + " at " + std::to_string(c.limit));
        std::vector<TQ::ChatSpan> spans;
        const TQ::ChatView v = TQ::ReadChatMarkup(c.markup, c.limit, &spans);
        // Each case's limit is below its body's full count, so the flag holds throughout the
        // table.
        EXPECT_TRUE(v.cut);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(spans.size(), c.spans);
    }
    // The table only counts spans. Here their contents are checked: the style stays with its own
    // span, and the emoticon that lands exactly on the limit is listed in the view as well.
    std::vector<TQ::ChatSpan> spans;
    const TQ::ChatView kept = TQ::ReadChatMarkup("<b>ab</b><emote=smile/>cd", 3, &spans);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_TRUE(spans[0].bold);
    EXPECT_EQ(spans[1].emote, "smile");
    EXPECT_EQ(kept.emotes, std::vector<std::string>{"smile"});
}

// The 0xFF byte and the 0xC3 lead byte with nothing after it each become one U+FFFD, and the line
// feed and tab become one space each, without being merged. None of this makes the markup broken.
TEST(ChatMarkup, BytesThatAreNotTextShowAsReplacementsAndControlsAsSpaces) {
    const TQ::ChatView v = TQ::ReadChatMarkup(
        "a\xFF"
        "b\n\tc\xC3");
    EXPECT_FALSE(v.broken);
    EXPECT_EQ(v.text,
              "a\xEF\xBF\xBD"
              "b  c\xEF\xBF\xBD");
    // In order: a, replacement, b, two spaces, c, replacement. A replacement counts 2 like other
    // characters of the basic plane, giving 9.
    EXPECT_EQ(v.length, 1u + 2 + 1 + 1 + 1 + 1 + 2);
    // 100,000 stray continuation bytes count as what the label would show.
    EXPECT_TRUE(TQ::ReadChatMarkup(std::string(100000, '\x80')).cut);
}

TEST(ChatMarkup, TheLabelsMarkupKeepsTextAsTextAndStylesPerSpan) {
    struct Case {
        const char* markup;
        // Plain text escapes "#" as "##" and "<" as "#<". Each span opens and closes its own tags,
        // so one colour over two spans is written twice. A link uses its enclosing colour, or
        // 8AC6FF when it has none.
        const char* rich;
    } cases[] = {
        {"plain", "plain"},
        {"a#b<c", "a##b#<c"},  // broken (a lone "<"): shown as written
        {"<color=#0a80ff><b>hi</b> there</color>",
         "<color=#0A80FF><b>hi</b></color><color=#0A80FF> there</color>"},
        {"<emote=smile/> x", "<face n=smile w=24 h=24> x"},
        {"go <link=notice/49>see</link>", "go <color=#8AC6FF>#u#hsee{notice/49}#h#u</color>"},
        {"<color=#FF0000><link=a>red</link></color>", "<color=#FF0000>#u#hred{a}#h#u</color>"},
        // An emoticon inside a link splits it in two links.
        {"<link=a>x<emote=star/>y</link>",
         "<color=#8AC6FF>#u#hx{a}#h#u</color><face n=star w=24 h=24><color=#8AC6FF>#u#hy{a}#h#u</color>"},
        // What the label's link markup would read is not a link's text.
        {"<link=a>x#hy</link>", "#<link=a>x##hy#</link>"},
        {"<link=a>x{y}</link>", "#<link=a>x{y}#</link>"},
        {"<link=a><link=b>x</link></link>", "#<link=a>#<link=b>x#</link>#</link>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(TQ::ReadChatMarkup(c.markup).rich, c.rich);
    }
}

// The label's own parser reads the written markup back: the shown text, each
// span's colour and bold, the link's target and the emoticons of the label's
// source (a name it lacks shows nothing).
class ChatRichText : public enginetest::EngineTest {};

// Two bodies go through the label: a broken one, which has to come back as a single text node
// equal to its source, and a good one, which is compared node by node.
TEST_F(ChatRichText, TheLabelReadsTheSpansBack) {
    ZEL::SymbolText label;
    label.font = engine::Font::CreateFixed("Fixed");
    label.fontSize = 17;
    // 0.9 * 255 is 229.5, which the table below lists as 230 and the tolerance of 1 accepts.
    label.m_Color = engine::Color(0.9f, 0.9f, 0.9f, 1);
    // The cartoon is 32 wide on purpose: the node's width has to come from the size in the markup.
    auto star = std::make_shared<BF::Cartoon>();
    star->name = "star", star->width = 32, star->height = 32;
    // Only "star" is known here, so the "ghost" emoticon makes no node and has no row in the
    // expected list.
    label.getCartoon = [&](const std::string& n) { return n == "star" ? star : nullptr; };
    const TQ::ChatView v = TQ::ReadChatMarkup(
        "<emote=star/> <color=#FF0000><b>hot</b> #1 <link=notice/7>see{</link></color>"
        "<emote=ghost/><link=notice/8>go</link> a<b");
    ASSERT_TRUE(v.broken);  // "{" in a link's text
    label.text(v.rich);
    label.UpdateByTextDirty();
    // One unescaped "#" or "<" in the written string could split the text or add a face or link
    // node.
    ASSERT_EQ(label.mNodeList.size(), 1u);
    auto* all = dynamic_cast<ZEL::TextNode*>(label.mNodeList[0].get());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), v.text);

    const TQ::ChatView ok = TQ::ReadChatMarkup(
        "<emote=star/> <color=#FF0000><b>hot</b> #1 <link=notice/7>see</link></color>"
        "<emote=ghost/><link=notice/8>go</link> end");
    ASSERT_FALSE(ok.broken);
    label.text(ok.rich);
    label.UpdateByTextDirty();
    struct Want {
        const char* kind;  // "text", "link", "face"
        const char* text;
        const char* link;
        // Colour bytes. A face row's colour, text and bold are never compared, since the loop
        // moves on after the cartoon checks.
        uint8_t r, g, b;
        bool bold;
    } want[] = {
        {"face", "", "", 255, 255, 255, false},        {"text", " ", "", 230, 230, 230, false},
        {"text", "hot", "", 255, 0, 0, true},          {"text", " #1 ", "", 255, 0, 0, false},
        {"link", "see", "notice/7", 255, 0, 0, false}, {"link", "go", "notice/8", 0x8A, 0xC6, 0xFF, false},
        {"text", " end", "", 230, 230, 230, false},
    };
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(label.mNodeList.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        ZEL::NodeBase* n = label.mNodeList[i].get();
        if (std::string(want[i].kind) == "face") {
            auto* c = dynamic_cast<ZEL::CartoonNode*>(n);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->cartoon, star);
            EXPECT_EQ(c->width, float(TQ::kChatEmoteSize));
            continue;
        }
        auto* t = dynamic_cast<ZEL::TextNode*>(n);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text(), want[i].text);
        // A link node passes the TextNode cast too, so this second cast tells the kinds apart, and
        // plain text has to fail it.
        auto* h = dynamic_cast<ZEL::HyperlinkNode*>(n);
        EXPECT_EQ(h != nullptr, std::string(want[i].kind) == "link");
        if (h) {
            EXPECT_EQ(h->d_link, want[i].link);
            EXPECT_TRUE(h->d_bUnderline);
        }
        EXPECT_NEAR(t->d_color.r * 255, want[i].r, 1);
        EXPECT_NEAR(t->d_color.g * 255, want[i].g, 1);
        EXPECT_NEAR(t->d_color.b * 255, want[i].b, 1);
        EXPECT_EQ(t->d_fontStyle == engine::FontStyle::Bold, want[i].bold);
    }
    // The rich text's own count agrees with the cut's.
    const TQ::ChatView cut = TQ::ReadChatMarkup(std::string(500, 'y') + "<emote=star/>", 100);
    EXPECT_EQ(ZEL::TextParser::ParserValidTextLength(cut.rich), 100);
    // The full length is 19: two emoticons at 1 each and 17 units of text, counting " #1 " as 4
    // because the escaped "#" is one character. The parser's count is then 17.
    EXPECT_EQ(size_t(ZEL::TextParser::ParserValidTextLength(ok.rich)),
              ok.length - 2);  // the shared provider knows neither emoticon
}

// History made twice from the same arguments has to match entry by entry, and each entry has to
// parse as good markup with bold, a colour and an emoticon.
TEST(ChatMarkup, SeededHistoryIsStableAndEveryFiftiethHasALink) {
    const auto a = TQ::SeedChat(80, 200), b = TQ::SeedChat(80, 200);
    ASSERT_EQ(a.size(), 200u);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].markup, b[i].markup);
        const TQ::ChatView v = TQ::ReadChatMarkup(a[i].markup);
        EXPECT_FALSE(v.broken);
        EXPECT_TRUE(v.bold);
        EXPECT_TRUE(v.hasColour);
        EXPECT_FALSE(v.emote.empty());
        // Entries 49, 99, 149 and 199 link to their own index; the others have no link.
        EXPECT_EQ(v.link, i % 50 == 49 ? "notice/" + std::to_string(i) : std::string());
    }
    // Another first argument has to change the result. Two entries are joined so that one chance
    // match does not fail the test.
    EXPECT_NE(TQ::SeedChat(81, 5)[0].markup + TQ::SeedChat(81, 5)[1].markup, a[0].markup + a[1].markup);
}

}  // namespace

// The chat's markup as an entry shows it, the cut of long bodies and the
// seeded history.
#include <gtest/gtest.h>

#include <string>

#include "demo/modules/Logic/ChatMarkup.h"

namespace {

struct MarkupCase {
    const char* markup;
    const char* text;
    bool broken;
    bool bold;
    const char* emote;
    const char* link;
};

TEST(ChatMarkup, ReadsTagsOrShowsBrokenMarkupAsText) {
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
    const TQ::ChatView coloured = TQ::ReadChatMarkup("<color=#0A80fF>x</color>");
    EXPECT_TRUE(coloured.hasColour);
    EXPECT_EQ(coloured.colour[0], 0x0A);
    EXPECT_EQ(coloured.colour[1], 0x80);
    EXPECT_EQ(coloured.colour[2], 0xFF);
}

TEST(ChatMarkup, LongBodiesAreCutOnACharacterBoundary) {
    const TQ::ChatView huge = TQ::ReadChatMarkup(std::string(100000, 'x'));
    EXPECT_TRUE(huge.cut);
    EXPECT_EQ(huge.text.size(), TQ::kChatBodyLimit);
    // A two-byte character across the limit is dropped whole.
    std::string body(TQ::kChatBodyLimit - 1, 'a');
    body += "\xC3\xA9tail";
    const TQ::ChatView v = TQ::ReadChatMarkup(body);
    EXPECT_TRUE(v.cut);
    EXPECT_EQ(v.text, std::string(TQ::kChatBodyLimit - 1, 'a'));
    // A cut that leaves a tag open shows the cut text as text.
    std::string open = "<b>" + std::string(TQ::kChatBodyLimit, 'b') + "</b>";
    const TQ::ChatView o = TQ::ReadChatMarkup(open);
    EXPECT_TRUE(o.cut);
    EXPECT_TRUE(o.broken);
    EXPECT_FALSE(TQ::ReadChatMarkup(std::string(TQ::kChatBodyLimit, 'x')).cut);
}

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
        EXPECT_EQ(v.link, i % 50 == 49 ? "notice/" + std::to_string(i) : std::string());
    }
    EXPECT_NE(TQ::SeedChat(81, 5)[0].markup + TQ::SeedChat(81, 5)[1].markup, a[0].markup + a[1].markup);
}

}  // namespace

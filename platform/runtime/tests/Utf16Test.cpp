#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Utf16.h"

namespace {

TEST(Utf16, WellFormedTextRoundTrips) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    for (const Case& c : std::vector<Case>{
             {"", u""},
             {"abc", u"abc"},
             {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
             {"\xC3\xA9", u"\u00E9"},                        // 2 bytes
             {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},  // 3 bytes each
             {"\xEF\xBF\xBF", u"\uFFFF"},
             {"\xF0\x9F\x98\x80", u"\U0001F600"},  // surrogate pair
             {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
             {"x\xF0\x90\x80\x80y", u"x\U00010000y"},
         }) {
        EXPECT_EQ(rt::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(rt::Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(rt::Utf16Length(c.utf8), c.utf16.size());
        EXPECT_TRUE(rt::IsValidUtf8(c.utf8));
    }
    EXPECT_EQ(rt::Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(Utf16, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    for (const Case& c : std::vector<Case>{
             {"\x80", u"\uFFFD"},                // lone continuation byte
             {"a\277\277b", u"a\uFFFD\uFFFDb"},  // one per stray byte
             {"\xC3", u"\uFFFD"},                // truncated at the end
             {"\303A", u"\uFFFDA"},              // the next byte is kept
             {"\xE4\xB8", u"\uFFFD"},            // truncated subpart counts once
             {"\344\270A", u"\uFFFDA"},
             {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
             {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, 3 bytes
             {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
             {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
             {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
             {"\xFF\xFE", u"\uFFFD\uFFFD"},
             {"\xF0\x9F\x98", u"\uFFFD"},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(rt::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(rt::Utf16Length(c.utf8), c.utf16.size());
        EXPECT_FALSE(rt::IsValidUtf8(c.utf8));
    }
    // A replacement character that was in the text is valid text.
    EXPECT_TRUE(rt::IsValidUtf8("\xEF\xBF\xBD"));
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(rt::Utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), fffd);
    EXPECT_EQ(rt::Utf16ToUtf8(std::u16string(1, char16_t(0xDE00))), fffd);
    EXPECT_EQ(rt::Utf16ToUtf8(u"a" + std::u16string(1, char16_t(0xD83D)) + u"b"), "a" + fffd + "b");
    // Low before high is two unpaired halves.
    EXPECT_EQ(rt::Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), fffd + fffd);

    size_t pos = 0;
    EXPECT_EQ(rt::NextCodePoint("\xF0\x9F\x98\x80!", pos), U'\U0001F600');
    EXPECT_EQ(pos, 4u);
    // At the end there is nothing to read: the position stays.
    const std::string ab = "ab";
    size_t end = 1;
    EXPECT_EQ(rt::NextCodePoint(std::string_view(ab.data(), 1), end), rt::ReplacementChar);
    EXPECT_EQ(end, 1u);
    std::string out;
    rt::AppendUtf8(out, 0xD800);
    rt::AppendUtf8(out, 0x110000);
    EXPECT_EQ(out, fffd + fffd);
}

}  // namespace

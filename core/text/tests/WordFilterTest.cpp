/*
 * Checks the word filter, the key matcher under it and the text buffers it borrows. Tables of text
 * and expected result drive the matching cases, run through ShieldConfig or through a parser built
 * by Make, whose handler puts brackets around each match. Two kinds of state outlive a test and
 * are put back: the filter, by the fixture, and the pool's source, by the test that sets it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/ParserSymbol.h"
#include "core/text/Pool.h"
#include "core/text/ShieldConfig.h"
#include "runtime/Utf16.h"
#include "Watchdog.h"

namespace {

class WordFilter : public ::testing::Test {
protected:
    // The filter is static, so a word list would otherwise leak into the next test, and the one
    // that expects no filter would fail.
    void TearDown() override { ShieldConfig::Release(); }
};

TEST_F(WordFilter, BlockedWordsAreMasked) {
    // The two Latin keys share a start: "abc" is tried only where the 12-letter key does not
    // match.
    ShieldConfig::AddList({"坏蛋", "abc", "abcdefghijkl"});
    struct Case {
        std::string text;
        bool matched;
        std::string masked;
    };
    for (const Case& c : std::vector<Case>{
             {"你是坏蛋", true, "你是**"},
             {"坏 蛋", true, "**"},  // the ideographs-only form: the space is gone
             {"坏a1蛋!", true, "**"},
             {"xABCx", true, "x***x"},
             {"xAbCxabc", true, "x***x***"},
             {"hello", false, "hello"},
             {"", false, ""},
             {"你好", false, "你好"},
             {"你abc", true, "你***"},  // ideographs alone clean: the whole text is masked
             {"[abcdefghijkl]", true, "[**********]"},  // 12 characters, 10 asterisks
         }) {
        std::string masked;
        EXPECT_EQ(ShieldConfig::isMatch(c.text, masked), c.matched) << c.text;
        EXPECT_EQ(masked, c.masked) << c.text;
        EXPECT_EQ(ShieldConfig::Check(c.text), c.masked) << c.text;
    }
}

TEST_F(WordFilter, NoFilterBeforeTheFirstListAndAnEmptyListClearsIt) {
    std::string masked;
    // The fixture's Release after each test makes this hold in any order of tests.
    EXPECT_EQ(ShieldConfig::symbol(), nullptr);
    EXPECT_FALSE(ShieldConfig::isMatch("坏蛋", masked));
    EXPECT_EQ(masked, "坏蛋");
    EXPECT_EQ(ShieldConfig::Check("abc"), "abc");

    ShieldConfig::AddList({"坏蛋"});
    EXPECT_TRUE(ShieldConfig::isMatch("坏蛋"));
    ShieldConfig::AddList({"abc"});  // replaces the list
    EXPECT_FALSE(ShieldConfig::isMatch("坏蛋"));
    EXPECT_TRUE(ShieldConfig::isMatch("abc"));
    // An empty list still installs a matcher, one without keys, so the text is copied through
    // unchanged.
    ShieldConfig::AddList({});
    EXPECT_FALSE(ShieldConfig::isMatch("abc"));
    EXPECT_EQ(ShieldConfig::Check("abc 坏蛋"), "abc 坏蛋");
}

// The brackets make both the place and the length of each match visible in the result.
std::u16string Bracket(std::u16string_view key, const rt::Object&) { return u"[" + std::u16string(key) + u"]"; }

ParserSymbol Make(std::vector<std::u16string> keys) {
    ParserSymbol p;
    for (auto& k : keys) p.AddKey(k, Bracket);
    p.AddKey(u"", Bracket);  // ignored
    p.Sorted();
    return p;
}

TEST(ParserSymbol, LongestKeyFirstAndWildcards) {
    struct Case {
        std::vector<std::u16string> keys;
        std::u16string text;
        bool fold;
        std::u16string result;
    };
    for (const Case& c : std::vector<Case>{
             {{u"ab", u"abc"}, u"abcd", false, u"[abc]d"},
             {{u"abc", u"ab"}, u"abd", false, u"[ab]d"},
             {{u"a*c"}, u"xabbbcx", false, u"x[abbbc]x"},
             {{u"a*c"}, u"xabcbcxacx", false, u"x[abc]bcx[ac]x"},  // the first c ends the match
             {{u"a*c"}, u"xac", false, u"xac"},  // the key is three characters long, with its star
             {{u"a*c"}, u"xabbb", false, u"xabbb"},             // no suffix: no match
             {{u"a*"}, u"xyabcd", false, u"xy[abcd]"},          // to the end of the text
             {{u"a*"}, u"xa", false, u"xa"},                    // fewer characters than the key
             {{u"ABC"}, u"xabcx", true, u"x[ABC]x"},            // the key is what replaces
             {{u"abc"}, u"xABCx", false, u"xABCx"},
             {{u"a*C"}, u"Abbc", true, u"[Abbc]"},
             {{u"bb", u"ba", u"bc"}, u"bcbabb", false, u"[bc][ba][bb]"},
             {{u"x"}, u"", false, u""},
             {{u"a*c", u"ab"}, u"abxab", false, u"[ab]x[ab]"},  // a tail missing once stays missing
             {{u"a*c"}, u"aacaac", false, u"[aac][aac]"},
             {{u"a*B"}, u"aabAxb", true, u"[aab][Axb]"},
         }) {
        // Make sorts the keys, so the first two cases differ in the order of adding but both try
        // "abc" before "ab".
        const ParserSymbol p = Make(c.keys);
        EXPECT_EQ(p.To(c.text, c.fold, rt::Object()), c.result) << rt::Utf16ToUtf8(c.text);
    }
}

TEST(ParserSymbol, WildcardScanOfALongTextEnds) {
    // Each position of the text begins the key; the missing tail is looked
    // for once, not again from every position.
    testsupport::Watchdog watchdog(std::chrono::seconds(60), "wildcard scan");
    const ParserSymbol p = Make({u"a*b"});
    // About a million characters: searching for the tail anew from each one would take some 2^39
    // comparisons.
    const std::u16string text(1 << 20, u'a');
    EXPECT_EQ(p.To(text, true, rt::Object()), text);
    EXPECT_FALSE(p.has(text));
    // With one b at the end, the match from position 0 takes in the whole text.
    EXPECT_EQ(p.To(text + u"b", false, rt::Object()), u"[" + text + u"b]");
}

TEST(ParserSymbol, SortsByFirstCharacterLengthThenOrdinal) {
    const ParserSymbol p = Make({u"bb", u"a", u"bcd", u"ba", u"b", u"ab"});
    std::vector<std::u16string> order;
    for (auto& d : p.mDataList()) order.push_back(d.key);
    // The a keys come first, longer before shorter; among the b keys "bcd" leads, "ba" and "bb"
    // tie on length and go by ordinal order, and "b" is last.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"ab", u"a", u"bcd", u"ba", u"bb", u"b"}));
    EXPECT_EQ(p.FirstToPos().at(u'a').start, 0);
    EXPECT_EQ(p.FirstToPos().at(u'a').end, 1);
    EXPECT_EQ(p.FirstToPos().at(u'b').start, 2);
    EXPECT_EQ(p.FirstToPos().at(u'b').end, 5);
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(p.Find(u"ba"), nullptr);
    EXPECT_EQ(p.Find(u"ba")->key, u"ba");
    EXPECT_EQ(p.Find(u"zz"), nullptr);
    EXPECT_TRUE(p.has(u"xxbx"));
    EXPECT_FALSE(p.has(u"xxBx"));  // case-sensitive
}

TEST(ParserSymbol, ScanWithoutResultReportsTheTextBetweenMatches) {
    std::vector<std::u16string> handled;
    ParserSymbol p;
    p.AddKey(u"ab", [&](std::u16string_view k, const rt::Object&) {
        handled.emplace_back(k);
        return std::u16string(u"ignored");
    });
    p.Sorted();
    std::vector<std::u16string> pieces;
    p.To(u"abxabyy", false, [&](std::u16string_view s) { pieces.emplace_back(s); }, rt::Object());
    // The empty piece stands before the match at 0, "x" lies between the matches at 0 and 3, and
    // "yy" is the rest from 5.
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"", u"x", u"yy"}));
    EXPECT_EQ(handled, (std::vector<std::u16string>{u"ab", u"ab"}));
    pieces.clear();
    p.To(u"xab", false, [&](std::u16string_view s) { pieces.emplace_back(s); }, rt::Object());
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"x"}));  // no empty rest
    p.To(u"ab", false, ParserSymbol::TextFunc(), rt::Object());  // no func: fine
}

TEST(ParserSymbol, BufferGoesBackToThePoolAlsoOnAnError) {
    int taken = 0, given = 0;
    ZEL::Pool::SetSource({[&] {
                              ++taken;
                              return std::make_unique<ZEL::TextBuffer>(u"left over");
                          },
                          [&](std::unique_ptr<ZEL::TextBuffer>) { ++given; }});
    ParserSymbol p;
    p.AddKey(u"ok", [](std::u16string_view, const rt::Object&) { return std::u16string(u"*"); });
    p.AddKey(u"bad", [](std::u16string_view, const rt::Object&) -> std::u16string { throw std::runtime_error("x"); });
    p.Sorted();
    EXPECT_EQ(p.To(u"ok!", false, rt::Object()), u"*!");  // the pool's buffer is emptied on hand-out
    // The handler throws at position 2, with "a " already in the buffer; unwinding destroys the
    // PD, which gives it back.
    EXPECT_THROW(p.To(u"a bad one", false, rt::Object()), std::runtime_error);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(given, 2);
    // The source's lambdas refer to this test's local counters, so it must be removed before they
    // go out of scope.
    ZEL::Pool::SetSource({});
    ZEL::PD pd = ZEL::Pool::GetSB();
    EXPECT_TRUE(pd.sb().empty());
    pd.Dispose();
    // Dispose leaves the PD empty, so the destructor has nothing more to give back.
    EXPECT_FALSE(pd);
}

}  // namespace

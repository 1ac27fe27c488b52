/*
 * Checks how text cells become booleans, numbers and lists, and how lines are split into fields
 * and rows joined again. Most cases sit in tables of input and expected result. A log capture
 * tells apart cells that give the default silently from malformed ones that also log an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/util/Util.h"

using testsupport::LogCapture;
using Fields = std::vector<std::string>;

// Text that starts with 0 or spells false in any letter case is false, and other text is true, "
// false" with its space included. Empty text gives the default. In the other rows the default is
// the opposite of the expected value, so returning it by mistake would fail.
TEST(Util, BoolParse) {
    struct Case {
        const char* text;
        bool def, expect;
    } cases[] = {
        {"0", true, false},      {"false", true, false}, {"False", true, false}, {"fAlSe", true, false},
        {"0abc", true, false},   {"no", false, true},    {"abc", false, true},   {"1", false, true},
        {"", true, true},        {"", false, false},     {" false", false, true}, {"falsey", false, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::BoolParse(c.text, c.def), c.expect) << '"' << c.text << '"';

    EXPECT_EQ(Util::BoolsParse("1,0,,False,x", ','), (std::vector<bool>{true, false, false, false, true}));
    // Empty text still gives one element here, while the number lists below come back empty.
    EXPECT_EQ(Util::BoolsParse("", ','), std::vector<bool>{false});
}

TEST(Util, NumberCellsGiveTheDefaultAndLogOnlyWhenMalformed) {
    LogCapture log;
    EXPECT_EQ(Util::IntParse("12a", 7), 7);
    EXPECT_EQ(log.Errors("int.TryParse Error! str:12a"), 1u);

    // The default is -1 in every row, so an expected -1 means the text was refused. 2147483648 is
    // one above the int maximum and still fits the other two types.
    struct Case {
        const char* text;
        int32_t i;
        float f;
        int64_t l;
        bool malformed;
    } cases[] = {
        {"", -1, -1.0f, -1, false},
        {" 42 ", 42, 42.0f, 42, false},
        {"-0", 0, -0.0f, 0, false},
        {"2147483648", -1, 2147483648.0f, 2147483648LL, false},  // too large for int only
        {"1.5", -1, 1.5f, -1, false},
        {"1,000.25", -1, 1000.25f, -1, false},
        {"1e3", -1, 1000.0f, -1, false},
        {"abc", -1, -1.0f, -1, true},
        {"1e39", -1, -1.0f, -1, true},  // a float overflow is malformed
    };
    for (const auto& c : cases) {
        // Clearing per row keeps the error counts of one cell out of the next.
        log.Clear();
        EXPECT_EQ(Util::IntParse(c.text, -1), c.i) << c.text;
        // This compares with ==, so the "-0" row passes for either sign of zero.
        EXPECT_EQ(Util::FloatParse(c.text, -1), c.f) << c.text;
        EXPECT_EQ(Util::LongParse(c.text, -1), c.l) << c.text;
        if (c.malformed) {
            EXPECT_EQ(log.Errors(std::string("float.TryParse Error! str : ") + c.text), 1u);
            EXPECT_EQ(log.Errors(std::string("long.TryParse Error! str : ") + c.text), 1u);
        }
        if (std::string(c.text).empty()) {
            EXPECT_EQ(log.count(), 0u);
        }
    }

    // Braces in a cell are text, not a format.
    log.Clear();
    EXPECT_EQ(Util::FloatParse("{0}", 3.0f), 3.0f);
    EXPECT_EQ(log.Errors("float.TryParse Error! str : {0}"), 1u);
}

TEST(Util, NumberLists) {
    LogCapture log;
    EXPECT_TRUE(Util::IntsParse("", ',').empty());
    EXPECT_TRUE(Util::FloatsParse("", ';').empty());
    // Empty pieces count as 0, also the one after the last comma, so this line gives four values.
    EXPECT_EQ(Util::IntsParse("1,,-3,", ','), (std::vector<int32_t>{1, 0, -3, 0}));
    EXPECT_EQ(log.count(), 0u);  // empty pieces are silent
    // A malformed piece becomes 0 in its place, so later values keep their index.
    EXPECT_EQ(Util::FloatsParse("0.5;x;2", ';'), (std::vector<float>{0.5f, 0.0f, 2.0f}));
    EXPECT_EQ(log.Errors("float.TryParse Error! str : x"), 1u);
}

// One empty field at the end is dropped: "a,b," gives two fields and "," a single empty one. A
// backslash followed by n becomes a line break.
TEST(Util, Split) {
    struct Case {
        const char* line;
        Fields expect;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {",", {""}},
        {",,", {"", ""}},
        {"one", {"one"}},
        {"x\\ny,\\n,\\\\n", {"x\ny", "\n", "\\\n"}},
        {"a\\,n", {"a\\", "n"}},  // the backslash and the n must be in one field
        {"\"a,b\"", {"\"a", "b\""}},  // no quoting
    };
    // Starts with old content and is reused for each row, so Split must replace the fields, not
    // append to them.
    Fields out{"stale"};
    for (const auto& c : cases) {
        EXPECT_TRUE(Util::Split(c.line, out, ','));
        EXPECT_EQ(out, c.expect) << c.line;
    }
    EXPECT_FALSE(Util::Split("", out, ','));
    EXPECT_TRUE(out.empty());
}

TEST(Util, WriteJoinsRowsWithoutQuoting) {
    // The comma inside "b,c" is written as it is, so the row would split into three fields. An
    // empty row still gives its line break.
    EXPECT_EQ(Util::Write({{"a", "b,c"}, {}, {"d"}}, ','), "a,b,c\n\nd\n");
    EXPECT_EQ(Util::Write({}, ','), "");
}

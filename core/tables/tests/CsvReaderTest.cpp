/*
 * Pins down how table text turns into rows and typed cells. Short texts go through the line reader
 * and the character reader, and the resulting rows are compared with literal ones. Several tests
 * reuse one reader over a series of loads, so an expectation there depends on the calls before it.
 * LogCapture counts the messages for bad input, while FakeFiles or a temporary folder supplies the
 * files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "FakeFiles.h"
#include "LogCapture.h"
#include "core/tables/CsvLoadKey.h"

using BF::CsvLoadKey;
using BF::CsvReader;
using testsupport::LogCapture;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// A fresh reader for each call keeps the rows of one case out of the next.
Rows ByLines(std::string_view text, char sep) {
    CsvReader r;
    std::istringstream in{std::string(text)};
    r.Load(in, sep, false);
    return r.m_dataList;
}

Rows ByChars(std::string_view text, char sep) {
    CsvReader r;
    r.LoadByChars(std::span<const char>(text), int(text.size()), sep, false);
    return r.m_dataList;
}

TEST(CsvReader, LineReaderAgainstCharacterReader) {
    struct Case {
        const char* name;
        std::string_view text;
        char sep;
        Rows byLines;
        // Differs from byLines in three cases: the character reader keeps the line feed inside a
        // quoted field, keeps a // line as a row, and gives no row for an empty line where the
        // line reader gives an empty row.
        Rows byChars;
    } cases[] = {
        {"trailing separator", "a\tb\t", '\t', {{"a", "b"}}, {{"a", "b"}}},
        {"leading separator", "\ta", '\t', {{"", "a"}}, {{"", "a"}}},
        {"inner empty field", "a,,b", ',', {{"a", "", "b"}}, {{"a", "", "b"}}},
        {"quote joins lines", "x,\"y\nz", ',', {{"x", "\"yz"}}, {{"x", "\"y\nz"}}},
        {"quoted separator splits", "\"a,b\",c\n", ',', {{"\"a", "b\"", "c"}}, {{"\"a", "b\"", "c"}}},
        {"line feed escapes", "a\\nb\t\\n", '\t', {{"a\nb", "\n"}}, {{"a\nb", "\n"}}},
        {"comments", "//comment\n/x", ',', {{"/x"}}, {{"//comment"}, {"/x"}}},
        {"empty line", "a\n\nb\n", ',', {{"a"}, {}, {"b"}}, {{"a"}, {"b"}}},
        {"line ends", "a\r\nb\rc\n", ',', {{"a"}, {"b"}, {"c"}}, {{"a"}, {"b"}, {"c"}}},
        {"nothing", "", ',', {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByLines(c.text, c.sep), c.byLines) << c.name;
        EXPECT_EQ(ByChars(c.text, c.sep), c.byChars) << c.name;
    }
}

TEST(CsvReader, UnclosedQuoteKeepsTheRestAsOneRowAndIsLogged) {
    LogCapture log;
    // The open quote pulls the next line into the field without its line feed, yet the comma still
    // splits, so "b and c,d become "bc and d.
    EXPECT_EQ(ByLines("a\n\"b\nc,d\n", ','), (Rows{{"a"}, {"\"bc", "d"}}));
    // While the quote is open, line feeds count as field text, so even the final one stays, at the
    // end of d.
    EXPECT_EQ(ByChars("a\n\"b\nc,d\n", ','), (Rows{{"a"}, {"\"b\nc", "d\n"}}));
    EXPECT_EQ(log.Errors("quote not closed"), 2u);
}

TEST(CsvReader, ReadersAddOrReplace) {
    CsvReader r;
    r.LoadByText("a\nb", ',', false);
    r.LoadByText("c", ',', true);
    EXPECT_EQ(r.YCount(), 3);
    const std::string_view abc = "abcdef", xy = "x,y";
    // The length 2 takes just ab from the six characters, and with append false the three earlier
    // rows go.
    r.LoadByChars(abc, 2, ',', false);
    EXPECT_EQ(r.m_dataList, (Rows{{"ab"}}));
    r.LoadByChars(xy, -1, ',', true);
    // An empty span leaves the table as it is, even with append false. The throwing call after it
    // changes nothing either, which the next comparison covers for both.
    r.LoadByChars({}, 4, ',', false);
    EXPECT_THROW(r.LoadByChars(xy, 4, ',', false), std::out_of_range);
    EXPECT_EQ(r.m_dataList, (Rows{{"ab"}, {"x", "y"}}));
    EXPECT_EQ(r.GetXCount(1), 2);
    // The index just past the last row counts as zero columns, while getList throws for the same
    // index.
    EXPECT_EQ(r.GetXCount(2), 0);
    EXPECT_THROW(r.GetXCount(-1), std::out_of_range);
    EXPECT_THROW(r.getList(2), std::out_of_range);
    // The three leading bytes are dropped on load, so the first cell is exactly k1. The last hex
    // escape ends before k only because k is no hex digit; a letter from a to f there would be
    // read as part of it.
    const std::string bom = "\xEF\xBB\xBFk1,k2";
    rt::MemoryStream s{std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bom.data()), bom.size())};
    r.LoadStream(s, ',', false);
    EXPECT_EQ(r.m_dataList, (Rows{{"k1", "k2"}}));
}

TEST(CsvReader, ForEachGoesOnAfterARaisingRow) {
    LogCapture log;
    CsvReader r;
    r.LoadByText("a\nb\nc\nd", ',', false);
    std::vector<int> seen;
    r.ForEach(1, [&](int i, const CsvReader::Row& row) {
        seen.push_back(i);
        if (row[0] == "b") throw std::runtime_error("row b");
    });
    r.ForEach(0, 2, [&](int i, const CsvReader::Row&) { seen.push_back(i * 10); });
    // Row 1 is recorded before it throws, and rows 2 and 3 still follow. The second walk covers
    // rows 0 and 1 and adds 0 and 10.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 10}));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "row b"), 1u);
}

TEST(CsvReader, LocalFilesFromDataThenTheWorkFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("csv_work_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before LoadFile opens the file.
    std::ofstream(dir / "t.csv") << "\xEF\xBB\xBFid\tname\n1\t\"x\ny\"\n";
    LogCapture log;
    CsvReader r((dir).string());
    ASSERT_TRUE(r.LoadFile("t.csv", '\t', false));
    EXPECT_EQ(r.filename, (dir / "t.csv").string());
    EXPECT_EQ(r.m_dataList, (Rows{{"id", "name"}, {"1", "\"xy\""}}));
    EXPECT_FALSE(r.LoadFile("none.csv", '\t', false));
    EXPECT_EQ(log.Errors("file:none.csv not find!"), 1u);
    EXPECT_EQ(r.YCount(), 2) << "a missing file leaves the table";
    fs::remove_all(dir);
}

TEST(CsvLoadKey, KeysCellsAndResourceFiles) {
    tablestest::FakeFiles files;
    files.Data("Items.csv", std::string_view("id\tname\tid\t\tlist\n7\tsword\t\t\t1|2||3\nx\t\t2.5\tyes\t\n"));
    LogCapture log;
    CsvLoadKey t;
    ASSERT_TRUE(t.LoadFile("Items.csv", '\t', false));
    EXPECT_TRUE(files.AllClosed());
    t.generateKey(0);
    EXPECT_EQ(log.Errors("Key:id Repeat!"), 1u);
    // The first column with a repeated name wins: id stands in columns 0 and 2 and resolves to 0.
    EXPECT_EQ(t.GetIndex("id"), 0);
    EXPECT_EQ(t.GetIndex("list"), 4);
    EXPECT_EQ(t.TryIndex("absent"), -1);
    EXPECT_EQ(t.GetIndex("absent"), -1);
    // Both lookups of the absent key gave -1, but the message is there once, so TryIndex does not
    // log it.
    EXPECT_EQ(log.Errors("file:Items.csv key:absent not fild!"), 1u);

    EXPECT_EQ(t.getStr(1, 1), "sword");
    for (auto [y, x] : {std::pair{-1, 0}, {0, 99}, {0, -1}, {99, 0}}) EXPECT_EQ(t.getStr(y, x), "") << y << "," << x;
    EXPECT_EQ(t.getInt(1, 0, -1), 7);
    EXPECT_EQ(t.getInt(2, 0, -1), -1);
    EXPECT_EQ(log.Errors("int.TryParse Error! str:x"), 1u);
    EXPECT_EQ(t.getFloat(2, 2, 0), 2.5f);
    // A cell outside the table yields the caller's default, here 5.
    EXPECT_EQ(t.getLong(9, 9, 5), 5);
    EXPECT_TRUE(t.getBool(2, 3, false));
    EXPECT_EQ(t.getStrs(1, 4, '|'), (std::vector<std::string>{"1", "2", "", "3"}));
    // An empty cell splits into no pieces at all, not into one empty piece.
    EXPECT_TRUE(t.getStrs(1, 3, '|').empty());
    // The empty piece between the two bars becomes 0 and is not dropped, so the 3 keeps its
    // position.
    EXPECT_EQ(t.getInts(1, 4, '|'), (std::vector<int32_t>{1, 2, 0, 3}));
    EXPECT_EQ(t.getFloats(1, 4, '|').size(), 4u);
    EXPECT_EQ(t.getBools(1, 4, '|'), (std::vector<bool>{true, true, false, true}));

    // A reload keeps the key map, so a new key row repeats the old keys.
    log.Clear();
    ASSERT_TRUE(t.LoadFile("Items.csv", '\t', false));
    EXPECT_EQ(t.YCount(), 3);
    EXPECT_EQ(t.GetIndex("name"), 1);
    t.generateKey(0);
    // The empty cell of the key row adds no message on this second pass, so an empty name is not
    // kept as a key.
    EXPECT_EQ(log.Errors("Repeat!"), 4u);  // id twice, name, list
    EXPECT_THROW(t.generateKey(3), std::out_of_range);

    EXPECT_FALSE(t.LoadFile("Missing.csv", '\t', false));
    EXPECT_EQ(log.Errors("file:Missing.csv not find!"), 1u);
    CsvLoadKey empty;
    empty.generateKey(5);  // no rows: nothing
    EXPECT_TRUE(empty.KeyToIndexList.empty());
}

}  // namespace

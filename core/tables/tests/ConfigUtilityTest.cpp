/*
 * Exercises ConfigUtility and its helpers at two levels. Whole-file tests store bytes whose first
 * one is a format flag, run ConfigUtility::Init through LoadWith, and then check the values read,
 * the log, the completion callbacks and that the streams were closed. Cell tests skip the file and
 * call the readers directly on a Payload, where the order of the writes must match the order of
 * the reads. The hooks of ConfigUtility are static, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeFiles.h"
#include "LogCapture.h"
#include "SheetFixture.h"
#include "core/tables/ConfigUtility.h"
#include "runtime/Format.h"

using BF::ConfigHelper;
using BF::ConfigString;
using BF::ConfigUtility;
using sheetfixture::PayloadWriter;
using testsupport::LogCapture;

namespace {

class ConfigFile : public ::testing::Test {
protected:
    // Static hooks outlive a test, so one left installed would run during the next test's load.
    void SetUp() override {
        ConfigUtility::OnLoadAllEnd = nullptr;
        ConfigUtility::OnLoadAllEndEnd = nullptr;
        ConfigUtility::ToStream = nullptr;
        ConfigUtility::isReview = false;
        ConfigUtility::formulaReader = nullptr;
        ConfigUtility::paramFormulaReader = nullptr;
    }
    // The hooks often capture a test's locals by reference; clearing them here keeps such a
    // callback from being called after those locals are gone.
    void TearDown() override { SetUp(); }

    void File(std::vector<uint8_t> bytes) { files.Data(ConfigUtility::kFileName, std::move(bytes)); }
    // Loads the file, giving the table reader's view of the payload.
    void LoadWith(const std::function<void(rt::BinaryReader&)>& reader) { ConfigUtility::Init(reader); }

    // A new fixture object is built for each test, so stored files and log entries do not carry
    // over.
    tablestest::FakeFiles files;
    LogCapture log;
};

// A reader over the bytes of a payload, outside any file.
struct Payload {
    // The reader is built on the stream, so stream has to stay declared before reader: members are
    // initialised in declaration order.
    explicit Payload(std::vector<uint8_t> bytes) : stream(std::span<const uint8_t>(bytes)), reader(stream) {}
    rt::MemoryStream stream;
    rt::BinaryReader reader;
};

TEST_F(ConfigFile, PlainAndGzipFilesGiveTheSameTables) {
    const sheetfixture::Sheet sheet = sheetfixture::MakeSheet(12);
    const auto payload = sheetfixture::WritePayload(sheet);
    sheetfixture::Sheet read[2];
    // The flag is both the format byte, 0 for plain and 1 for gzip, and the index of the result,
    // so both loads can be compared with the one source sheet.
    for (uint8_t flag : {0, 1}) {
        File(sheetfixture::WithFlag(flag, payload));
        LoadWith([&](rt::BinaryReader& r) { sheetfixture::ReadSheet(r, read[flag]); });
        EXPECT_TRUE(files.AllClosed()) << int(flag);
        EXPECT_FALSE(ConfigString::Texts) << "the pool is dropped after the tables";
    }
    // The streamed message is evaluated only when the check fails, so entries()[0] is not touched
    // while the log is empty.
    EXPECT_EQ(log.count(), 0u) << log.entries()[0].text;
    EXPECT_EQ(read[0], sheet);
    EXPECT_EQ(read[1], sheet);
}

TEST_F(ConfigFile, CountZeroGivesTheSharedEmptyArray) {
    PayloadWriter p;
    // Ten zero counts serve two rounds of five readers, each of which consumes one count.
    for (int i = 0; i < 10; ++i) p.UInt(0);
    Payload in(p.bytes());
    auto& r = in.reader;
    auto sint = [](rt::BinaryReader& b) { return ::BinaryWRExtensions::ReadSInt32(b); };
    for (int i = 0; i < 2; ++i) {
        // Compares addresses, not contents: an equal but separately allocated empty array would
        // fail.
        EXPECT_EQ(ConfigUtility::ReadInts(r).get(), &BF::ArrayEmpty<int32_t>::Get());
        EXPECT_EQ(ConfigUtility::ReadFloats(r).get(), &BF::ArrayEmpty<float>::Get());
        EXPECT_EQ(ConfigString::ReadIndexStrings(r).get(), &BF::ArrayEmpty<std::string>::Get());
        EXPECT_EQ((ConfigHelper::ReadAnyType<engine::Vector2>(r, &ConfigUtility::ReadVector2).get()),
                  &BF::ArrayEmpty<engine::Vector2>::Get());
        const auto* empty = &ConfigHelper::EmptyDictionary<int, int>::Empty();
        EXPECT_EQ((ConfigHelper::ReaderDictionary<int, int>(r, sint, sint).get()), empty);
    }
}

TEST_F(ConfigFile, FailingListElementEndsTheListAndTheLoadCompletes) {
    PayloadWriter p;
    p.UInt(3);
    p.Text("1_2");
    p.Text("oops");  // one part: too few for a vector
    p.Text("3_4");
    // Stands for the cell after the list; the load is abandoned before anything gets to read it.
    p.UInt(77);
    File(sheetfixture::WithFlag(0, p.bytes()));
    int ends = 0;
    // The two callbacks add 1 and 10, so the expected 11 shows that each ran once.
    ConfigUtility::OnLoadAllEnd = [&] { ++ends; };
    ConfigUtility::OnLoadAllEndEnd = [&] { ends += 10; };
    bool after = false;
    LoadWith([&](rt::BinaryReader& r) {
        ConfigHelper::ReadAnyType<engine::Vector2>(r, &ConfigUtility::ReadVector2);
        after = true;  // not reached: the cells after the bad one are out of step
    });
    EXPECT_FALSE(after);
    // The failure leaves two entries: an error naming the element type and the exception itself.
    EXPECT_EQ(log.Errors("type:Vector2 Read Error!"), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_EQ(ends, 11);
    EXPECT_TRUE(files.AllClosed());
}

TEST_F(ConfigFile, VectorTexts) {
    struct Case {
        const char* text;
        float x, y;
    } cases[] = {{"", 0, 0}, {"1.5_2", 1.5f, 2}, {"-3_0.25_9", -3, 0.25f}};
    // Empty text means zero, and parts beyond the second are ignored, so -3_0.25_9 gives -3 and
    // 0.25. The values are exact in binary, which allows EXPECT_EQ on floats.
    for (const auto& c : cases) {
        PayloadWriter p;
        p.Text(c.text);
        Payload in(p.bytes());
        const engine::Vector2 v = ConfigUtility::ReadVector2(in.reader);
        EXPECT_EQ(v.x, c.x) << c.text;
        EXPECT_EQ(v.y, c.y) << c.text;
    }
    PayloadWriter p;
    p.Text("");
    p.Text("1_2_3");
    p.Text("1_2");
    p.Text("1");
    p.Text("a_2");
    Payload in(p.bytes());
    const engine::Vector3 zero = ConfigUtility::ReadVector3(in.reader);
    EXPECT_EQ(zero.x + zero.y + zero.z, 0);
    const engine::Vector3 v = ConfigUtility::ReadVector3(in.reader);
    EXPECT_EQ(v.z, 3);
    // "1_2" has too few parts for a Vector3. The text is consumed before the exception, so the
    // next read starts at "1", which is too short for a Vector2, and the last one at "a_2", which
    // has enough parts but no number in the first.
    EXPECT_THROW(ConfigUtility::ReadVector3(in.reader), std::out_of_range);
    EXPECT_THROW(ConfigUtility::ReadVector2(in.reader), std::out_of_range);
    EXPECT_THROW(ConfigUtility::ReadVector2(in.reader), rt::FormatError);
}

// Characters other than 1 to 9 give 0, so a result of 0 does not tell '0' from a non-digit.
TEST(ConfigUtilityToInt, DigitsOneToNineOnly) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'1', 1}, {'5', 5}, {'9', 9}, {'a', 0}, {' ', 0}, {'-', 0}};
    for (auto [c, v] : cases) EXPECT_EQ(ConfigUtility::ToInt(c), v) << c;
}

TEST_F(ConfigFile, CompletionCallbacksAreOneShot) {
    File(sheetfixture::WithFlag(0, {}));
    int first = 0, second = 0;
    // The callback installs itself again while it runs. This holds only if the load takes the hook
    // out before calling it; clearing it afterwards would erase the new one.
    std::function<void()> again = [&] {
        ++first;
        ConfigUtility::OnLoadAllEnd = again;  // waits for the next load
    };
    ConfigUtility::OnLoadAllEnd = again;
    ConfigUtility::OnLoadAllEndEnd = [&] { ++second; };
    LoadWith({});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The reinstalled hook is waiting for the next load, while the other one was used up.
    EXPECT_TRUE(ConfigUtility::OnLoadAllEnd);
    EXPECT_FALSE(ConfigUtility::OnLoadAllEndEnd);
    LoadWith({});
    EXPECT_EQ(first, 2);
    // Stays at 1 because nothing installed OnLoadAllEndEnd again before the second load.
    EXPECT_EQ(second, 1);
}

TEST_F(ConfigFile, RaisingTableReaderStillClosesAndCompletes) {
    File(sheetfixture::WithFlag(1, {1, 2, 3}));
    std::vector<std::string> order;
    // Records the stream state at the moment of the call, which shows that closing comes before
    // the callbacks. It then raises, to show that OnLoadAllEndEnd runs all the same.
    ConfigUtility::OnLoadAllEnd = [&] {
        order.push_back(files.AllClosed() ? "end:closed" : "end:open");
        throw std::runtime_error("end fails");
    };
    ConfigUtility::OnLoadAllEndEnd = [&] { order.push_back("endend"); };
    LoadWith([&](rt::BinaryReader&) { throw std::runtime_error("table fails"); });
    EXPECT_EQ(order, (std::vector<std::string>{"end:closed", "endend"}));
    EXPECT_TRUE(log.Contains("table fails"));
    EXPECT_TRUE(log.Contains("end fails"));
}

TEST_F(ConfigFile, ReviewModeTakesTheBuiltInFile) {
    // The two files differ in one byte, 5 against 9, so the value read tells which of them was
    // opened.
    File(sheetfixture::WithFlag(0, {5}));
    files.Builtin(ConfigUtility::kFileName, sheetfixture::WithFlag(0, {9}));
    int seen = -1;
    auto reader = [&](rt::BinaryReader& r) { seen = r.ReadByte(); };
    LoadWith(reader);
    EXPECT_EQ(seen, 5);
    ConfigUtility::isReview = true;
    LoadWith(reader);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "审核环境下，配置表数据在StreamingAsset中!"), 1u);
}

TEST_F(ConfigFile, OtherFlagsGoThroughTheDecoder) {
    // 7 is neither the plain nor the gzip flag, so the load turns to ToStream.
    File({7, 0xAA, 0xBB});
    int flagSeen = -1;
    ConfigUtility::ToStream = [&](int flag, rt::Ref<rt::Stream> s) -> rt::Ref<rt::Stream> {
        flagSeen = flag;
        // The decoder gets the stream with the flag byte already taken off: only 0xAA and 0xBB
        // remain, and inverting them gives 0x55 and 0x44.
        auto rest = s->ReadToEnd();
        for (auto& b : rest) b ^= 0xFF;
        s->Close();
        return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(rest));
    };
    std::vector<uint8_t> got;
    // Asks for more than there is; at the end of the stream ReadBytes returns the two bytes left.
    LoadWith([&](rt::BinaryReader& r) { got = r.ReadBytes(10); });
    EXPECT_EQ(flagSeen, 7);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x55, 0x44}));

    // A decoder that raises: logged with the file's name, nothing else runs.
    ConfigUtility::ToStream = [](int, rt::Ref<rt::Stream>) -> rt::Ref<rt::Stream> {
        throw std::runtime_error("no key for flag 7");
    };
    bool ran = false, ended = false;
    ConfigUtility::OnLoadAllEnd = [&] { ended = true; };
    LoadWith([&](rt::BinaryReader&) { ran = true; });
    EXPECT_FALSE(ran);
    // The completion callback belongs to loads that got as far as the table reader; a failure
    // while opening skips it.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(files.AllClosed());
    EXPECT_EQ(log.Count(engine::LogType::Exception, "no key for flag 7"), 1u);
    EXPECT_EQ(log.Errors("AllConfig.bytes"), 1u);
}

// Damaged and missing files: a logged error, never a read out of bounds.
TEST_F(ConfigFile, BadFilesAreLoggedAndNothingElseRuns) {
    using Reader = std::function<void(rt::BinaryReader&)>;
    const Reader ints = [](rt::BinaryReader& r) { ConfigUtility::ReadInts(r); };
    const Reader floats = [](rt::BinaryReader& r) { ConfigUtility::ReadFloats(r); };
    // The pool has to be read first, since ReadIndexString takes a number that refers to one of
    // its texts.
    const Reader pooled = [](rt::BinaryReader& r) {
        ConfigString::InitBinary(r);
        ConfigString::ReadIndexString(r);
    };
    const Reader sheet = [](rt::BinaryReader& r) {
        sheetfixture::Sheet s;
        sheetfixture::ReadSheet(r, s);
    };
    struct Case {
        const char* name;
        bool present;
        std::vector<uint8_t> bytes;
        Reader reader;
        const char* logged;
        bool completes;  // the reader and callbacks run (the error arises inside the tables)
    };
    PayloadWriter hugeInts, hugePool, hugeFloats, badIndex, badVarint;
    // Claims almost 2^32 elements with a single one behind it. The same bits are -16 as a signed
    // int, so the count must survive neither as a huge allocation nor as a negative size.
    hugeInts.UInt(0xFFFFFFF0u);
    hugeInts.UInt(1);
    // A pool of 2^30 texts with no text following.
    hugePool.UInt(1u << 30);
    // Promises three floats, 12 bytes, but holds one, 4 bytes.
    hugeFloats.UInt(3);
    hugeFloats.Float(1);
    // A pool of one text, then the index 5, where only 0 is valid.
    badIndex.UInt(1);
    badIndex.Text("a");
    badIndex.UInt(5);
    for (int i = 0; i < 10; ++i) badVarint.w.Write(0xFF);
    auto gzipCut = sheetfixture::WithFlag(1, sheetfixture::WritePayload(sheetfixture::MakeSheet(30)));
    // Keeps the flag and the gzip header but cuts the data in half, so the error comes up while
    // inflating, with the table reader already running.
    gzipCut.resize(gzipCut.size() / 2);
    const Case cases[] = {
        {"missing", false, {}, ints, "配置表加载失败，没有查找到配置表数据!", false},
        {"empty", true, {}, ints, "AllConfig.bytes: the file is empty!", false},
        {"flag without decoder", true, {9, 1, 2}, ints, "AllConfig.bytes: unknown format flag 9", false},
        {"int count past the end", true, sheetfixture::WithFlag(0, hugeInts.bytes()), ints, "Unable to read beyond", true},
        {"pool count past the end", true, sheetfixture::WithFlag(0, hugePool.bytes()), pooled, "Unable to read beyond", true},
        {"float count past the end", true, sheetfixture::WithFlag(0, hugeFloats.bytes()), floats, "Unable to read beyond", true},
        {"gzip count past the end", true, sheetfixture::WithFlag(1, hugeInts.bytes()), ints, "Unable to read beyond", true},
        {"gzip pool past the end", true, sheetfixture::WithFlag(1, hugePool.bytes()), pooled, "Unable to read beyond", true},
        {"pool index outside", true, sheetfixture::WithFlag(0, badIndex.bytes()), pooled, "outside the bounds", true},
        {"bad varint", true, sheetfixture::WithFlag(0, badVarint.bytes()), ints, "Format_Bad7BitInt32", true},
        {"gzip cut short", true, gzipCut, sheet, "gzip", true},
        {"gzip garbage", true, {1, 0x1f, 0x8b, 8, 0, 9, 9, 9, 9}, sheet, "gzip", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's log, and an entry from the case before could satisfy this
        // one.
        log.Clear();
        if (c.present) File(c.bytes);
        else files.Remove(ConfigUtility::kFileName);
        bool ran = false, ended = false;
        ConfigUtility::OnLoadAllEnd = [&] { ended = true; };
        LoadWith([&](rt::BinaryReader& r) {
            ran = true;
            c.reader(r);
        });
        // The pool is static, and a case may raise after filling it; this keeps it from reaching
        // the next case.
        ConfigString::EndBinary();
        EXPECT_TRUE(log.Contains(c.logged)) << (log.count() ? log.entries().back().text : "nothing logged");
        // Errors in finding or opening the file stop before the reader; errors inside the tables
        // are met after it started, and the load still completes.
        EXPECT_EQ(ran, c.completes);
        EXPECT_EQ(ended, c.completes);
        EXPECT_TRUE(files.AllClosed());
        // The message for a missing file is a general one, so the name is expected only where a
        // file was stored.
        if (c.present) {
            EXPECT_GE(log.Errors("AllConfig.bytes"), 1u) << "the file is named";
        }
    }
}

TEST_F(ConfigFile, DictionaryCellsSkipRepeatedKeys) {
    PayloadWriter p;
    p.UInt(3);
    // Writes the pairs 4:41, 4:41 and 5:51. The repeated pair's value has to be consumed as well,
    // or the key 5 would be read out of step.
    for (int k : {4, 4, 5}) {
        p.SInt(k);
        p.SInt(k * 10 + 1);
    }
    Payload in(p.bytes());
    // The reader takes plain functions for key and value, so one lambda serves both.
    auto sint = [](rt::BinaryReader& r) { return ::BinaryWRExtensions::ReadSInt32(r); };
    const auto d = ConfigHelper::ReaderDictionary<int32_t, int32_t>(in.reader, sint, sint);
    EXPECT_EQ(*d, (BF::ConfigDictionary<int32_t, int32_t>{{{4, 41}, {5, 51}}}));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "Key: 4"), 1u);
    EXPECT_TRUE(log.Errors("Dictionary`2[[System.Int32"));
}

TEST_F(ConfigFile, NullableCells) {
    PayloadWriter p;
    // A flag comes before each value, and a false flag has no value after it: three writes make
    // two cells, null and -9.
    p.Bool(false);
    p.Bool(true);
    p.SInt(-9);
    Payload in(p.bytes());
    auto sint = [](rt::BinaryReader& r) { return ::BinaryWRExtensions::ReadSInt32(r); };
    EXPECT_FALSE(ConfigHelper::ReadNull<int32_t>(in.reader, sint));
    EXPECT_EQ(ConfigHelper::ReadNull<int32_t>(in.reader, sint), -9);
}

TEST_F(ConfigFile, FormulaCellsGoToTheInstalledReader) {
    PayloadWriter p;
    p.Text("a+1");
    p.Text("{\"x\":b*2}");
    p.Text("c");
    p.UInt(42);
    Payload in(p.bytes());
    std::vector<std::string> seen;
    // The two readers return different numbers, 1 and 2, so the results show which one was given
    // the cell; seen records the raw texts in order.
    ConfigUtility::formulaReader = [&](const std::string& t) {
        seen.push_back(t);
        return rt::Object(int32_t(1));
    };
    ConfigUtility::paramFormulaReader = [&](const std::string& t) {
        seen.push_back(t);
        return rt::Object(int32_t(2));
    };
    EXPECT_EQ(ConfigUtility::ReadFormula(in.reader).As<int32_t>(), 1);
    EXPECT_EQ(ConfigUtility::ReadParamFormula(in.reader).As<int32_t>(), 2);
    // With no reader installed the cell gives a null object and logs its text, but does not raise.
    ConfigUtility::formulaReader = nullptr;
    EXPECT_TRUE(ConfigUtility::ReadFormula(in.reader).IsNull());
    EXPECT_EQ(log.Errors("formula cell without a reader: c"), 1u);
    EXPECT_EQ(::BinaryWRExtensions::Read7BitEncodedUInt(in.reader), 42u) << "the cell's text is consumed";
    // "c" is absent because no reader was installed when that cell was read.
    EXPECT_EQ(seen, (std::vector<std::string>{"a+1", "{\"x\":b*2}"}));
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LangFiles.h"
#include "LogCapture.h"
#include "core/lang/Lang.h"
#include "core/lang/LangFactory.h"
#include "core/lang/LangText.h"
#include "core/lang/Multilingual.h"
#include "runtime/FileStream.h"
#include "runtime/TypeErrors.h"

namespace {

using namespace langtest;
using BF::Multilingual;

// n = 2, offsets 0 and 4, then 03 'a' 'b' 'c' 02 'h' 'i'.
const std::vector<uint8_t> kAbcHi = {0x02, 0x00, 0x04, 0x03, 0x61, 0x62, 0x63, 0x02, 0x68, 0x69};

class MultilingualCells : public ::testing::Test {
protected:
    MultilingualCells() {
        BF::Lang::SetLang(BF::Lang::defaultLang());
        Multilingual::ReleaseAll();
    }
    ~MultilingualCells() override { Multilingual::ReleaseAll(); }
    DataFilesScope files;
};

TEST_F(MultilingualCells, TextsReadInEitherOrderAndCached) {
    for (bool hiFirst : {true, false}) {
        DataFiles::Get().files["Language/0/Language.bytes"] = kAbcHi;
        DataFiles::Get().opened.clear();
        Multilingual::InitBinary("");
        ASSERT_EQ(DataFiles::Get().opened.size(), 1u);
        auto& stream = *DataFiles::Get().opened[0];
        if (hiFirst) {
            EXPECT_EQ(Multilingual(1).text(), "hi");
            EXPECT_EQ(Multilingual(0).text(), "abc");
        } else {
            EXPECT_EQ(Multilingual(0).text(), "abc");
            EXPECT_EQ(Multilingual(1).text(), "hi");
        }
        const int reads = stream.reads;
        EXPECT_EQ(Multilingual(0).text(), "abc");
        EXPECT_EQ(rt::Format("[{0}]", Multilingual(1)), "[hi]");
        EXPECT_EQ(stream.reads, reads);
        EXPECT_FALSE(stream.IsClosed());  // kept open for the texts not read yet
    }
    EXPECT_EQ(DataFiles::Get().asked.back(), "Language/0/Language.bytes");
    EXPECT_THROW(Multilingual(2).text(), rt::IndexOutOfRangeException);
    EXPECT_THROW(Multilingual(-1).text(), rt::IndexOutOfRangeException);
}

TEST_F(MultilingualCells, NoFileLoadedIsARangeError) {
    EXPECT_EQ(Multilingual::sStringIndex(), nullptr);
    EXPECT_THROW(Multilingual(0).text(), rt::IndexOutOfRangeException);
}

TEST_F(MultilingualCells, MissingOrDamagedFileKeepsTheTextsInUse) {
    DataFiles::Get().files["a.bytes"] = kAbcHi;
    Multilingual::InitBinary("a.bytes");
    ASSERT_EQ(Multilingual(0).text(), "abc");

    testsupport::LogCapture log;
    Multilingual::InitBinary("missing.bytes");
    EXPECT_EQ(log.Errors("missing.bytes 查找失败!"), 1u);
    EXPECT_EQ(Multilingual(1).text(), "hi");

    const std::vector<std::vector<uint8_t>> damaged = {
        {},                             // empty
        {0x05, 0x00, 0x01},             // count larger than the file
        {0x80, 0x80},                   // count cut short
        {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},  // negative count
        {0x03, 0x00, 0x80},             // offsets cut short
    };
    for (const auto& bytes : damaged) {
        DataFiles::Get().files["bad.bytes"] = bytes;
        DataFiles::Get().opened.clear();
        log.Clear();
        Multilingual::InitBinary("bad.bytes");
        EXPECT_EQ(log.Count(engine::LogType::Exception, "bad.bytes"), 1u) << bytes.size();
        ASSERT_EQ(DataFiles::Get().opened.size(), 1u);
        EXPECT_TRUE(DataFiles::Get().opened[0]->IsClosed());
        EXPECT_EQ(Multilingual(1).text(), "hi");
        EXPECT_EQ(Multilingual::sStringIndex()->count(), 2);
    }
}

// A file that cannot be opened (the data-file slot raises) counts as a
// missing one, for the string file and for a language's table alike.
TEST_F(MultilingualCells, UnopenableFileIsLoggedLikeAMissingOne) {
    DataFiles::Get().files["a.bytes"] = kAbcHi;
    Multilingual::InitBinary("a.bytes");
    BF::ResourceFiles::Slots slots = BF::ResourceFiles::Current();
    slots.textLoadGetStream = [](const std::string&) -> rt::Ref<rt::Stream> {
        throw rt::IOException("permission denied");
    };
    BF::ResourceFiles::Install(slots);  // the fixture puts its own slots back
    testsupport::LogCapture log;
    Multilingual::InitBinary("b.bytes");
    EXPECT_EQ(log.Errors("b.bytes 查找失败!"), 1u);
    auto tw = BF::LangFactory::Create(engine::SystemLanguage::ChineseTraditional);
    EXPECT_FALSE(tw->isDone());
    EXPECT_EQ(log.Errors("Language/1/Language_KV.bytes 查找失败!"), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "permission denied"), 2u);
    EXPECT_EQ(Multilingual(0).text(), "abc");
}

// A text whose offset lies past the file, or whose bytes are cut short, is
// logged with the file name and reads as empty, once.
TEST_F(MultilingualCells, BadTextOffsetsReadAsEmpty) {
    // n = 3: "abc" at 0, a text at 40 (past the end), one at 4 cut short.
    DataFiles::Get().files["t.bytes"] = {0x03, 0x00, 0x28, 0x04, 0x03, 0x61, 0x62, 0x63, 0x09, 0x68};
    Multilingual::InitBinary("t.bytes");
    testsupport::LogCapture log;
    EXPECT_EQ(Multilingual(1).text(), "");
    EXPECT_EQ(Multilingual(2).text(), "");
    EXPECT_EQ(Multilingual(1).text(), "");
    EXPECT_EQ(log.Errors("t.bytes: text"), 2u);
    EXPECT_EQ(Multilingual(0).text(), "abc");
}

TEST_F(MultilingualCells, CellsFeedTheCollector) {
    DataFiles::Get().files["c.bytes"] = StringsBytes({"plain", "中文", "“”"});
    Multilingual::InitBinary("c.bytes");
    BF::LangText lt;
    BF::GetLangHelper::UnionWith(lt, {Multilingual(0), Multilingual(2)}, "table");
    EXPECT_TRUE(lt.sets.empty());
    BF::GetLangHelper::UnionWith(lt, {Multilingual(1), Multilingual(0)}, "table");
    Multilingual(1).GetLang(lt, "other");
    ASSERT_EQ(lt.sets.size(), 1u);
    EXPECT_EQ(lt.sets.at("中文"), (std::set<std::string>{"table", "other"}));
}

TEST(Multilingual, CellIndexIsATolerantVarint) {
    // A 64-bit writer's form of -1 (10 bytes) reads as -1; 300 as two bytes.
    rt::MemoryStream s(std::vector<uint8_t>{0xAC, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    rt::BinaryReader r(s);
    EXPECT_EQ(Multilingual::ReaderBinary(r).index, 300);
    EXPECT_EQ(Multilingual::ReaderBinary(r).index, -1);
    EXPECT_THROW(Multilingual::ReaderBinary(r), rt::EndOfStreamException);
}

TEST(Multilingual, ListCellsShareTheEmptyArray) {
    rt::MemoryStream s(std::vector<uint8_t>{0x00, 0x02, 0x05, 0xAC, 0x02, 0x03, 0x01});
    rt::BinaryReader r(s);
    auto empty = Multilingual::ReaderBinarys(r);
    EXPECT_EQ(empty.get(), &BF::ArrayEmpty<Multilingual>::Get());
    auto two = Multilingual::ReaderBinarys(r);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].index, 5);
    EXPECT_EQ((*two)[1].index, 300);
    // A list cut short is logged by the list reader and raised to the table reader.
    testsupport::LogCapture log;
    EXPECT_THROW(Multilingual::ReaderBinarys(r), std::exception);
    EXPECT_EQ(log.Errors("type:Multilingual Read Error!"), 1u);
}

}  // namespace

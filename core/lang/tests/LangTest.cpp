/*
 * Tests the translation tables, the current-language switch, the collector of texts to translate
 * and the saved language choice. Table bytes are built in memory and served by streams that count
 * reads, so a test can show both what was translated and whether the stream was touched again. The
 * current language, the factory hook, the device facts and the chosen language are process-wide,
 * so the two fixtures put them back after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "LangFiles.h"
#include "LogCapture.h"
#include "core/lang/KVLang.h"
#include "core/lang/KVString.h"
#include "core/lang/Lang.h"
#include "core/lang/LangFactory.h"
#include "core/lang/LangText.h"
#include "core/lang/SystemLanguageConfig.h"
#include "engine/files/AppFolders.h"
#include "engine/system/SystemInfo.h"
#include "runtime/Utf16.h"

namespace {

namespace fs = std::filesystem;
using namespace langtest;
using BF::KVString;
using BF::Lang;
using BF::LangFactory;
using engine::SystemLanguage;

// Three texts with one hash: a group record tells them apart by source text.
const std::string kA = "KeyA";
const std::string kB = rt::Utf16ToUtf8(u"\u94ce\u6666\u4e02B");
const std::string kC = rt::Utf16ToUtf8(u"\u763f\u5e6d\u4e05B");

// The caller keeps a typed reference, so it can still look at the read count and the closed state
// after handing the stream to a KVString.
rt::Ref<CountingStream> Stream(std::vector<uint8_t> bytes) { return rt::MakeRef<CountingStream>(std::move(bytes)); }

TEST(KVString, HashOverUtf16UnitsAndTerminator) {
    EXPECT_EQ(KVString::GetHashCode(""), 757602046);
    EXPECT_EQ(KVString::GetHashCode("abc"), 536991770);
    // The three fixture texts really share a hash; texts differing in one
    // unit at any place, in both halves of the word pairs, do not.
    EXPECT_EQ(KVString::GetHashCode(kA), KVString::GetHashCode(kB));
    EXPECT_EQ(KVString::GetHashCode(kA), KVString::GetHashCode(kC));
    for (const std::string base : {"a", "ab", "abcd", "abcde", "abcdefg", "中文测试文本"}) {
        for (size_t i = 0; i < base.size(); ++i) {
            std::string other = base;
            // Flipping the lowest bit of one UTF-8 byte changes one character: "ab" at 0 becomes
            // "`b". A flip that breaks the encoding is skipped, as it gives no text to hash.
            other[i] ^= 1;
            if (!rt::IsValidUtf8(other)) continue;
            EXPECT_NE(KVString::GetHashCode(base), KVString::GetHashCode(other)) << base << " at " << i;
        }
    }
}

TEST(KVString, GroupRecordTellsSourcesApartWithoutSecondRead) {
    const int32_t h = KVString::GetHashCode(kA);
    auto stream = Stream(KVBytes({Single(KVString::GetHashCode("abc"), "ABC"), Group(h, {{kA, "a"}, {kB, "b"}})}));
    KVString kv;
    ASSERT_TRUE(kv.Init(stream, "kv"));
    // Init reads the index itself, so the counts that matter start from here.
    const int afterIndex = stream->reads;

    EXPECT_EQ(kv.To(kA), "a");
    const int afterRecord = stream->reads;
    EXPECT_GT(afterRecord, afterIndex);
    EXPECT_EQ(kv.To(kB), "b");
    // The hash finds the group, but no source in it equals kC, so the text comes back unchanged,
    // and without a further read.
    EXPECT_EQ(kv.To(kC), kC);  // same hash, not in the group
    EXPECT_EQ(kv.To(kA), "a");
    EXPECT_EQ(stream->reads, afterRecord);  // the group was read once

    EXPECT_EQ(kv.To("abc"), "ABC");
    const int afterSingle = stream->reads;
    EXPECT_EQ(kv.To("abc"), "ABC");
    EXPECT_EQ(stream->reads, afterSingle);
    EXPECT_EQ(kv.To("no such text"), "no such text");

    kv.Release();
    EXPECT_TRUE(stream->IsClosed());
    // Release drops the translations already read as well: kA gave "a" above and now gives itself.
    EXPECT_EQ(kv.To(kA), kA);
}

// A single record (m = 1) stores no source text: every text of that hash gets it.
TEST(KVString, SingleRecordServesEveryTextOfItsHash) {
    KVString kv;
    ASSERT_TRUE(kv.Init(Stream(KVBytes({Single(KVString::GetHashCode(kA), "one")})), "kv"));
    // kC is asked first although the record was filed under the hash of kA; with no source stored,
    // the hash alone decides.
    EXPECT_EQ(kv.To(kC), "one");
    EXPECT_EQ(kv.To(kA), "one");
}

// Damaged tables: a logged error naming the file, the text back unchanged.
TEST(KVString, DamagedTablesLogAndTranslateNothing) {
    const int32_t h = KVString::GetHashCode(kA);
    // The index takes 6 bytes (count 1, hash 4, offset 1) and the group 21, so 27 in all. cut(3)
    // therefore ends inside the hash, cut(6) leaves a whole index without a record, and cutting
    // one byte loses the text of the last translation.
    const std::vector<uint8_t> good = KVBytes({Group(h, {{kA, "a"}, {kB, "b"}})});
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool indexFails;
    };
    // Four bytes of seven set bits and a fifth of 7 make 0x7FFFFFFF, a count that a reader must
    // refuse before it reserves room for it.
    std::vector<uint8_t> hugeCount = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 0, 0};
    // Five bytes in a row announce a further one, which is more than a 32-bit varint may have.
    std::vector<uint8_t> badVarint = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    // One entry with hash 0, whose offset has all 32 bits set and so reads as -1.
    std::vector<uint8_t> negativeOffset = {1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    const Case cases[] = {
        {"empty file", {}, true},
        {"count larger than the file", {0x03, 1, 2, 3, 4, 0}, true},
        {"count near int32 max", hugeCount, true},
        {"malformed count", badVarint, true},
        {"negative record offset", negativeOffset, true},
        {"index cut in a hash", cut(3), true},
        {"record cut short", cut(good.size() - 1), false},
        {"record missing", cut(6), false},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        KVString kv;
        EXPECT_EQ(kv.Init(Stream(c.bytes), "Language/1/Language_KV.bytes"), !c.indexFails) << c.what;
        // With the last byte cut off, the pair for kA is still whole, yet it is not used: a group
        // counts only when all of it can be read.
        EXPECT_EQ(kv.To(kA), kA) << c.what;
        EXPECT_EQ(kv.To(kB), kB) << c.what;
        // One error covers both lookups. Either Init logged it and the lookups add none, or the
        // first lookup did and the second, having the same hash, does not try the record again.
        EXPECT_EQ(log.Errors("Language/1/Language_KV.bytes"), 1u) << c.what;
    }
}

TEST(KVString, RecordOffsetPastTheEndIsLogged) {
    BF::ByteWriter w;
    BF::BinaryWRExtensions::Write7BitEncodedInt(w, 1);
    WriteInt32(w, KVString::GetHashCode(kA));
    // The whole file is 10 bytes long, so offset 1000 lies far outside. The index itself is well
    // formed, which is why Init succeeds and the error comes with the first lookup.
    BF::BinaryWRExtensions::Write7BitEncodedInt(w, 1000);
    w.Write(1);
    WriteText(w, "x");
    testsupport::LogCapture log;
    KVString kv;
    ASSERT_TRUE(kv.Init(Stream(w.bytes), "kv.bytes"));
    EXPECT_EQ(kv.To(kA), kA);
    EXPECT_EQ(kv.To(kA), kA);
    EXPECT_EQ(log.Errors("kv.bytes"), 1u);  // the bad record is not read again
}

// Runs each test with the default language current and the data files served from memory. The
// member files is built before the constructor body and destroyed after the destructor body, so
// both SetLang calls run while the test slots are installed. The call in the constructor already
// reaches the bundle loader's counter, so tests compare that counter with a value taken
// beforehand.
class LangFixture : public ::testing::Test {
protected:
    LangFixture() { Lang::SetLang(Lang::defaultLang()); }
    ~LangFixture() override {
        Lang::SetLang(Lang::defaultLang());
        LangFactory::onCreateLang = nullptr;
        engine::SystemInfo::Reset();
    }
    // Call this before LangFactory::Create, which opens the table at once. The index is the folder
    // number in the path, 1 for ChineseTraditional.
    void AddTable(int index, std::vector<KVRecord> records) {
        DataFiles::Get().files["Language/" + std::to_string(index) + "/Language_KV.bytes"] = KVBytes(records);
    }
    DataFilesScope files;
};

TEST_F(LangFixture, ToOfNullAndEmptyNeverLooksUp) {
    // The table does hold a record for the hash of the empty text, so a lookup would show up as
    // "EMPTY".
    AddTable(1, {Single(KVString::GetHashCode(""), "EMPTY"), Single(KVString::GetHashCode("abc"), "ABC")});
    auto tw = LangFactory::Create(SystemLanguage::ChineseTraditional);
    Lang::SetLang(tw);
    auto& stream = DataFiles::Get().opened.at(0);
    const int reads = stream->reads;
    EXPECT_EQ(Lang::To(nullptr), "");
    EXPECT_EQ(Lang::To(""), "");
    EXPECT_EQ(Lang::To(std::string()), "");
    EXPECT_EQ(stream->reads, reads);
    EXPECT_EQ(Lang::To("abc"), "ABC");

    Lang::SetLang(Lang::defaultLang());
    EXPECT_EQ(Lang::To("abc"), "abc");
    EXPECT_EQ(Lang::To(nullptr), "");
}

TEST_F(LangFixture, FormatFormsTranslateThenCompose) {
    AddTable(1, {Single(KVString::GetHashCode("{0} of {1}"), "{1}: {0}")});
    Lang::SetLang(LangFactory::Create(SystemLanguage::ChineseTraditional));
    // The pattern is translated first and filled in afterwards, so the translation may reorder the
    // arguments: "{1}: {0}" with 3 and "x" gives "x: 3".
    EXPECT_EQ(Lang::To("{0} of {1}", 3, "x"), "x: 3");
    const rt::FormatArg args[] = {1, 2};
    EXPECT_EQ(Lang::To("{0} of {1}", rt::FormatArgs(args)), "2: 1");
    // A pattern missing from the table is filled in as it stands.
    EXPECT_EQ(Lang::To("n={0}", 5), "n=5");
    // One argument has only the place {0}, so {1} raises instead of being left in the text.
    EXPECT_THROW(Lang::To("{1}", 5), rt::FormatError);
}

TEST_F(LangFixture, FactoryChoosesTheLanguageObject) {
    AddTable(1, {Single(KVString::GetHashCode("abc"), "ABC")});
    for (SystemLanguage sl : {SystemLanguage::Chinese, SystemLanguage::ChineseSimplified, SystemLanguage::English,
                              SystemLanguage::Unknown})
        EXPECT_EQ(LangFactory::Create(sl), Lang::defaultLang()) << int(sl);
    // The default language needs no table, so none of these four calls may ask for a file.
    EXPECT_TRUE(DataFiles::Get().asked.empty());

    auto tw = LangFactory::Create(SystemLanguage::ChineseTraditional);
    ASSERT_NE(tw, Lang::defaultLang());
    EXPECT_EQ(tw->code(), "繁体");
    EXPECT_EQ(tw->index(), 1);
    EXPECT_EQ(tw->systemLanguage(), SystemLanguage::ChineseTraditional);
    EXPECT_TRUE(tw->isDone());
    EXPECT_EQ(DataFiles::Get().asked, std::vector<std::string>{"Language/1/Language_KV.bytes"});
    EXPECT_EQ(tw->To("abc"), "ABC");

    EXPECT_EQ(Lang::defaultLang()->code(), "简体");
    EXPECT_EQ(LangFactory::Default(), "简体");
    EXPECT_EQ(LangFactory::GetIndex(SystemLanguage::ChineseSimplified), 0);
    EXPECT_EQ(LangFactory::GetIndex(SystemLanguage::Korean), -1);

    SystemLanguage l{};
    EXPECT_TRUE(LangFactory::TryGet("繁体", l));
    EXPECT_EQ(l, SystemLanguage::ChineseTraditional);
    EXPECT_TRUE(LangFactory::TryGet("简体", l));
    EXPECT_EQ(l, SystemLanguage::ChineseSimplified);
    // A failed lookup also overwrites the result: l still holds ChineseSimplified when the loop
    // starts and must become Unknown. The first character of a code is not enough to match.
    for (const char* other : {"English", "", "繁"}) {
        EXPECT_FALSE(LangFactory::TryGet(other, l)) << other;
        EXPECT_EQ(l, SystemLanguage::Unknown);
    }

    std::vector<SystemLanguage> hooked;
    // Once set, the hook is asked even for a language that otherwise gives the default object. It
    // refers to the local hooked, and the fixture's destructor removes it.
    LangFactory::onCreateLang = [&](SystemLanguage sl) {
        hooked.push_back(sl);
        return std::shared_ptr<BF::ILang>(std::make_shared<BF::CNLang>());
    };
    EXPECT_NE(LangFactory::Create(SystemLanguage::ChineseSimplified), Lang::defaultLang());
    EXPECT_EQ(hooked, std::vector<SystemLanguage>{SystemLanguage::ChineseSimplified});
}

TEST_F(LangFixture, MissingOrDamagedTable) {
    testsupport::LogCapture log;
    auto missing = LangFactory::Create(SystemLanguage::ChineseTraditional);
    // A missing file leaves the language not done, unlike the damaged one below, though both give
    // texts back unchanged.
    EXPECT_FALSE(missing->isDone());
    EXPECT_EQ(missing->To("abc"), "abc");
    EXPECT_EQ(log.Errors("Language/1/Language_KV.bytes 查找失败!"), 1u);

    // A damaged table is logged, translates nothing, and the language is
    // ready, so start-up does not wait for it forever.
    DataFiles::Get().files["Language/1/Language_KV.bytes"] = {0x09, 1, 2};
    log.Clear();
    auto damaged = LangFactory::Create(SystemLanguage::ChineseTraditional);
    EXPECT_TRUE(damaged->isDone());
    EXPECT_EQ(damaged->To("abc"), "abc");
    EXPECT_EQ(log.Errors("Language/1/Language_KV.bytes"), 1u);
}

TEST_F(LangFixture, SetLangReleasesThePreviousAndTellsTheBundleLoader) {
    AddTable(1, {Single(KVString::GetHashCode("abc"), "ABC")});
    // Taken here because the fixture's own SetLang has already been counted.
    const int before = DataFilesScope::setLangCalls();
    auto tw = LangFactory::Create(SystemLanguage::ChineseTraditional);
    Lang::SetLang(tw);
    EXPECT_FALSE(Lang::isDefault());
    EXPECT_EQ(Lang::current(), tw);
    EXPECT_EQ(DataFilesScope::setLangCalls(), before + 1);

    // Releasing the previous language without comparing it with the new one would close the table
    // still in use.
    Lang::SetLang(tw);  // the same language again stays usable
    EXPECT_EQ(Lang::To("abc"), "ABC");

    Lang::SetLang(nullptr);  // back to the default
    EXPECT_TRUE(Lang::isDefault());
    EXPECT_TRUE(DataFiles::Get().opened.at(0)->IsClosed());
    // The test's own reference keeps the object alive, but its table is released, so it translates
    // nothing.
    EXPECT_EQ(tw->To("abc"), "abc");
    // Three calls since the start: tw, tw again and null. Setting the same language again is
    // passed on too.
    EXPECT_EQ(DataFilesScope::setLangCalls(), before + 3);
    Lang::SetLang(Lang::defaultLang());  // the default is never released
    EXPECT_EQ(Lang::defaultLang()->To("abc"), "abc");
}

TEST(Lang, FirstCN) {
    const std::pair<std::u16string, int> cases[] = {
        {u"abc", -1},
        {u"", -1},
        {u"\uFF0C\u4E2D", 1},          // full-width comma, then an ideograph
        {u"\u201C\u201D", -1},         // curly double quotes
        {u"a\u00B7b\u4E2D", 3},        // a middle dot is punctuation
        {u"\u00E9", 0},                // any other letter above 127
        {u"\u3002\u3001\u2026!", -1},  // only marks
        {u"ab\U0001F600", 2},          // a surrogate pair counts at its first unit
    };
    for (auto& [text, index] : cases) EXPECT_EQ(Lang::FirstCN(rt::Utf16ToUtf8(text)), index) << rt::Utf16ToUtf8(text);
}

TEST(LangText, CollectsOnlyTextsToTranslate) {
    BF::LangText lt;
    lt.Add("plain ascii", "a");
    // Only the ideographs are kept. The curly quotes lie above 127 but are punctuation, so they
    // need no translation.
    lt.UnionWith({"abc", "中文", "“”"}, "b");
    lt.Add("中文", std::vector<std::string>{"c", "b"});
    ASSERT_EQ(lt.sets.size(), 1u);
    // Descriptions of the same text are merged into one set, so the "b" given twice appears once.
    EXPECT_EQ(lt.sets.at("中文"), (std::set<std::string>{"b", "c"}));
}

// Gives each test an empty data folder of its own, named after the process so that runs side by
// side do not share it. The root is set before persistentDataPath is asked for, and the folder is
// made at once so that the choice file can be written. The static lang outlives a test, so it is
// saved and put back.
class LanguageChoice : public ::testing::Test {
protected:
    LanguageChoice() : root_(fs::temp_directory_path() / ("lang_choice_" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        engine::AppFolders::SetRoot(root_.string());
        fs::create_directories(engine::AppFolders::persistentDataPath());
        saved_ = BF::SystemLanguageConfig::lang;
    }
    ~LanguageChoice() override {
        BF::SystemLanguageConfig::lang = saved_;
        engine::AppFolders::SetRoot("");
        engine::SystemInfo::Reset();
        fs::remove_all(root_);
    }
    static void Device(SystemLanguage l) {
        // Starts from the current facts, so that only the language is changed.
        engine::SystemFacts f = engine::SystemInfo::facts();
        f.systemLanguage = l;
        engine::SystemInfo::Override(f);
    }
    static std::string File() { return BF::SystemLanguageConfig::save_key(); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before Load opens it.
    static void Write(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
    // A missing file reads as an empty string here, so tests for absence use fs::exists.
    static std::string Read() {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path root_;
    SystemLanguage saved_;
};

TEST_F(LanguageChoice, DeviceLanguageMapping) {
    // 6 is the one value that is changed to another supported language. 14 and 0 are not supported
    // and become 42, and 42 stays as it is.
    const std::pair<int, int> cases[] = {{6, 40}, {10, 10}, {14, 42}, {22, 22}, {23, 23},
                                         {40, 40}, {41, 41}, {0, 42}, {42, 42}};
    for (auto [device, expected] : cases) {
        Device(SystemLanguage(device));
        EXPECT_EQ(int(BF::SystemLanguageConfig::GetOSDefaultLanguage()), expected) << device;
    }
}

TEST_F(LanguageChoice, FileLiesInTheLocalFolder) {
    // save_key adds the name without a separator, so the base path has to end with a slash.
    EXPECT_EQ(File(), engine::AppFolders::persistentDataPath() + "/SystemLanguageConfig");
}

TEST_F(LanguageChoice, SaveWritesOnlyAChoiceThatDiffers) {
    using BF::SystemLanguageConfig;
    Device(SystemLanguage::English);
    // Set directly, so the test starts with a choice equal to the device's language and without
    // writing a file.
    SystemLanguageConfig::lang = SystemLanguage::English;
    SystemLanguageConfig::SetSystemLanguage(SystemLanguage::ChineseTraditional, true);
    EXPECT_EQ(Read(), "ChineseTraditional");

    // Not saved: the file keeps the earlier choice.
    SystemLanguageConfig::SetSystemLanguage(SystemLanguage::Korean, false);
    EXPECT_EQ(Read(), "ChineseTraditional");

    SystemLanguageConfig::lang = SystemLanguage::English;  // the device default
    SystemLanguageConfig::Save();
    EXPECT_FALSE(fs::exists(File()));
    SystemLanguageConfig::Save();  // nothing to delete: no error
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(LanguageChoice, LoadReadsNamesAndNumbersAndDropsBadFiles) {
    using BF::SystemLanguageConfig;
    Device(SystemLanguage::Japanese);
    // The folder is still empty, so the device's language is taken and false returned without an
    // error.
    EXPECT_FALSE(SystemLanguageConfig::Load());
    EXPECT_EQ(SystemLanguageConfig::lang, SystemLanguage::Japanese);

    const std::pair<const char*, SystemLanguage> good[] = {
        {"ChineseTraditional", SystemLanguage::ChineseTraditional},
        {"41", SystemLanguage::ChineseTraditional},
        {" Korean\r\n", SystemLanguage::Korean},
        {"Unknown", SystemLanguage::Unknown},
    };
    for (auto [text, l] : good) {
        Write(text);
        // English is in none of the files and is not the device's language, so the value checked
        // below must come from the file.
        SystemLanguageConfig::lang = SystemLanguage::English;
        EXPECT_TRUE(SystemLanguageConfig::Load()) << text;
        EXPECT_EQ(SystemLanguageConfig::lang, l) << text;
        EXPECT_TRUE(fs::exists(File()));
    }
    // In turn: no such name, a number without a name, an empty file, a name in the wrong case, and
    // a text over the 256-byte limit.
    for (const std::string& bad : {std::string("Klingon"), std::string("99"), std::string(""),
                                  std::string("english"), std::string(5000, 'A')}) {
        Write(bad);
        // Korean differs from the device's Japanese, which shows that a bad file leaves the choice
        // alone instead of falling back to the device.
        SystemLanguageConfig::lang = SystemLanguage::Korean;
        testsupport::LogCapture log;
        EXPECT_FALSE(SystemLanguageConfig::Load()) << bad.substr(0, 20);
        EXPECT_EQ(SystemLanguageConfig::lang, SystemLanguage::Korean);
        EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
        EXPECT_FALSE(fs::exists(File()));
    }
}

}  // namespace

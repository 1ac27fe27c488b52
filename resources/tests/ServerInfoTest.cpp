/*
 * Checks how ABServerInfo reads its text form: a first line, a second line with the default
 * language number, then "name=value" settings and "{...}" condition lines that switch the settings
 * after them on or off. Most tests pass a body through Parse and compare fields and logged errors;
 * others install a record with InitCurrent or LoadDefault and look at current(). The current
 * record, sdk_channel, sdk_appId, the application identifier and the download factory are static
 * and outlive a test, so they have to be put back.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PackFixture.h"
#include "UpdateFixture.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/loop/Application.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/transfer/HttpFactory.h"
#include "runtime/Registry.h"

using namespace updatetest;
using BF::ABServerInfo;

namespace {

class ServerInfo : public ::testing::Test {
protected:
    ServerInfo() : config("1.2.3\nandroid\n") {}
    // A settings line can write the static sdk_channel, and tests set the others by hand; without
    // this the values would decide condition lines in later tests.
    ~ServerInfo() override {
        ABServerInfo::sdk_channel.clear();
        ABServerInfo::sdk_appId.clear();
        engine::Application::identifier("");
        ABServerInfo::SetCurrent(nullptr);
    }
    // The language asked for and the file's default language are both 40 unless a test says
    // otherwise. It uses EXPECT_TRUE because gtest's ASSERT macros cannot stand in a function that
    // returns a value.
    rt::Ref<ABServerInfo> Parse(std::string_view body, int32_t lang = 40, int defaultLang = 40) {
        auto info = ABServerInfo::Init(InfoFile(body, defaultLang), lang);
        EXPECT_TRUE(info);
        return info;
    }
    ProgramConfigScope config;
    testsupport::LogCapture log;
};

// Two lines are the shortest file that parses. The list of DLLs and the custom values exist and
// are empty, while programs and patchs are null until a line sets them, so readers must check
// those two before use.
TEST_F(ServerInfo, TwoLinesGiveEveryDefault) {
    auto info = ABServerInfo::Init(Bytes("x\n40"), 40);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->assetType, ABServerInfo::AssetType::Pack);
    EXPECT_TRUE(info->skipUpdate);
    EXPECT_EQ(info->window_title, "Halvoren{0}");
    EXPECT_EQ(info->agent, 1);
    EXPECT_EQ(info->replaceSystemLanguage, -1);
    EXPECT_TRUE(info->isUseOrrinHttp);
    EXPECT_TRUE(info->loadHotDlls && info->loadHotDlls->empty());
    EXPECT_TRUE(info->customValues && info->customValues->empty());
    EXPECT_FALSE(info->programs);
    EXPECT_FALSE(info->patchs);
    EXPECT_EQ(log.Errors(), 0u);
}

// Values are converted by the type of the field they name. A name that is no field goes to the
// custom values, where a later line replaces an earlier one, as "dup" shows.
TEST_F(ServerInfo, SettingsByFieldType) {
    // value, field read back, expected
    auto info = Parse(
        "isReview=false\n"       // a word: true
        "isBanShu=0\n"           // leading 0: false
        "showGMPanel=1\n"
        "agent= 7 \n"            // int parse allows blanks around
        "assetType=Smart\n"
        "loginURL=\n"            // empty string
        "programContent=a\\nb\\rc\n"
        "skipUpdate = 0\n"       // blanks around "=": a custom value
        "sdk_channel=ch9\n"
        "dup=1\n"
        "dup=2\n"
        "### a comment\n"
        "// another\n"
        "\n"
        "window_title=T=1\n");   // split at the first "="
    EXPECT_TRUE(info->isReview);
    EXPECT_FALSE(info->isBanShu);
    EXPECT_TRUE(info->showGMPanel);
    EXPECT_EQ(info->agent, 7);
    EXPECT_EQ(info->assetType, ABServerInfo::AssetType::Smart);
    EXPECT_TRUE(info->currentCanUseMicroend());
    EXPECT_EQ(info->loginURL, "");
    // The file holds a backslash followed by a letter; the parser turns these pairs into a real
    // line feed and carriage return.
    EXPECT_EQ(info->programContent, "a\nb\rc");
    EXPECT_TRUE(info->skipUpdate);
    // Name and value are not trimmed: the name keeps its blank at the end, so it misses the field,
    // and skipUpdate stays at its default of true.
    EXPECT_EQ(info->GetCustom("skipUpdate "), " 0");
    EXPECT_EQ(ABServerInfo::sdk_channel, "ch9");
    EXPECT_EQ(info->GetCustom("dup"), "2");
    EXPECT_EQ(info->window_title, "T=1");
    EXPECT_EQ(log.Errors(), 0u);
}

// A bad line costs that line alone: the field keeps the value it had, one error is logged and
// reading goes on.
TEST_F(ServerInfo, BadLinesAreLoggedAndChangeNothing) {
    auto info = Parse(
        "isReview=\n"             // empty bool
        "agent=12x\n"             // not a number
        "assetType=Nope\n"        // no such member
        "patchs=[{\"url\":1}]\n"  // a JSON value of the wrong type: that entry alone is skipped
        "patchs=[not json\n"
        "customValues={\"a\":\"1\"}\n"
        "customValues=[1]\n"  // not an object
        "no equals sign\n"
        "isBanShu=0\n");  // parsing goes on
    EXPECT_FALSE(info->isReview);
    EXPECT_EQ(info->agent, 1);
    EXPECT_EQ(info->assetType, ABServerInfo::AssetType::Pack);
    // The first patchs line is valid JSON, so the list is created although its one entry is
    // dropped; the later line that is no JSON does not take the list away.
    ASSERT_TRUE(info->patchs);
    EXPECT_TRUE(info->patchs->empty());
    EXPECT_EQ(info->skippedPatches.size(), 2u);  // the entry, then the line that is no JSON
    // Set by the good customValues line; the bad one after it does not wipe what was there.
    EXPECT_EQ(info->GetCustom("a"), "1");
    EXPECT_FALSE(info->isBanShu);
    EXPECT_EQ(log.Errors("line:isReview="), 1u);
    EXPECT_EQ(log.Errors("line:agent=12x"), 1u);
    EXPECT_EQ(log.Errors("line:assetType=Nope"), 1u);
    // One and not two: the entry with the wrong type is reported under its own message, and just
    // the line that is no JSON is reported as a line.
    EXPECT_EQ(log.Errors("line:patchs="), 1u);
    EXPECT_EQ(log.Errors("ABServerInfo: patch entry skipped, patchs[0]: \"url\" is not a string"), 1u);
    EXPECT_EQ(log.Errors("line:customValues=[1]"), 1u);
    EXPECT_EQ(log.Errors("no equals sign not contain '='!"), 1u);
}

// A bad number in one patch entry skips that entry alone, with one error
// line naming it; the entries around it are kept and the record says what
// was left out.
TEST_F(ServerInfo, ABadPatchEntryIsSkippedAlone) {
    struct Case {
        const char* entry;
        const char* error;  // the end of the one error line
    };
    // The numbers sit right past their limits: 2147483648 is one above the largest int32,
    // 4294967296 one above the largest uint32. A size that is left out is treated like a size of
    // 0, and both are refused.
    const Case cases[] = {
        {R"({"type":"","version":"1.0.2","url":"b.wp","crc32":1,"size":2147483648})",
         R"(patchs[1] url:b.wp version:1.0.2: "size" is not a number of its range)"},
        {R"({"type":"","version":"1.0.2","url":"b.wp","crc32":4294967296,"size":5})",
         R"(patchs[1] url:b.wp version:1.0.2: "crc32" is not a number of its range)"},
        {R"({"type":"","version":"1.2147483648.2","url":"b.wp","crc32":1,"size":5})",
         R"(patchs[1] url:b.wp version:1.2147483648.2: "version" has a part above int32)"},
        {R"({"type":"","version":"1.0.2","url":"b.wp","crc32":1,"size":0})",
         R"(patchs[1] url:b.wp version:1.0.2: "size" is not above 0)"},
        {R"({"type":"","version":"1.0.2","url":"b.wp","crc32":1})",
         R"(patchs[1] url:b.wp version:1.0.2: "size" is not above 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        log.Clear();
        // The bad entry stands between two good ones, so its index in the message is 1. That index
        // counts places in the JSON; in the resulting list, place 1 holds c.wp.
        auto info = Parse(std::string("patchs=[") +
                          R"({"type":"","version":"1.0.1","url":"a.wp","crc32":7,"size":9},)" + c.entry +
                          "," + R"({"type":"","version":"1.0.3","url":"c.wp","crc32":8,"size":10})" + "]\n");
        ASSERT_TRUE(info && info->patchs);
        ASSERT_EQ(info->patchs->size(), 2u);
        EXPECT_EQ(info->patchs->at(0).url, "a.wp");
        EXPECT_EQ(info->patchs->at(1).url, "c.wp");
        EXPECT_EQ(log.Errors(), 1u);
        EXPECT_EQ(log.Errors(std::string("ABServerInfo: patch entry skipped, ") + c.error), 1u);
        EXPECT_EQ(info->skippedPatches, std::vector<std::string>{c.error});
    }
}

// With 100000 open brackets, a parser that calls itself for each level could run out of stack.
// Both a patchs value and a condition line are tried; they end as two logged lines, and the agent
// line after them still applies.
TEST_F(ServerInfo, DeeplyNestedJsonIsABadLine) {
    auto info = Parse("patchs=" + std::string(100000, '[') + "\n" + "{" + std::string(100000, '[') + "}\nagent=3\n");
    EXPECT_FALSE(info->patchs);
    EXPECT_EQ(info->agent, 3);
    EXPECT_EQ(log.Errors("line:"), 2u);
}

// A text can hold several languages as "[number:text]" groups. The language asked for is looked up
// first, then the file's default language.
TEST_F(ServerInfo, LanguageTables) {
    const std::string table = "[40:forty][10:ten]";
    struct Case {
        int32_t lang, defaultLang;
        std::optional<std::string> expected;
    } cases[] = {
        {10, 40, "ten"},
        {12, 40, "forty"},      // the default language's text
        {12, 1, std::nullopt},  // neither: none
        {42, 10, "ten"},        // 42 (unrecognised) takes line 2's language
    };
    for (const Case& c : cases) {
        auto info = Parse("errorTitle=" + table + "\n", c.lang, c.defaultLang);
        EXPECT_EQ(info->errorTitle, c.expected.value_or("")) << c.lang << "/" << c.defaultLang;
    }
    // The closing bracket is found by pairing, so a text may contain brackets itself: group 12
    // gives "[inner]".
    EXPECT_EQ(ABServerInfo::ReadTextByLang("[12:[inner]][40:x]", 12, 40), "[inner]");
    EXPECT_EQ(ABServerInfo::ReadTextByLang("[ 12 :a]", 12, 40), "a");
    EXPECT_EQ(ABServerInfo::ReadTextByLang("plain", 12, 40), "plain");
    // A group without a colon is handed back unchanged with one error, whereas a group number that
    // is no number throws to the caller.
    EXPECT_EQ(ABServerInfo::ReadTextByLang("[nocolon]", 12, 40), "[nocolon]");
    EXPECT_EQ(log.Errors("多语言格式配置出错!"), 1u);
    EXPECT_THROW(ABServerInfo::ReadTextByLang("[x:a]", 12, 40), std::exception);
}

// A condition line governs the settings after it up to the next one. A key matches if its string,
// or one string of its list, equals the running value, and the keys of a line must match together:
// "agent=2" applies through the list with 1.2.3, "agent=3" does not, and an empty object applies
// again.
TEST_F(ServerInfo, ConditionBlocks) {
    // Set before Parse, because the conditions are decided while the lines are read.
    ABServerInfo::sdk_channel = "c1";
    ABServerInfo::sdk_appId = "app";
    engine::Application::identifier("com.test.game");
    auto info = Parse(
        "{\"version\":[\"9.9\",\"1.2.3\"]}\n"
        "agent=2\n"
        "{\"version\":1}\n"  // a number never matches
        "agent=3\n"
        "{ }\n"
        "channel=4\n"
        "{\"packType\":\"android\",\"sdk_channel\":\"c1\",\"identifier\":\"com.test.game\",\"sdk_appId\":[\"app\"]}\n"
        "version=all\n"
        "{\"identifier\":\"com.other\"}\n"
        "showProgress=1\n"
        "{bad json}\n"        // logged; the block before stays not applying
        "chargeURL=x\n"
        "{}\n"
        "loginURL=y\n");
    EXPECT_EQ(info->agent, 2);
    EXPECT_EQ(info->channel, 4);
    EXPECT_EQ(info->version, "all");
    EXPECT_FALSE(info->showProgress);
    EXPECT_EQ(info->chargeURL, "");
    EXPECT_EQ(info->loginURL, "y");
    EXPECT_EQ(log.Errors("line:{bad json}"), 1u);
}

// Clearing happens at the point of the line in the file: a.wp is added, then cleared, then b.wp is
// added, so the list ends with one entry. Without the clear it would hold both, since patchs lines
// add up.
TEST_F(ServerInfo, ClearsTakeEffectAtOnce) {
    const std::string patch = R"([{"type":"","version":"1.0.1","url":"a.wp","crc32":1,"size":2,"isZip":false}])";
    auto info = Parse("patchs=" + patch +
                      "\n"
                      "loginURL=old\n"
                      "{\"version\":\"0.1\",\"clears\":[\"loginURL\"]}\n"  // not matching: nothing cleared
                      "{\"clears\":[\"patchs\",\"loginURL\",\"nosuch\"]}\n"
                      "patchs=" +
                      R"([{"type":"","version":"1.0.2","url":"b.wp","size":3}])" +
                      "\n"
                      "{\"clears\":\"programTitle\"}\n");
    ASSERT_TRUE(info->patchs);
    ASSERT_EQ(info->patchs->size(), 1u);
    EXPECT_EQ(info->patchs->front().url, "b.wp");
    EXPECT_EQ(info->loginURL, "");
    EXPECT_EQ(info->programTitle, "");
    // An unknown name is logged, and the names beside it are still cleared.
    EXPECT_EQ(log.Errors("fieldName:nosuch not find!"), 1u);
}

// Repeated lines add to lists and maps instead of replacing them, with the later value winning for
// a repeated key, as "b" does.
TEST_F(ServerInfo, JsonFieldsAddUp) {
    auto info = Parse(
        R"(loadHotDlls=["Logic.dll"])"
        "\n"
        R"(loadHotDlls=["Extra.dll"])"
        "\n"
        R"(customValues={"a":"1","b":"2"})"
        "\n"
        R"(customValues={"b":"3"})"
        "\n"
        R"(programs={"0":{"version":"2.0.0","url":"p.apk","text":"t","md5":"ABC"}})"
        "\n"
        R"(programs={"7":{"version":"0.0.0.0","url":"http://h/q.apk"},"8":{"version":"0.0","url":"r"},"9":null})"
        "\n"
        R"(patchs=[{"type":"","version":"1.0.1","url":"p1.wp","crc32":4294967295,"size":10,"isZip":true}])"
        "\n"
        R"(patchs=[{"type":"x","version":"1.0.2","url":"http://h/p2.wp","size":4}])"
        "\n"
        "microend_url=store/\n"
        "complete_data_url=full.awb\n"
        "update_url_prefix=http://cdn/\n");
    EXPECT_EQ(*info->loadHotDlls, (std::vector<std::string>{"Logic.dll", "Extra.dll"}));
    EXPECT_EQ(info->GetCustom("a"), "1");
    EXPECT_EQ(info->GetCustom("b"), "3");
    ASSERT_TRUE(info->programs);
    ASSERT_EQ(info->programs->size(), 4u);
    // Relative addresses of programs, patches and the microend store get the prefix; full ones
    // such as that of entry "7" stay as they are, and complete_data_url stays relative.
    EXPECT_EQ(info->programs->at("0")->url, "http://cdn/p.apk");
    EXPECT_EQ(info->programs->at("0")->md5, "ABC");
    EXPECT_EQ(info->programs->at("7")->version, BF::Version(1, 2, 3));  // 0.0.0.0: the installed version
    EXPECT_EQ(info->programs->at("7")->url, "http://h/q.apk");
    EXPECT_EQ(info->programs->at("8")->version, BF::Version(0, 0));      // two parts: kept
    EXPECT_FALSE(info->programs->at("9"));  // a null entry stays none
    ASSERT_EQ(info->patchs->size(), 2u);
    EXPECT_EQ(info->patchs->at(0).url, "http://cdn/p1.wp");
    // The largest uint32 is still accepted; one more is refused, as the test for bad patch entries
    // shows.
    EXPECT_EQ(info->patchs->at(0).crc32, 4294967295u);
    EXPECT_TRUE(info->patchs->at(0).isZip);
    EXPECT_EQ(info->patchs->at(1).url, "http://h/p2.wp");
    EXPECT_EQ(info->microend_url, "http://cdn/store/");
    EXPECT_EQ(info->complete_data_url, "full.awb");
    EXPECT_EQ(info->patchs->at(0).ToString(), "type: version:1.0.1 url:http://cdn/p1.wp crc32:4294967295 size:10 isZip:True");
    EXPECT_EQ(log.Errors(), 0u);
}

// InitCurrent gives null and leaves the installed record alone when the file has fewer than two
// lines or its second line is no number; agent stays 5 and does not become 6.
TEST_F(ServerInfo, UnparsableFilesKeepTheCurrentRecord) {
    ASSERT_TRUE(ABServerInfo::InitCurrent(InfoFile("agent=5\n"), 40));
    EXPECT_EQ(ABServerInfo::current()->agent, 5);
    EXPECT_FALSE(ABServerInfo::InitCurrent(Bytes("only one line"), 40));
    EXPECT_FALSE(ABServerInfo::InitCurrent(Bytes("x\nforty\nagent=6"), 40));
    EXPECT_EQ(ABServerInfo::current()->agent, 5);
    EXPECT_EQ(log.Errors("text:x\nforty"), 1u);
    // A byte-order mark is skipped.
    auto info = ABServerInfo::Init(Bytes("\xEF\xBB\xBFx\n40\nagent=8"), 40);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->agent, 8);
    // Two of the three bytes of the mark are not a mark, so they come back as ordinary text.
    EXPECT_EQ(ABServerInfo::ReadText(Bytes("\xEF\xBB")), "\xEF\xBB");
}

// Settings are found by field name at run time, so renaming a field changes the file format.
// GetValue takes the object for an instance field; sdk_channel is registered as static and belongs
// to no object.
TEST_F(ServerInfo, FieldsAreReachedByNameThroughTheRegistry) {
    const rt::Type* type = rt::Registry::Instance().FindType("BF.ABServerInfo");
    ASSERT_NE(type, nullptr);
    auto info = rt::New<ABServerInfo>();
    const rt::FieldInfo* field = type->GetField("errorBtn");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetValue(rt::Object(info)).As<std::string>(), "重试");
    const rt::FieldInfo* channel = type->GetField("sdk_channel");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsStatic());
}

// With isUseOrrinHttp off, installing a record leaves the download function as it is; with the
// default of true, it is replaced.
TEST_F(ServerInfo, InstallingPutsTheEngineDownloadersBack) {
    // A lambda has a type of its own, so target_type tells whether this very function is still
    // installed.
    auto custom = [](const std::string&, int, bool) { return BF::HttpDownRef(); };
    BF::HttpFactory::downbytes = custom;
    ASSERT_TRUE(ABServerInfo::InitCurrent(InfoFile("isUseOrrinHttp=0\n"), 40));
    EXPECT_EQ(BF::HttpFactory::downbytes.target_type(), typeid(custom));
    ASSERT_TRUE(ABServerInfo::InitCurrent(InfoFile(""), 40));
    EXPECT_NE(BF::HttpFactory::downbytes.target_type(), typeid(custom));
    // The factory is static, so the standard functions are put back for the tests that follow.
    BF::HttpFactory::SetDefaults();
}

// Adds an application root and a package folder on disk for the tests of LoadDefault. The base
// part is built before this one and destroyed after it.
class ServerInfoFiles : public ServerInfo {
protected:
    ServerInfoFiles() {
        engine::AppFolders::SetRoot(dir.path());
        engine::BuiltinFiles::UseFolder(dir / "package");
        ResourcesPath::Reset();
        BF::StreamingAssetLoad::Release();
    }
    // The body runs before dir is destroyed, so the static state lets go of the folder before the
    // folder is removed.
    ~ServerInfoFiles() override {
        BF::StreamingAssetLoad::Release();
        engine::BuiltinFiles::Clear();
        engine::AppFolders::SetRoot("");
        ResourcesPath::Reset();
    }
    packtest::TempDir dir;
};

// The package's copy gives 11, then the saved copy wins with 12. When the saved copy is damaged,
// the loader does not go back to the package's 11; the record in place stays.
TEST_F(ServerInfoFiles, LoadDefaultPrefersTheSavedCopy) {
    packtest::WriteFile(dir / "package/assets/ABServerInfo.txt", "x\n40\nagent=11\n");
    ABServerInfo::LoadDefault(40);
    EXPECT_EQ(ABServerInfo::current()->agent, 11);
    packtest::WriteFile(ABServerInfo::save_file(), "x\n40\nagent=12\n");
    ABServerInfo::LoadDefault(40);
    EXPECT_EQ(ABServerInfo::current()->agent, 12);
    // A saved copy that does not parse leaves the record before.
    packtest::WriteFile(ABServerInfo::save_file(), "x\n");
    ABServerInfo::LoadDefault(40);
    EXPECT_EQ(ABServerInfo::current()->agent, 12);
}

// With neither a saved nor a packaged copy, the current record is replaced by a default one: agent
// goes from 5 to 1. That differs from a damaged copy, which keeps the record.
TEST_F(ServerInfoFiles, WithoutAnyFileTheDefaultsAreCurrent) {
    ASSERT_TRUE(ABServerInfo::InitCurrent(InfoFile("agent=5\n"), 40));
    ABServerInfo::LoadDefault(40);
    EXPECT_EQ(ABServerInfo::current()->agent, 1);
}

}  // namespace

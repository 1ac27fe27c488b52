// The start-up sequence against the loopback update server: the address
// file, the server-info download and its retries, the update module and its
// MD5, the update module's continue flag, the asset tables and the
// main-scene wait.
#include <functional>
#include <stdexcept>
#include <utility>

#include "HttpServers.h"
#include "StartSceneFixture.h"
#include "app/host/ILHelp.h"
#include "app/host/ProgramConfig.h"
#include "core/util/Md5.h"
#include "core/util/UtilityFile.h"
#include "engine/system/SystemInfo.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/update/CheckVersion.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/panels/UISystem.h"

namespace {

using BF::StartInit;
using BF::StartStage;
using BF::StartWatch;
using starttest::StartScene;
namespace fs = std::filesystem;

// Takes the length from the string_view, so a zero byte inside a std::string is kept.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Update modules as the type registry sees them: "hot.HotUpdate" with its
// continue flag false, true, or without the flag.
struct StopUpdate : rt::Instance {
    static inline bool isContinue = false;
};
struct GoUpdate : rt::Instance {
    static inline bool isContinue = true;
};
// Having no isContinue member, this type is registered without the field whatever withFlag says.
struct NoFlagUpdate : rt::Instance {};

// Builds and registers one module for each T and hands out the same one afterwards. The static is
// made on the first call, so name and withFlag count only then; a second call for the same T with
// other arguments gets the first module back.
template <class T>
const rt::Module& UpdateModule(const char* name, bool withFlag) {
    static const rt::Module* module = [&] {
        rt::ModuleBuilder m(name);
        auto c = rt::Class<T>(m, "hot.HotUpdate");
        // The requires test drops the line for a T without the member, where naming T::isContinue
        // would not compile.
        if constexpr (requires { T::isContinue; }) {
            if (withFlag) c.StaticField("isContinue", &T::isContinue);
        }
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

// Puts a loopback server and prepared files under the start scene. Tests arrange files, server
// content and hooks first, then call Load() and run frames until a stage or the box is reached.
// The server belongs to the test object, so its request log runs on through the cases of one test
// unless it is cleared.
class StartSequence : public StartScene {
protected:
    // The config file is written before the reset, so that a config read after the reset finds
    // these two lines.
    StartSequence() {
        Write(dir / "package/assets/program_config", "1.0.0\nandroid\n");
        BF::ProgramConfig::Reset();
    }
    // The type list given to Help::Init is static state. It is emptied here so that a
    // hot.HotUpdate published by one test cannot stop the sequence of the next.
    ~StartSequence() override {
        BF::ProgramConfig::Reset();
        zel::IL::Help::Init(std::span<const rt::Type* const>());
    }

    // The server info the sequence finds saved (the address file says "NO").
    void SavedInfo(const std::string& body) {
        Write(LocalBase() / "LoginURL.txt", "NO");
        // The two head lines are the same ones the server sends in the download tests. The body is
        // appended as it is, so callers give key=value lines with their own line ends.
        Write(BF::ABServerInfo::save_file(), "server info\n40\n" + body);
    }
    // Writes a table with one pack, "ui", holding one asset. Without this file the sequence ends
    // at AssetTablesFailed, so a test that goes past the asset tables has to call it first.
    void AssetTable() {
        auto bytes = BF::AssetTableWriter::AllAssets({{"ui", {"Assets/Bale/x.prefab"}, {}}});
        Write(dir / "res/allassets", std::string(bytes.begin(), bytes.end()));
    }
    // Counts since the server started or since the last ClearRequests, so later expectations in a
    // test are running totals.
    size_t Requests(const std::string& path) { return server.Requests(path).size(); }

    testsupport::DevServer server;
};

TEST_F(StartSequence, ReadTextGivesTheFirstLineThatIsNeitherBlankNorAComment) {
    struct Case {
        const char* name;
        // The literal "\xFF" "a" is split in two because a hex escape takes in every hex digit
        // that follows, and "a" is one.
        std::string bytes;
        // No value means that no line was usable. Ill-formed bytes do not count as that: they come
        // back as the replacement character EF BF BD, one for the cut-off two-byte mark.
        std::optional<std::string> address;
    } cases[] = {
        {"plain", "http://a/x", "http://a/x"},
        {"mark, blanks, comments", "\xEF\xBB\xBF\n \t\r\n// old\n  //x\r\n  http://a/x \t\r\nhttp://b/y", "http://a/x"},
        {"carriage returns only", "//c\rhttp://a/x\r", "http://a/x"},
        {"only a mark", "\xEF\xBB\xBF", std::nullopt},
        {"a mark needs more than two bytes", "\xEF\xBB", "\xEF\xBF\xBD"},
        {"only comments", "// a\n\t//b\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"ill-formed bytes", "\xFF" "a", "\xEF\xBF\xBD" "a"},
        {"NO", "  NO\n", "NO"},
    };
    for (auto& c : cases) EXPECT_EQ(StartInit::ReadText(Bytes(c.bytes)), c.address) << c.name;
}

// Calls the address step directly, without a start scene, and reads the outcome from the warning
// logged when a download starts.
TEST_F(StartSequence, TheAddressFileChoosesWhatIsRequested) {
    // Requested whenever the files give no usable address. Those cases log an error and still go
    // on with this address; only "NO" asks for nothing.
    const std::string fallback = BF::UpdateConfig::LoginURL();
    struct Case {
        const char* name;
        std::optional<std::string> local, builtin;
        std::string requested;  // "" asks nothing
        // Null means that no error at all may be logged for the case.
        const char* error;
    } cases[] = {
        {"mark and comments", "\xEF\xBB\xBF//x\n\nhttp://a.test/i.txt\n", std::nullopt, "http://a.test/i.txt", nullptr},
        {"the local file first", "https://local.test/i", "http://builtin.test/i", "https://local.test/i", nullptr},
        {"built-in without a local file", std::nullopt, "http://builtin.test/i", "http://builtin.test/i", nullptr},
        {"neither file", std::nullopt, std::nullopt, fallback, "Find LoginURL.txt error!"},
        {"only a mark", "\xEF\xBB\xBF", std::nullopt, fallback, "LoginURL is null!"},
        {"only comments", "//a\n//b", std::nullopt, fallback, "LoginURL is null!"},
        {"garbage", "\x01\xFF\xFEjunk", std::nullopt, fallback, "LoginURL is not an http or https address"},
        {"a local file address", "file:///etc/passwd", std::nullopt, fallback, "LoginURL is not an http or https address"},
        {"NO", "NO", std::nullopt, "", "loginURL == NO"},
    };
    BF::TimerMgrObj::CreateInstance();  // downloads are started, never polled here
    for (auto& c : cases) {
        // Both files go first, or a case with std::nullopt would find the file of the case before
        // it.
        fs::remove(LocalBase() / "LoginURL.txt");
        fs::remove(dir / "package/assets/LoginURL.txt");
        if (c.local) Write(LocalBase() / "LoginURL.txt", *c.local);
        if (c.builtin) Write(dir / "package/assets/LoginURL.txt", *c.builtin);
        BF::StreamingAssetLoad::Release();
        log.Clear();
        engineLines.clear();
        bool ended = false;
        // No frame runs after this call, so the callback can only have set ended from inside it.
        // That is what "NO" must do, while a started download has to leave it false.
        StartInit::LoadOrDowningABServerInfo([&] { ended = true; }, nullptr);
        const size_t asked = EngineLines(engine::LogType::Warning, "开始请求!");
        if (c.requested.empty()) {
            EXPECT_TRUE(ended) << c.name;
            EXPECT_EQ(asked, 0u) << c.name;
        } else {
            EXPECT_FALSE(ended) << c.name;
            EXPECT_EQ(EngineLines(engine::LogType::Warning, "http:" + c.requested + " 开始请求! totalCount:0"), 1u)
                << c.name;
        }
        if (c.error) {
            EXPECT_EQ(log.Errors(c.error), 1u) << c.name;
        } else {
            EXPECT_EQ(log.Errors(), 0u) << c.name;
        }
    }
}

// Follows one request counter through three rounds: three failures, three more after the button,
// then one success, which makes 3, 6 and 7.
TEST_F(StartSequence, ServerInfoRetriesTwiceSilentlyThenTheBoxStartsAFreshCountOfThree) {
    server.server().SetFault("info.txt", devserver::Fault::NotFound);
    Write(LocalBase() / "LoginURL.txt", server.url("info.txt"));
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    std::vector<std::string> errors;
    // Set after Load() and before the first frame of the wait, so it is in place when the third
    // try fails.
    si->onABServerInfoError = [&](const std::string& e) { errors.push_back(e); };

    ASSERT_TRUE(FramesUntil([] { return StartWatch::box().visible; }));
    // The first try and two silent retries. The box shows only once the third has failed.
    EXPECT_EQ(Requests("info.txt"), 3u);
    EXPECT_EQ(StartInit::DownIndex, 3);
    // The handler hears of the whole count once, not of each try.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(server.url("info.txt")), std::string::npos);
    const rt::Ref<BF::ABServerInfo> info = BF::ABServerInfo::current();
    // Nothing has been downloaded yet, so the texts come from whatever info is current without the
    // server.
    EXPECT_EQ(StartWatch::box().title, info->errorTitle);
    EXPECT_EQ(StartWatch::box().content, info->errorContent);
    // The box carries the downloader's own reason, once for the three tries.
    EXPECT_EQ(StartWatch::box().reason, "the server info could not be downloaded from " +
                                            server.url("info.txt") + " (3 tries): HTTP/1.1 404 Not Found");
    // No more requests while the box stands.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Requests("info.txt"), 3u);

    // The press hides the box at once, before another frame runs. The wait below therefore sees a
    // new box and not the old one.
    PressOk(*si);
    EXPECT_FALSE(StartWatch::box().visible);
    ASSERT_TRUE(FramesUntil([] { return StartWatch::box().visible; }));
    EXPECT_EQ(Requests("info.txt"), 6u);
    EXPECT_NE(StartWatch::box().reason.find("(3 tries)"), std::string::npos);
    EXPECT_EQ(errors.size(), 2u);

    // The fault has to go before the press, because the press is what starts the next count.
    server.server().ClearFaults();
    server.Put("info.txt", "server info\n40\nerrorTitle=Oops\n");
    PressOk(*si);
    ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::UpdateModule); }));
    // The first try of the new count succeeds, so only one request is added to the six.
    EXPECT_EQ(Requests("info.txt"), 7u);
    std::ifstream saved(BF::ABServerInfo::save_file(), std::ios::binary);
    // The saved file must hold the served bytes unchanged, while the parsed value shows in the
    // current info.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "server info\n40\nerrorTitle=Oops\n");
    EXPECT_EQ(BF::ABServerInfo::current()->errorTitle, "Oops");
}

TEST_F(StartSequence, TheServerInfosLanguageReplacesTheSystemsUnlessThePlayerChoseOne) {
    // The device speaks English, which is neither of the replacing languages.
    engine::SystemFacts facts = engine::SystemInfo::facts();
    facts.systemLanguage = engine::SystemLanguage::English;
    // The override has to come before the device language is asked for in the next line, since the
    // expected values are built from it.
    engine::SystemInfo::Override(facts);
    const engine::SystemLanguage device = BF::SystemLanguageConfig::GetOSDefaultLanguage();
    struct Case {
        const char* name;
        // 41 stands for ChineseTraditional, -1 asks for no replacement, and 999 matches no
        // language and is the one value that logs an error.
        int replace;
        bool saved;  // the player chose a language before
        engine::SystemLanguage expected;
        // ChineseTraditional sets state 1 once, whether it comes from the server info or from the
        // saved choice. With the device's language the switcher is not touched.
        std::vector<int> switches;  // the language switcher's states set
    } cases[] = {
        {"replaced", 41, false, engine::SystemLanguage::ChineseTraditional, {1}},
        {"none", -1, false, device, {}},
        {"no such language", 999, false, device, {}},
        {"the player's choice stands", 40, true, engine::SystemLanguage::ChineseTraditional, {1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The language is static and outlives the scene, so each case starts it from
        // ChineseSimplified. That differs from the ChineseTraditional two cases expect, so a match
        // there means the sequence set it.
        BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
        fs::remove(BF::SystemLanguageConfig::save_key());
        if (c.saved) Write(BF::SystemLanguageConfig::save_key(), "ChineseTraditional");
        SavedInfo("replaceSystemLanguage=" + std::to_string(c.replace) + "\n");
        starttest::SwitchRecorder recorder;
        // Forgets the stages of the previous case. Otherwise Reached() would be true at once and
        // the wait below would run no frames.
        StartWatch::Reset();
        log.Clear();
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        // The recorder replaces the switcher before the first frame, so a switch made during the
        // language step is not missed.
        si->langSR = recorder.Make(si->sceneObject(), 50);
        ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::UpdateModule); }, 200));
        EXPECT_EQ(BF::SystemLanguageConfig::lang, c.expected);
        EXPECT_EQ(recorder.switches, c.switches);
        EXPECT_EQ(log.Errors("is no language"), c.replace == 999 ? 1u : 0u);
        // A replacement is not saved as the player's choice.
        EXPECT_EQ(fs::exists(BF::SystemLanguageConfig::save_key()), c.saved);
        engine::Object::DestroyImmediate(si->sceneObject());
        Frame();
    }
    // The language and the system facts are process-wide, so both are put back for the tests that
    // follow.
    BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
    engine::SystemInfo::Reset();
}

// With a null failure handler the three tries are used up and the call returns. The done callback
// stays silent, because it stands for success only.
TEST_F(StartSequence, FailuresWithoutAHandlerNeverRetryInsideTheCall) {
    // No frame manager: each attempt fails at once.
    Write(LocalBase() / "LoginURL.txt", "http://127.0.0.1:9/info.txt");
    bool ended = false;
    StartInit::LoadOrDowningABServerInfo([&] { ended = true; }, nullptr);
    EXPECT_FALSE(ended);
    // The count stops at three even though each failure arrives at once, inside the call that
    // started the try.
    EXPECT_EQ(StartInit::DownIndex, 3);
    EXPECT_EQ(log.Errors("the server info could not be downloaded from http://127.0.0.1:9/info.txt"), 1u);
}

TEST_F(StartSequence, TheUpdateModuleRunsOnlyWithTheMd5OfTheServerInfo) {
    const std::string module = "module bytes";
    // The expected digest is taken from the good bytes, so each case varies only what is kept,
    // what is served or how the digest is written.
    const std::string md5 = BF::Md5::GetMd5(Bytes(module));
    struct Case {
        const char* name;
        // Upper-case digits are accepted. A path or a digest of 31 digits fails before any
        // download, which is why those cases expect no request but still the box.
        std::string md5;                  // as the server info gives it
        // A kept file is checked like a download: a match saves the request, a mismatch costs one
        // request and is replaced.
        std::optional<std::string> kept;  // a module file of an earlier run
        std::string served;
        size_t requests;                  // module downloads before the sequence goes on or the box shows
        bool loaded;
        bool box;
    } cases[] = {
        {"downloaded and checked", md5, std::nullopt, module, 1, true, false},
        {"upper-case digits", [&] { std::string u = md5; for (char& ch : u) ch = char(std::toupper(ch)); return u; }(),
         std::nullopt, module, 1, true, false},
        {"a kept module that matches", md5, module, "other", 0, true, false},
        {"a kept module that does not match", md5, "tampered", module, 1, true, false},
        {"served bytes that never match", md5, std::nullopt, "other", 3, false, true},
        {"an MD5 that is no file name", "../../../../tmp/x", std::nullopt, module, 0, false, true},
        {"an MD5 one digit short", md5.substr(1), std::nullopt, module, 0, false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> loads;
        // Stands in for the module loader and records the bytes it is handed; a null stream is
        // recorded as an empty string. It refers to this case's loads, so it is set anew for each
        // case.
        StartInit::loadUpdateModule = [&](rt::Ref<rt::Stream> s) -> rt::Routine {
            std::vector<uint8_t> all(size_t(s ? s->Length() : 0));
            if (s) s->Read(std::span<uint8_t>(all));
            loads.emplace_back(all.begin(), all.end());
            co_return;
        };
        server.server().ClearRequests();
        server.Put("mod.dll", c.served);
        // An accepted module stays on disk under its MD5. Left there, it would satisfy the next
        // case with the same MD5 and bring its request count to 0.
        fs::remove_all(LocalBase() / "d");
        if (c.kept) Write(LocalBase() / "d" / c.md5, *c.kept);
        // A partial patch download of an earlier run, kept for its resume.
        const std::string partial = Utility::GetUpdateTempPath("_p1_7");
        Write(partial, "part of a patch");
        SavedInfo("update_dll_url=" + server.url("mod.dll") + "\nupdate_dll_md5=" + c.md5 + "\n");
        StartWatch::Reset();
        log.Clear();
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        // Waits for either outcome, so that a wrong one fails in the expectations below and not as
        // a wait that runs out.
        ASSERT_TRUE(FramesUntil([&] { return StartWatch::box().visible || Reached(StartStage::ResourceUpdate); }));
        EXPECT_EQ(Requests("mod.dll"), c.requests);
        EXPECT_EQ(loads.size(), c.loaded ? 1u : 0u);
        if (c.loaded) {
            // In the case with a matching kept module the server offers "other", so equal bytes
            // here prove that the kept file was used.
            EXPECT_EQ(loads[0], module);
            // The file is named by the MD5 as the server info spells it, upper-case digits
            // included.
            EXPECT_TRUE(fs::exists(LocalBase() / "d" / c.md5));
        }
        // Checking or replacing the module must leave other downloads alone, even where the
        // sequence fails.
        EXPECT_TRUE(fs::exists(partial));
        EXPECT_EQ(StartWatch::box().visible, c.box);
        // The two malformed MD5s made no request, so a retry has nothing to count. Only the case
        // of wrong bytes presses on, from 3 requests to 6.
        if (c.box && c.requests > 0) {
            // The button allows three downloads more.
            PressOk(*si);
            ASSERT_TRUE(FramesUntil([] { return StartWatch::box().visible; }));
            EXPECT_EQ(Requests("mod.dll"), 2 * c.requests);
            EXPECT_TRUE(loads.empty());
        }
        engine::Object::DestroyImmediate(si->sceneObject());
        Frame();
    }
}

TEST_F(StartSequence, TheUpdateModulesContinueFlagFalseStopsTheSequence) {
    server.Put("mod.dll", "m");
    const std::string md5 = BF::Md5::GetMd5(Bytes("m"));
    struct Case {
        const char* name;
        // The modules all name their type hot.HotUpdate and differ only in the flag. Which one the
        // sequence sees depends on the list given to Help::Init; null publishes no types.
        const rt::Module* module;
        bool stops;
    } cases[] = {
        {"isContinue false", &UpdateModule<StopUpdate>("StartStop", true), true},
        {"isContinue true", &UpdateModule<GoUpdate>("StartGo", true), false},
        {"no flag", &UpdateModule<NoFlagUpdate>("StartNoFlag", false), false},
        {"no such type", nullptr, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ignores the downloaded bytes and publishes the case's types instead. It runs where the
        // real loader would, so the types are there when the flag is looked up.
        StartInit::loadUpdateModule = [&](rt::Ref<rt::Stream>) -> rt::Routine {
            if (c.module)
                zel::IL::Help::Init(c.module->Types());
            else
                zel::IL::Help::Init(std::span<const rt::Type* const>());
            co_return;
        };
        SavedInfo("update_dll_url=" + server.url("mod.dll") + "\nupdate_dll_md5=" + md5 + "\n");
        StartWatch::Reset();
        updates = 0;
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        // AssetTables comes after the resource update, so reaching it shows that the sequence was
        // not stopped.
        ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::StoppedByModule) || Reached(StartStage::AssetTables); }));
        EXPECT_EQ(Reached(StartStage::StoppedByModule), c.stops);
        // Stopping comes before the resource update: no updater may be made, not even one that is
        // dropped later.
        EXPECT_EQ(updates, c.stops ? 0 : 1);
        if (c.stops) {
            // The loading screen stays as it was.
            const uint64_t changes = StartWatch::screen().changes;
            for (int i = 0; i < 5; ++i) Frame();
            EXPECT_EQ(StartWatch::screen().changes, changes);
            // A stopped sequence leaves its object alive, so the test has to destroy it before the
            // next case loads a scene.
            EXPECT_EQ(StartInit::instance(), si);
        }
        engine::Object::DestroyImmediate(si->sceneObject());
        Frame();
    }
}

TEST_F(StartSequence, AThrowingHookIsLoggedAndTheStartUpGoesOn) {
    // Each case makes one hook throw once. Hooks raised on a failure get one
    // (the server info is missing, the first updater fails), and the box of
    // that step must still show and its button still retry.
    struct Case {
        const char* name;
        // Runs after Load() and before any further frame, on the live object, because the hooks
        // are members of it.
        std::function<void(StartInit&)> arm;
        bool box;         // the step's box shows and is pressed
        bool failUpdate;  // the first updater ends with an error
    };
    // Takes any arguments, so the one lambda fits hooks of different signatures.
    auto boom = [](auto...) { throw std::runtime_error("hook failed"); };
    const Case cases[] = {
        {"onABServerInfoBegin", [&](StartInit& si) { si.onABServerInfoBegin = boom; }, false, false},
        {"onABServerInfoDownDone", [&](StartInit& si) { si.onABServerInfoDownDone = boom; }, false, false},
        {"onVersionDone", [&](StartInit& si) { si.onVersionDone = boom; }, false, false},
        {"onABServerInfoError",
         [&](StartInit& si) {
             server.server().SetFault("info.txt", devserver::Fault::NotFound);
             // Replaces the "NO" that SavedInfo wrote, so this case really downloads. It works
             // after Load() because the address is read in a later frame.
             Write(LocalBase() / "LoginURL.txt", server.url("info.txt"));
             si.onABServerInfoError = [this](const std::string&) {
                 // The next count of three finds the server info.
                 server.server().ClearFaults();
                 server.Put("info.txt", "server info\n40\n");
                 throw std::runtime_error("hook failed");
             };
         },
         true, false},
        {"onVersioError",
         [&](StartInit& si) {
             // Keeps the updater open until the test ends it by hand with an error, which is what
             // raises onVersioError.
             finishUpdates = false;
             si.onVersioError = [this](const std::string&) {
                 // Set before the throw, so the updater made by the retry finishes by itself.
                 finishUpdates = true;
                 throw std::runtime_error("hook failed");
             };
         },
         true, true},
        {"create_version_update",
         [&](StartInit& si) {
             auto made = si.create_version_update;
             // Throws on the first call only and passes later ones to the factory it replaced. The
             // flag lives in the lambda, which therefore has to be mutable.
             si.create_version_update = [made, first = true](const std::string& channel) mutable {
                 if (std::exchange(first, false)) throw std::runtime_error("hook failed");
                 return made(channel);
             };
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedInfo("enterContent=entering\n");
        finishUpdates = true;
        // Cleared so that the wait for an updater below cannot be met by the one from the previous
        // case.
        update = nullptr;
        StartWatch::Reset();
        log.Clear();
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        c.arm(*si);
        if (c.failUpdate) {
            ASSERT_TRUE(FramesUntil([&] { return update != nullptr; }));
            update->Finish("broken");
        }
        // For hooks without a box the throw must not hold anything up, so AssetTables is reached
        // with no press.
        ASSERT_TRUE(FramesUntil([&] { return StartWatch::box().visible || Reached(StartStage::AssetTables); }));
        EXPECT_EQ(StartWatch::box().visible, c.box);
        if (c.box) {
            PressOk(*si);
            ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::AssetTables); }));
        }
        // Exactly one: the exception is logged, not swallowed, and the retry does not raise it
        // again.
        EXPECT_EQ(log.Count(engine::LogType::Exception, "hook failed"), 1u);
        engine::Object::DestroyImmediate(si->sceneObject());
        Frame();
    }
}

TEST_F(StartSequence, UnreadableAssetTablesDeleteTheSavedServerInfoAndEndIt) {
    struct Case {
        const char* name;
        // The damaged table is built with an explicit length of five bytes. The missing one leaves
        // no file, and both must end the same way.
        std::optional<std::string> table;
    } cases[] = {{"damaged", std::string("\xFF\xFF\xFF\xFF\x7F", 5)}, {"missing", std::nullopt}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "res/allassets");
        if (c.table) Write(dir / "res/allassets", *c.table);
        SavedInfo("enterContent=entering\n");
        StartWatch::Reset();
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::AssetTablesFailed); }, 200));
        // SavedInfo wrote this file for the case just before Load(), so its absence is the work of
        // this run.
        EXPECT_FALSE(fs::exists(BF::ABServerInfo::save_file()));
        EXPECT_GE(log.Count(engine::LogType::Exception), 1u);
        // The screen keeps its last text; nothing more happens.
        EXPECT_EQ(StartWatch::screen().text, "entering");
        EXPECT_FLOAT_EQ(StartWatch::screen().progress, 0.2f);
        // The failed stage is final: further frames neither retry nor move on.
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(StartWatch::stage(), StartStage::AssetTablesFailed);
        engine::Object::DestroyImmediate(si->sceneObject());
        Frame();
    }
}

TEST_F(StartSequence, TheWholeRoadToTheLoginPanelWithTheSceneLoadProgressAndTheScreenSize) {
    struct Case {
        // 1080 is the lowest height that is scaled down. 1079 checks the other side of the limit,
        // and 2400 shows that a greater height gets the same factor.
        int height;
        bool scaled;
    } cases[] = {{1080, true}, {1079, false}, {2400, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.height);
        AssetTable();
        SavedInfo("enterContent=in {0}\n");
        std::vector<float> scales;
        BF::StartSlots::screenInfoHeight = [&] { return c.height; };
        BF::StartSlots::screenInfoSetResolution = [&](float s) { scales.push_back(s); };
        std::optional<bool> panel;
        // Three answers for the login panel: no value while it does not exist, false while it
        // exists but is hidden, true once it is visible. Other panels are reported as not there.
        BF::StartSlots::uiPanelVisible = [&](std::string_view type) {
            return type == "UILoginPanel" ? panel : std::optional<bool>();
        };
        StartWatch::Reset();
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        // A handle, because the sequence destroys this object itself; a plain pointer could not be
        // asked afterwards whether it is gone.
        engine::Handle<engine::SceneObject> object(si->sceneObject());
        ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::WaitApp); }, 200));
        EXPECT_FLOAT_EQ(StartWatch::screen().progress, 0.6f);
        // The {0} of enterContent is replaced by the current progress.
        EXPECT_EQ(StartWatch::screen().text, "in 0.6");
        // 0.2 a second, capped at 1 from two seconds on.
        struct Step {
            double seconds;
            float progress;
        } steps[] = {{0.5, 0.7f}, {0.5, 0.8f}, {1.0, 1.0f}, {3.0, 1.0f}};
        // From 0.6, half a second adds 0.1 and gives 0.7, the next half 0.8, and a full second
        // 1.0. Three seconds more would give 1.6, but the value stays at 1.
        for (auto& s : steps) {
            Frame(s.seconds);
            EXPECT_NEAR(StartWatch::screen().progress, s.progress, 1e-4) << s.seconds;
        }
        {
            // Creating the App is what ends WaitApp. From here each missing piece is supplied
            // alone and followed by one frame, so every wait is seen on its own before the next
            // one is met.
            BF::App app;
            Frame();
            EXPECT_EQ(StartWatch::stage(), StartStage::WaitUI);
            engine::SceneObject* uiRoot = engine::SceneObject::Create("UIRoot");
            app.uiSystem(engine::Handle<BF::UISystem>(uiRoot->AddComponent<BF::UISystem>()));
            Frame();
            EXPECT_EQ(StartWatch::stage(), StartStage::WaitLoginPanel);
            panel = false;  // there, not yet visible: the screen stands still
            Frame();
            // Taken after one frame with the hidden panel, so the comparison covers only the
            // waiting itself.
            const uint64_t changes = StartWatch::screen().changes;
            Frame();
            EXPECT_EQ(StartWatch::screen().changes, changes);
            EXPECT_TRUE(object.get());
            panel = true;
            Frame();
            EXPECT_EQ(StartWatch::stage(), StartStage::Done);
            // The object is still to go when Done is reached; one more frame removes it and clears
            // the instance.
            Frame();
            EXPECT_FALSE(object.get());
            EXPECT_EQ(StartInit::instance(), nullptr);
        }
        // The resolution is set once with 0.8 or not at all; a second call would make the lists
        // differ.
        EXPECT_EQ(scales, c.scaled ? std::vector<float>{0.8f} : std::vector<float>{});
        std::vector<StartStage> order;
        for (auto& e : StartWatch::stages()) order.push_back(e.stage);
        // Compares the whole record, so a skipped, repeated or swapped stage fails as well as a
        // missing end.
        EXPECT_EQ(order, (std::vector<StartStage>{StartStage::Created, StartStage::WaitSDK, StartStage::Language,
                                                  StartStage::ServerInfo, StartStage::UpdateModule,
                                                  StartStage::ResourceUpdate, StartStage::AssetTables,
                                                  StartStage::SpriteTables, StartStage::DeviceInfo,
                                                  StartStage::SceneLoad, StartStage::WaitApp, StartStage::WaitUI,
                                                  StartStage::WaitLoginPanel, StartStage::Done}));
        BF::StartupResources::Reset();
    }
}

}  // namespace

namespace {

// The module file as the build packs it, run through the hot-module host.
TEST_F(StartSequence, ASignedModuleIsLoadedByTheHostAndAnUnsignedOneNeverRuns) {
    // A file that cannot be opened reads as an empty string, which the assertion below turns into
    // a clear failure.
    auto read = [](const std::string& relative) {
        std::ifstream in(std::string(DURU_BINARY_DIR) + "/modules/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string good = read("flag0/HotMain.dll");
    ASSERT_FALSE(good.empty());
    std::string bad = good;
    // XOR with a non-zero value changes the byte whatever it was, and the length stays the same.
    bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 0x5A);
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {{"signed", good, true}, {"changed after signing", bad, false}};
    std::vector<std::string> notices;
    const StartWatch::Token token =
        StartWatch::OnNotice([&](const std::string& text) { notices.push_back(text); });
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Put("mod.dll", c.bytes);
        fs::remove_all(LocalBase() / "d");
        // Taken from the bytes as served, so the changed module passes the MD5 check too. Its
        // refusal then comes from the host that loads it and not from the download.
        const std::string md5 = BF::Md5::GetMd5(Bytes(c.bytes));
        SavedInfo("update_dll_url=" + server.url("mod.dll") + "\nupdate_dll_md5=" + md5 + "\n");
        StartWatch::Reset();
        log.Clear();
        StartInit* si = Load();
        ASSERT_NE(si, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return Reached(StartStage::ResourceUpdate); }));
        // The attempt is logged in both cases; only the refusal tells them apart.
        EXPECT_EQ(log.Count(engine::LogType::Warning, "Assembly.Load[0]"), 1u);
        EXPECT_EQ(log.Errors("Assembly.Load[0] refused"), c.loads ? 0u : 1u);
        const rt::Type* probe = nullptr;
        // Both the result and the pointer have to be set for the type to count as found.
        EXPECT_EQ(zel::IL::Help::TryGetTypeByFullName("HotProbe.Main", probe) && probe, c.loads);
        // The module has no "TQ.START": the host says so, and start-up goes on.
        EXPECT_FALSE(BF::StartWatch::hotInitCalled());
        // A refused module is said once and deleted, so the next start
        // fetches it again instead of refusing it at every start.
        EXPECT_EQ(fs::exists(LocalBase() / "d" / md5), c.loads);
        EXPECT_EQ(notices.size(), c.loads ? 0u : 1u);
        if (!c.loads) {
            EXPECT_NE(notices.at(0).find("the update module " + (LocalBase() / "d" / md5).string() +
                                         " was refused ("),
                      std::string::npos)
                << notices.at(0);
        }
        notices.clear();
        engine::Object::DestroyImmediate(si->sceneObject());
        Frame();
    }
    // The listener refers to the local notices, so it must be removed before the test returns.
    StartWatch::Remove(token);
}

}  // namespace

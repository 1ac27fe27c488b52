// The hot-update module loader over module files in memory: the files as the
// build packs them (signed with the build's key), damaged and refused ones,
// the server-info names, the main type's Init and Release, the metadata files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "LogCapture.h"
#include "app/host/App.h"
#include "app/host/ConstString.h"
#include "app/host/ILHelp.h"
#include "app/startup/hot/BytesSwitch.h"
#include "app/startup/hot/FieldNames.h"
#include "app/startup/hot/hotMgr.h"
#include "app/startup/start/StartWatch.h"
#include "core/util/ResourceFiles.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/ModuleFile.h"
#include "runtime/ModuleSignature.h"
#include "runtime/Registry.h"

namespace {

using testsupport::LogCapture;
using zel::hotMgr;
using Bytes = std::vector<uint8_t>;

// The check is non-fatal: when the built file is missing, the failure shows its relative name and
// the caller carries on with an empty byte vector.
Bytes ReadBuilt(const std::string& relative) {
    std::ifstream in(std::string(DURU_BINARY_DIR) + "/modules/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The module file of the image inside a signed module, with no signature.
Bytes Unsigned(const std::string& relative) {
    // Unpack takes off the file layer and Verify cuts the image out of the signed payload. The
    // span owns nothing, so payload has to live until Pack has read the image. The new file has a
    // sound layout and a plain flag, which leaves the lack of a signature as the reason for a
    // refusal.
    std::string error;
    auto payload = rt::ModuleFile::Unpack(ReadBuilt(relative), error);
    EXPECT_TRUE(payload) << error;
    std::span<const uint8_t> image;
    EXPECT_TRUE(rt::ModuleSignature::Verify(*payload, rt::ModuleSignature::BuildKey(), image, error)) << error;
    return rt::ModuleFile::Pack(image, rt::ModuleFile::FlagPlain);
}

// Takes the file by value, so the caller's bytes stay as they were. Index 0 is the flag byte that
// GetDllBytes reads first; at() throws on an empty file instead of writing past its end.
Bytes WithFlag(Bytes file, uint8_t flag) {
    file.at(0) = flag;
    return file;
}

// The fixed seed gives the same bytes in each run, so a failure can be repeated. The size must be
// at least 1, because the first byte is written below without a check.
Bytes Garbage(size_t n) {
    std::mt19937 gen(7);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(gen());
    // A plain flag lets the bytes pass the flag check, so that it is the content that gets refused
    // and not the flag.
    b[0] = 0;
    return b;
}

rt::Ref<rt::Stream> StreamOf(const Bytes& bytes) { return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes)); }

// The resource set and the built-in files the loader reads.
std::map<std::string, Bytes> files;
// Records the keys in the order they are requested, including those that are not in files. The
// tests use it to prove that a name was never asked for, which a null stream alone could not show.
std::vector<std::string> asked;
// Puts the "Data/" prefix back on before the lookup, so one map can hold both the resource set and
// the built-in files without a clash. An unknown key gives a null stream, which is how a test
// makes a file missing.
rt::Ref<rt::Stream> OpenData(const std::string& key) {
    asked.push_back("Data/" + key);
    auto it = files.find("Data/" + key);
    return it == files.end() ? nullptr : StreamOf(it->second);
}
rt::Ref<rt::Stream> OpenBuiltin(const std::string& file) {
    asked.push_back(file);
    auto it = files.find(file);
    return it == files.end() ? nullptr : StreamOf(it->second);
}

// Steps a routine as the framework's runner does: a nested routine runs at
// once, in the same frame; each plain yield is one frame. Gives the frames.
int Step(rt::Routine routine) {
    // Holds the chain of waiting routines, with the innermost one at the back; only that one is
    // moved on.
    std::vector<rt::Routine> stack;
    stack.push_back(std::move(routine));
    int frames = 0;
    while (!stack.empty()) {
        // A finished routine is popped without counting a frame, so its parent goes on in the same
        // frame in which the nested one ended.
        if (!stack.back().MoveNext()) {
            stack.pop_back();
            continue;
        }
        // The nested routine is moved out of the yield value, and TakeNested is evaluated before
        // push_back can relocate the stack, so y is still valid when it is used.
        rt::YieldValue& y = stack.back().Current();
        if (y.kind() == rt::YieldValue::Kind::Nested) stack.push_back(y.TakeNested());
        else ++frames;
    }
    return frames;
}

// Static calls into the loaded main types.
int Count(const rt::Type* type, const char* method) { return type->GetMethod(method)->Call({}).As<int>(); }

// A null list means that no modules are loaded, as after ReleaseAll, and counts as "not loaded"
// instead of being dereferenced.
bool Loaded(const std::string& fullName) {
    auto types = hotMgr::AllTypes();
    if (!types) return false;
    for (const rt::Type* t : *types)
        if (t->FullName() == fullName) return true;
    return false;
}

constexpr int kMetadataFrames = 8;  // four files, two frames each

// Puts the in-memory files behind the process-wide resource slots and gives each test a working
// start: four good metadata files and a server info with no names and no main type. A test then
// changes just the entry it is about. The loader, the server info and the slots are static state,
// so TearDown has to put all three back.
class HotMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Install hands back the slots it replaces; they are kept so that TearDown can restore
        // them. The order of the initializers matters: resource-set opener first, built-in opener
        // second.
        previous_ = BF::ResourceFiles::Install({&OpenData, &OpenBuiltin, nullptr, nullptr, nullptr});
        files.clear();
        asked.clear();
        for (const char* name : {"DuruRodev.dll", "mscorlib.dll", "System.Core.dll", "System.dll"})
            files[std::string("AOTDLL/") + name] = ReadBuilt(std::string("AOTDLL/") + name);
        Info({}, std::nullopt);
    }
    // Releases the modules while the test's slots and server info are still in place. Calling it
    // after a test that has already released is fine, since a second ReleaseAll does nothing more.
    void TearDown() override {
        hotMgr::ReleaseAll();
        BF::ABServerInfo::SetCurrent(nullptr);
        BF::ResourceFiles::Install(previous_);
    }
    // Without a main type the "hotMainType" key is left out altogether, not set to an empty text.
    // That is the case in which the loader falls back to TQ.START.
    static void Info(std::vector<std::string> dlls, std::optional<std::string> mainType) {
        auto info = rt::MakeRef<BF::ABServerInfo>();
        info->loadHotDlls = std::move(dlls);
        if (mainType) (*info->customValues)["hotMainType"] = *mainType;
        BF::ABServerInfo::SetCurrent(info);
    }

    LogCapture log;
    BF::ResourceFiles::Slots previous_;
};

// Each file goes first in a list before a good module: its lines, and the
// good module still loads.
TEST_F(HotMgrTest, ModuleFilesGiveTheirLinesAndLoadingGoesOn) {
    // Read once and wrapped in a new stream for each case below, because a stream is used up by
    // the load that reads it.
    const Bytes good = ReadBuilt("flag0/Logic.dll");
    using L = engine::LogType;
    // One expected log line. With whole set to false the text has to be the start of the line, for
    // messages whose tail depends on how the damaged bytes fail to parse.
    struct Line {
        L level;
        std::string text;
        bool whole = true;  // the whole line, else a part of it
    };
    const Line load0{L::Warning, "Assembly.Load[0]"}, missing0{L::Error, "查找热更库失败!index:0"},
        refused0{L::Error, "Assembly.Load[0] refused: ", false};
    // The frames leave out the metadata. A module that loads takes two frames and one that fails
    // takes none, so two good modules give 4, and a bad one before the good Logic.dll gives 2.
    // With the metadata, the totals are 12 and 10.
    struct Case {
        const char* name;
        // A function and not a stream, so that the bytes are read and the stream is made when its
        // case runs.
        std::function<rt::Ref<rt::Stream>()> stream;
        bool loads;               // index 0 gives HotMain's types
        std::vector<Line> lines;  // expected lines of index 0
        int frames;
    } cases[] = {
        {"flag 0", [] { return StreamOf(ReadBuilt("flag0/HotMain.dll")); }, true, {load0}, 4},
        {"flag 2", [] { return StreamOf(ReadBuilt("flag2/HotMain.dll")); }, true, {load0}, 4},
        {"flag 1", [] { return StreamOf(WithFlag(ReadBuilt("flag0/HotMain.dll"), 1)); }, false,
         {{L::Error, "GetDllBytes flag:1 错误的格式!"}, missing0}, 2},
        {"unsigned", [] { return StreamOf(Unsigned("flag0/HotMain.dll")); }, false,
         {load0, {L::Error, "Assembly.Load[0] refused: not a trusted module: it is not signed", false}}, 2},
        {"truncated", [] {
             // Cutting the file in half keeps the flag byte in front, so the load is still
             // attempted and logged before the refusal. A bad flag, by contrast, ends before the
             // "Assembly.Load[0]" line.
             Bytes b = ReadBuilt("flag0/HotMain.dll");
             b.resize(b.size() / 2);
             return StreamOf(b);
         }, false, {load0, refused0}, 2},
        {"garbage", [] { return StreamOf(Garbage(4096)); }, false, {load0, refused0}, 2},
        {"wrong layout", [] { return StreamOf(ReadBuilt("flag0/OldLayout.dll")); }, false, {load0, refused0}, 2},
        {"empty", [] { return StreamOf({}); }, false, {{L::Exception, "Exception:", false}, missing0}, 2},
        {"one byte", [] { return StreamOf(Bytes{0}); }, false,
         {{L::Exception, "Exception:module file too short: 1 bytes"}, missing0}, 2},
        // No stream: logged, and no frame is waited for it.
        {"null", [] { return rt::Ref<rt::Stream>(); }, false, {missing0}, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        const int frames = Step(hotMgr::Init({c.stream(), StreamOf(good)}));
        EXPECT_EQ(frames, c.frames + kMetadataFrames);
        for (auto& line : c.lines) {
            // Counts matches instead of asking for one, so a line that is logged twice fails the
            // case as surely as one that is missing.
            size_t n = 0;
            for (auto& e : log.entries())
                if (e.level == line.level && (line.whole ? e.text == line.text : e.text.find(line.text) == 0)) ++n;
            EXPECT_EQ(n, 1u) << line.text;
        }
        EXPECT_EQ(Loaded("HotProbe.Main"), c.loads);
        EXPECT_TRUE(Loaded("TQ.START"));
        EXPECT_TRUE(log.Contains("Assembly.Load[1]"));
        // The good module keeps its place 1 in the list whatever happened at 0, and it must not be
        // reported as missing.
        EXPECT_FALSE(log.Contains("index:1"));
        // AllTypes lists index 0's types before index 1's.
        if (c.loads) {
            EXPECT_EQ((*hotMgr::AllTypes())[0]->FullName(), "HotProbe.Main");
        }
        // Drops this case's types, so that the Loaded checks of the next case see just what that
        // case loads.
        hotMgr::ReleaseAll();
    }
}

// The first byte is the flag and the last byte is cut off: {0, 5, 6, 7} gives {5, 6}. With one
// byte after the flag, as in {0, 9}, nothing is left, and the result is an empty array, not "no
// bytes".
TEST_F(HotMgrTest, FlagZeroHandsOnAllButTheLastByte) {
    EXPECT_EQ(hotMgr::GetDllBytes(StreamOf({0, 5, 6, 7})), (Bytes{5, 6}));
    EXPECT_EQ(hotMgr::GetDllBytes(StreamOf({0, 9})), Bytes{});
    Bytes scrambled = {2, 5, 6, 7};
    // The substitution starts after the flag byte, which has to stay readable as 2. Undone by
    // GetDllBytes, the rest loses its last byte too and gives the same {5, 6} as flag 0.
    Encrypt::BytesSwitch::Encrypt(std::span(scrambled).subspan(1));
    EXPECT_EQ(hotMgr::GetDllBytes(StreamOf(scrambled)), (Bytes{5, 6}));
    // A null stream gives no value, which differs from an empty array. It is also silent here: the
    // count of 0 below shows that the "missing" line comes from the loader, not from GetDllBytes.
    EXPECT_EQ(hotMgr::GetDllBytes(nullptr), std::nullopt);
    EXPECT_EQ(log.count(), 0u);
}

TEST(BytesSwitch, TablesAreInversePermutationsOfTheBuild) {
    // Holds each possible byte value once, so one pass through the substitution shows the whole
    // table.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    Bytes b = all;
    Encrypt::BytesSwitch::Encrypt(b);
    // 256 different results from 256 inputs mean that no two bytes map to the same one; without
    // that the scrambling could not be undone.
    EXPECT_EQ(std::set<uint8_t>(b.begin(), b.end()).size(), 256u);
    // The packer's scrambled form is this substitution.
    Bytes packed = rt::ModuleFile::Pack(all, rt::ModuleFile::FlagScrambled);
    // Skips the flag byte of the packed file. This form of equal compares 256 bytes, the length of
    // b, and does not look at anything Pack puts after them.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), packed.begin() + 1));
    Encrypt::BytesSwitch::Decrypt(b);
    EXPECT_EQ(b, all);
}

TEST_F(HotMgrTest, MainTypeInitByServerInfo) {
    struct Case {
        std::optional<std::string> mainType;
        std::string line;
        engine::LogType level;
        const char* called;  // the type whose InitCount goes up, or none
    } cases[] = {
        {std::nullopt, "初始化热更类!TQ.START", engine::LogType::Warning, "TQ.START"},
        {"HotProbe.Main", "初始化热更类!HotProbe.Main", engine::LogType::Warning, "HotProbe.Main"},
        {"HotProbe.Missing", "初始化热更类!HotProbe.Missing 查找失败!", engine::LogType::Warning, nullptr},
        {"HotProbe.InstanceInit", "初始化热更类!HotProbe.InstanceInit 函数:Init查找失败!", engine::LogType::Error,
         nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        log.Clear();
        Info({}, c.mainType);
        // Both modules are loaded in each case, so types from HotMain.dll and Logic.dll are all
        // there to be found, and only the server info decides which one is the main type.
        Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/HotMain.dll")), StreamOf(ReadBuilt("flag0/Logic.dll"))}));
        EXPECT_EQ(log.Count(c.level, c.line), 1u);
        const rt::Type* main = hotMgr::MainType();
        if (c.called) {
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->FullName(), c.called);
            EXPECT_EQ(Count(main, "InitCount"), 1);
        } else if (c.mainType == "HotProbe.Missing") {
            // A name that matches no type leaves MainType null, with a warning and not an error.
            EXPECT_EQ(main, nullptr);
        } else {
            ASSERT_NE(main, nullptr);
            // Here the type exists but the lookup of Init fails. It still becomes the main type,
            // and the count of 0 shows that nothing was called.
            EXPECT_EQ(Count(main, "InitCount"), 0);
        }
        hotMgr::ReleaseAll();
    }
}

TEST_F(HotMgrTest, ReleaseAllReleasesTheMainTypeOnce) {
    Info({}, "HotProbe.Main");
    Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/HotMain.dll"))}));
    // The pointer is used again after ReleaseAll to read the counter, so releasing the modules
    // must not destroy the type object behind it.
    const rt::Type* main = hotMgr::MainType();
    ASSERT_NE(main, nullptr);
    const rt::Type* found = nullptr;
    // Shows that the lookup by full name covers types other than the main one; the same lookup has
    // to fail once the modules are released.
    EXPECT_TRUE(zel::IL::Help::TryGetTypeByFullName("HotProbe.NoRelease", found));
    hotMgr::ReleaseAll();
    EXPECT_EQ(log.Count(engine::LogType::Warning, "释放初始化热更类!HotProbe.Main"), 1u);
    EXPECT_EQ(Count(main, "ReleaseCount"), 1);
    EXPECT_EQ(hotMgr::MainType(), nullptr);
    EXPECT_EQ(hotMgr::AllTypes(), nullptr);
    EXPECT_FALSE(zel::IL::Help::TryGetTypeByFullName("HotProbe.NoRelease", found));
    // The second call finds no main type: the log still holds one release line and ReleaseCount
    // stays at 1.
    hotMgr::ReleaseAll();
    EXPECT_EQ(log.Count(engine::LogType::Warning, "释放初始化热更类!"), 1u);
    EXPECT_EQ(Count(main, "ReleaseCount"), 1);

    // A main type without Release is dropped without a call or a line.
    log.Clear();
    Info({}, "HotProbe.NoRelease");
    Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/HotMain.dll"))}));
    ASSERT_NE(hotMgr::MainType(), nullptr);
    hotMgr::ReleaseAll();
    EXPECT_EQ(hotMgr::MainType(), nullptr);
    EXPECT_FALSE(log.Contains("释放初始化热更类!"));
}

TEST_F(HotMgrTest, InitDefaultOpensTheServerInfoNames) {
    files["Data/Logic.dll"] = ReadBuilt("flag0/Logic.dll");
    files["Data/HotMain.dll"] = ReadBuilt("flag2/HotMain.dll");
    // A load of its own (the update module's) does not count as the
    // application reaching its hot code.
    BF::StartWatch::Reset();
    Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/Logic.dll"))}));
    EXPECT_FALSE(BF::StartWatch::hotInitCalled());
    hotMgr::ReleaseAll();
    // Forgets the keys requested by the load above, so that front() below is the first key that
    // InitDefault asks for.
    asked.clear();
    // An empty list loads "Data/Logic.dll" alone: one frame to open it.
    EXPECT_EQ(Step(hotMgr::InitDefault()), 1 + 2 + kMetadataFrames);
    EXPECT_EQ(asked.front(), "Data/Logic.dll");
    // The metadata files are recorded in asked as well, under "AOTDLL/", so the count has to
    // filter by prefix.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto& k) { return k.starts_with("Data/"); }), 1);
    EXPECT_TRUE(Loaded("TQ.START"));
    EXPECT_TRUE(BF::StartWatch::hotInitCalled());
    EXPECT_EQ(BF::StartWatch::hotMainType(), "TQ.START");
    hotMgr::ReleaseAll();
    BF::StartWatch::Reset();

    // Names that could leave "Data/" are never asked for; each is a missing module.
    log.Clear();
    asked.clear();
    // One name for each way out of the folder: a parent path, an absolute path, a backslash and an
    // embedded zero. The explicit length 11 keeps the zero and the x after it; without it the text
    // would end at "Logic.dll" and be a good name.
    Info({"HotMain.dll", "../Logic.dll", "/etc/Logic.dll", "sub\\Logic.dll", std::string("Logic.dll\0x", 11),
          "Absent.dll", "Logic.dll"},
         "HotProbe.Main");
    // Opening costs one frame for each of the seven names, refused ones included. The two modules
    // that load, HotMain.dll and Logic.dll, add two each, and the metadata adds eight: 7 + 4 + 8 =
    // 19.
    EXPECT_EQ(Step(hotMgr::InitDefault()), 7 + 2 * 2 + kMetadataFrames);
    std::vector<std::string> data;
    for (auto& k : asked)
        if (k.starts_with("Data/")) data.push_back(k);
    // Absent.dll is a proper name, so it is asked for and not found; the four refused names never
    // reach the opener.
    EXPECT_EQ(data, (std::vector<std::string>{"Data/HotMain.dll", "Data/Absent.dll", "Data/Logic.dll"}));
    // The index is the place in the server's list, counting from 0. Places 1 to 4 are the refused
    // names and 5 is Absent.dll, so a refused name keeps its place and the later ones do not move
    // up.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(log.Errors("查找热更库失败!index:" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(log.Errors("module name refused"), 4u);
    EXPECT_TRUE(Loaded("HotProbe.Main"));
    EXPECT_TRUE(Loaded("TQ.START"));
    EXPECT_EQ(log.Count(engine::LogType::Warning, "初始化热更类!HotProbe.Main"), 1u);
}

// The last load says why the hot code did not start: the refused or
// unreadable module by its name, or the missing main type.
TEST_F(HotMgrTest, TheLastLoadTellsWhyTheHotCodeDidNotStart) {
    // The flag byte case is marked as refused although no signature was looked at, while an absent
    // file is not: refused tells bad contents from a file that is not there.
    struct Case {
        const char* name;
        std::optional<Bytes> logic;  // "Data/Logic.dll"; none: missing
        const char* mainType;
        std::optional<std::string> reason;  // the start of the reason; none: no failure
        bool refused;
    };
    const Case cases[] = {
        {"starts", ReadBuilt("flag0/Logic.dll"), "TQ.START", std::nullopt, false},
        {"refused", Unsigned("flag0/Logic.dll"), "TQ.START",
         "Data/Logic.dll: module 0 was refused: not a trusted module: it is not signed", true},
        {"missing", std::nullopt, "TQ.START", "Data/Logic.dll: module 0 is missing", false},
        {"bad flag byte", Bytes{7, 1, 2, 3}, "TQ.START",
         "Data/Logic.dll: module 0 cannot be read (bad flag byte or too short)", true},
        {"no main type", ReadBuilt("flag0/Logic.dll"), "No.Such", "the hot main type No.Such is missing",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the file of the case before, so that the case without bytes really finds
        // none.
        files.erase("Data/Logic.dll");
        if (c.logic) files["Data/Logic.dll"] = *c.logic;
        // The empty list makes InitDefault load Logic.dll alone, which is why the expected reasons
        // speak of module 0.
        Info({}, c.mainType);
        Step(hotMgr::InitDefault());
        const auto& failure = hotMgr::LastFailure();
        ASSERT_EQ(failure.has_value(), c.reason.has_value());
        if (c.reason) {
            // Compares the start of the reason only: rfind with position 0 can match nowhere else,
            // and the tail may hold more detail.
            EXPECT_EQ(failure->reason.rfind(*c.reason, 0), 0u) << failure->reason;
            EXPECT_EQ(failure->refused, c.refused);
            // The module is named only when a module is at fault. With "No.Such" the module loaded
            // well and the main type is what is missing, so the name stays empty.
            EXPECT_EQ(failure->module, std::string(c.mainType) == "TQ.START" ? "Logic.dll" : "");
        }
        hotMgr::ReleaseAll();
    }
}

TEST_F(HotMgrTest, MetadataFilesGiveTheirLinesAndLoadingGoesOn) {
    // Varies one of the four metadata files and keeps the others good. The file of "another build"
    // is well formed and differs in its build text, so it has to give BuildMismatch, where damaged
    // bytes or a module file give BadFormat. A bad flag or a file that is too short never gets as
    // far as a ret value.
    struct Case {
        const char* name;
        std::optional<Bytes> systemCore;  // the file "AOTDLL/System.Core.dll"; none: missing
        std::vector<std::string> lines;
    } cases[] = {
        {"good", ReadBuilt("AOTDLL/System.Core.dll"), {"LoadMetadataForAOTAssembly:System.Core.dll. ret:Ok"}},
        {"missing", std::nullopt, {"AOTDLL/System.Core.dll not find!"}},
        {"flag 1", WithFlag(ReadBuilt("AOTDLL/System.Core.dll"), 1),
         {"GetDllBytes flag:1 错误的格式!", "LoadMetadataForAOTAssembly:System.Core.dll. no metadata bytes"}},
        {"one byte", Bytes{2}, {"Exception:", "LoadMetadataForAOTAssembly:System.Core.dll. no metadata bytes"}},
        {"garbage", Garbage(300), {"LoadMetadataForAOTAssembly:System.Core.dll. ret:BadFormat"}},
        {"truncated",
         [] {
             Bytes b = ReadBuilt("AOTDLL/System.Core.dll");
             // Three bytes off the end leave the flag and the start of the file as they were, so
             // the damage must be noticed from the length or the end of the data.
             b.resize(b.size() - 3);
             return b;
         }(),
         {"LoadMetadataForAOTAssembly:System.Core.dll. ret:BadFormat"}},
        {"another build",
         rt::ModuleFile::Pack(rt::Registry::MakeMetadata("System.Core", std::string(40, '0')), 0),
         {"LoadMetadataForAOTAssembly:System.Core.dll. ret:BuildMismatch"}},
        {"the wrong layout (a module)", ReadBuilt("flag0/Logic.dll"),
         {"LoadMetadataForAOTAssembly:System.Core.dll. ret:BadFormat"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        if (c.systemCore) files["AOTDLL/System.Core.dll"] = *c.systemCore;
        else files.erase("AOTDLL/System.Core.dll");
        Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/Logic.dll"))}));
        for (auto& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line;
        // The files before and after the damaged one must still be read: one failure may not end
        // the loop.
        for (const char* other : {"DuruRodev.dll", "mscorlib.dll", "System.dll"})
            EXPECT_TRUE(log.Contains(std::string("LoadMetadataForAOTAssembly:") + other + ". ret:Ok")) << other;
        // The registry is built and the main type called all the same.
        EXPECT_TRUE(log.Contains("初始化热更类!TQ.START"));
        hotMgr::ReleaseAll();
    }
}

TEST_F(HotMgrTest, MissingSystemMetadataStillBuildsTheRegistry) {
    files.erase("AOTDLL/System.dll");
    const int frames = Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/Logic.dll"))}));
    // One module takes two frames. The missing file is passed over without waiting, so its two
    // frames come off the eight for the metadata: 2 + 8 - 2 = 8.
    EXPECT_EQ(frames, 2 + kMetadataFrames - 2);
    EXPECT_EQ(log.Errors("AOTDLL/System.dll not find!"), 1u);
    const rt::Type* found = nullptr;
    EXPECT_TRUE(zel::IL::Help::TryGetTypeByFullName("TQ.START", found));
    EXPECT_TRUE(zel::IL::Help::TryGetTypeByFullName("zel.RefType", found));
}

TEST_F(HotMgrTest, TheAppWalksTheLoadedTypes) {
    Step(hotMgr::Init({StreamOf(ReadBuilt("flag0/HotMain.dll")), StreamOf(ReadBuilt("flag0/Logic.dll"))}));
    std::vector<std::string> walked;
    {
        BF::App app;
        app.ForEachLogicType([&](const rt::Type& t) { walked.push_back(t.FullName()); });
    }
    // Built from AllTypes while the modules are still loaded; the second walk below is compared
    // with this copy, since by then the list is gone.
    std::vector<std::string> expected;
    for (const rt::Type* t : *hotMgr::AllTypes()) expected.push_back(t->FullName());
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(walked.front(), "HotProbe.Main");
    // A visitor that releases the modules does not cut the walk short.
    walked.clear();
    {
        BF::App app;
        // The release happens on the first type visited, and the later calls do nothing. For the
        // walk to reach the end, it has to keep its own hold on the list of types.
        app.ForEachLogicType([&](const rt::Type& t) {
            walked.push_back(t.FullName());
            hotMgr::ReleaseAll();
        });
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(hotMgr::AllTypes(), nullptr);
}

TEST_F(HotMgrTest, FieldNamesAreReportedWhenMissingOrDamaged) {
    // A name set beforehand, so that the test can tell a failed load that leaves the table alone
    // from one that clears or half fills it.
    zel::ConstString::Set({"kept"});
    EXPECT_FALSE(zel::LoadFieldNames());
    EXPECT_EQ(log.Errors("FieldNames.bytes not find!"), 1u);
    files["Data/FieldNames.bytes"] = {5, 0, 1};  // five names promised, one byte left
    EXPECT_FALSE(zel::LoadFieldNames());
    // The colon sets this message about damaged content apart from the "not find!" line above,
    // which has none.
    EXPECT_EQ(log.Errors("FieldNames.bytes: "), 1u);
    EXPECT_EQ(zel::ConstString::GetName(0), "kept");
    // The count comes first in two bytes, low byte first, then each name with its length: {1, 0}
    // is one name, 2 is its length, and "hp" its text.
    files["Data/FieldNames.bytes"] = {1, 0, 2, 'h', 'p'};
    EXPECT_TRUE(zel::LoadFieldNames());
    EXPECT_EQ(zel::ConstString::GetName(0), "hp");
    // The name table is static, so it is emptied here to keep "hp" out of the tests that follow.
    zel::ConstString::Set({});
}

}  // namespace

// Bundle files and bundle assets: the loading limit, missing and damaged
// bundles, dependencies and their counts, language variants.
#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "core/lang/Lang.h"
#include "resources/ResourcesInit.h"
#include "resources/assets/AssetTableWriter.h"
#include "resources/assets/IntGroup.h"
#include "runtime/Format.h"

namespace {

using assettest::BundleTest;
using BF::ABManager;
using BF::AssetBundleLoad;

// Exercises the two layers of bundle loading: AssetBundleLoad opens files and counts their users
// by name, and ABManager adds the dependencies listed in the asset table. Calls records the order
// in which callbacks run and whether each got a bundle. The fixture's fake sources end only when a
// test marks them done, and results arrive on a later Step, so the usual cycle is request, mark
// done, step, check. Table and Files have to set up the names before they are requested, except
// where a test wants them absent.
struct Calls {
    std::vector<std::string> order;
    std::vector<bool> withBundle;
    // The callback keeps its own copy of the name but points at this object, so the Calls must
    // outlive each load it was given to.
    AssetBundleLoad::OnEnd For(std::string name) {
        return [this, name](engine::AssetBundle* b) {
            order.push_back(name);
            withBundle.push_back(b != nullptr);
        };
    }
};

// Replaces the asset table with one built in memory. An entry holds a bundle's name, its assets
// and the names of the bundles it depends on.
void Table(std::vector<BF::AssetTableWriter::Bundle> bundles) {
    const auto bytes = BF::AssetTableWriter::AllAssets(bundles);
    ABManager::Initialize(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes)));
    BF::IntGroup::Clear();
}

TEST_F(BundleTest, ThirtyFiveRequestsStartThirtyLoadsAndAgentsInOrder) {
    Calls calls;
    for (int i = 0; i < 35; ++i) {
        const std::string name = "b" + std::to_string(i);
        // The temporary string lives until the end of this full expression, long enough for Files
        // to write the file from its pointer.
        Files({("AB/" + name).c_str()});
        EXPECT_EQ(AssetBundleLoad::GetOrLoad(name, calls.For(name)), nullptr);
    }
    // Thirty is the limit of loads open at once. The other five requests wait as agents but
    // already have records, hence the total of 35.
    ASSERT_EQ(sources.size(), 30u);
    EXPECT_EQ(AssetBundleLoad::LoadingCount, 30);
    EXPECT_EQ(AssetBundleLoad::TotalCount(), 35);
    Step();
    EXPECT_TRUE(calls.order.empty());
    EXPECT_EQ(sources.size(), 30u);  // the agents wait

    // Three loads end: their slots go to the first three agents in the same walk.
    for (int i : {4, 0, 9}) sources[size_t(i)]->done = true;
    Step();
    EXPECT_EQ(calls.order, (std::vector<std::string>{"b0", "b4", "b9"}));
    ASSERT_EQ(sources.size(), 33u);
    EXPECT_EQ(sources[30]->file, "AB/b30");
    EXPECT_EQ(sources[31]->file, "AB/b31");
    EXPECT_EQ(sources[32]->file, "AB/b32");
    EXPECT_EQ(AssetBundleLoad::LoadingCount, 30);

    // The first pass ends the 30 open loads, which lets b33 and b34 start, and the second ends
    // those two: 3 + 30 + 2 = 35 calls. The bound of four only stops a loader that hangs.
    for (int frame = 0; frame < 4 && calls.order.size() < 35; ++frame) {
        FinishAll();
        Step();
    }
    ASSERT_EQ(calls.order.size(), 35u);
    EXPECT_EQ(sources[33]->file, "AB/b33");
    EXPECT_EQ(sources[34]->file, "AB/b34");
    EXPECT_EQ(AssetBundleLoad::LoadingCount, 0);
    EXPECT_FALSE(AssetBundleLoad::WaitFrame);
    // A source's stream is closed exactly once after its load has ended.
    for (auto& s : sources) EXPECT_EQ(s->closes, 1);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(BundleTest, MissingBundleGivesNullNextFrameAndNoRecord) {
    Calls calls;
    EXPECT_EQ(AssetBundleLoad::GetOrLoad("nope", calls.For("nope")), nullptr);
    // The failure is logged at once, but the null is delivered on the next frame, so a caller is
    // not called back from inside its own request.
    EXPECT_TRUE(calls.order.empty());
    EXPECT_EQ(AssetBundleLoad::TotalCount(), 0);
    EXPECT_EQ(log.Errors("AssetBundle:nope file not find!"), 1u);
    Step();
    ASSERT_EQ(calls.order.size(), 1u);
    EXPECT_FALSE(calls.withBundle[0]);
    EXPECT_EQ(AssetBundleLoad::TotalCount(), 0);
}

TEST_F(BundleTest, DamagedBundleGivesNullToEveryCaller) {
    Files({"AB/bad"});
    Calls calls;
    AssetBundleLoad::GetOrLoad("bad", calls.For("first"));
    // The source ends without giving a bundle, as a damaged file would.
    FinishAll(false);
    Step();
    // The record is still counted, hence Count:1, while its loading slot has already been given
    // back.
    EXPECT_EQ(log.Errors("load ab:bad is null Count:1 LoadingCount:0!"), 1u);
    ASSERT_EQ(calls.order, std::vector<std::string>{"first"});
    EXPECT_FALSE(calls.withBundle[0]);
    // The failed record stays: a later caller gets null on the next frame.
    EXPECT_EQ(AssetBundleLoad::GetOrLoad("bad", calls.For("later")), nullptr);
    EXPECT_EQ(calls.order.size(), 1u);
    Step();
    EXPECT_EQ(calls.order, (std::vector<std::string>{"first", "later"}));
    EXPECT_FALSE(calls.withBundle[1]);
    // Both callers took a count although both received null, so both still have one to release.
    EXPECT_EQ(RecordCount("bad"), 2);
}

TEST_F(BundleTest, BundleAssetOpensOnALaterFrame) {
    Table({{"ui", {"Assets/ui.prefab"}, {}}});
    Files({"AB/ui"});
    std::vector<ABManager::Asset*> ends;
    // Null means not ready yet; the asset comes through the callback.
    EXPECT_EQ(ABManager::GetOrLoad("ui", [&](ABManager::Asset* a) { ends.push_back(a); }), nullptr);
    EXPECT_TRUE(sources.empty());  // opened on the next frame, not inside the call
    Step();
    ASSERT_EQ(sources.size(), 1u);
    FinishAll();
    Step();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0]->isDone);
    EXPECT_NE(ends[0]->assetBundle(), nullptr);
    // Done: a second GetOrLoad returns it at once, with a second count.
    EXPECT_EQ(ABManager::GetOrLoad("ui", nullptr), ends[0]);
    EXPECT_EQ(ends[0]->RefCount, 2);
}

TEST_F(BundleTest, TwoDependenciesOneOpenAwaitsOnlyTheOther) {
    Table({{"ui", {"Assets/ui.prefab"}, {"a", "b"}}, {"a", {}, {}}, {"b", {}, {}}});
    Files({"AB/ui", "AB/a", "AB/b"});
    // Opens "a" ahead of time through the lower layer, which leaves it with a count of 1 before ui
    // asks for it.
    AssetBundleLoad::GetOrLoad("a", nullptr);
    FinishAll();
    Step();
    ASSERT_NE(AssetBundleLoad::Find("a"), nullptr);

    ABManager::Asset* done = nullptr;
    ABManager::GetOrLoad("ui", [&](ABManager::Asset* a) { done = a; });
    ABManager::Asset* ui = ABManager::Get("ui");
    ASSERT_NE(ui, nullptr);
    // Only b still has to load. The open a is not waited for, but ui takes a count on it all the
    // same, so it goes from 1 to 2.
    EXPECT_EQ(ui->load_total_res, 1);
    EXPECT_EQ(RecordCount("a"), 2);
    // Two frames pass with b unfinished, to show that ui's own file is not opened early.
    Step();
    Step();
    EXPECT_EQ(Source("AB/ui"), nullptr);  // waits for b
    Source("AB/b")->done = true;
    Step();  // b's end opens ui at once
    ASSERT_NE(Source("AB/ui"), nullptr);
    // ui's file has only just been opened and its fake source is not done, so the callback must
    // not have run.
    EXPECT_EQ(done, nullptr);
    FinishAll();
    Step();
    ASSERT_EQ(done, ui);
    EXPECT_NE(ui->assetBundle(), nullptr);
    // The list names both bundles, including the one that was open already and did not have to be
    // awaited.
    EXPECT_EQ(*ui->dependencies, (std::vector<std::string>{"a", "b"}));
}

TEST_F(BundleTest, FailedDependencyCountsAsEnded) {
    // "gone" has no table entry of its own and no file on disk, so its load ends with null.
    Table({{"ui", {}, {"gone"}}});
    Files({"AB/ui"});
    ABManager::Asset* done = nullptr;
    ABManager::GetOrLoad("ui", [&](ABManager::Asset* a) { done = a; });
    Step();  // the missing dependency's null arrives, ui opens
    ASSERT_NE(Source("AB/ui"), nullptr);
    FinishAll();
    Step();
    ASSERT_NE(done, nullptr);
    EXPECT_NE(done->assetBundle(), nullptr);
    EXPECT_EQ(log.Errors("AssetBundle:gone file not find!"), 1u);
}

TEST_F(BundleTest, SharedDependencyCountedTwiceUntilBothReleased) {
    Table({{"x", {}, {"common"}}, {"y", {}, {"common"}}, {"common", {}, {}}});
    Files({"AB/x", "AB/y", "AB/common"});
    ABManager::GetOrLoad("x", nullptr);
    ABManager::GetOrLoad("y", nullptr);
    // Each round ends the sources made so far, and the step may open new ones: common has to end
    // before x and y can open.
    for (int i = 0; i < 3; ++i) {
        FinishAll();
        Step();
    }
    ABManager::Asset* x = ABManager::Get("x");
    ABManager::Asset* y = ABManager::Get("y");
    ASSERT_TRUE(x && y && x->isDone && y->isDone);
    // One record serves both users, with a count from each of them.
    EXPECT_EQ(RecordCount("common"), 2);

    // The asset layer goes first because dropping an asset gives back its counts on the bundles it
    // depends on. The bundle layer can then unload what has reached zero in the same pass.
    auto pass = [] {
        ABManager::UnloadUnusedAssets();
        AssetBundleLoad::UnloadUnusedAssets();
    };
    x->SubRef();
    pass();
    EXPECT_EQ(ABManager::Get("x"), nullptr);
    // x gave back its count and y still holds one, so common stays open.
    EXPECT_EQ(RecordCount("common"), 1);
    EXPECT_EQ(Source("AB/common")->unloads, 0);
    EXPECT_EQ(Source("AB/x")->unloads, 1);
    y->SubRef();
    pass();
    // RecordCount gives -1 when there is no record, so the bundle is forgotten and not merely at
    // zero.
    EXPECT_EQ(RecordCount("common"), -1);
    EXPECT_EQ(Source("AB/common")->unloads, 1);
    EXPECT_EQ(AssetBundleLoad::TotalCount(), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(BundleTest, LanguageVariants) {
    struct Case {
        const char* name;
        bool isDefault;
        bool variantFile;
        const char* url;
        const char* opened;
    } cases[] = {
        {"variant present", false, true, "lang_res/x", "Language/2/lang_res/x"},
        {"variant absent", false, false, "lang_res/x", "AB/lang_res/x"},
        {"default language", true, true, "lang_res/x", "AB/lang_res/x"},
        {"atlas language bundle", false, true, "atlas/__lang_icons", "Language/2/atlas/__lang_icons"},
        {"not a language bundle", false, true, "ui", "AB/ui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain file is there in each case, so when a variant is opened it was preferred and
        // not the only choice.
        packtest::WriteFile(dir / "AB/" + c.url, "bundle");
        if (c.variantFile) packtest::WriteFile(dir / "Language/2/" + c.url, "variant");
        else std::filesystem::remove(dir / "Language/2/" + c.url);
        BF::ResourcesPack::InitExterPath(dir.path() + "/");  // the folder reader lists files once
        // The index 2 is passed even for the default language, and the prefix must still be empty
        // then.
        AssetBundleLoad::SetLang(c.isDefault, 2);
        EXPECT_EQ(AssetBundleLoad::IsOpenLang, !c.isDefault);
        EXPECT_EQ(AssetBundleLoad::CurrentLang, c.isDefault ? "" : "Language/2/");
        sources.clear();
        AssetBundleLoad::GetOrLoad(c.url, nullptr);
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0]->file, c.opened);
        // The first three cases share one name. A record left over would answer the next request
        // without making a new source, and the check for exactly one would fail.
        AssetBundleLoad::DestroyAll();
    }
}

// The language holder tells the bundle loader through the base layer's slot.
TEST_F(BundleTest, LangSetLangReachesTheLoader) {
    // A minimal language. Its index of 2 is what shows up in the folder "Language/2/".
    struct Third final : BF::ILang {
        std::string code() const override { return "third"; }
        std::string To(std::string_view v) override { return std::string(v); }
        bool isDone() const override { return true; }
        void Release() override {}
        engine::SystemLanguage systemLanguage() const override { return engine::SystemLanguage::English; }
        int32_t index() const override { return 2; }
    };
    BF::ResourcesInit::Install();
    // The installation comes first, since it connects the language holder to the bundle loader.
    BF::Lang::SetLang(std::make_shared<Third>());
    EXPECT_TRUE(AssetBundleLoad::IsOpenLang);
    EXPECT_EQ(AssetBundleLoad::CurrentLang, "Language/2/");
    // Taking the language away has to bring the loader back to the plain folders.
    BF::Lang::SetLang(nullptr);
    EXPECT_FALSE(AssetBundleLoad::IsOpenLang);
    EXPECT_EQ(AssetBundleLoad::CurrentLang, "");
    BF::ResourcesInit::Uninstall();
}

TEST_F(BundleTest, WithoutFrameCallbacksALoadLogsAndCallsNothing) {
    // Loads deliver their results through the frame callbacks, so without the manager neither
    // layer has a way to call back.
    BF::TimerMgrObj::ReleaseInstance();
    Table({{"ui", {}, {}}});
    bool called = false;
    EXPECT_EQ(AssetBundleLoad::GetOrLoad("nope", [&](engine::AssetBundle*) { called = true; }), nullptr);
    EXPECT_EQ(ABManager::GetOrLoad("ui", [&](ABManager::Asset*) { called = true; }), nullptr);
    EXPECT_FALSE(called);
    // At least one error for each of the two requests.
    EXPECT_GE(log.Errors("TimerMgrObj.Instance is null"), 2u);
    // Put back so that the fixture's destructor finds an instance to release, as in the other
    // tests.
    BF::TimerMgrObj::CreateInstance();
}

TEST_F(BundleTest, ReleaseOfAnUnknownBundleIsLogged) {
    AssetBundleLoad::Release("ghost", "owner");
    EXPECT_EQ(log.Errors("ab ghost release must!"), 1u);
    std::string info;
    // After the unknown release the loader must still work; its report lists only the real bundle,
    // with one count.
    Files({"AB/ui"});
    AssetBundleLoad::GetOrLoad("ui", nullptr);
    AssetBundleLoad::GetDebugInfo(info);
    EXPECT_EQ(info, "AssetBundle Count:1\nasset:ui refCount:1\n");
}

}  // namespace

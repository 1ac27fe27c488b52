// The sprite-name table and its rich-text sprites, the engine's atlas
// requests, the font table and the shader table.
#include <gtest/gtest.h>

#include <typeinfo>

#include "AssetWorld.h"
#include "core/util/IconAdaptive.h"
#include "engine/content/ScriptableObject.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/text/Font.h"
#include "resources/assets/FontSetup.h"
#include "resources/assets/ShaderLoad.h"
#include "resources/assets/SpriteAtlasInfo.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace {

using assetworld::AssetWorld;
using BF::SpritesLoad;

// Engine log lines at error level.
class EngineErrors {
public:
    // Sends the engine log to `lines` in place of the console and keeps only the text of error
    // entries. The callback captures `this`, so the object has to stay where it was built until
    // its destructor runs.
    EngineErrors() {
        engine::EngineLog::SetConsole(false);
        token_ = engine::EngineLog::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
            if (t == engine::LogType::Error) lines.push_back(c);
        });
    }
    // The subscription must end with the object, since the callback writes into its `lines`. The
    // console is switched on unconditionally, not put back to an earlier state.
    ~EngineErrors() {
        engine::EngineLog::Unsubscribe(token_);
        engine::EngineLog::SetConsole(true);
    }
    std::vector<std::string> lines;

private:
    engine::EngineLog::Token token_;
};

// ---- names

class SpriteNames : public ::testing::Test {
protected:
    // The name table and the icon hooks are static, so whatever a test leaves in them would reach
    // the next one. Emptying the hooks also drops lambdas that hold references to locals of the
    // finished test body.
    void TearDown() override {
        SpritesLoad::Release();
        BF::IconAdaptive::Install({});
    }
    testsupport::LogCapture log;
};

TEST_F(SpriteNames, ShortNamesVariantsAndRepeats) {
    std::vector<std::string> variants;
    BF::IconAdaptive::Install({[&](const std::string& name, const BF::IconAdaptive::Entry&) { variants.push_back(name); },
                               nullptr, nullptr});
    struct Case {
        const char* path;
        const char* name;
    };
    // A path without "@" is known by its file name less the extension. With one, the key is all
    // that follows the first "@" up to the last ".", folders included, so "@M/sub/item01.v2.png"
    // becomes "M/sub/item01.v2".
    const Case cases[] = {
        {"Assets/Arts/ui/item01.png", "item01"},
        {"Assets/Arts/icon/@S/item01.png", "S/item01"},
        {"Assets/Arts/icon/@M/sub/item01.v2.png", "M/sub/item01.v2"},
        {"Assets/Arts/a@b/@x.png", "b/@x"},  // after the first "@"
        {"Assets/Arts/plain", "plain"},
    };
    // All names go in before the first lookup, so the second loop also shows that later entries
    // leave the earlier ones reachable.
    for (const Case& c : cases) SpritesLoad::AddSpriteName(c.path, 10, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SpritesLoad::GetAssetPathByName(c.name), std::optional<std::string>(c.path));
    }
    // Only "@" names go to the adaptive icons.
    EXPECT_EQ(variants, (std::vector<std::string>{"S/item01", "M/sub/item01.v2", "b/@x"}));
    EXPECT_EQ(log.Errors(), 0u);

    // A second sprite of one file name is refused; the first keeps the name.
    SpritesLoad::AddSpriteName("Assets/Arts/other/item01.png", 1, 1);
    EXPECT_EQ(log.Errors("name:item01 Assets/Arts/other/item01.png repat!"), 1u);
    EXPECT_EQ(SpritesLoad::GetAssetPathByName("item01"), std::optional<std::string>("Assets/Arts/ui/item01.png"));
    // Six names were offered so far; the refused one takes no place in the table.
    EXPECT_EQ(SpritesLoad::Count(), 5u);

    // "@" without a "." after it is a format error.
    EXPECT_THROW(SpritesLoad::AddSpriteName("Assets/a.b/@S/item", 1, 1), rt::ArgumentOutOfRangeException);

    // The log is emptied first because the repeat above left an error in it. An empty name is
    // answered quietly, while an unknown one is logged.
    log.Clear();
    EXPECT_EQ(SpritesLoad::GetAssetPathByName(""), std::nullopt);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(SpritesLoad::GetAssetPathByName("none"), std::nullopt);
    EXPECT_EQ(log.Errors("GetAssetPathByName(none) not find!"), 1u);

    std::vector<std::string> walked;
    SpritesLoad::ForEach([&](const std::shared_ptr<SpritesLoad::SD>& e) { walked.push_back(e->info.assetPath); });
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_EQ(walked.size(), 5u);
    EXPECT_EQ(walked.front(), "Assets/Arts/ui/item01.png");
}

// Damage in the sprite section reaches the caller like damage before it.
TEST_F(SpriteNames, DamagedSpriteSection) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;  // after the empty atlas and asset sections
        const std::type_info& error;
    };
    // Strings: 0 "a/ok.png", 1 "x/@S/item".
    const std::vector<uint8_t> head{2, 8, 'a', '/', 'o', 'k', '.', 'p', 'n', 'g', 9, 'x', '/', '@', 'S', '/', 'i', 't', 'e', 'm', 0, 0};
    const Case cases[] = {
        {"\"@\" without \".\"", {2, 0, 1, 1, 1, 1, 1}, typeid(rt::ArgumentOutOfRangeException)},
        {"cut inside a record", {2, 0, 0x81, 0x01, 1, 1, 1}, typeid(rt::EndOfStreamException)},
        {"index outside the table", {2, 0, 1, 1, 7, 1, 1}, typeid(rt::IndexOutOfRangeException)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs an empty table. Otherwise "a/ok.png" left by the case before would
        // satisfy the last check even if this case had read nothing.
        SpritesLoad::Release();
        auto bytes = head;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        auto stream = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes));
        try {
            // The section reader is passed in as a callback, so its exception has to travel out
            // through Read, which must still close the stream on the way.
            BF::SpriteAtlasInfo::Read(stream, &SpritesLoad::ReadSprites);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // typeid on a reference gives the dynamic type, so the exact exception class is
            // compared and a class derived from it would not pass.
            EXPECT_EQ(typeid(e), c.error) << e.what();
        }
        EXPECT_TRUE(stream->IsClosed());
        // A failed read is not rolled back: the record before the damaged one stays in the table.
        EXPECT_EQ(SpritesLoad::GetAssetPathByName("ok"), std::optional<std::string>("a/ok.png"));  // read before
    }
}

TEST_F(SpriteNames, SizesAreCutTo16Bits) {
    SpritesLoad::AddSpriteName("a/big.png", 70000, -1);
    SpritesLoad::ForEach([](const std::shared_ptr<SpritesLoad::SD>& e) {
        // 70000 is 65536 + 4464, so 4464 remains of the width. The height of -1 fits in 16 bits
        // and comes through unchanged.
        EXPECT_EQ(e->info.width, int16_t(70000 & 0xFFFF));
        EXPECT_EQ(e->info.height, -1);
    });
}

// ---- the table from "atlasinfo", its sprites and the atlas requests

const std::string kIcon = "Assets/Arts/icons/coin.png";
const std::string kAtlas = "Assets/Atlas/ui.atlas";
// Packed in the atlas and listed under it, not among the single sprites. That is why Count() is 2
// after Init, for the coin and the gem.
const std::string kPacked = "Assets/Arts/ui/star.png";

class SpriteTables : public AssetWorld {
protected:
    SpriteTables() {
        // The picture is 4 by 2 pixels while the table below says 64 by 32. The difference lets a
        // test tell whether a size came from the table or from the loaded image.
        Image("icons", kIcon, 4, 2);
        Image("atlas", kPacked, 2, 2);
        Text("atlas", kAtlas, R"({"tag": "ui", "sprites": ["Assets/Arts/ui/star.png"]})");
        // The gem gets a table entry but no image, since the tests ask only for its recorded size.
        Publish(BF::AssetTableWriter::AtlasInfo({{kAtlas, {kPacked}}}, {},
                                                {{kIcon, 64, 32}, {"Assets/Arts/icon/@S/gem.png", 8, 8}}));
    }
    // The hooks are static and capture locals of the test body, so they must not outlast the test.
    ~SpriteTables() override { BF::IconAdaptive::Install({}); }
};

TEST_F(SpriteTables, InitReadsTheTableAndInstallsTheProviders) {
    int ends = 0;
    BF::IconAdaptive::Install({nullptr, [&] { ++ends; }, nullptr});
    // Cleared beforehand so that the check after Init proves that Init set it, not some earlier
    // test.
    ZEL::Tools::s_get_sprite = nullptr;
    SpritesLoad::Init();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(SpritesLoad::Count(), 2u);
    EXPECT_TRUE(BF::SpriteAtlasInfo::HasSprite(kPacked));
    // Fatal, because the next line calls through this function.
    ASSERT_TRUE(ZEL::Tools::s_get_sprite);
    // Both routes must give the same object, not merely equal sprites, because the table entry
    // keeps the sprite it made.
    EXPECT_EQ(ZEL::Tools::s_get_sprite("coin"), SpritesLoad::TryGet("coin"));
    EXPECT_TRUE(ZEL::Tools::s_get_cartoon);
    EXPECT_TRUE(ZEL::Tools::s_get_cartoons);

    // An unknown name: the engine log hears of it, TryGet stays silent.
    EngineErrors engineErrors;
    EXPECT_EQ(SpritesLoad::Get("nothing"), nullptr);
    EXPECT_EQ(SpritesLoad::TryGet("nothing"), nullptr);
    // Two failed lookups leave one line, the one from Get.
    EXPECT_EQ(engineErrors.lines, std::vector<std::string>{"Sprite:nothing not find!"});
    EXPECT_EQ(log.Errors(), 0u);

    // The adaptive icon's default variant comes first.
    BF::IconAdaptive::Install({nullptr, nullptr, [](const std::string& name, BF::IconAdaptive::Entry& e) {
                                   if (name != "gem") return false;
                                   SpritesLoad::ForEach([&](const std::shared_ptr<SpritesLoad::SD>& sd) {
                                       // The width is enough to pick the entry: the gem has 8 and
                                       // the coin 64.
                                       if (sd->info.width == 8) e = sd;
                                   });
                                   return true;
                               }});
    auto gem = SpritesLoad::Get("gem");
    ASSERT_NE(gem, nullptr);
    EXPECT_EQ(gem->width(), 8);

    // One call has to empty both tables, the names and the atlas contents.
    SpritesLoad::Release();
    EXPECT_EQ(SpritesLoad::Count(), 0u);
    EXPECT_FALSE(BF::SpriteAtlasInfo::HasSprite(kPacked));
}

TEST_F(SpriteTables, ASpriteCallsBackOnlyWhatWasQueuedBeforeItsEnd) {
    SpritesLoad::Init();
    // The cast reaches the concrete class, whose `asset`, `info` and `refCount` are examined
    // below.
    auto sprite = std::dynamic_pointer_cast<BF::SSprite>(SpritesLoad::TryGet("coin"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(SpritesLoad::TryGet("coin"), sprite);  // kept by the entry
    EXPECT_EQ(sprite->width(), 64);                   // the table's sizes
    EXPECT_EQ(sprite->height(), 32);
    // The size is known from the table at once, but there is no engine sprite until the load ends.
    // Making the sprite has already started the request and holds one reference on it.
    EXPECT_EQ(sprite->Get(), nullptr);
    EXPECT_EQ(Refs(kIcon), 1);

    std::vector<std::shared_ptr<ZEL::ISprite>> calls;
    sprite->OnLoadEnd([&](const std::shared_ptr<ZEL::ISprite>& s) { calls.push_back(s); });
    sprite->OnLoadEnd([&](const std::shared_ptr<ZEL::ISprite>& s) { calls.push_back(s); });
    ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
    // The wait ends as soon as one callback has run, so finding two here shows that the whole
    // queue is walked in the same step.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], sprite);
    ASSERT_NE(sprite->Get(), nullptr);
    // The loaded sprite reports the picture's own width of 4, not the table's 64.
    EXPECT_EQ(sprite->Get()->rect().width, 4.0f);

    // Queued after the end: never called.
    sprite->OnLoadEnd([&](const std::shared_ptr<ZEL::ISprite>& s) { calls.push_back(s); });
    // A few more steps give a late callback the chance to show up before its absence is checked.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(calls.size(), 2u);

    // Holders count on the handle.
    sprite->AddRef();
    EXPECT_EQ(Refs(kIcon), 2);
    // The sprite's own counter covers only holders added through AddRef. The handle also carries
    // the reference taken at creation, hence 2 there and 1 here.
    EXPECT_EQ(sprite->refCount, 1);
    sprite->SubRef();
    EXPECT_EQ(Refs(kIcon), 1);

    // Made while its request is done: a reference of its own, and its queue is never walked.
    auto second = BF::SSprite::Create(sprite->info);
    EXPECT_EQ(Refs(kIcon), 2);
    EXPECT_NE(second->Get(), nullptr);
    bool called = false;
    second->OnLoadEnd([&](const std::shared_ptr<ZEL::ISprite>&) { called = true; });
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(called);
    // Gives back only the second sprite's reference; the one belonging to the sprite kept in the
    // table remains.
    second->Release();
    EXPECT_EQ(Refs(kIcon), 1);

    // A teardown retires the requests it drops: a sprite still held keeps a
    // handle that no later load is given, and its counts disturb nobody.
    BF::AssetManager::DestroyAll();
    std::vector<std::string> others;
    // Many new loads give the retired handle every chance to be handed out again, and none of them
    // may receive it.
    for (int i = 0; i < 50; ++i) {
        others.push_back("Assets/Other/" + std::to_string(i) + ".png");
        EXPECT_NE(BF::AssetManager::Load<engine::Sprite>(others.back()), sprite->asset);
    }
    EXPECT_NE(BF::AssetManager::Load<engine::Sprite>(kIcon), sprite->asset);
    // One reference up and two down, followed by Release, takes away more than was added here. If
    // the old handle were shared with a new request, one of the counts checked below would drop
    // under 1.
    sprite->AddRef();
    sprite->SubRef();
    sprite->SubRef();
    EXPECT_EQ(sprite->Get(), nullptr);
    sprite->Release();
    EXPECT_EQ(Refs(kIcon), 1);
    for (const std::string& path : others) EXPECT_EQ(Refs(path), 1);
}

TEST_F(SpriteTables, TheEnginesAtlasRequestIsAnsweredAndTheAtlasKept) {
    SpritesLoad::Init();
    std::vector<engine::SpriteAtlas*> answers;
    auto answer = [&](engine::SpriteAtlas* a) { answers.push_back(a); };
    // Raises the event the way the engine does when it needs an atlas by tag. The atlas has to be
    // loaded first, so no answer can come within this call.
    engine::SpriteAtlasManager::atlasRequested.Invoke("ui", answer);
    EXPECT_TRUE(answers.empty());
    // Asked again while it loads: no answer from this one.
    engine::SpriteAtlasManager::atlasRequested.Invoke("ui", answer);
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }));
    // Two requests, one answer: only the callback of the request that began the load is kept.
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_NE(answers[0], nullptr);
    EXPECT_EQ(answers[0]->tag(), "ui");
    EXPECT_EQ(Refs(kAtlas), 1);  // kept for good
    // Done: answered at once, no reference added.
    engine::SpriteAtlasManager::atlasRequested.Invoke("ui", answer);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(Refs(kAtlas), 1);

    SpritesLoad::Release();
    // With the tables released, the same tag goes unanswered, so the count stays at 2.
    engine::SpriteAtlasManager::atlasRequested.Invoke("ui", answer);
    EXPECT_EQ(answers.size(), 2u);
}

// ---- fonts

TEST(FontPaths, OnlyTheTwoFontFolders) {
    struct Case {
        const char* path;
        bool font;
    };
    // Each folder accepts only its own extension. Case is ignored for "ttf", but it counts for
    // "fontdef" and for the folder path.
    const Case cases[] = {
        {"Assets/Arts/UIData/Fonts/Main.ttf", true},
        {"Assets/Arts/UIData/Fonts/sub/Title.TTF", true},
        {"Assets/Arts/UIData/Fonts/Other.otf", false},
        {"Assets/Arts/UIData/BitmapFont/Digits.fontdef", true},
        {"Assets/Arts/UIData/BitmapFont/Digits.FONTDEF", false},  // the custom-font extension keeps its case
        {"Assets/Arts/UIData/BitmapFont/Wrong.ttf", false},
        {"Assets/Arts/Fonts/Elsewhere.ttf", false},
        {"assets/arts/uidata/fonts/Low.ttf", false},
    };
    for (const Case& c : cases) EXPECT_EQ(BF::FontLoad::IsFontAsset(c.path), c.font) << c.path;
}

// The length of 4 is given because the literal starts with a zero byte; built from the bare
// literal, the string would be empty. The result is 64 bytes long.
std::string FontBytes() { return std::string("\x00\x01\x00\x00", 4) + std::string(60, '\0'); }

class Fonts : public AssetWorld {
protected:
    Fonts() {
        Text("fonts", "Assets/Arts/UIData/Fonts/Main.ttf", FontBytes());
        Text("fonts", "Assets/Arts/UIData/Fonts/sub/Title.TTF", FontBytes());
        Text("fonts", "Assets/Arts/UIData/Fonts/sub/Main.TTF", FontBytes());  // a second "Main"
        Text("fonts", "Assets/Arts/UIData/Fonts/Other.otf", FontBytes());
        Text("fonts", "Assets/Arts/UIData/BitmapFont/Digits.fontdef", "{}");
        Text("fonts", "Assets/Arts/Fonts/Elsewhere.ttf", FontBytes());
        Publish();
    }
    // The hook is static and refers to a vector local to the test, so it is cleared here.
    ~Fonts() override { BF::FontLoad::sIsRequest = nullptr; }
};

TEST_F(Fonts, InitLoadsTheTwoFoldersAndKeepsFontsByName) {
    std::vector<std::string> requested;
    // Set before Init so that no font can finish loading without being seen.
    BF::FontLoad::sIsRequest = [&](engine::Font* f) {
        requested.push_back(f->name());
        return true;
    };
    BF::FontLoad::Init();
    for (const char* p : {"Assets/Arts/UIData/Fonts/Main.ttf", "Assets/Arts/UIData/Fonts/sub/Title.TTF",
                          "Assets/Arts/UIData/BitmapFont/Digits.fontdef"})
        EXPECT_EQ(Refs(p), 1) << p;
    // Refs gives -1 for a path that was never requested, as distinct from 0 for one whose
    // references were all given back.
    EXPECT_EQ(Refs("Assets/Arts/UIData/Fonts/Other.otf"), -1);
    EXPECT_EQ(Refs("Assets/Arts/Fonts/Elsewhere.ttf"), -1);
    EXPECT_EQ(BF::FontLoad::Get("Main"), nullptr);  // not loaded yet

    ASSERT_TRUE(StepUntil([] { return BF::FontLoad::Get("Digits") != nullptr; }));
    // The wait above covers only "Digits"; the extra steps let the remaining fonts arrive.
    for (int i = 0; i < 2; ++i) Step();
    engine::Font* main = BF::FontLoad::Get("Main");
    ASSERT_NE(main, nullptr);
    EXPECT_NE(BF::FontLoad::Get("Title"), nullptr);
    EXPECT_EQ(BF::FontLoad::Get("Other"), nullptr);
    ASSERT_TRUE(ZEL::Tools::s_get_font);
    EXPECT_EQ(ZEL::Tools::s_get_font("Main"), main);
    // TrueType fonts are offered to the request hook, the custom one not.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"Main", "Title"}));
    // The second font named "Main" is not kept, and its reference is given back.
    EXPECT_EQ(BF::FontLoad::Fonts->size(), 3u);
    EXPECT_EQ(Refs("Assets/Arts/UIData/Fonts/sub/Main.TTF"), 0);
    EXPECT_GE(log.Errors("url:Assets/Arts/UIData/Fonts/sub/Main.TTF"), 1u);

    // Replacements.
    auto* setup = engine::ScriptableObject::CreateInstance<BF::FontSetup>();
    ASSERT_NE(setup, nullptr);
    // With no replacements set, a font maps to itself.
    EXPECT_EQ(setup->To(main), main);
    setup->replaces = rt::ArrayOf<BF::FontSetup::Replace>::New(1);
    // A pair of source and destination: from now on Main is answered with Title.
    setup->replaces.Set(0, {main, BF::FontLoad::Get("Title")});
    EXPECT_EQ(setup->To(main), BF::FontLoad::Get("Title"));

    // As a data asset file.
    auto* stored = dynamic_cast<BF::FontSetup*>(engine::ScriptableObject::FromJson(
        R"({"type": "BF.FontSetup", "fields": {"replaces": [{"source": null, "dst": null}]}})", "setup.asset", "setup"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->replaces.Count(), 1u);
    // The stored pair has a null source, which does not match Main, so the font comes back
    // unchanged.
    EXPECT_EQ(stored->To(main), main);

    BF::FontLoad::Release();
    // Release gives back the one reference taken by Init, so the count falls from 1 to 0, not to
    // -1.
    EXPECT_EQ(Refs("Assets/Arts/UIData/Fonts/Main.ttf"), 0);
    EXPECT_EQ(BF::FontLoad::Get("Main"), nullptr);
}

// ---- shaders

class Shaders : public AssetWorld {
protected:
    Shaders() {
        // Shares its name with a shader the engine already has, to show which of the two is found.
        Text("allshader.ab", "Assets/Shaders/a.shader", R"(Shader "Unlit/Texture" { })");
        Text("allshader.ab", "Assets/Shaders/b.shader", R"(Shader "Custom/Mine" { })");
        Text("allshader.ab", "Assets/Shaders/c.shader", R"(Shader "Unlit/Vertex TransparentEx" { })");
        Publish();
    }
    // Both hooks are static and refer to locals of the test, so they are emptied with the fixture.
    ~Shaders() override {
        BF::ShaderLoad::ShadowUpdateInit = nullptr;
        BF::ShaderLoad::ShaderLevelReplaceInit = nullptr;
    }
};

TEST_F(Shaders, TheEnginesShaderComesFirstThenTheBundles) {
    std::vector<std::string> order;
    // Looks up a bundled shader from inside the hook, which proves that the table is filled before
    // the hooks run.
    BF::ShaderLoad::ShadowUpdateInit = [&] {
        order.push_back(BF::ShaderLoad::Find("Custom/Mine") ? "shadow found" : "shadow missing");
    };
    BF::ShaderLoad::ShaderLevelReplaceInit = [&] { order.push_back("level"); };
    BF::ShaderLoad::LoadAllShader([&] { order.push_back("action"); });
    ASSERT_TRUE(StepUntil([&] { return !order.empty(); }));
    // The wait stops at the first entry, so all three must run in the same step, with the caller's
    // action last.
    EXPECT_EQ(order, (std::vector<std::string>{"shadow found", "level", "action"}));

    engine::Shader* builtin = engine::Shader::Find("Unlit/Texture");
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(BF::ShaderLoad::Find("Unlit/Texture"), builtin);
    // Checked first because operator[] would insert an empty entry for a missing name.
    ASSERT_TRUE(BF::ShaderLoad::Shaders.contains("Unlit/Texture"));
    // The bundle's shader of that name is still stored, but Find puts the engine's own ahead of
    // it.
    EXPECT_NE(BF::ShaderLoad::Shaders["Unlit/Texture"].get(), builtin);
    ASSERT_NE(BF::ShaderLoad::Find("Custom/Mine"), nullptr);
    EXPECT_FALSE(BF::ShaderLoad::Find("Custom/Mine")->isBuiltin());
    EXPECT_EQ(BF::ShaderLoad::Find("None/Such"), nullptr);
    EXPECT_EQ(BF::ShaderUtils::DiamondEdgeShader(), BF::ShaderLoad::Find("Unlit/Vertex TransparentEx"));
    // The comparison above would also hold if both sides were null; this rules that out.
    EXPECT_NE(BF::ShaderUtils::DiamondEdgeShader(), nullptr);

    // Empty slots are skipped.
    BF::ShaderLoad::ShadowUpdateInit = nullptr;
    BF::ShaderLoad::ShaderLevelReplaceInit = nullptr;
    bool again = false;
    // The action still has to run when neither hook is set.
    BF::ShaderLoad::LoadAllShader([&] { again = true; });
    ASSERT_TRUE(StepUntil([&] { return again; }));
}

}  // namespace

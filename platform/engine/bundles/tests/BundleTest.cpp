// Bundles: opening at an offset, over frames, assets by kind and type,
// unloading, late-bound atlases, scenes, references, damaged bundles.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BundleFixture.h"
#include "EngineFixture.h"
#include "engine/audio/AudioClip.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/Template.h"
#include "engine/content/AssetResolver.h"
#include "engine/content/TextAsset.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "runtime/FileStream.h"
#include "runtime/Registry.h"

namespace {

using engine::AssetBundle;
using engine::Handle;
using engine::Object;
using engine::Sprite;
using engine::SpriteAtlas;
using engine::SpriteAtlasManager;
using engine::Texture2D;
namespace fs = std::filesystem;

// Its one Sprite field is filled from a template's JSON, which lets the tests see what an asset
// path in a component resolves to.
class SpriteHolder : public engine::Behaviour {
public:
    Handle<Sprite> icon;
};

// A data asset with a reference and a plain number, so one .asset file covers both ways of filling
// a field.
class FontChoice : public engine::ScriptableObject {
public:
    Handle<engine::Font> font;
    int32_t size = 0;
};

// Throws once its fields are read; remembers itself first.
class BrokenChoice : public engine::ScriptableObject {
public:
    // A handle reads false once its object is destroyed, and a static one outlives the failed
    // load, so the test can ask afterwards whether the object was left behind.
    static inline Handle<Object> last;

protected:
    void OnAfterLoad() override {
        // Must come before the throw: the load gives null, so the test has no other way to reach
        // the object.
        last = this;
        throw std::runtime_error("broken choice");
    }
};

void TestTypes() {
    // The registry is shared by the whole process, while the fixture's constructor runs for each
    // test; the static initialiser keeps the registration to one time. The type and field names
    // given here are the ones the JSON in the tests uses.
    static bool done = [] {
        rt::ModuleBuilder m("BundleTests");
        engine::ComponentClass<SpriteHolder>(m, "BundleTests.SpriteHolder")
            .Base<engine::Behaviour>()
            .Field("icon", &SpriteHolder::icon);
        engine::DataAssetClass<FontChoice>(m, "BundleTests.FontChoice")
            .Base<engine::ScriptableObject>()
            .Field("font", &FontChoice::font)
            .Field("size", &FontChoice::size);
        engine::DataAssetClass<BrokenChoice>(m, "BundleTests.BrokenChoice").Base<engine::ScriptableObject>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return true;
    }();
    (void)done;
}

// Gives each test a folder of its own and a reset atlas manager. Bytes makes the bundle,
// WritePacked puts it in a file, and the inherited Frame and Errors step the loads and count what
// was reported.
class Bundles : public enginetest::EngineTest {
protected:
    Bundles() {
        TestTypes();
        // The manager's state is static: a sprite left waiting by one test would spoil the waiting
        // counts of the next.
        SpriteAtlasManager::Reset();
        dir = fs::temp_directory_path() / ("bundles_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~Bundles() override {
        SpriteAtlasManager::Reset();
        // With the error_code overload a failed removal does not throw; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The default argument is evaluated at each call, so a call without one builds a new
    // Everything(). The name "everything" is what the tests expect back from name(), whatever file
    // the bundle lies in.
    std::vector<uint8_t> Bytes(engine::bundle::Builder b = bundletest::Everything()) { return b.Build("everything"); }

    // The bundle between `before` and `after` bytes of other data.
    std::string WritePacked(const std::vector<uint8_t>& bundle, size_t before, size_t after) {
        std::string path = (dir / "pack.bin").string();
        // Opening truncates, so a second call in the same test replaces the earlier file. The
        // stream closes on return, before the caller opens the path.
        std::ofstream out(path, std::ios::binary);
        std::string junk(before, 'x');
        out.write(junk.data(), std::streamsize(junk.size()));
        out.write(reinterpret_cast<const char*>(bundle.data()), std::streamsize(bundle.size()));
        junk.assign(after, 'y');
        out.write(junk.data(), std::streamsize(junk.size()));
        return path;
    }

    fs::path dir;
};

TEST_F(Bundles, OpensAtAnOffsetInsideALargerFileFromFileAndStream) {
    auto bytes = Bytes();
    std::string path = WritePacked(bytes, 1000, 500);
    // Run once for each way of opening. A failed ASSERT in here leaves the lambda only, and the
    // final Unload(true) closes the bundle, so the next opening starts without it.
    auto check = [&](AssetBundle* b, const char* how) {
        ASSERT_NE(b, nullptr) << how;
        EXPECT_EQ(b->name(), "everything") << how;
        EXPECT_EQ(b->GetAllScenePaths(), std::vector<std::string>{"Assets/Scenes/Level.orrin"}) << how;
        EXPECT_TRUE(b->isStreamedSceneAssetBundle()) << how;
        auto* t = b->LoadAsset<Texture2D>("Assets/Art/bg.png");
        ASSERT_NE(t, nullptr) << how;
        EXPECT_EQ(t->width(), 8);
        EXPECT_EQ(t->GetPixel32(0, 0), engine::Color32(0xFF, 0, 0, 0xFF)) << how;  // bottom-left stays bottom-left
        EXPECT_EQ(t->GetPixel32(7, 3), engine::Color32(10, 20, 30, 255)) << how;
        b->Unload(true);
    };
    check(AssetBundle::LoadFromFile(path, 0, 1000), "file");
    check(AssetBundle::LoadFromStream(rt::FileStream::OpenRead(path), 0, 1000), "stream");

    // The same offset over frames: the request must not be done inside the call, and one Frame
    // must finish it.
    auto op = AssetBundle::LoadFromFileAsync(path, 0, 1000);
    EXPECT_FALSE(op->isDone());
    Frame();
    ASSERT_TRUE(op->isDone());
    check(op->assetBundle(), "file, over frames");
    EXPECT_EQ(Errors(), 0u);

    // The wrong offset is no bundle; nothing is read past the file's end.
    EXPECT_EQ(AssetBundle::LoadFromFile(path, 0, 999), nullptr);
    // An offset of 1 GiB is far past the file's end; like the offset one byte too low, it gives
    // null and one report.
    EXPECT_EQ(AssetBundle::LoadFromFile(path, 0, 1u << 30), nullptr);
    EXPECT_EQ(Errors("cannot be opened"), 2u);
}

TEST_F(Bundles, LoadsOverFramesEndOnALaterFrameNeverInsideTheCall) {
    std::string path = WritePacked(Bytes(), 0, 0);
    rt::Ref<engine::AssetBundleCreateRequest> open;
    bool doneInCall = true, doneSameFrame = true;
    int notices = 0;
    // Asked during a frame's Update: still loading at that frame's LateUpdate.
    auto asker = player->AddPhaseListener(engine::FramePhase::Update, -10, [&] {
        // Update runs in each Frame; this keeps the request to the first.
        if (open) return;
        open = AssetBundle::LoadFromFileAsync(path);
        doneInCall = open->isDone();
        open->completed.AddListener([&] { ++notices; });
    });
    auto watcher = player->AddPhaseListener(engine::FramePhase::LateUpdate, 0, [&] {
        // Both flags start true, so a listener that never ran fails the test. doneSameFrame takes
        // the first answer after the request and, once false, stays so; the second frame, where
        // the load ends, cannot overwrite it.
        if (open && doneSameFrame) doneSameFrame = open->isDone();
    });
    Frame();
    EXPECT_FALSE(doneInCall);
    EXPECT_FALSE(doneSameFrame);
    EXPECT_EQ(notices, 0);
    Frame();
    ASSERT_TRUE(open->isDone());
    EXPECT_EQ(notices, 1);
    // The listeners hold references to this test's locals, so both are removed before those go out
    // of scope.
    player->RemovePhaseListener(asker);
    player->RemovePhaseListener(watcher);
    AssetBundle* b = open->assetBundle();
    ASSERT_NE(b, nullptr);

    // Two requests made between the same two frames, one for a single asset and one for all of a
    // type. The next Frame finishes both; until then asset() is null.
    auto one = b->LoadAssetAsync("Assets/UI/Door.prefab", rt::TypeOf<engine::Template>());
    auto sprites = b->LoadAllAssetsAsync(rt::TypeOf<Sprite>());
    EXPECT_FALSE(one->isDone());
    EXPECT_EQ(one->asset(), nullptr);
    Frame();
    ASSERT_TRUE(one->isDone() && sprites->isDone());
    ASSERT_NE(dynamic_cast<engine::Template*>(one->asset()), nullptr);
    EXPECT_EQ(one->asset()->name(), "Door");
    EXPECT_EQ(sprites->allAssets().size(), 3u);  // bg, a, b

    // A load asked just before its bundle is unloaded ends with nothing, reported.
    auto orphan = b->LoadAssetAsync("Assets/Art/bg.png");
    // The request outlives the bundle it was made on. From here b must not be used, and the next
    // Frame has to end the request without the bundle.
    b->Unload(true);
    Frame();
    EXPECT_TRUE(orphan->isDone());
    EXPECT_EQ(orphan->asset(), nullptr);
    EXPECT_EQ(Errors("was unloaded before"), 1u);
}

TEST_F(Bundles, AssetsByKindAndTypeAreMadeOnceAndOfTheTypeAsked) {
    AssetBundle* b = AssetBundle::LoadFromMemory(Bytes());
    ASSERT_NE(b, nullptr);
    // One load each: a null `type` asks for the entry's default type, and `expected` is the exact
    // runtime type.
    struct Case {
        const char* path;
        const rt::Type* type;
        const rt::Type* expected;  // null: no asset
    };
    const Case cases[] = {
        {"Assets/UI/Door.prefab", nullptr, rt::TypeOf<engine::Template>()},
        {"Assets/Art/bg.png", nullptr, rt::TypeOf<Texture2D>()},
        {"Assets/Art/bg.png", rt::TypeOf<engine::Texture>(), rt::TypeOf<Texture2D>()},
        {"Assets/Art/bg.png", rt::TypeOf<Sprite>(), rt::TypeOf<Sprite>()},
        {"Assets/Atlas/icons.atlas", nullptr, rt::TypeOf<SpriteAtlas>()},
        {"Assets/Mat/glow.mat", rt::TypeOf<engine::Material>(), rt::TypeOf<engine::Material>()},
        {"Assets/Shaders/glow.shader", nullptr, rt::TypeOf<engine::Shader>()},
        {"Assets/Fonts/main.ttf", rt::TypeOf<engine::Font>(), rt::TypeOf<engine::Font>()},
        {"Assets/Fonts/digits.fontdef", nullptr, rt::TypeOf<engine::Font>()},
        {"Assets/Sound/click.wav", nullptr, rt::TypeOf<engine::AudioClip>()},
        {"Assets/Data/notes.txt", nullptr, rt::TypeOf<engine::TextAsset>()},
        {"Assets/UI/Door.prefab", rt::TypeOf<Sprite>(), nullptr},       // wrong type
        {"Assets/Scenes/Level.orrin", nullptr, nullptr},                 // scenes are no assets
        {"Assets/None.prefab", nullptr, nullptr},                        // not in the bundle
        {"door.prefab", nullptr, rt::TypeOf<engine::Template>()},        // by file name, any case
        {"Door", nullptr, rt::TypeOf<engine::Template>()},               // by file stem
    };
    for (const Case& c : cases) {
        Object* o = b->LoadAsset(c.path, c.type);
        if (!c.expected) {
            EXPECT_EQ(o, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(o, nullptr) << c.path;
        // Compares the exact class, not a base: asking for Texture must give a Texture2D.
        EXPECT_EQ(o->RuntimeType(), c.expected) << c.path;
        EXPECT_EQ(b->LoadAsset(c.path, c.type), o) << c.path << ": asked twice, the same object";
    }
    // One image entry gives two objects, a texture and a sprite over that same texture. The 8 x 4
    // rect is the whole picture; the pivot (0, 1) and the 50 pixels per unit come from
    // bg.png.meta, and the name is the file stem.
    auto* sprite = b->LoadAsset<Sprite>("Assets/Art/bg.png");
    EXPECT_EQ(sprite->texture(), b->LoadAsset<Texture2D>("Assets/Art/bg.png"));
    EXPECT_EQ(sprite->rect(), engine::Rect(0, 0, 8, 4));
    EXPECT_EQ(sprite->normalizedPivot(), engine::Vector2(0, 1));
    EXPECT_EQ(sprite->pixelsPerUnit(), 50.0f);
    EXPECT_EQ(sprite->name(), "bg");

    auto* clip = b->LoadAsset<engine::AudioClip>("Assets/Sound/click.wav");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    // 11025 frames at 22050 a second.
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_EQ(clip->format(), engine::AudioFormat::Pcm16);
    auto* font = b->LoadAsset<engine::Font>("Assets/Fonts/main.ttf");
    EXPECT_EQ(font->name(), "main");
    EXPECT_TRUE(font->isFontFile());
    EXPECT_TRUE(b->LoadAsset<engine::Font>("Assets/Fonts/digits.fontdef")->isCustom());
    EXPECT_EQ(b->LoadAsset<engine::TextAsset>("Assets/Data/notes.txt")->text(), "hello");

    // The material finds the bundle's shader by name, and its texture in the same bundle.
    auto* mat = b->LoadAsset<engine::Material>("Assets/Mat/glow.mat");
    // The ASSERT guards the name() call below, which would otherwise go through a null shader.
    ASSERT_NE(mat->shader(), nullptr);
    EXPECT_EQ(mat->shader(), b->LoadAsset<engine::Shader>("Assets/Shaders/glow.shader"));
    EXPECT_EQ(mat->shader()->name(), "Custom/Glow");
    EXPECT_EQ(mat->mainTexture(), b->LoadAsset<Texture2D>("Assets/Art/bg.png"));
    EXPECT_EQ(mat->color(), engine::Color(1, 0.5f, 0, 1));
    // The engine's own lookup knows its built-in shaders only.
    EXPECT_EQ(engine::Shader::Find("Custom/Glow"), nullptr);
    EXPECT_NE(engine::Shader::Find("Unlit/Transparent"), nullptr);

    auto all = b->LoadAllAssets(rt::TypeOf<engine::Font>());
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(b->LoadAllAssets().size(), 11u);  // every entry but the scene, images as textures
    // This also covers the cases above that gave null: a wrong type, a scene or an unknown name is
    // an answer and not a reported error.
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Bundles, UnloadTrueDestroysWhatWasLoadedAndFalseKeepsIt) {
    AssetBundle* b = AssetBundle::LoadFromMemory(Bytes());
    // The objects are held by handles because raw pointers dangle after the unload, while a handle
    // can still be asked whether its object lives.
    Handle<Object> tmpl = b->LoadAsset("Assets/UI/Door.prefab");
    Handle<Object> texture = b->LoadAsset("Assets/Art/bg.png");
    Handle<Object> sprite = b->LoadAsset("Assets/Art/bg.png", rt::TypeOf<Sprite>());
    auto* atlas = b->LoadAsset<SpriteAtlas>("Assets/Atlas/icons.atlas");
    Handle<Object> atlasHandle = atlas;
    Handle<Object> packed = atlas->GetSprite("a");
    Handle<Object> atlasTexture = atlas->texture();
    Handle<AssetBundle> bundle = b;
    // A copy made from the template is a scene object of its own and stays.
    Handle<engine::SceneObject> copy = engine::Instantiate(static_cast<engine::Template*>(tmpl.get()));
    ASSERT_TRUE(tmpl && texture && sprite && atlasHandle && packed && atlasTexture && copy);
    // Six objects from the bundle are held here but five are counted; Unload(true) must still
    // destroy all six.
    EXPECT_EQ(b->loadedObjectCount(), 5u);

    b->Unload(true);
    for (const auto* h : {&tmpl, &texture, &sprite, &atlasHandle, &packed, &atlasTexture})
        EXPECT_FALSE(*h) << "a handle to a loaded asset still reads alive";
    // The bundle is an object too and goes with either form of Unload, so b, and later kept, must
    // not be used after the call.
    EXPECT_FALSE(bundle);
    EXPECT_TRUE(copy);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

    AssetBundle* kept = AssetBundle::LoadFromMemory(Bytes());
    Handle<Object> t2 = kept->LoadAsset("Assets/Art/bg.png");
    bundle = kept;
    kept->Unload(false);
    EXPECT_FALSE(bundle);
    EXPECT_TRUE(t2);
}

TEST_F(Bundles, ARegisteredAtlasBindsItsSprites) {
    AssetBundle* b = AssetBundle::LoadFromMemory(Bytes());
    // The listener only records the tags and gives no answer, so the sprites stay waiting until
    // Register below.
    std::vector<std::string> asked;
    SpriteAtlasManager::atlasRequested.AddListener(
        [&](const std::string& tag, const SpriteAtlasManager::Answer&) { asked.push_back(tag); });

    // Sprites of the atlas, loaded on their own, wait for it without a texture.
    auto* a = b->LoadAsset<Sprite>("Assets/Atlas/icons/a.png");
    auto* bs = b->LoadAsset<Sprite>("Assets/Atlas/icons/b.png");
    ASSERT_TRUE(a && bs);
    EXPECT_EQ(a->atlasTag(), "icons");
    EXPECT_EQ(a->texture(), nullptr);
    // The size, 4 x 4, is known before the atlas is there; only the texture is missing.
    EXPECT_EQ(a->rect(), engine::Rect(0, 0, 4, 4));
    EXPECT_EQ(asked, std::vector<std::string>{"icons"});  // once per tag
    EXPECT_EQ(SpriteAtlasManager::waitingCount(), 2u);

    auto* atlas = b->LoadAsset<SpriteAtlas>("Assets/Atlas/icons.atlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->tag(), "icons");
    EXPECT_EQ(atlas->spriteCount(), 2);
    EXPECT_TRUE(atlas->CanBindTo(a));
    // One call binds each waiting sprite of the tag: afterwards a and bs share the atlas texture,
    // and the waiting count falls from 2 to 0.
    ASSERT_TRUE(SpriteAtlasManager::Register(atlas));
    for (Sprite* s : {a, bs}) {
        EXPECT_EQ(s->texture(), atlas->texture()) << s->name();
        const SpriteAtlas::Packed* p = atlas->FindPacked(s->name());
        ASSERT_NE(p, nullptr);
        // textureRect is the place inside the atlas and depends on the packing, so it is compared
        // with FindPacked and not with fixed numbers.
        EXPECT_EQ(s->textureRect(), p->rect);
        // The packed picture is the sprite's own.
        Texture2D* t = atlas->texture();
        // a.png is plain red and b.png plain green, so one pixel is enough to show swapped
        // rectangles.
        engine::Color32 want = s == a ? engine::Color32(200, 0, 0, 255) : engine::Color32(0, 200, 0, 255);
        EXPECT_EQ(t->GetPixel32(int(p->rect.x), int(p->rect.y)), want) << s->name();
    }
    EXPECT_EQ(SpriteAtlasManager::waitingCount(), 0u);
    // The atlas's own sprite of a name is one sprite, over its texture.
    Sprite* fromAtlas = atlas->GetSprite("b");
    EXPECT_EQ(fromAtlas, atlas->GetSprite("b"));
    EXPECT_EQ(fromAtlas->texture(), atlas->texture());
    // Only the size is compared: 2 x 6 is b.png's own, wherever it was packed.
    EXPECT_EQ(fromAtlas->rect().size(), engine::Vector2(2, 6));
    EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
}

TEST_F(Bundles, TheAtlasRequestIsAnsweredWithALoadedAtlas) {
    AssetBundle* b = AssetBundle::LoadFromMemory(Bytes());
    SpriteAtlasManager::Answer later;
    int asks = 0;
    SpriteAtlasManager::atlasRequested.AddListener([&](const std::string& tag, SpriteAtlasManager::Answer answer) {
        ++asks;
        EXPECT_EQ(tag, "icons");
        // Kept for a later call: the answer need not be given inside the request. A second request
        // replaces the answer of the first.
        later = std::move(answer);
    });
    auto* a = b->LoadAsset<Sprite>("Assets/Atlas/icons/a.png");
    // The request runs inside LoadAsset, so the answer is here as soon as that returns.
    ASSERT_TRUE(later);
    later(nullptr);  // no atlas: the next sprite asks again
    EXPECT_EQ(a->texture(), nullptr);
    auto* bs = b->LoadAsset<Sprite>("Assets/Atlas/icons/b.png");
    EXPECT_EQ(asks, 2);
    // This is the answer of the second request. The sprite from the first one, answered with null,
    // is still waiting, so one atlas binds both.
    later(b->LoadAsset<SpriteAtlas>("Assets/Atlas/icons.atlas"));
    EXPECT_NE(a->texture(), nullptr);
    EXPECT_NE(bs->texture(), nullptr);
    // Loading the same path again gives the same object, so this compares Find with the atlas just
    // registered.
    EXPECT_EQ(SpriteAtlasManager::Find("icons"), b->LoadAsset<SpriteAtlas>("Assets/Atlas/icons.atlas"));

    // Once registered, a sprite loaded later binds at once and asks nothing.
    AssetBundle* again = AssetBundle::LoadFromMemory(Bytes());
    // This sprite belongs to a second bundle opened from the same bytes; the tag alone joins it to
    // the atlas of the first.
    auto* late = again->LoadAsset<Sprite>("Assets/Atlas/icons/a.png");
    EXPECT_NE(late->texture(), nullptr);
    EXPECT_EQ(asks, 2);
}

TEST_F(Bundles, AnUnloadFromInsideALoadLeavesNoObjectOfTheBundleAlive) {
    // The atlas request runs inside the sprite's load; its listener unloads the bundle.
    for (bool all : {true, false}) {
        SCOPED_TRACE(all ? "Unload(true)" : "Unload(false)");
        // The manager is shared by both rounds, so it starts over in each; the waiting count at
        // the end then belongs to one round.
        SpriteAtlasManager::Reset();
        AssetBundle* b = AssetBundle::LoadFromMemory(Bytes());
        Handle<AssetBundle> bundle = b;
        SpriteAtlasManager::atlasRequested.AddListener([&](const std::string&, const SpriteAtlasManager::Answer&) {
            // Asks the handle and not b, so a bundle that is already gone is not unloaded twice.
            if (AssetBundle* open = bundle.get()) open->Unload(all);
        });
        // When the listener returns, the load finds its bundle gone and must give null, not a
        // sprite of a closed bundle. From here only the handle may be asked.
        EXPECT_EQ(b->LoadAsset<Sprite>("Assets/Atlas/icons/a.png"), nullptr);
        EXPECT_FALSE(bundle);
        // Unload(true) took the sprite made meanwhile too; Unload(false) leaves it to its holders.
        EXPECT_EQ(SpriteAtlasManager::waitingCount(), all ? 0u : 1u);
    }
}

TEST_F(Bundles, ScenesLoadByNameAloneOrAddedAndUnloadByName) {
    // The lookups below, down to the last null, are meant to depend on the bundle alone, so what
    // the build holds is cleared first.
    engine::SceneManager::ClearBuild();
    engine::bundle::Builder builder = bundletest::Everything();
    builder.AddText("Assets/UI/Level.prefab", bundletest::kTemplate);  // a template of the scene's name
    AssetBundle* b = AssetBundle::LoadFromMemory(builder.Build("scenes"));
    ASSERT_NE(b, nullptr);
    // The stem "Level" fits two entries, the scene and the added template; a scene load has to
    // pick the scene.
    auto op = engine::SceneManager::LoadSceneAsync("Level", engine::LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone());
    // Three frames at most, so a load that does not end fails the ASSERT below and does not hang
    // the test.
    for (int i = 0; i < 3 && !op->isDone(); ++i) Frame();
    ASSERT_TRUE(op->isDone());
    engine::Scene scene = engine::SceneManager::GetSceneByName("Level");
    ASSERT_TRUE(scene.IsValid());
    EXPECT_EQ(scene.path(), "Assets/Scenes/Level.orrin");
    ASSERT_EQ(scene.rootCount(), 1);
    EXPECT_EQ(scene.GetRootObjects()[0]->name(), "LevelRoot");

    auto unload = engine::SceneManager::UnloadSceneAsync("Level");
    ASSERT_TRUE(unload);
    for (int i = 0; i < 3 && !unload->isDone(); ++i) Frame();
    EXPECT_FALSE(engine::SceneManager::GetSceneByName("Level").IsValid());

    // By full path, alone, at once.
    EXPECT_TRUE(engine::SceneManager::LoadScene("Assets/Scenes/Level.orrin"));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Level");
    // Once the bundle is gone its scenes are not found.
    b->Unload(true);
    // With the bundle unloaded no request is made at all: null comes back at once, not an
    // operation that fails some frames later.
    EXPECT_EQ(engine::SceneManager::LoadSceneAsync("Level"), nullptr);
}

TEST_F(Bundles, ReferencesByPathResolveInTheBundleFirst) {
    engine::bundle::Builder builder = bundletest::Everything();
    builder.AddText("Assets/UI/Icon.prefab", R"({"objects": [{"id": 1, "name": "Icon", "transform": {"id": 2},
        "components": [{"id": 3, "type": "BundleTests.SpriteHolder", "fields": {"icon": {"asset": "Assets/Art/bg.png"}}}]}]})");
    builder.AddText("Assets/Data/choice.asset",
                    R"({"type": "BundleTests.FontChoice", "fields": {"font": {"asset": "Assets/Fonts/main.ttf"}, "size": 14}})");
    builder.AddText("Assets/Data/bad.asset", R"({"type": "No.Such.Type"})");
    builder.AddText("Assets/Data/broken.asset", R"({"type": "BundleTests.BrokenChoice"})");
    // `size` gets 300000 nested arrays, and the two closing braces end the fields and the asset.
    // The load must give up at the limit of 64 levels and report it; plain recursion this deep
    // could run out of stack.
    builder.AddText("Assets/Data/deep.asset", R"({"type": "BundleTests.FontChoice", "fields": {"size": )" +
                                                  std::string(300000, '[') + std::string(300000, ']') + "}}");
    AssetBundle* b = AssetBundle::LoadFromMemory(builder.Build("refs"));
    auto* tmpl = b->LoadAsset<engine::Template>("Assets/UI/Icon.prefab");
    ASSERT_NE(tmpl, nullptr);
    engine::SceneObject* icon = engine::Instantiate(tmpl);
    auto* holder = icon->GetComponent<SpriteHolder>();
    ASSERT_NE(holder, nullptr);
    // The path names an image, whose default type is Texture2D; the field's own type, Sprite,
    // decides what is loaded. It is the same sprite that a direct load gives.
    EXPECT_EQ(holder->icon.get(), b->LoadAsset<Sprite>("Assets/Art/bg.png"));

    auto* choice = b->LoadAsset<FontChoice>("Assets/Data/choice.asset");
    ASSERT_NE(choice, nullptr);
    // The JSON gives no name, so this is the file stem.
    EXPECT_EQ(choice->name(), "choice");
    EXPECT_EQ(choice->size, 14);
    EXPECT_EQ(choice->font.get(), b->LoadAsset<engine::Font>("Assets/Fonts/main.ttf"));
    EXPECT_EQ(b->LoadAsset("Assets/Data/bad.asset"), nullptr);
    EXPECT_EQ(Errors("is not a data-asset class"), 1u);
    EXPECT_EQ(b->LoadAsset("Assets/Data/broken.asset"), nullptr);
    EXPECT_EQ(Errors("failed after its fields were read"), 1u);
    // Returning null is not enough: the object already existed when OnAfterLoad threw, so it has
    // to be destroyed as well.
    EXPECT_FALSE(BrokenChoice::last) << "the data asset that threw is still alive";
    EXPECT_EQ(b->LoadAsset("Assets/Data/deep.asset"), nullptr);
    EXPECT_EQ(Errors("nest more than 64 deep"), 1u);

    // A path in another open bundle, then the resolver slot, then nothing.
    engine::bundle::Builder other;
    other.AddText("Assets/UI/Other.prefab", R"({"objects": [{"id": 1, "name": "Other", "transform": {"id": 2},
        "components": [{"id": 3, "type": "BundleTests.SpriteHolder", "fields": {"icon": {"asset": "Assets/Art/bg.png"}}}]}]})");
    other.AddText("Assets/UI/Far.prefab", R"({"objects": [{"id": 1, "name": "Far", "transform": {"id": 2},
        "components": [{"id": 3, "type": "BundleTests.SpriteHolder", "fields": {"icon": {"asset": "Assets/Far.png"}}}]}]})");
    // This bundle has no bg.png, so its Other.prefab can get the sprite only from the first
    // bundle, which is still open.
    AssetBundle* second = AssetBundle::LoadFromMemory(other.Build("other"));
    auto* otherTmpl = second->LoadAsset<engine::Template>("Assets/UI/Other.prefab");
    EXPECT_EQ(engine::Instantiate(otherTmpl)->GetComponent<SpriteHolder>()->icon.get(),
              b->LoadAsset<Sprite>("Assets/Art/bg.png"));
    // Neither bundle has Far.png; the sprite is made here, and only the resolver below knows its
    // path.
    Texture2D* farTexture = Texture2D::Create(2, 2);
    Sprite* far = Sprite::Create(farTexture, {0, 0, 2, 2});
    engine::AssetResolver kept;  // the bundle's resolver, taken from the slot while it loads
    auto previous = engine::SetAssetResolver([&](std::string_view path, const rt::Type*) -> Object* {
        // SetAssetResolver returns what the slot held. The first call empties the slot to get hold
        // of the bundle's resolver and puts a copy straight back, so the load goes on as before.
        // Once `kept` is set the swap is not repeated, also not when `kept` itself is called
        // below.
        if (!kept) engine::SetAssetResolver(kept = engine::SetAssetResolver(nullptr));
        return path == "Assets/Far.png" ? far : nullptr;
    });
    auto* farTmpl = second->LoadAsset<engine::Template>("Assets/UI/Far.prefab");
    ASSERT_NE(farTmpl, nullptr);
    EXPECT_EQ(engine::Instantiate(farTmpl)->GetComponent<SpriteHolder>()->icon.get(), far);
    // Kept past its load, it still falls back to what it found in the slot.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept("Assets/Far.png", nullptr), far);
    // The lambda refers to locals of this test, so the earlier resolver goes back before they are
    // gone.
    engine::SetAssetResolver(std::move(previous));
}

// ---- damaged bundles ------------------------------------------------------------------

std::vector<uint8_t> Crafted(const std::vector<uint8_t>& table, uint32_t count, uint64_t extraData = 0) {
    // Header layout, 32 bytes: magic at 0, two 16-bit fields at 4 and 6, the total size in 8 bytes
    // at 8, the table length at 16, the table's CRC at 20, the entry count at 24, the header's CRC
    // at 28. The patches in the damage test use these offsets.
    std::vector<uint8_t> h;
    // Appends the low n bytes of v, lowest first.
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) h.push_back(uint8_t(v >> (8 * i)));
    };
    for (char c : std::string_view("DRAB")) h.push_back(uint8_t(c));
    put(1, 2), put(0, 2), put(32 + table.size() + extraData, 8), put(table.size(), 4);
    put(engine::bundle::Crc32(table), 4), put(count, 4);
    // Covers the 28 bytes before it, so it has to come after all the other fields.
    put(engine::bundle::Crc32(std::span(h).first(28)), 4);
    h.insert(h.end(), table.begin(), table.end());
    // The data is all zeros; these cases depend on its length only.
    h.resize(h.size() + extraData);
    return h;
}

// Overwrites four bytes in place, lowest first, the order in which `put` writes them. The caller
// must leave room: at + 3 has to lie inside b.
void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Without a renewed CRC a patched field would be refused as a damaged header, and the check meant
// for it would not be reached.
void FixHeader(std::vector<uint8_t>& b) { Patch32(b, 28, engine::bundle::Crc32(std::span(b).first(28))); }

TEST_F(Bundles, DamagedBundlesGiveALoggedErrorAndNullOnALaterFrame) {
    const std::vector<uint8_t> good = Bytes();
    const uint32_t tableLength = uint32_t(good[16] | good[17] << 8 | good[18] << 16 | good[19] << 24);
    // `error` is part of the one report expected. It tells which check refused the bundle, which
    // the null result alone does not.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "there are no bytes"});
    // 20 bytes end inside the 32-byte header; the 40 of the next case hold the whole header and 8
    // bytes of the table.
    cases.push_back({"cut inside the header", {good.begin(), good.begin() + 20}, "shorter than its 32-byte header"});
    cases.push_back({"cut inside the table", {good.begin(), good.begin() + 40}, "cut short"});
    cases.push_back({"cut inside the data", {good.begin(), good.end() - 1}, "cut short"});
    auto magic = good;
    magic[0] = 'X';
    cases.push_back({"no bundle", magic, "not a bundle"});
    auto header = good;
    // Byte 9 belongs to the total size. The header's CRC is not renewed, so the report must be
    // about the header and not about a wrong size.
    header[9] ^= 1;
    cases.push_back({"a changed header byte", header, "header is damaged"});
    auto count = good;
    // The count has a correct CRC around it, so it must be refused for being more than the table
    // can hold.
    Patch32(count, 24, 0x7FFFFFFF);
    FixHeader(count);
    cases.push_back({"an entry count beyond the table", count, "more than its table"});
    auto table = good;
    // Byte 40 is the ninth of the table, which starts at 32. The header stays correct, so it is
    // the table's own CRC that has to notice.
    table[40] ^= 0x20;
    cases.push_back({"a changed table byte", table, "table is damaged"});
    auto longTable = good;
    // 0xFFFFFFF0 plus the 32-byte header is 16 in 32-bit arithmetic, so a sum done in 32 bits
    // would let this length pass.
    Patch32(longTable, 16, 0xFFFFFFF0);
    FixHeader(longTable);
    cases.push_back({"a table longer than the bundle", longTable, "does not fit"});
    // Tables written by hand, each with a good header and CRCs.
    cases.push_back({"a string length over 5 bytes", Crafted({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0),
                     "not a valid 7-bit"});
    // The length byte 0x7F announces 127 characters where two follow.
    cases.push_back({"a string past the table", Crafted({0x7F, 'a', 'b'}, 0), "runs past the table"});
    std::vector<uint8_t> outside = {0, 1, 'a', 0};                     // name "", path "a", kind text
    for (int i = 0; i < 8; ++i) outside.push_back(i == 0 ? 4 : 0);     // offset 4
    for (int i = 0; i < 8; ++i) outside.push_back(i == 0 ? 10 : 0);    // length 10
    outside.resize(outside.size() + 5);                                // CRC, settings ""
    // An entry of 10 bytes cannot fit in 8 bytes of data, wherever it starts.
    cases.push_back({"an entry outside the data", Crafted(outside, 1, 8), "lies outside"});
    auto unknownKind = outside;
    // Byte 3 is the kind, after the empty name and the one-letter path. With 16 bytes of data the
    // length of 10 is no longer too large, and the report must name the kind.
    unknownKind[3] = 99;
    cases.push_back({"an unknown kind", Crafted(unknownKind, 1, 16), "unknown kind"});
    engine::bundle::WriteItem twice[2] = {{"Assets/x.txt", engine::AssetKind::Text, {1}, ""},
                                          {"Assets/x.txt", engine::AssetKind::Text, {2}, ""}};
    cases.push_back({"a path listed twice", engine::bundle::Write("dup", twice), "listed twice"});
    (void)tableLength;

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Errors counts over all reports held, so each case starts with none.
        reports.clear();
        // The damaged bytes end the file, behind 64 others, so a bundle cut short also stops where
        // the file does. In the empty case the offset is exactly the file's end.
        std::string path = WritePacked(c.bytes, 64, 0);
        auto op = AssetBundle::LoadFromFileAsync(path, 0, 64);
        EXPECT_FALSE(op->isDone());
        Frame();
        ASSERT_TRUE(op->isDone());
        EXPECT_EQ(op->assetBundle(), nullptr);
        // Counted before the two direct loads below, so the one report is that of the load over
        // frames.
        EXPECT_EQ(Errors(c.error), 1u) << (reports.empty() ? std::string("no report") : reports.back().text);
        EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes), nullptr);
        EXPECT_EQ(AssetBundle::LoadFromStream(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(c.bytes))),
                  nullptr);
    }
    // A missing file ends the same way.
    reports.clear();
    auto missing = AssetBundle::LoadFromFileAsync((dir / "none.ab").string());
    Frame();
    EXPECT_TRUE(missing->isDone());
    EXPECT_EQ(missing->assetBundle(), nullptr);
    EXPECT_EQ(Errors("cannot be opened"), 1u);
}

TEST_F(Bundles, ADamagedEntryGivesNullAndTheOthersStillLoad) {
    auto bytes = Bytes();
    AssetBundle* probe = AssetBundle::LoadFromMemory(bytes);
    const engine::bundle::Entry* e = probe->FindEntry("Assets/Data/notes.txt");
    ASSERT_NE(e, nullptr);
    // The offset counts from the bundle's first byte, so it can index `bytes`. It is copied out
    // before Unload, after which `e` is not to be used.
    size_t at = size_t(e->offset);
    probe->Unload(true);
    bytes[at] ^= 0xFF;
    // Pictures that do not decode are damaged entries too.
    AssetBundle* b = AssetBundle::LoadFromMemory(bytes);
    // Opening still succeeds: an entry's CRC is checked when that entry is loaded, so one bad byte
    // costs one asset.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LoadAsset("Assets/Data/notes.txt"), nullptr);
    EXPECT_EQ(Errors("CRC-32 does not match"), 1u);
    EXPECT_NE(b->LoadAsset("Assets/UI/Door.prefab"), nullptr);

    // The builder takes these bytes as they are and gives them matching CRCs, so the failure comes
    // from decoding. The picture stops inside its first chunk; the sound has its RIFF header and
    // no chunks after it.
    engine::bundle::Builder broken;
    broken.Add("Assets/Art/bad.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'});
    broken.Add("Assets/Sound/bad.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    AssetBundle* bad = AssetBundle::LoadFromMemory(broken.Build("broken"));
    // Drops the CRC report from above, so the counts below belong to these two loads.
    reports.clear();
    EXPECT_EQ(bad->LoadAsset("Assets/Art/bad.png"), nullptr);
    EXPECT_EQ(bad->LoadAsset("Assets/Sound/bad.wav"), nullptr);
    EXPECT_EQ(Errors("cannot be decoded"), 1u);
    EXPECT_EQ(Errors("no format chunk"), 1u);
}

}  // namespace

// Providers and their fallbacks, the built-in registry, and the pools.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "RichTextFixture.h"
#include "core/text/Pool.h"
#include "engine/content/AssetResolver.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "uiinput/richtext/ObjectExtension.h"
#include "uiinput/richtext/ObjectPool.h"
#include "uiinput/richtext/SymbolTextInit.h"

namespace richtext {
namespace {

namespace fs = std::filesystem;
using ZEL::Tools;

// A package folder whose built-in files hold the registry template.
class Providers : public RichTextTest {
protected:
    // mkdtemp rewrites the XXXXXX inside the string it is given, so dir_ takes the string after
    // the call, and then only if a folder was made.
    Providers() {
        std::string tmpl = (fs::temp_directory_path() / "duru-richtext-XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir_ = tmpl;
        texture_ = engine::Texture2D::Create(4, 4);
        // The sprite covers 4 x 2 of the 4 x 4 texture, so its width and height differ and a
        // mix-up of the two shows in the registry test.
        sprite_ = engine::Sprite::Create(texture_, engine::Rect(0, 0, 4, 2), {0.5f, 0.5f}, 100, "star");
        // Stands in for the content loader: a path maps to the objects of this fixture, and an
        // unknown path gives null. The lambda holds this, so the resolver it replaced is kept and
        // put back before the fixture is gone.
        previousResolver_ =
            engine::SetAssetResolver([this](std::string_view path, const rt::Type*) -> engine::Object* {
                if (path == "Assets/Fonts/Other.ttf") return other;
                if (path == "Assets/star.png") return sprite_;
                return nullptr;
            });
        // The registry is static and outlives a test. Without this, one read by an earlier test
        // could answer the lookups here.
        ZEL::SymbolTextInit::Release();
    }
    // The registry goes first, then the resolver and the built-in folder it was read through, and
    // last the folder on disk. remove_all gets an error_code so that a failed delete cannot throw
    // out of the destructor.
    ~Providers() override {
        ZEL::SymbolTextInit::Release();
        engine::SetAssetResolver(std::move(previousResolver_));
        engine::BuiltinFiles::Clear();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Puts fields into the template as it stands, so it must be a complete JSON object. The
    // ofstream is a temporary that closes at the end of its statement, so the file is fully
    // written before UseFolder points at the folder. Call it before the first lookup of a test.
    void WriteRegistry(const std::string& fields) {
        fs::create_directories(dir_ / "assets/Resources");
        std::ofstream(dir_ / "assets/Resources/SymbolTextInit.prefab")
            << R"({"objects": [{"id": 1, "name": "SymbolTextInit", "components": [{"id": 2, "type": "ZEL.SymbolTextInit", "fields": )"
            << fields << "}]}]}";
        engine::BuiltinFiles::UseFolder(dir_.string());
    }
    // One font, one sprite and one cartoon. The cartoon's second frame has a null sprite on
    // purpose, to show that such a frame is kept and not dropped.
    static constexpr const char* kFields =
        R"({"fonts": [{"asset": "Assets/Fonts/Other.ttf"}], "sprites": [{"asset": "Assets/star.png"}],
            "cartoons": [{"name": "Ola", "space": 3, "width": 20, "height": 10,
                          "frames": [{"sprite": {"asset": "Assets/star.png"}, "delay": 0.25}, {"sprite": null, "delay": 0.5}]}]})";

    fs::path dir_;
    engine::Texture2D* texture_ = nullptr;
    engine::Sprite* sprite_ = nullptr;
    engine::AssetResolver previousResolver_;
};

TEST_F(Providers, TheRegistryIsReadFromTheBuiltInTemplate) {
    WriteRegistry(kFields);
    EXPECT_EQ(ZEL::SymbolTextInit::GetFont("Other"), other);
    // At this level a name that is not listed gives null; the fallback to a default font belongs
    // to Tools::GetFont.
    EXPECT_EQ(ZEL::SymbolTextInit::GetFont("Fixed"), nullptr);
    auto star = ZEL::SymbolTextInit::GetSprite("star");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->width(), 4);
    EXPECT_EQ(star->height(), 2);
    EXPECT_EQ(star->Get(), sprite_);
    auto wave = ZEL::SymbolTextInit::GetCartoon("Ola");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->space, 3.0f);
    EXPECT_EQ(wave->width, 20);
    ASSERT_EQ(wave->frames.size(), 2u);
    EXPECT_EQ(wave->frames[0].sprite->Get(), sprite_);
    // 0.25 has an exact float value, so an exact comparison holds.
    EXPECT_EQ(wave->frames[0].delay, 0.25f);
    // The frame without a sprite keeps its place in the list, which is why the size above is 2.
    EXPECT_EQ(wave->frames[1].sprite, nullptr);
    std::vector<std::shared_ptr<BF::Cartoon>> all;
    ZEL::SymbolTextInit::GetCartoons(all);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(Errors(), 0u);
}

// The folder is in use but holds no template. Both lookups must answer null without logging, since
// a missing registry counts as a normal state.
TEST_F(Providers, AMissingRegistryAnswersNone) {
    engine::BuiltinFiles::UseFolder(dir_.string());
    EXPECT_EQ(ZEL::SymbolTextInit::GetFont("Other"), nullptr);
    EXPECT_EQ(ZEL::SymbolTextInit::GetCartoon("Ola"), nullptr);
    EXPECT_EQ(engineLog.lines.size(), 0u);
}

TEST_F(Providers, LookupsFallBackToTheRegistryInOrder) {
    WriteRegistry(kFields);
    Tools::SetDefaultFont(font);
    // Providers first.
    EXPECT_EQ(Tools::GetCartoon("01"), cartoons["01"]);
    // "Ola" is in the registry, yet the answer is null: while a cartoon provider is set, its null
    // is final and the registry is not asked.
    EXPECT_EQ(Tools::GetCartoon("Ola"), nullptr);
    EXPECT_EQ(Tools::GetFont("Other"), other);
    // The default font was set above but does not step in while a font provider is set. The same
    // call near the end, with the provider removed, returns it.
    EXPECT_EQ(Tools::GetFont("Nope"), nullptr);
    std::vector<std::shared_ptr<BF::Cartoon>> all;
    // The lambda captures by reference and sits in a static hook, so it must be cleared before
    // this test returns, which happens below.
    Tools::s_get_cartoons = [&](std::vector<std::shared_ptr<BF::Cartoon>>& l) {
        l.push_back(cartoons["01"]);
    };
    Tools::GetAllCartoons(all);
    // One entry, so the registry's "Ola" is not added to what the provider lists.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name, "01");
    // Without providers: the registry, and for fonts then the default font.
    Tools::s_get_cartoon = nullptr;
    Tools::s_get_cartoons = nullptr;
    Tools::s_get_font = nullptr;
    EXPECT_EQ(Tools::GetCartoon("Ola")->name, "Ola");
    EXPECT_EQ(Tools::GetCartoon("01"), nullptr);
    // The vector still holds the provider's entry; without the clear, the size of 1 below would
    // not speak for the registry alone.
    all.clear();
    Tools::GetAllCartoons(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name, "Ola");
    // The registry comes before the default font: "Other" is found there, while "Nope" below
    // misses and ends at the default.
    EXPECT_EQ(Tools::GetFont("Other"), other);
    EXPECT_EQ(Tools::GetFont("Nope"), font);
    EXPECT_EQ(Tools::GetDefaultFont(), font);
    // The registry's emoticons serve the parser too.
    EXPECT_EQ(Parse("#Ola"), std::vector<std::string>({"face|Ola|white|20x10||||"}));
    // The default font is static too, so it is taken back here to keep it out of later tests.
    Tools::SetDefaultFont(nullptr);
}

TEST_F(Providers, SpritesWithoutAProviderAreNone) {
    Tools::s_get_sprite = nullptr;
    EXPECT_EQ(Tools::GetSprite("gold"), nullptr);
    // The message may have been logged by an earlier test of the same process, so the first call
    // may add 0 or 1 lines. The count is taken after it, and the second call must add nothing.
    const size_t after = engineLog.lines.size();
    EXPECT_LE(after, 1u);
    EXPECT_EQ(Tools::GetSprite("gold"), nullptr);
    EXPECT_EQ(engineLog.lines.size(), after);  // logged once for the process
}

TEST(RichTextPools, TextBuffersComeBackEmpty) {
    // There is no fixture here, so the test installs the hooks itself.
    ZEL::SymbolTextInit::InstallHooks();
    const ZEL::TextBuffer* first = nullptr;
    {
        ZEL::PD pd = ZEL::Pool::GetSB();
        EXPECT_TRUE(pd.sb().empty());
        // Dirties the buffer, so that finding it empty later proves it was cleared on its way
        // through the pool.
        pd.sb() = u"left over";
        // Only the address is kept, to compare identities. The PD gives the buffer back when this
        // scope ends.
        first = &pd.sb();
    }
    ZEL::PD again = ZEL::Pool::GetSB();
    EXPECT_EQ(&again.sb(), first);  // the same buffer, reused
    EXPECT_TRUE(again.sb().empty());
}

TEST(RichTextPools, ObjectPoolCountsAndRefusesADoubleRelease) {
    EngineLines log;
    ZEL::ObjectPool<int> pool([](int& v) { v = 1; }, [](int& v) { v = 0; });
    int* a = pool.Get();
    int* b = pool.Get();
    // The first callback has run by the time Get returns, which is where the 1 comes from.
    EXPECT_EQ(*a, 1);
    EXPECT_EQ(pool.countAll(), 2);
    EXPECT_EQ(pool.countActive(), 2);
    pool.Release(a);
    pool.Release(b);
    // Released twice, also when it is no longer on top of the free stack.
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(log.Count("Internal error. Trying to destroy object that is already released to pool."), 2u);
    // The two refused releases leave the counts alone: 2 made less 2 free is 0 active. Had they
    // been accepted, the free stack would hold each object twice and two later users could share
    // one.
    EXPECT_EQ(pool.countInactive(), 2);
    EXPECT_EQ(pool.countActive(), 0);
    int* c = pool.Get();
    int* d = pool.Get();
    EXPECT_NE(c, d);  // never the same object to two users
    // Both were taken from the free stack, so nothing new was made.
    EXPECT_EQ(pool.countAll(), 2);

    std::vector<int>* list = ZEL::ListPool<int>::Get();
    list->push_back(3);
    ZEL::ListPool<int>::Release(list);
    // The list may still be read here because the pool keeps it alive after the release, emptied
    // but not destroyed.
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(ZEL::ListPool<int>::Get(), list);
    ZEL::ListPool<int>::Release(list);
}

TEST(RichTextPools, ObjectExtension) {
    std::vector<int> v{1, 2};
    EXPECT_EQ(ZEL::ObjectExtension::back(v), 2);
    EXPECT_EQ(ZEL::ObjectExtension::pop_back(v), 2);
    EXPECT_EQ(v.size(), 1u);
    v.clear();
    // On an empty vector the helper gives the type's default value, where std::vector's own
    // pop_back would be undefined.
    EXPECT_EQ(ZEL::ObjectExtension::pop_back(v), 0);
    std::string sb;
    // The {0} is replaced by the first argument and a line break is added: "a{0}" with 5 becomes
    // "a5\n".
    ZEL::ObjectExtension::AppendLine(sb, "a{0}", 5);
    ZEL::ObjectExtension::AppendLine(sb, "b");
    EXPECT_EQ(sb, "a5\nb\n");
}

}  // namespace
}  // namespace richtext

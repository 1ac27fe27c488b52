// Bundles arrive in downloads and packs: open arbitrary bytes as a bundle at
// once, over frames and from a stream, then load every entry as its main
// asset and as a sprite, register the atlases, load the scenes by path, and
// unload everything. Whatever the reader accepts lies inside the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/content/SceneManager.h"
#include "engine/content/ScriptableObject.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"

namespace {
using fuzz::Check;

struct Choice : engine::ScriptableObject {
    engine::Handle<engine::Font> font;
    engine::Handle<engine::Object> any;
    int32_t size = 0;
    std::string label;
};

bool Setup() {
    engine::SetReportSink([](engine::LogType, std::string_view) {});
    // Each frame copies the screen: a small one keeps the steps cheap.
    engine::Screen::SetResolution(32, 18);
    rt::ModuleBuilder m("FuzzBundles");
    engine::DataAssetClass<Choice>(m, "Fuzz.Choice")
        .Base<engine::ScriptableObject>()
        .Field("font", &Choice::font)
        .Field("any", &Choice::any)
        .Field("size", &Choice::size)
        .Field("label", &Choice::label);
    return bool(rt::Registry::Instance().Add(std::move(m)));
}

// Bundles above this size (the deep-nesting seeds and what grows from them)
// go through the immediate reader once; each other reader parses every
// entry again, which for them costs more than all else in a round.
constexpr size_t kEveryReader = 16384;

void ReadAll(engine::AssetBundle* b, bool everyReader) {
    if (!b) return;
    for (const std::string& path : b->GetAllAssetNames()) {
        const engine::bundle::Entry* e = b->FindEntry(path);
        Check(e != nullptr);
        engine::Object* main = b->LoadAsset(path);
        engine::Object* sprite = everyReader ? b->LoadAsset(path, rt::TypeOf<engine::Sprite>()) : nullptr;
        if (auto* atlas = dynamic_cast<engine::SpriteAtlas*>(main)) {
            atlas->GetSprites();
            engine::SpriteAtlasManager::Register(atlas);
        }
        (void)sprite;
    }
    if (everyReader) b->LoadAllAssets(rt::TypeOf<engine::Font>());
    for (const std::string& scene : b->GetAllScenePaths()) {
        engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Additive);
        engine::SceneManager::LoadSceneAsync(scene, engine::LoadSceneMode::Additive);
    }
}

// The input with its header and table CRC-32s made right, so mutations reach
// the table reader; and, when the table reads, the same entries written
// again with their data's CRC-32s, so mutations reach the asset loaders.
std::vector<uint8_t> Repaired(std::span<const uint8_t> in, std::vector<uint8_t>& rewritten) {
    std::vector<uint8_t> b(in.begin(), in.end());
    if (b.size() < engine::bundle::kHeaderSize) return b;
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    uint32_t tableLength = uint32_t(b[16] | b[17] << 8 | b[18] << 16 | uint32_t(b[19]) << 24);
    if (tableLength <= b.size() - engine::bundle::kHeaderSize)
        put(20, engine::bundle::Crc32(std::span(b).subspan(engine::bundle::kHeaderSize, tableLength)));
    put(28, engine::bundle::Crc32(std::span(b).first(28)));
    auto source = engine::bundle::MemorySource(b);
    engine::bundle::Table table;
    std::string error;
    if (engine::bundle::ReadTable(*source, table, error)) {
        std::vector<engine::bundle::WriteItem> items;
        for (const auto& e : table.entries) {
            engine::bundle::WriteItem item{e.path, e.kind, {}, e.settings};
            item.bytes.assign(b.begin() + ptrdiff_t(e.offset), b.begin() + ptrdiff_t(e.offset + e.length));
            items.push_back(std::move(item));
        }
        rewritten = engine::bundle::Write(table.name, items);
    }
    return b;
}

}  // namespace

void Round(std::span<const uint8_t> bytes, engine::ManualClock& clock, engine::Player& player);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    static engine::ManualClock clock;
    static std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::vector<uint8_t> rewritten;
    const std::vector<uint8_t> repaired = Repaired(std::span(data, size), rewritten);

    // Each distinct form once: a whole bundle is its own repair, and mostly
    // its own rewrite too.
    const std::span<const uint8_t> input(data, size);
    const bool repairedIsInput = std::equal(input.begin(), input.end(), repaired.begin(), repaired.end());
    if (!repairedIsInput) Round(input, clock, *player);
    Round(repaired, clock, *player);
    if (!rewritten.empty() && rewritten != repaired) Round(rewritten, clock, *player);
    // Everything goes each round.
    engine::SpriteAtlasManager::Reset();
    player.reset();
    player = std::make_unique<engine::Player>(clock);
    return 0;
}

void Round(std::span<const uint8_t> bytes, engine::ManualClock& clock, engine::Player& player) {
    const size_t size = bytes.size();
    // The table on its own: every entry it accepts lies inside the bundle.
    auto source = engine::bundle::MemorySource(bytes);
    engine::bundle::Table table;
    std::string error;
    if (engine::bundle::ReadTable(*source, table, error)) {
        Check(table.header.length <= size);
        for (const auto& e : table.entries) Check(e.offset <= table.header.length && e.length <= table.header.length - e.offset);
    }

    const bool everyReader = size <= kEveryReader;
    engine::AssetBundle* now = engine::AssetBundle::LoadFromMemory(bytes);
    Check((now != nullptr) == error.empty());
    ReadAll(now, everyReader);
    if (engine::IsAlive(now)) now->Unload(true);
    if (!everyReader) return;

    auto stream = rt::MakeRef<rt::MemoryStream>(bytes);
    auto later = engine::AssetBundle::LoadFromStreamAsync(stream);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.016);
        player.Step();
    }
    Check(later->isDone());
    ReadAll(later->assetBundle(), true);
    if (auto* b = later->assetBundle()) {
        auto all = b->LoadAllAssetsAsync();
        clock.Advance(0.016);
        player.Step();
        b->Unload(true);
    }
}

// UI text and layout: 1k to 100k characters laid out with the fixed font and
// with the built-in FreeType font (warm atlas), and a layout rebuild of 100 to
// 10,000 leaves under nested groups (10 groups under one).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/LayoutRebuilder.h"

namespace {

// Repeats six words, 40 characters a round with one line break, until there are enough, then cuts
// to the exact length. The last word can overshoot by at most 10 characters, so the resize only
// ever trims; 1,000 characters are 25 full rounds.
std::string Words(size_t chars) {
    static const char* words[] = {"layout ", "of ", "characters ", "by ", "advance\n", "wrapped "};
    std::string s;
    for (size_t i = 0; s.size() < chars; ++i) s += words[i % 6];
    s.resize(chars);
    return s;
}

// Shared body of both text benchmarks: only the font differs, so their results compare fonts. The
// caller must keep a player alive around the call.
void Layout(benchmark::State& state, engine::Font* font) {
    const std::string text = Words(static_cast<size_t>(state.range(0)));
    engine::TextGenerationSettings s;
    s.font = font;
    s.fontSize = 14;
    s.generationExtents = {400, 100000};
    engine::TextGenerator gen;
    gen.Populate(text, s);  // warms the atlas
    for (auto _ : state) {
        gen.Populate(text, s);
        // Keeps the compiler from dropping the layout as unused work.
        benchmark::DoNotOptimize(gen.verts().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void TextLayoutFixed(benchmark::State& state) {
    engine::ManualClock clock;
    // Declared after the clock it refers to, so it is destroyed first.
    auto player = std::make_unique<engine::Player>(clock);
    Layout(state, engine::Font::CreateFixed());
}
void TextLayoutFreeType(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    Layout(state, engine::Font::GetBuiltin());
}

// 10 vertical groups of range/10 leaves under one horizontal group.
void LayoutRebuildNested(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    auto* root = engine::SceneObject::CreateUI("root");
    static_cast<engine::RectTransform*>(root->transform())->sizeDelta = engine::Vector2{2000, 2000};
    root->AddComponent<engine::HorizontalLayoutGroup>();
    for (int g = 0; g < 10; ++g) {
        auto* group = engine::SceneObject::CreateUI("group");
        group->transform()->SetParent(root->transform(), false);
        group->AddComponent<engine::VerticalLayoutGroup>();
        // 100 leaves become 10 a group and 10,000 become 1,000. The division drops a remainder, so
        // the range must be a multiple of ten to match the item count below.
        for (int i = 0; i < state.range(0) / 10; ++i) {
            auto* leaf = engine::SceneObject::CreateUI("leaf");
            leaf->transform()->SetParent(group->transform(), false);
            // Heights cycle from 5 to 11, so neighbouring leaves differ and the eighth is 5 again.
            leaf->AddComponent<engine::LayoutElement>()->preferredHeight(float(5 + i % 7));
        }
    }
    auto* rect = static_cast<engine::RectTransform*>(root->transform());
    // Starts at the root, so one call covers the horizontal group and the ten vertical ones under
    // it.
    for (auto _ : state) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(TextLayoutFixed)
    ->Name("ui/text_layout/fixed")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TextLayoutFreeType)
    ->Name("ui/text_layout/freetype")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LayoutRebuildNested)
    ->Name("ui/layout_rebuild_leaves")
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Unit(benchmark::kMicrosecond);

// Rich-text label: parse, layout and mesh of 1 to 64 KiB of markup at widths
// 200 and 800 with 5 obstacles, beside the engine text generator laying out
// the same visible characters at the same width; a warm full rebuild with
// sized pools (allocs_per_rebuild must stay 0); grouping 1,000 keys in
// first-appearance order beside a plain map insert of the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/NodePools.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/SpaceNodes.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/TextNode.h"

using benchsupport::g_allocs;

namespace {

// A sprite with a size but no engine picture: layout gets 48 x 32 while Get() returns null. AddRef
// and SubRef can do nothing because the shared_ptr in World owns the object.
class BenchSprite final : public ZEL::ISprite {
public:
    int32_t width() const override { return 48; }
    int32_t height() const override { return 32; }
    void AddRef() override {}
    void SubRef() override {}
    engine::Sprite* Get() const override { return nullptr; }
};

// The clock is declared before the player that is built on it, so it is also destroyed after it.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    engine::Font* font = nullptr;
    std::shared_ptr<ZEL::ISprite> sprite = std::make_shared<BenchSprite>();

    World() {
        player = std::make_unique<engine::Player>(clock);
        font = engine::Font::CreateFixed("Fixed");
        // The lookup captures this, so the World must stay at its address for as long as the hook
        // can be called. Names other than "gold" give a null sprite.
        ZEL::Tools::s_get_sprite = [this](const std::string& n) {
            return n == "gold" ? sprite : std::shared_ptr<ZEL::ISprite>();
        };
        ZEL::Tools::s_get_cartoon = [](const std::string&) { return std::shared_ptr<BF::Cartoon>(); };
        ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
        engine::EngineLog::SetConsole(false);
    }
};

World& TheWorld() {
    // Built on the first call and not deleted, which keeps the sprite hook's captured pointer
    // valid until the process ends.
    static World* w = new World;
    return *w;
}

// Five obstacles down the left side, then styled text, repeated.
std::string Markup(size_t bytes) {
    std::string s;
    // The positions run (0, 0), (20, 60) up to (80, 240). The five tags take 206 bytes in all,
    // which count towards the requested size.
    for (int i = 0; i < 5; ++i)
        s += "<RectSprite n=gold px=" + std::to_string(i * 20) + " py=" + std::to_string(i * 60) +
             " w=40 h=40>";
    // The nine escaped bytes are three UTF-8 characters, so there are fewer visible characters
    // than bytes. A hex escape swallows every hex digit that follows it; text added right after
    // the last one must not begin with 0-9 or a-f unless the literal is split there.
    static const std::string chunk =
        "Hello #Rworld#n, some #ulined#u words and #Gcoloured#n text. "
        "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97, more plain text to wrap.#r";
    while (s.size() + chunk.size() <= bytes) s += chunk;
    // Only whole chunks are repeated, so no markup code is cut in half, and plain letters fill the
    // rest. For 1,024 bytes, 206 of tags and 8 chunks of 98 make 990, then 34 letters follow. The
    // test keeps the unsigned subtraction from wrapping when the tags alone are longer than asked.
    s.append(bytes > s.size() ? bytes - s.size() : 0, 'a');
    return s;
}

// The sprite pool does not grow with n because Markup writes five sprites whatever the text
// length.
void SizePools(size_t n) {
    ZEL::NodePools<ZEL::TextNode>::Reset(n);
    ZEL::NodePools<ZEL::LineNode>::Reset(n);
    ZEL::NodePools<ZEL::RectSpriteNode>::Reset(16);
}

// Font, size 20, width and the height of 1000 are repeated in EngineGenerator's settings; change
// them in both places or the two timings no longer describe the same layout.
void Label(ZEL::SymbolText& label, float width) {
    label.font = TheWorld().font;
    label.fontSize = 20;
    label.wordSpacing = 0;
    label.size = {width, 1000};
    label.alignment = engine::TextAnchor::UpperLeft;
    label.m_SegmentElement = "Default";
}

// The visible characters of the parsed markup, for the baseline.
std::u16string Visible(const ZEL::SymbolText& label) {
    std::u16string out;
    for (const auto& n : label.mNodeList) {
        // Sprites add nothing to the text. The cast of a null entry gives null, so such entries
        // are skipped here and by the test below.
        if (auto* t = dynamic_cast<const ZEL::TextNode*>(n.get())) out += t->d_text;
        if (n && n->isNewLine()) out += u'\n';
    }
    return out;
}

void Layout(benchmark::State& state) {
    // Called for its side effect: the sprite, cartoon and font hooks must be in place before any
    // markup is parsed.
    TheWorld();
    const std::string text = Markup(size_t(state.range(0)) * 1024);
    ZEL::SymbolText label;
    Label(label, float(state.range(1)));
    for (auto _ : state) {
        // Each pass sets the same text again, so everything is marked dirty to ask for the full
        // work every time.
        label.SetAllDirty();
        label.text(text);
        label.Rebuild();
        benchmark::DoNotOptimize(label.mLines.data());
    }
    // Counts bytes of markup, tags and colour codes included, not visible characters.
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["lines"] = double(label.mLines.size());
}

void EngineGenerator(benchmark::State& state) {
    World& w = TheWorld();
    std::u16string visible;
    {
        // The label lives only in this block, so it is gone before the timed loop starts and only
        // its visible text is carried over.
        ZEL::SymbolText label;
        Label(label, float(state.range(1)));
        label.text(Markup(size_t(state.range(0)) * 1024));
        label.UpdateByDirty();
        visible = Visible(label);
    }
    engine::TextGenerationSettings settings;
    settings.font = w.font;
    settings.fontSize = 20;
    settings.generationExtents = {float(state.range(1)), 1000};
    // Lines below the 1000-high box are still generated, so long inputs are laid out in full.
    settings.verticalOverflow = engine::VerticalWrapMode::Overflow;
    settings.horizontalOverflow = engine::HorizontalWrapMode::Wrap;
    engine::TextGenerator gen;
    for (auto _ : state) {
        gen.PopulateUtf16(visible, settings);
        benchmark::DoNotOptimize(gen.verts().data());
    }
    state.counters["lines"] = double(gen.lineCount());
}

void WarmRebuild(benchmark::State& state) {
    TheWorld();
    const std::string text = Markup(16 * 1024);
    ZEL::SymbolText label;
    Label(label, 400);
    label.text(text);
    label.Rebuild();
    // The node count is known only after a first rebuild, hence the order: build once, size the
    // pools from the result with 16 to spare, then run three untimed rebuilds so that first-use
    // growth stays out of the count.
    SizePools(label.mNodeList.size() + 16);
    for (int i = 0; i < 3; ++i) {
        label.SetAllDirty();
        label.Rebuild();
    }
    long allocs = 0;
    for (auto _ : state) {
        label.SetAllDirty();
        // The counter is read right around Rebuild, which leaves SetAllDirty out of the count,
        // though not out of the time. Relaxed order is enough because only the difference is used.
        const long before = g_allocs.load(std::memory_order_relaxed);
        label.Rebuild();
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
    }
    // Without a counting allocator the counter is left out, since a 0 would look like a real
    // result.
    if (benchsupport::kCountsAllocs)
        state.counters["allocs_per_rebuild"] = double(allocs) / double(state.iterations());
}

// Input shared by both grouping benchmarks: 1,000 runs with distinct keys. The list points into
// runs and the runs point at the nodes, so runs gets its final size up front and must not be
// resized later.
struct KeyRuns {
    std::vector<std::unique_ptr<ZEL::TextNode>> nodes;
    std::vector<ZEL::TextData> runs;
    std::vector<ZEL::BaseData*> list;
    KeyRuns() : runs(1000) {
        for (int n = 0; n < 4; ++n) {
            auto node = std::make_unique<ZEL::TextNode>();
            // Blink and offset take the four combinations of two bits, and the rectangle's x
            // differs too, so no two nodes are equal.
            node->d_bBlink = n & 1;
            node->d_bOffset = n >= 2;
            node->d_rectOffset = engine::Rect(float(n), 0, 4, 4);
            nodes.push_back(std::move(node));
        }
        for (int i = 0; i < 1000; ++i) {
            // 7 shares no factor with 1,000, so each key from 0 to 999 comes up exactly once, out
            // of order: 0, 7, 14 and so on, with 1 at i = 143. Splitting by 4 keeps the pairs
            // distinct; key 7 becomes material 1 with node 3.
            const int key = (i * 7) % 1000;
            runs[size_t(i)].subMaterial = key / 4;
            runs[size_t(i)].node = nodes[size_t(key % 4)].get();
            list.push_back(&runs[size_t(i)]);
        }
    }
};

void GroupKeys(benchmark::State& state) {
    KeyRuns k;
    std::vector<ZEL::Key> keys;
    keys.reserve(1000);
    for (auto _ : state) {
        ZEL::RenderCache::GroupKeys(k.list, keys);
        benchmark::DoNotOptimize(keys.data());
        // Freeing is inside the timed loop, so its cost is part of the figure.
        ZEL::RenderCache::FreeKeys(keys);
    }
}

void MapInsert(benchmark::State& state) {
    KeyRuns k;
    for (auto _ : state) {
        // A new map each pass, so allocating and destroying its 1,000 nodes is timed as well.
        std::map<std::tuple<int, bool, bool, float, float, float, float>, int> map;
        for (const ZEL::BaseData* d : k.list) {
            const auto& r = d->node->d_rectOffset;
            // The value is the map's size before the insert, which numbers the keys 0, 1, 2 in
            // order of first appearance; the map itself iterates in tuple order.
            map.emplace(std::make_tuple(d->subMaterial, d->node->d_bBlink, d->node->d_bOffset, r.x, r.y,
                                        r.width, r.height),
                        int(map.size()));
        }
        benchmark::DoNotOptimize(map.size());
    }
}

double Min(const std::vector<double>& v) {
    // min_element returns end() for an empty list, which must not be dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// The initialiser runs during static initialisation, before main, and only registers; the World is
// built later, when a benchmark first asks for it.
const bool registered = [] {
    for (int width : {200, 800})
        for (int kib : {1, 4, 16, 64}) {
            // Args order matters: the functions read KiB from range(0) and the width from
            // range(1). Registering both functions inside the loop puts each size's pair next to
            // each other in the output.
            benchmark::RegisterBenchmark("richtext/label_parse_layout_mesh", Layout)
                ->Args({kib, width})
                ->Unit(benchmark::kMicrosecond)
                ->ComputeStatistics("min", Min);
            benchmark::RegisterBenchmark("richtext/engine_text_generator", EngineGenerator)
                ->Args({kib, width})
                ->Unit(benchmark::kMicrosecond)
                ->ComputeStatistics("min", Min);
        }
    benchmark::RegisterBenchmark("richtext/label_warm_rebuild_16KiB", WarmRebuild)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
    benchmark::RegisterBenchmark("richtext/group_1000_keys", GroupKeys)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
    benchmark::RegisterBenchmark("richtext/map_insert_1000_keys", MapInsert)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
    return true;
}();

}  // namespace

// Rich text: parsing 1 to 64 KiB of mixed markup beside a plain UTF-8 to
// UTF-16 conversion and scan of the same bytes (the floor: every parse
// converts once and looks at every unit), a warm re-parse with the node
// pools sized by NodePools::Reset (allocs_per_parse must stay 0), and the
// input field's length count of 16 KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "anim/Cartoon.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/text/Font.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/NodePools.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/SpaceNodes.h"
#include "uiinput/richtext/TextNode.h"
#include "uiinput/richtext/TextParser.h"

using benchsupport::g_allocs;

namespace {

class BenchSprite final : public ZEL::ISprite {
public:
    int32_t width() const override { return 48; }
    int32_t height() const override { return 32; }
    void AddRef() override {}
    void SubRef() override {}
    engine::Sprite* Get() const override { return nullptr; }
};

// One world for the program, with providers answering from fixed objects.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    engine::Font* font = nullptr;
    std::shared_ptr<ZEL::ISprite> sprite = std::make_shared<BenchSprite>();
    std::shared_ptr<BF::Cartoon> cartoon = std::make_shared<BF::Cartoon>();

    World() {
        player = std::make_unique<engine::Player>(clock);
        font = engine::Font::CreateFixed("Fixed");
        cartoon->name = "01";
        cartoon->width = 48;
        cartoon->height = 32;
        ZEL::Tools::s_get_sprite = [this](const std::string& n) {
            return n == "gold" ? sprite : std::shared_ptr<ZEL::ISprite>();
        };
        ZEL::Tools::s_get_cartoon = [this](const std::string& n) {
            return n == "01" ? cartoon : std::shared_ptr<BF::Cartoon>();
        };
        ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
        engine::EngineLog::SetConsole(false);
    }
};

World& TheWorld() {
    static World* w = new World;
    return *w;
}

// Text, styles, a hyperlink, a sprite, an emoticon and ideographs, repeated.
std::string Markup(size_t bytes) {
    static const std::string chunk =
        "Hello #Rworld#n, <b>bold</b> and #s24big#n text. #hname{id:3}#h <sprite n=gold w=24 t=1> #01 "
        "\xe4\xb8\xad\xe6\x96\x87 <color=#FF00FF>x</color> ##5\n";
    std::string s;
    while (s.size() + chunk.size() <= bytes) s += chunk;
    s.append(bytes - s.size(), 'a');
    return s;
}

void SizePools(size_t n) {
    ZEL::NodePools<ZEL::TextNode>::Reset(n);
    ZEL::NodePools<ZEL::HyperlinkNode>::Reset(n);
    ZEL::NodePools<ZEL::SpriteNode>::Reset(n);
    ZEL::NodePools<ZEL::CartoonNode>::Reset(n);
    ZEL::NodePools<ZEL::LineNode>::Reset(n);
}

void Parse(benchmark::State& state) {
    World& w = TheWorld();
    const std::string text = Markup(static_cast<size_t>(state.range(0)) * 1024);
    ZEL::Config config;
    config.font = w.font;
    config.fontSize = 20;
    ZEL::TextParser parser;
    ZEL::EmptyOwner owner;
    ZEL::NodeList list;
    parser.parser(&owner, text, config, list);
    SizePools(list.size() + 16);
    // Warm: every node has been handed out and returned once with its text.
    for (int i = 0; i < 3; ++i) {
        list.clear();
        parser.parser(&owner, text, config, list);
    }
    long allocs = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        list.clear();
        const long before = g_allocs.load(std::memory_order_relaxed);
        parser.parser(&owner, text, config, list);
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
        nodes = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["nodes"] = static_cast<double>(nodes);
    if (benchsupport::kCountsAllocs)
        state.counters["allocs_per_parse"] =
            static_cast<double>(allocs) / static_cast<double>(state.iterations());
    list.clear();
}

// The floor: convert to UTF-16 into a kept buffer and scan every unit.
void ConvertAndScan(benchmark::State& state) {
    const std::string text = Markup(static_cast<size_t>(state.range(0)) * 1024);
    std::u16string units;
    for (auto _ : state) {
        ZEL::AssignUtf16(units, text);
        size_t marks = 0;
        for (char16_t c : units) marks += (c == u'#') | (c == u'<');
        benchmark::DoNotOptimize(marks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ValidLength(benchmark::State& state) {
    TheWorld();
    const std::string text = Markup(16 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(ZEL::TextParser::ParserValidTextLength(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

double Min(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Project and floor side by side at each size, in one run; with
// repetitions the aggregates include the minimum.
const bool registered = [] {
    for (int kib : {1, 4, 16, 64}) {
        benchmark::RegisterBenchmark("richtext/parse", Parse)
            ->Arg(kib)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark("richtext/utf16_convert_and_scan", ConvertAndScan)
            ->Arg(kib)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", Min);
    }
    benchmark::RegisterBenchmark("richtext/valid_text_length_16KiB", ValidLength)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
    return true;
}();

}  // namespace

// The framework's text input beside the engine field in one run: pasting
// 1k, 4k and 16k ASCII or CJK characters, with and without a limit. The
// framework field inserts one character at a time and re-counts the whole
// text after each (items_per_second is per character); the engine field
// inserts a paste as one edit. Also one key typed (and taken back) in a 10k text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/InputFieldEx.h"

using namespace engine;

namespace {

// The using-declarations name the two members again in a struct, where access is public, so the
// templates below can call them on either field. No state or behaviour is added, so the timings
// are those of the base classes.
struct ExField : BF::InputFieldEx {
    using InputFieldEx::Backspace;
    using InputFieldEx::PasteText;
};
struct EngineField : InputField {
    using InputField::Backspace;
    using InputField::PasteText;
};

// One world for the program: an overlay canvas with one field of each kind,
// each with a fixed-font label.
struct Scene {
    // Declared before the player, which is built on it: members are destroyed in reverse order, so
    // the clock outlives the player.
    ManualClock clock;
    std::unique_ptr<Player> player;
    ExField* ex = nullptr;
    EngineField* eng = nullptr;

    // The static cast relies on CreateUI giving its objects a RectTransform; an object from plain
    // Create must not be passed through here.
    static RectTransform* Child(Component* parent, const char* name) {
        auto* go = SceneObject::CreateUI(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->sizeDelta = Vector2{400, 40};
        return rt;
    }
    // The label is finished, font and size included, before the field is added and pointed at it.
    // Both kinds go through this one function, so they differ in nothing but the component type F.
    template <class F>
    F* Make(Canvas* canvas, const char* name, Font* font) {
        RectTransform* field = Child(canvas, name);
        auto* label = Child(field, "Label")->sceneObject()->AddComponent<Text>();
        label->SetFont(font);
        label->SetFontSize(10);
        F* f = field->sceneObject()->AddComponent<F>();
        f->textComponent(label);
        f->lineType(InputField::LineType::MultiLineNewline);
        return f;
    }

    Scene() {
        player = std::make_unique<Player>(clock);
        Screen::SetResolution(1024, 768);
        auto* go = SceneObject::CreateUI("Canvas");
        auto* canvas = go->AddComponent<Canvas>();
        Font* font = Font::CreateFixed();
        ex = Make<ExField>(canvas, "Ex", font);
        eng = Make<EngineField>(canvas, "Engine", font);
    }
};

// Built on the first call, which happens while the arguments of Paste or TypeInto are evaluated,
// so set-up stays out of the timed loops. The fields are shared by all runs, and text and limits
// carry over from one to the next.
Scene& World() {
    static Scene s;
    return s;
}

// n counts characters, not bytes: a CJK character takes three UTF-8 bytes, so Sample(1000, true)
// is 3,000 bytes long. The ASCII text repeats a to z, with i = 26 giving 'a' again.
std::string Sample(size_t n, bool cjk) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += cjk ? "\xE4\xB8\xAD" : std::string(1, char('a' + i % 26));
    return s;
}

template <class F>
void Paste(benchmark::State& state, F* f, bool cjk, bool limit) {
    const size_t n = size_t(state.range(0));
    const std::string text = Sample(n, cjk);
    for (auto _ : state) {
        // Setting the limit and emptying the field are kept out of the time, which covers the
        // paste and the read of its size.
        state.PauseTiming();
        // The setters have different names, so the choice must be made at compile time. The limits
        // differ too, 2n against n (2,000 and 1,000 for n = 1000), and either must let the whole
        // text in or the check after the loop fails.
        if constexpr (std::is_same_v<F, ExField>)
            f->TextParserCharacterLimit(limit ? int32_t(2 * n) : 0);
        else
            f->characterLimit(limit ? int32_t(n) : 0);
        // Without this the pastes would pile up, and later iterations would measure a longer text.
        f->SetTextWithoutNotify("");
        state.ResumeTiming();
        f->PasteText(text);
        benchmark::DoNotOptimize(f->text().size());
    }
    // Compares the text left by the last iteration, so a paste cut short is reported as an error
    // instead of as a fast result.
    if (f->text() != text) state.SkipWithError("the paste did not go in whole");
    state.SetItemsProcessed(int64_t(state.iterations() * n));
}

void BM_PasteEx(benchmark::State& s, bool cjk, bool limit) {
    Paste(s, World().ex, cjk, limit);
}
void BM_PasteEngine(benchmark::State& s, bool cjk, bool limit) {
    Paste(s, World().eng, cjk, limit);
}

// The paste and the backspace cancel out, so the text is back at 10,000 characters before the next
// iteration. One item is the pair, not a single edit. Limits set by earlier paste runs still
// apply: the last paste case leaves 16,000 and 32,000, both above the 10,001 needed.
template <class F>
void TypeInto(benchmark::State& state, F* f) {
    f->SetTextWithoutNotify(Sample(10000, false));
    for (auto _ : state) {
        f->PasteText("x");
        f->Backspace();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_TypeEx(benchmark::State& s) {
    TypeInto(s, World().ex);
}
void BM_TypeEngine(benchmark::State& s) {
    TypeInto(s, World().eng);
}

}  // namespace

// Registers the engine run and the framework run of one case next to each other, at three sizes.
// #kind turns the first argument into part of the name: cjk_limit gives
// inputfield/paste_cjk_limit_framework. The expansion ends in its own semicolon, so the uses carry
// none.
#define PASTE(kind, cjk, limit)                              \
    BENCHMARK_CAPTURE(BM_PasteEngine, kind, cjk, limit)      \
        ->Name("inputfield/paste_" #kind "_baseline_engine") \
        ->Arg(1000)                                          \
        ->Arg(4000)                                          \
        ->Arg(16000)                                         \
        ->Unit(benchmark::kMillisecond);                     \
    BENCHMARK_CAPTURE(BM_PasteEx, kind, cjk, limit)          \
        ->Name("inputfield/paste_" #kind "_framework")       \
        ->Arg(1000)                                          \
        ->Arg(4000)                                          \
        ->Arg(16000)                                         \
        ->Unit(benchmark::kMillisecond);

// Four cases, two fields and three sizes make 24 paste runs.
PASTE(ascii, false, false)
PASTE(cjk, true, false)
PASTE(ascii_limit, false, true)
PASTE(cjk_limit, true, true)

BENCHMARK(BM_TypeEngine)
    ->Name("inputfield/type_one_key_in_10k_baseline_engine")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeEx)->Name("inputfield/type_one_key_in_10k_framework")->Unit(benchmark::kMicrosecond);

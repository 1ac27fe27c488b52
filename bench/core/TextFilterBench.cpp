// Blocked-word filter: masking 1 MB of text against 10,000 words (bytes of
// text per second), for Latin text and for text mixed with ideographs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/ShieldConfig.h"
#include "runtime/Utf16.h"

namespace {

constexpr size_t kTextBytes = size_t(1) << 20;
constexpr int kWords = 10000;

std::string LatinWord(std::mt19937& rng, int minLen, int maxLen) {
    std::uniform_int_distribution<int> len(minLen, maxLen), letter('a', 'z');
    std::string w;
    for (int n = len(rng); n > 0; --n) w += char(letter(rng));
    return w;
}

std::string IdeographWord(std::mt19937& rng, int minLen, int maxLen) {
    // Each code point in this range takes three bytes in UTF-8, so mixed text reaches kTextBytes
    // with fewer characters than Latin text.
    std::uniform_int_distribution<int> len(minLen, maxLen), cp(0x4E00, 0x9FA5);
    std::string w;
    for (int n = len(rng); n > 0; --n) rt::AppendUtf8(w, char32_t(cp(rng)));
    return w;
}

const std::vector<std::string>& Words() {
    // The fixed seed gives the same list in every process, and both the filter and Text draw on
    // it, which is what makes the inserted words blocked ones.
    static const std::vector<std::string> words = [] {
        std::mt19937 rng(7);
        std::vector<std::string> w;
        for (int i = 0; i < kWords; ++i) w.push_back(i % 2 ? LatinWord(rng, 4, 9) : IdeographWord(rng, 2, 4));
        return w;
    }();
    return words;
}

// About 1 MB of words and spaces; one word in 200 is blocked.
std::string Text(bool ideographs) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, 199), word(0, kWords - 1);
    std::string text;
    while (text.size() < kTextBytes) {
        // Zero out of 0 to 199 picks a blocked word. Otherwise mixed text draws again, and an odd
        // number gives an ideograph word, so about half of the filler. Latin text still holds a
        // few ideographs, because every second blocked word is made of them.
        if (pick(rng) == 0) text += Words()[size_t(word(rng))];
        else text += ideographs && pick(rng) % 2 ? IdeographWord(rng, 1, 3) : LatinWord(rng, 2, 8);
        text += ' ';
    }
    return text;
}

void Filter(benchmark::State& state, bool ideographs) {
    // The filter's list is static state, so each run adds it before the first Check and releases
    // it after the loop, both outside the timing.
    ShieldConfig::AddList(Words());
    const std::string text = Text(ideographs);
    for (auto _ : state) benchmark::DoNotOptimize(ShieldConfig::Check(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    ShieldConfig::Release();
}

void FilterLatin(benchmark::State& state) { Filter(state, false); }
void FilterMixed(benchmark::State& state) { Filter(state, true); }

}  // namespace

BENCHMARK(FilterLatin)->Name("text/ShieldConfig.Check/1MB-latin-10k-words")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterMixed)->Name("text/ShieldConfig.Check/1MB-mixed-10k-words")->Unit(benchmark::kMillisecond);

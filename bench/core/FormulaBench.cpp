// Formulas: parsing a 20-token formula, and evaluating its tree against a
// context of registered names (formulas per second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/formula/NormalParam.h"
#include "core/formula/Parser.h"

namespace {

// atk * 2 + max ( def , 3 ) - round ( hp / 4 ) + 1.5: 20 tokens.
const std::string kFormula = "atk * 2 + max(def, 3) - round(hp / 4) + 1.5";

// Only the throughput of Parse is reported: one item per iteration, so items per second reads as
// formulas parsed per second.
void Parse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SimpleExpressionEngine::Parser::Parse(kFormula));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Parse)->Name("text/FormulaParse");

void Evaluate(benchmark::State& state) {
    Config::NormalParam context;
    // The lambdas capture these locals by reference, so they must stay alive for as long as
    // context is evaluated. With these values ordinary arithmetic gives 20 + 5 - 25 + 1.5 = 1.5.
    double atk = 10, def = 5, hp = 100;
    context.AddParam("atk", [&] { return atk; });
    context.AddParam("def", [&] { return def; });
    context.AddParam("hp", [&] { return hp; });
    // Parsed once before the loop, so the timed part is Eval alone on one reused tree.
    const auto tree = SimpleExpressionEngine::Parser::Parse(kFormula);
    for (auto _ : state) benchmark::DoNotOptimize(tree->Eval(context));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(Evaluate)->Name("text/FormulaEvaluate");

// The context is filled once outside the loop, so an iteration costs one parse plus one evaluation
// and no registration.
void ParseAndEvaluate(benchmark::State& state) {
    Config::NormalParam context;
    context.AddParam("atk", [] { return 10.0; });
    context.AddParam("def", [] { return 5.0; });
    context.AddParam("hp", [] { return 100.0; });
    for (auto _ : state) benchmark::DoNotOptimize(SimpleExpressionEngine::Parser::Parse(kFormula)->Eval(context));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(ParseAndEvaluate)->Name("text/FormulaParseAndEvaluate");

}  // namespace

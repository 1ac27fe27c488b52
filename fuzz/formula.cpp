// Formula texts come from configuration cells. Any text either parses into a
// tree no deeper than the limit or raises one of the parse errors; a tree
// evaluates with a context whose names all resolve, raising at most the
// built-ins' index error. The cell readers never raise at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/formula/Expression.h"
#include "core/formula/NormalParam.h"
#include "core/formula/Parser.h"
#include "runtime/Format.h"
#include "runtime/TypeErrors.h"

namespace {
using fuzz::Check;
using namespace SimpleExpressionEngine;

// Variables are 1, unknown functions sum their arguments, and a node call
// named "lazy" evaluates only its first argument.
Config::SimpleContext MakeContext() {
    Config::SimpleContext c;
    c.resolveVariable = [](const std::string&) { return 1.0; };
    c.function = [](const std::string&, const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return s;
    };
    return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NodePtr tree;
    try {
        tree = Parser::Parse(text);
    } catch (const SyntaxException&) {
    } catch (const rt::FormatError&) {
    } catch (const rt::OverflowException&) {
    } catch (...) {
        Check(false);
    }
    if (tree) {
        Check(tree->depth() >= 1 && tree->depth() <= kMaxDepth);
        Config::SimpleContext context = MakeContext();
        try {
            (void)tree->Eval(context);
        } catch (const rt::IndexOutOfRangeException&) {
        } catch (...) {
            Check(false);
        }
        Config::NormalParam lazy;
        lazy.AddParam("x", [] { return 2.0; });
        lazy.AddFunc("lazy", Config::NormalParam::DataFunc([&](const NodeList& args) { return args[0]->Eval(lazy); }));
        try {
            (void)tree->Eval(lazy);
        } catch (const rt::IndexOutOfRangeException&) {
        } catch (...) {
            Check(false);
        }
    }
    // The cell readers log what fails and go on.
    auto cell = Config::Expression::InitConfig(text);
    Check(!cell || (cell->text == text && (tree != nullptr) == (cell->node != nullptr)));
    auto params = Config::ParamExpression::ReaderBinary(text);
    Check(params != nullptr);
    return 0;
}

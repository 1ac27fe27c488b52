/*
 * Turns formula cells into evaluable trees and hooks that conversion into ConfigUtility. A cell's
 * text goes through InitConfig to the parser; a parameter cell is first split into pairs, and each
 * value takes the same path. Parse errors end in the log here, so a caller meets them only later,
 * when GetValue finds no tree.
 */
#include "core/formula/Expression.h"

#include <exception>

#include "core/formula/Parser.h"
#include "core/log/Log.h"
#include "core/tables/ConfigUtility.h"
#include "runtime/Builder.h"

namespace Config {

rt::Ref<Expression> Expression::InitConfig(std::string_view text) {
    if (text.empty() || text.find("(%)") != std::string_view::npos) return {};
    auto e = rt::MakeRef<Expression>();
    e->text = std::string(text);
    try {
        // The assignment happens only if Parse returns, so a throw leaves node null, while the
        // text set above still identifies the formula in the log and in GetValue's error.
        e->node = SimpleExpressionEngine::Parser::Parse(text);
    } catch (const std::exception& ex) {
        ::Log::Error("Expression error:{0}", e->text);
        ::Log::Exception(ex);
    } catch (...) {
        ::Log::Error("Expression error:{0}", e->text);
        ::Log::Exception(std::current_exception());
    }
    return e;
}

double Expression::GetValue(SimpleExpressionEngine::IContext& context) const {
    if (!node) throw SimpleExpressionEngine::SyntaxException("Expression has no tree: " + text);
    return node->Eval(context);
}

rt::Ref<ParamExpression> ParamExpression::ReaderBinary(std::string_view text) {
    auto p = rt::MakeRef<ParamExpression>();
    BF::detail::SplitConfigPairs(text, [&](std::string_view key, std::string_view value) {
        // The exception is built for the log and not thrown. The return leaves this callback
        // alone, before InitConfig runs on the repeated value.
        if (p->contains(std::string(key))) {
            ::Log::Exception(rt::ArgumentException("An item with the same key has already been added. Key: " +
                                                   std::string(key)));
            return;
        }
        p->emplace(std::string(key), Expression::InitConfig(value));
    });
    return p;
}

void InstallReaders() {
    BF::ConfigUtility::formulaReader = [](const std::string& t) { return rt::Object(Expression::ReaderBinary(t)); };
    BF::ConfigUtility::paramFormulaReader = [](const std::string& t) {
        return rt::Object(ParamExpression::ReaderBinary(t));
    };
}

namespace {
// The readers are installed when the library loads; the cell readers are
// initialised before this (they come first in this file).
[[maybe_unused]] const bool g_installed = (InstallReaders(), true);
}  // namespace

}  // namespace Config

DURU_REGISTER_TYPES(RegisterFormulaTypes) {
    rt::Class<Config::Expression>(m, "Config.Expression").Field("text", &Config::Expression::text);
    rt::Class<Config::ParamExpression>(m, "Config.ParamExpression");
}

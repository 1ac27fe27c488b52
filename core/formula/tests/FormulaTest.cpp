/*
 * Tests formulas from text to value: parsing, grammar errors, nesting limits, evaluation against
 * the different contexts, and the configuration cells that hold formulas. Most cases go through
 * Eval, which parses a text and evaluates the tree against a context, or through SyntaxError,
 * which keeps just the parser's message. Tables of cases print the formula on failure, so a broken
 * row can be told from its neighbours. A LogCapture is created before the code whose log entries
 * are counted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/formula/Expression.h"
#include "core/formula/NormalParam.h"
#include "core/formula/Parser.h"
#include "core/formula/ReflectionContext.h"
#include "core/tables/ConfigUtility.h"
#include "core/tables/tests/SheetFixture.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"
#include "runtime/TypeErrors.h"

using namespace SimpleExpressionEngine;
using Config::Expression;
using Config::NormalParam;
using Config::ParamExpression;
using Config::SimpleContext;
using testsupport::LogCapture;

namespace {

// The temporary tree lives until the end of the full expression, so it outlasts the evaluation.
// Parse errors and evaluation errors both reach the caller.
double Eval(const std::string& text, IContext& context) { return Parser::Parse(text)->Eval(context); }

// The context is fresh and has no names and no agent, so just literals, operators and built-ins
// give meaningful values.
double Eval(const std::string& text) {
    NormalParam context;
    return Eval(text, context);
}

// The message of the SyntaxException that parsing `text` raises, or "" when
// it parses.
std::string SyntaxError(const std::string& text) {
    // A parser that meets the same token again and again would hang the whole run; the limit is
    // five seconds per text, and the text is in the label.
    testsupport::Watchdog dog(std::chrono::seconds(5), "parsing " + text);
    try {
        Parser::Parse(text);
    } catch (const SyntaxException& e) {
        // Other exception types, such as the number conversion errors, are not caught and fail the
        // calling test.
        return e.what();
    }
    return "";
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(Formula, ArithmeticPrecedenceAndBuiltins) {
    const double inf = std::numeric_limits<double>::infinity();
    // Equal operators group from the left: 8/2/2 is 4/2 = 2, and 2-3-4 is -1-4 = -5. The rows also
    // fix that round takes halves away from zero (2.5 to 3, -2.5 to -3), while int cuts toward
    // zero, clamps to the int32 range and turns NaN into 0. The NUL row passes its length of 6,
    // since a plain literal would end at the NUL, and the no-break space row is split so that the
    // hex escape does not swallow the 2.
    struct Case {
        std::string text;
        double expect;
    } cases[] = {
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"8/2/2", 2},
        {"2-3-4", -5},
        {"-2*-3", 6},
        {"+-+2", -2},
        {"--2", 2},
        {"1.5+.5+5.", 7},
        {"1/0", inf},
        {"-1/0", -inf},
        {" \t1\xE3\x80\x80+\xC2\xA0" "2\n", 3},  // ideographic space and no-break space are white space
        {std::string("1+2\0+(", 6), 3},          // a NUL ends the formula
        {"max(1, 5, 3)", 5},
        {"min(4)", 4},
        {"min(4, -1, 2)", -1},
        {"round(2.5)", 3},
        {"round(-2.5)", -3},
        {"round(1.4999)", 1},
        {"int(-2.7)", -2},
        {"int(2.7)", 2},
        {"int(3000000000)", 2147483647},
        {"int(-3000000000)", -2147483648.0},
        {"int(1/0)", -2147483648.0},
        {"int(-1/0)", -2147483648.0},
        {"int(0/0)", 0},
        {"floor(-2.5)", -3},
        {"ceil(2.1)", 3},
        {"pow(2, 10)", 1024},
        {"pow(2, 10, 99)", 1024},  // extra arguments are ignored
        {"max(2, 3) * -(1 + 1)", -6},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.expect) << c.text;

    // Kept out of the table because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(Eval("0/0")));
    // Starts at -1 so that a 0 written by the call can be seen. The built-ins are called directly
    // because the grammar refuses an empty argument list.
    double r = -1;
    ASSERT_TRUE(Config::CallBuiltin("max", {}, r));
    EXPECT_EQ(r, 0) << "max of nothing";
    ASSERT_TRUE(Config::CallBuiltin("min", {}, r));
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(Config::CallBuiltin("Max", {1}, r)) << "names are case-sensitive";
}

TEST(Formula, BuiltinWithTooFewArgumentsRaisesIndexOutOfRange) {
    NormalParam context;
    EXPECT_THROW(Eval("pow(2)", context), rt::IndexOutOfRangeException);
    double r = 0;
    // max and min are left out because they accept an empty list and give 0.
    for (const char* name : {"floor", "ceil", "round", "int", "pow"})
        EXPECT_THROW(Config::CallBuiltin(name, {}, r), rt::IndexOutOfRangeException) << name;
}

TEST(Formula, GrammarErrors) {
    // Where an operand is expected, the message names the token found there. A character that
    // begins no token leaves the previous token standing, which explains the later rows: 2*%
    // complains about Multiply, (1%) still sees the Number where a parenthesis should close, and a
    // leading % shows the initial EOF. Positions count UTF-16 units from 0, so the # in "1 - #" is
    // at 4.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Unexpect token: EOF"},
        {"1+", "Unexpect token: EOF"},
        {"f()", "Unexpect token: CloseParens"},
        {"(1", "Missing close parenthesis"},
        {"f(1 2)", "Missing close parenthesis"},
        {"1 2", "Unexpected characters at end of expression"},
        {"1)", "Unexpected characters at end of expression"},
        {"2+*3", "Unexpect token: Multiply"},
        {"2/)", "Unexpect token: CloseParens"},
        {"f(1,)", "Unexpect token: CloseParens"},
        // A character that begins no token, by what comes before it.
        {"%", "Unexpect token: EOF"},
        {"1%", "Unexpected characters at end of expression"},
        {"a%", "Unexpected characters at end of expression"},
        {"f(1)%", "Unexpected characters at end of expression"},
        {"(1%)", "Missing close parenthesis"},
        {"f(1%)", "Missing close parenthesis"},
        {"2*%", "Unexpect token: Multiply"},
        {"2/%", "Unexpect token: Divide"},
        {"f(1,%)", "Unexpect token: Comma"},
        // After '+', '-' and '(' the parse would never end: our own error.
        {"1+%", "Unexpected character '%' at 2"},
        {"+$", "Unexpected character '$' at 1"},
        {"1 - #", "Unexpected character '#' at 4"},
        {"(%)", "Unexpected character '%' at 1"},
        {"f(\xE2\x82\xAC)", "Unexpected character '\xE2\x82\xAC' at 2"},  // euro sign
        {"1+\xF0\x9F\x98\x80", "Unexpected character '\xEF\xBF\xBD' at 2"},  // a surrogate is no letter
    };
    // Compares the whole message, so a change of wording in the parser or tokenizer shows up here.
    for (const auto& c : cases) EXPECT_EQ(SyntaxError(c.text), c.message) << c.text;
}

TEST(Formula, NumbersThatDoNotConvert) {
    EXPECT_THROW(Parser::Parse("1.2.3"), rt::FormatError);
    EXPECT_THROW(Parser::Parse("."), rt::FormatError);
    // The two bytes are one character, U+0661. The tokenizer starts a number on it and then
    // refuses the number because it is not ASCII.
    EXPECT_THROW(Parser::Parse("\xD9\xA1"), rt::FormatError) << "an Arabic-Indic digit is a digit but no number";
    // This is 1e400, past the largest double of about 1.8e308.
    EXPECT_THROW(Parser::Parse("1" + std::string(400, '0')), rt::OverflowException);
    // "1..2" is the numbers "1." and ".2".
    EXPECT_EQ(SyntaxError("1..2"), "Unexpected characters at end of expression");
    // Length alone is no error: 300 leading zeros do not change the value.
    EXPECT_EQ(Eval(std::string(300, '0') + "1.25"), 1.25);
}

TEST(Formula, NestingIsBounded) {
    // Built from kMaxDepth, so the expected text follows a change of the limit.
    const std::string tooDeep = rt::Format("Formula nested too deeply (more than {0} levels)", kMaxDepth);
    // With a limit of 256 these are 257 levels, which must fail, and 246, which must pass with
    // some room below the limit.
    const int over = kMaxDepth + 1;
    const int within = kMaxDepth - 10;
    struct Case {
        std::string text;
        bool fails;
    } cases[] = {
        {Repeat("(", over) + "1" + Repeat(")", over), true},
        {Repeat("(", 100000) + "1", true},
        {Repeat("-", over) + "1", true},
        {Repeat("-", 100000) + "1", true},
        {Repeat("f(", over) + "1" + Repeat(")", over), true},
        {Repeat("(1+", over) + "1" + Repeat(")", over), true},
        {Repeat("2*(", over) + "1" + Repeat(")", over), true},
        {Repeat("(", within) + "1" + Repeat(")", within), false},
        {Repeat("-", within - 1) + "-1", false},
        {Repeat("1+", within) + "1", false},
        {Repeat("+", 100000) + "1", false},  // unary '+' is skipped, not nested
        // A flat run of operators is one level however long it is.
        {Repeat("1+", 999) + "1", false},
        {Repeat("2*", 999) + "2", false},
        {Repeat("1+2*3-", 100000) + "1", false},
        {Repeat("(", within) + Repeat("1+", 1000) + "1" + Repeat(")", within), false},
    };
    for (const auto& c : cases) {
        // The rows with 100000 repeats check that the parser gives up, or gets through, without
        // running out of stack. The failure text shows just the first 40 characters and the size.
        const std::string error = SyntaxError(c.text);
        EXPECT_EQ(error, c.fails ? tooDeep : "") << c.text.substr(0, 40) << "... (" << c.text.size() << ")";
    }
    // Long formulas that pass must also give the right value, not merely parse.
    EXPECT_EQ(Eval(Repeat("1+", within) + "1"), within + 1);
    EXPECT_EQ(Eval(Repeat("+", 100000) + "1"), 1);
    EXPECT_EQ(Eval(Repeat("1+", 999) + "1"), 1000);
    // 64 factors of 2 give 2 to the 64th, which a double holds exactly.
    EXPECT_EQ(Eval(Repeat("2*", 63) + "2"), 18446744073709551616.0);
    // The first group adds 1+6 = 7, each of the other 99999 adds -1+6 = 5, and the last 1 is
    // subtracted: 7 + 499995 - 1 = 500001.
    EXPECT_EQ(Eval(Repeat("1+2*3-", 100000) + "1"), 500001);
    EXPECT_EQ(Eval(Repeat("1-", 1000) + "1"), -999) << "left to right: 1-1-1... not 1-(1-(1...))";
    EXPECT_EQ(Eval("64/2/2/2*3"), 24);
    // A leaf counts as 1, so a flat sum of any length has depth 2. In the next line the product
    // 2*3*4 sits below the sum and makes it 3.
    EXPECT_EQ(Parser::Parse(Repeat("1+", 999) + "1")->depth(), 2);
    EXPECT_EQ(Parser::Parse("1+2*3*4+5")->depth(), 3);
}

TEST(Formula, VariablesAndFunctionsThroughNormalParam) {
    LogCapture log;
    NormalParam p;
    // Counts the getter's runs. The formula names level twice, so two evaluations make 4.
    int reads = 0;
    double level = 3;
    p.AddParam("level", [&] {
        ++reads;
        return level;
    });
    p.AddParam("a.b_1", [] { return 10.0; });
    p.AddParam("\xE6\x94\xBB\xE5\x87\xBB", [] { return 7.0; });  // a name in ideographs
    p.AddFunc("sum", NormalParam::Func([](const std::vector<double>& v) {
                  double s = 0;
                  for (double x : v) s += x;
                  return s;
              }));
    // Parsed once and evaluated three times below; names are looked up in the context at
    // evaluation, so new values and replaced functions take effect without another parse.
    auto expr = Parser::Parse("level * 2 + sum(1, level, a.b_1) + \xE6\x94\xBB\xE5\x87\xBB");
    // level is 3: 3*2 = 6, sum(1, 3, 10) = 14, and the last name gives 7.
    EXPECT_EQ(expr->Eval(p), 6 + 14 + 7);
    level = 5;
    EXPECT_EQ(expr->Eval(p), 10 + 16 + 7) << "the getter runs at every evaluation";
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(log.count(), 0u);

    // AddParam refuses a name that is already there, whereas SetParam and SetFunc below replace
    // it.
    try {
        p.AddParam("level", [] { return 0.0; });
        ADD_FAILURE() << "a repeated name must raise";
    } catch (const rt::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "An item with the same key has already been added. Key: level");
    }
    p.SetParam("level", [] { return 1.0; });
    p.SetFunc("sum", NormalParam::Func([](const std::vector<double>&) { return -1.0; }));
    // level is now 1 and sum returns -1, so the total is 2 - 1 + 7 = 8.
    EXPECT_EQ(expr->Eval(p), 2 - 1 + 7);

    p.Release();
    EXPECT_TRUE(p.GetParam.empty() && p.GetFunc.empty() && p.GetDataFunc.empty());
}

TEST(Formula, NormalParamMissesAreLoggedAsZero) {
    LogCapture log;
    NormalParam p;
    // An unknown variable counts as 0 and the evaluation goes on, so x+1 gives 1 and the miss
    // shows up only in the log.
    EXPECT_EQ(Eval("x+1", p), 1);
    EXPECT_EQ(log.Errors("ResolveVariable:x not find!"), 1u);
    EXPECT_EQ(Eval("foo(1)", p), 0);
    EXPECT_EQ(log.Errors("fun:foo not find!"), 1u);
    double v = -1;
    // The node form reports a miss by returning false, and still overwrites the -1 with 0.
    EXPECT_FALSE(p.CallFunction("foo", NodeList{}, v));
    EXPECT_EQ(v, 0);
}

TEST(Formula, AgentChain) {
    LogCapture log;
    auto inner = std::make_shared<NormalParam>();
    inner->AddParam("hp", [] { return 40.0; });
    // outer shares ownership of inner, and the test keeps its own pointer so it can add a function
    // to inner later.
    NormalParam outer(inner);
    outer.AddParam("atk", [] { return 2.0; });

    struct Case {
        const char* text;
        double expect;
    } cases[] = {
        {"round(1.5)", 2},  // the agent's built-ins
        {"atk + hp", 42},   // own first, then the agent's
        {"missing", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.text, outer), c.expect) << c.text;
    // The miss passes through two contexts, so a second entry would mean that outer logs as well.
    EXPECT_EQ(log.Errors("ResolveVariable:missing not find!"), 1u) << "logged once, by the end of the chain";

    // With an agent, the agent answers calls: this object's built-ins are not consulted.
    inner->AddFunc("max", NormalParam::Func([](const std::vector<double>&) { return -7.0; }));
    // The built-in would give 2; -7 shows that a function added to the agent also comes before the
    // built-in of that name.
    EXPECT_EQ(Eval("max(1, 2)", outer), -7);
    EXPECT_EQ(outer.agent, inner);
    outer.Release();
    EXPECT_EQ(outer.agent, inner) << "Release keeps the agent";
    EXPECT_EQ(Eval("hp", outer), 40);
}

TEST(Formula, NodeFunctionMayLeaveArgumentsUnevaluated) {
    NormalParam p;
    int yesReads = 0, noReads = 0, evaluatedCalls = 0;
    // The getters count their runs, which reveals whether a branch was evaluated.
    p.AddParam("yes", [&] { return ++yesReads, 1.0; });
    p.AddParam("no", [&] { return ++noReads, 2.0; });
    // Receives the argument trees instead of values and evaluates the condition and one branch
    // itself. The captured p must outlive the function.
    p.AddFunc("if", NormalParam::DataFunc([&](const NodeList& args) {
                  return args[0]->Eval(p) != 0 ? args[1]->Eval(p) : args[2]->Eval(p);
              }));
    // The same name is accepted a second time because node functions and value functions are
    // registered separately.
    p.AddFunc("if", NormalParam::Func([&](const std::vector<double>&) { return ++evaluatedCalls, -1.0; }));
    // The first formula takes yes, 1 * 10, and the second takes no, 2. One read of each getter
    // over both shows that the branch not taken stayed untouched.
    EXPECT_EQ(Eval("if(1, yes, no) * 10", p), 10);
    EXPECT_EQ(Eval("if(0, yes, no)", p), 2);
    EXPECT_EQ(yesReads, 1);
    EXPECT_EQ(noReads, 1);
    EXPECT_EQ(evaluatedCalls, 0) << "the node form answered first";

    // The call is the root of this tree because no operator surrounds it, so the cast can reach
    // its name and arguments.
    auto call = std::dynamic_pointer_cast<const NodeFunctionCall>(Parser::Parse("if(1, yes, no)"));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->functionName(), "if");
    EXPECT_EQ(call->arguments().size(), 3u);
}

TEST(Formula, SimpleContext) {
    SimpleContext c;
    std::vector<std::string> calls;
    c.resolveVariable = [](const std::string& name) { return double(name.size()); };
    c.function = [&](const std::string& name, const std::vector<double>& v) {
        calls.push_back(name);
        return v.empty() ? 0 : v[0] * 100;
    };
    // max is answered by the built-in and gives 2, g gives 3 * 100 = 300, and the total is 305.
    EXPECT_EQ(Eval("abc + max(1, 2) + g(3)", c), 3 + 2 + 300);
    EXPECT_EQ(calls, std::vector<std::string>{"g"}) << "built-ins come first";

    c.functionNode = [](const std::string&, const NodeList& nodes) { return double(nodes.size()); };
    // The result 3 is the number of nodes; the value function is still set and would have given
    // 100, so the node function is asked first.
    EXPECT_EQ(Eval("g(1, 2, 3)", c), 3);

    // With no callbacks set, variables and unknown functions raise, but built-ins still work.
    SimpleContext empty;
    EXPECT_THROW(Eval("x", empty), rt::NullReferenceException);
    EXPECT_THROW(Eval("g(1)", empty), rt::NullReferenceException);
    EXPECT_EQ(Eval("floor(1.5)", empty), 1);
}

namespace formulatest {

// The target object for the reflection tests. Its level is an int32_t on purpose of the cast test:
// a property can exist and still not be usable as a variable.
class Hero : public rt::Instance {
public:
    double hp() const { return 30; }
    int32_t level() const { return 4; }
    double Mul(double a, double b) { return a * b; }
    double Half(double a) { return a / 2; }
};

// The static initialiser registers the type on the first call, and later calls return the same
// pointer. If it throws, the static stays uninitialised and the next call tries again.
const rt::Type* HeroType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("FormulaTests");
        rt::Class<Hero>(m, "FormulaTests.Hero")
            .Property("hp", &Hero::hp)
            .Property("level", &Hero::level)
            .Method("Mul", &Hero::Mul)
            .Method("Half", &Hero::Half);
        // The builder is moved into the registry, and a refusal comes back in the result rather
        // than as an exception, so it is turned into one here.
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) throw std::runtime_error("formula test types: " + r.error);
        return rt::Registry::Instance().FindType("FormulaTests.Hero");
    }();
    return type;
}

}  // namespace formulatest

TEST(Formula, ReflectionContextThroughTheRegistry) {
    const rt::Type* type = formulatest::HeroType();
    ASSERT_NE(type, nullptr);
    ReflectionContext c(type->CreateInstance());
    // hp is 30: 30*2 = 60, Mul(3, 4) = 12 and Half(30) = 15, together 57.
    EXPECT_EQ(Eval("hp * 2 + Mul(3, 4) - Half(hp)", c), 60 + 12 - 15);

    struct Case {
        const char* text;
        const char* message;
    } misses[] = {
        {"mp + 1", "Unknown variable: 'mp'"},
        {"Div(1, 2)", "Unknown function: 'Div'"},
        {"Mul", "Unknown variable: 'Mul'"},  // a method is no variable
    };
    for (const auto& m : misses) {
        // Caught by hand because EXPECT_THROW checks the type but not the message; reaching
        // ADD_FAILURE means nothing was raised.
        try {
            Eval(m.text, c);
            ADD_FAILURE() << m.text;
        } catch (const rt::InvalidDataException& e) {
            EXPECT_STREQ(e.what(), m.message);
        }
    }
    EXPECT_THROW(Eval("level", c), rt::InvalidCastException) << "the value must be a double";
    EXPECT_ANY_THROW(Eval("Mul(1)", c)) << "a wrong argument count raises";
    double v = -1;
    // Mul exists on the object, yet the node form declines it, which leaves the call to the form
    // with evaluated values.
    EXPECT_FALSE(c.CallFunction("Mul", NodeList{}, v));
    // The braces matter: with parentheses this line would declare a function instead of an object.
    ReflectionContext none{rt::Object()};
    EXPECT_THROW(Eval("hp", none), rt::NullReferenceException);
}

TEST(Formula, FormulaCells) {
    LogCapture log;
    // A cell that is empty or contains (%) anywhere gives a null pointer, which differs from the
    // broken formulas below.
    EXPECT_FALSE(Expression::InitConfig(""));
    EXPECT_FALSE(Expression::InitConfig("a(%)b"));
    EXPECT_FALSE(Expression::ReaderBinary("(%)"));

    auto ok = Expression::InitConfig("1+2*3");
    ASSERT_TRUE(ok && ok->node);
    NormalParam p;
    EXPECT_EQ(ok->GetValue(p), 7);

    // A broken formula still gives an Expression, but one without a tree. The second row shows
    // that number conversion errors are handled like grammar errors.
    struct Case {
        const char* text;
        const char* error;
    } bad[] = {
        {"1+", "Unexpect token: EOF"},
        {"1.2.3", "Input string was not in a correct format."},
        {"1+%", "Unexpected character '%' at 2"},
    };
    for (const auto& c : bad) {
        // The capture keeps the entries of earlier rows, so positions are taken relative to the
        // count before this one.
        const size_t before = log.count();
        auto e = Expression::InitConfig(c.text);
        ASSERT_TRUE(e) << c.text;
        EXPECT_FALSE(e->node);
        const auto entries = log.entries();
        // Two entries per broken cell: first the formula text, then the error behind it.
        ASSERT_EQ(entries.size(), before + 2) << c.text;
        EXPECT_EQ(entries[before].text, std::string("Expression error:") + c.text);
        EXPECT_NE(entries[before + 1].text.find(c.error), std::string::npos) << entries[before + 1].text;
        // The failure surfaces again at evaluation, with the cell's text, instead of passing as a
        // value of 0.
        try {
            e->GetValue(p);
            ADD_FAILURE() << "an Expression without a tree must not evaluate";
        } catch (const SyntaxException& ex) {
            EXPECT_EQ(std::string(ex.what()), std::string("Expression has no tree: ") + c.text);
        }
    }
}

TEST(Formula, KeyValueFormulaCells) {
    LogCapture log;
    // The values are bare formulas, not quoted strings. One text covers a good formula, an absent
    // one, a broken one and a repeated key.
    auto params = ParamExpression::ReaderBinary("{\"atk\":lv*2,\"def\":(%),\"bad\":1+,\"atk\":9}");
    ASSERT_TRUE(params);
    // Three keys, because absent and broken formulas keep their entries while the second atk is
    // dropped and logged.
    EXPECT_EQ(params->size(), 3u);
    NormalParam p;
    p.AddParam("lv", [] { return 5.0; });
    ASSERT_TRUE(params->at("atk"));
    EXPECT_EQ(params->at("atk")->GetValue(p), 10) << "the first of a repeated key stays";
    EXPECT_FALSE(params->at("def")) << "no formula";
    ASSERT_TRUE(params->at("bad"));
    EXPECT_FALSE(params->at("bad")->node);
    EXPECT_EQ(log.Errors("Expression error:1+"), 1u);
    EXPECT_TRUE(log.Contains("An item with the same key has already been added. Key: atk"));
    // Unlike a single formula cell, an empty text gives an empty map and not null.
    EXPECT_TRUE(ParamExpression::ReaderBinary("")->empty());
}

TEST(Formula, ConfigurationCellsReadFormulas) {
    Config::InstallReaders();
    // Three cells in a row. The reader moves forward through them, so the reads below must keep
    // this order.
    sheetfixture::PayloadWriter w;
    w.Text("hp/2");
    w.Text("{\"a\":hp+1,\"b\":3}");
    w.Text("");
    // A named local, so the memory behind the span stays valid while the stream is in use.
    const std::vector<uint8_t> bytes = w.bytes();
    rt::MemoryStream stream{std::span<const uint8_t>(bytes)};
    rt::BinaryReader reader(stream);

    NormalParam p;
    p.AddParam("hp", [] { return 8.0; });
    auto formula = BF::ConfigUtility::ReadFormula(reader).As<rt::Ref<Expression>>();
    ASSERT_TRUE(formula);
    // hp is 8, so the first cell gives 4 and the entry a of the second gives 9.
    EXPECT_EQ(formula->GetValue(p), 4);
    auto params = BF::ConfigUtility::ReadParamFormula(reader).As<rt::Ref<ParamExpression>>();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->at("a")->GetValue(p), 9);
    EXPECT_EQ(params->at("b")->GetValue(p), 3);
    EXPECT_TRUE(BF::ConfigUtility::ReadFormula(reader).IsNull()) << "an empty cell is no formula";
    // The type name also has to survive the trip through a generic object.
    EXPECT_EQ(rt::Object(formula).GetType()->FullName(), "Config.Expression");
}

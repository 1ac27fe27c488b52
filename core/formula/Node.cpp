#include "core/formula/Node.h"

#include <algorithm>

namespace SimpleExpressionEngine {

NodeBinary::NodeBinary(NodePtr lhs, NodePtr rhs, Op op)
    : Node(std::max(lhs->depth(), rhs->depth()) + 1), _lhs(std::move(lhs)), _rhs(std::move(rhs)), _op(op) {}

double NodeBinary::Eval(IContext& context) const {
    const double lhs = _lhs->Eval(context);
    const double rhs = _rhs->Eval(context);
    return _op(lhs, rhs);
}

namespace {
int DepthOf(const NodeList& args) {
    int depth = 0;
    for (const auto& a : args) depth = std::max(depth, a->depth());
    return depth + 1;
}
}  // namespace

NodeFunctionCall::NodeFunctionCall(std::string functionName, NodeList arguments)
    : Node(DepthOf(arguments)), _functionName(std::move(functionName)), _arguments(std::move(arguments)) {}

double NodeFunctionCall::Eval(IContext& context) const {
    double value = 0;
    if (context.CallFunction(_functionName, _arguments, value)) return value;
    std::vector<double> values;
    values.reserve(_arguments.size());
    for (const auto& a : _arguments) values.push_back(a->Eval(context));
    return context.CallFunction(_functionName, values);
}

namespace Ops {
double Add(double a, double b) { return a + b; }
double Subtract(double a, double b) { return a - b; }
double Multiply(double a, double b) { return a * b; }
double Divide(double a, double b) { return a / b; }
double Negate(double a) { return -a; }
}  // namespace Ops

}  // namespace SimpleExpressionEngine

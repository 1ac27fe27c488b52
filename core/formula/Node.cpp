/*
 * Builds the composite nodes of a formula tree and evaluates them by recursion through Eval. The
 * constructors derive a node's depth from its children, which must therefore be non-null and
 * complete beforehand. Names mean nothing here: calls go to the context passed to Eval.
 */
#include "core/formula/Node.h"

#include <algorithm>

namespace SimpleExpressionEngine {

namespace {
int DepthOf(const NodePtr& lhs, const std::vector<NodeBinary::Link>& links) {
    int depth = lhs->depth();
    for (const auto& l : links) depth = std::max(depth, l.rhs->depth());
    return depth + 1;
}
}  // namespace

NodeBinary::NodeBinary(NodePtr lhs, NodePtr rhs, Op op)
    : NodeBinary(std::move(lhs), {Link{op, std::move(rhs)}}) {}

// The base is initialised before the members, so DepthOf reads lhs and links before they are moved
// from.
NodeBinary::NodeBinary(NodePtr lhs, std::vector<Link> links)
    : Node(DepthOf(lhs, links)), _lhs(std::move(lhs)), _links(std::move(links)) {}

double NodeBinary::Eval(IContext& context) const {
    double value = _lhs->Eval(context);
    // For 8-3+2 the value goes 8, 5, 7.
    for (const auto& l : _links) value = l.op(value, l.rhs->Eval(context));
    return value;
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
    // On true the arguments are not evaluated here, so a handler may evaluate some of them or
    // none.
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

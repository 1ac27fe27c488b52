#pragma once
// The expression tree of a formula and the context it is evaluated in.
//
// Trees are immutable once parsed and may be evaluated any number of times,
// on any thread, with a context that is safe there. Every node knows its
// depth, which the parser keeps within kMaxDepth.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace SimpleExpressionEngine {

class Node;
using NodePtr = std::shared_ptr<const Node>;
using NodeList = std::vector<NodePtr>;

// What a formula's names mean.
class IContext {
public:
    virtual ~IContext() = default;
    virtual double ResolveVariable(const std::string& name) = 0;
    // A call with its arguments evaluated, left to right.
    virtual double CallFunction(const std::string& name, const std::vector<double>& values) = 0;
    // Offered first, with the arguments unevaluated: true when the context
    // handled the call (with `value` set), false to ask for the evaluated form.
    virtual bool CallFunction(const std::string& name, const NodeList& nodes, double& value) = 0;
};

class Node {
public:
    virtual ~Node() = default;
    virtual double Eval(IContext& context) const = 0;
    int depth() const noexcept { return depth_; }

protected:
    explicit Node(int depth) noexcept : depth_(depth) {}

private:
    int depth_;
};

class NodeNumber final : public Node {
public:
    explicit NodeNumber(double number) noexcept : Node(1), _number(number) {}
    double Eval(IContext&) const override { return _number; }
    double number() const noexcept { return _number; }

private:
    double _number;
};

class NodeVariable final : public Node {
public:
    explicit NodeVariable(std::string name) : Node(1), _variableName(std::move(name)) {}
    double Eval(IContext& context) const override { return context.ResolveVariable(_variableName); }
    const std::string& variableName() const noexcept { return _variableName; }

private:
    std::string _variableName;
};

class NodeUnary final : public Node {
public:
    using Op = double (*)(double);
    NodeUnary(NodePtr rhs, Op op) : Node(rhs->depth() + 1), _rhs(std::move(rhs)), _op(op) {}
    double Eval(IContext& context) const override { return _op(_rhs->Eval(context)); }

private:
    NodePtr _rhs;
    Op _op;
};

// A run of left-associative operators of one precedence, such as 1+2-3+4:
// the first operand, then each operator with its right operand. It evaluates
// left to right, ((1+2)-3)+4, in a loop, so a chain of any length is one
// level of the tree; a single operator is a chain of one link.
class NodeBinary final : public Node {
public:
    using Op = double (*)(double, double);
    struct Link {
        Op op;
        NodePtr rhs;
    };
    NodeBinary(NodePtr lhs, NodePtr rhs, Op op);
    NodeBinary(NodePtr lhs, std::vector<Link> links);
    double Eval(IContext& context) const override;
    std::size_t links() const noexcept { return _links.size(); }

private:
    NodePtr _lhs;
    std::vector<Link> _links;
};

class NodeFunctionCall final : public Node {
public:
    NodeFunctionCall(std::string functionName, NodeList arguments);
    // Offers the unevaluated arguments first, then evaluates them left to
    // right and makes the evaluated call.
    double Eval(IContext& context) const override;
    const std::string& functionName() const noexcept { return _functionName; }
    const NodeList& arguments() const noexcept { return _arguments; }

private:
    std::string _functionName;
    NodeList _arguments;
};

// The shared operator functions (IEEE arithmetic: x/0 is an infinity or NaN).
namespace Ops {
double Add(double a, double b);
double Subtract(double a, double b);
double Multiply(double a, double b);
double Divide(double a, double b);
double Negate(double a);
}  // namespace Ops

}  // namespace SimpleExpressionEngine

/*
 * Turns formula text into a tree by recursive descent, with one method per precedence level and
 * the tokenizer as shared state. A parse method starts on the current token and leaves the
 * tokenizer on the first token it did not consume, which its caller then tests. Level bounds the
 * recursion during parsing, and Checked bounds the depth of the built nodes, because evaluation
 * recurses through them too.
 */
#include "core/formula/Parser.h"

#include <utility>
#include <vector>

#include "runtime/Format.h"

namespace SimpleExpressionEngine {

namespace {
[[noreturn]] void TooDeep() {
    throw SyntaxException(rt::Format("Formula nested too deeply (more than {0} levels)", kMaxDepth));
}
[[noreturn]] void Unexpected(Token t) { throw SyntaxException("Unexpect token: " + TokenName(t)); }

// Counts one level of nesting for the scope of a recursive step.
struct Level {
    explicit Level(int& depth) : depth_(depth) {
        if (++depth_ > kMaxDepth) {
            // A constructor that throws gets no destructor call, so the count is restored by hand
            // first.
            --depth_;
            TooDeep();
        }
    }
    ~Level() { --depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    int& depth_;
};
}  // namespace

NodePtr Parser::Parse(std::string_view text) {
    Tokenizer tokenizer(text);
    return Parse(tokenizer);
}

NodePtr Parser::Parse(Tokenizer& tokenizer) {
    Parser parser(tokenizer);
    return parser.ParseExpression();
}

NodePtr Parser::Checked(NodePtr node) {
    // Tree depth can outgrow the recursion count: 1+2*3 takes one Level but gives depth 3, for
    // number, product and sum.
    if (node->depth() > kMaxDepth) TooDeep();
    return node;
}

NodePtr Parser::ParseExpression() {
    NodePtr expr = ParseAddSubtract();
    // For "1)" the parse stops after the 1, and the leftover parenthesis is refused here.
    if (_tokenizer.Token() != Token::EOF_) throw SyntaxException("Unexpected characters at end of expression");
    return expr;
}

// Collects a run of operators of one precedence into one chain node, in a
// loop: a flat run such as 1+1+...+1 adds no nesting however long it is.
NodePtr Parser::ParseAddSubtract() {
    // Parentheses and call arguments come back through this method, so this one guard covers both
    // kinds of nesting.
    Level level(_depth);
    NodePtr lhs = ParseMultiplyDivide();
    std::vector<NodeBinary::Link> links;
    for (;;) {
        NodeBinary::Op op = nullptr;
        if (_tokenizer.Token() == Token::Add) op = &Ops::Add;
        else if (_tokenizer.Token() == Token::Subtract) op = &Ops::Subtract;
        if (!op) break;
        _tokenizer.NextToken();
        links.push_back({op, ParseMultiplyDivide()});
    }
    if (links.empty()) return lhs;
    return Checked(std::make_shared<NodeBinary>(std::move(lhs), std::move(links)));
}

NodePtr Parser::ParseMultiplyDivide() {
    // Operands are complete products before the sum sees them: in 1+2*3 the link for + holds 2*3
    // whole.
    NodePtr lhs = ParseUnary();
    std::vector<NodeBinary::Link> links;
    for (;;) {
        NodeBinary::Op op = nullptr;
        if (_tokenizer.Token() == Token::Multiply) op = &Ops::Multiply;
        else if (_tokenizer.Token() == Token::Divide) op = &Ops::Divide;
        if (!op) break;
        _tokenizer.NextToken();
        links.push_back({op, ParseUnary()});
    }
    if (links.empty()) return lhs;
    return Checked(std::make_shared<NodeBinary>(std::move(lhs), std::move(links)));
}

NodePtr Parser::ParseUnary() {
    for (;;) {
        if (_tokenizer.Token() == Token::Add) {
            _tokenizer.NextToken();
            // A leading plus is dropped without a node or a level, so a run of them costs no
            // depth.
            continue;
        }
        if (_tokenizer.Token() == Token::Subtract) {
            // This recursion bypasses ParseAddSubtract and needs its own count: --3 takes two
            // levels here. The minus covers just one unary operand, so -2*3 is read as (-2)*3.
            Level level(_depth);
            _tokenizer.NextToken();
            NodePtr rhs = ParseUnary();
            return Checked(std::make_shared<NodeUnary>(std::move(rhs), &Ops::Negate));
        }
        return ParseLeaf();
    }
}

NodePtr Parser::ParseLeaf() {
    switch (_tokenizer.Token()) {
        case Token::Number: {
            // The value belongs to the current token, so it is taken before advancing.
            auto node = std::make_shared<NodeNumber>(_tokenizer.Number());
            _tokenizer.NextToken();
            return node;
        }
        case Token::OpenParens: {
            _tokenizer.NextToken();
            NodePtr node = ParseAddSubtract();
            if (_tokenizer.Token() != Token::CloseParens) throw SyntaxException("Missing close parenthesis");
            _tokenizer.NextToken();
            // Parentheses leave no node behind; they show only in how the tree is grouped.
            return node;
        }
        case Token::Identifier: {
            std::string name = _tokenizer.Identifier();
            _tokenizer.NextToken();
            if (_tokenizer.Token() != Token::OpenParens) return std::make_shared<NodeVariable>(std::move(name));
            _tokenizer.NextToken();
            NodeList arguments;
            for (;;) {
                // An argument is parsed before any check for the closing parenthesis, so f() and
                // f(1,) both fail in ParseLeaf with an unexpected token.
                arguments.push_back(ParseAddSubtract());
                if (_tokenizer.Token() == Token::Comma) {
                    _tokenizer.NextToken();
                    continue;
                }
                if (_tokenizer.Token() == Token::CloseParens) break;
                throw SyntaxException("Missing close parenthesis");
            }
            _tokenizer.NextToken();
            return Checked(std::make_shared<NodeFunctionCall>(std::move(name), std::move(arguments)));
        }
        default: Unexpected(_tokenizer.Token());
    }
}

}  // namespace SimpleExpressionEngine

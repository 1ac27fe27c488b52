#pragma once
// Recursive-descent parser of formulas; every binary operator is
// left-associative. A run of operators of one precedence is read in a loop
// into one chain node, so only parentheses, negations and calls nest.
//
//   expression = addsub EOF
//   addsub     = muldiv { ('+' | '-') muldiv }
//   muldiv     = unary { ('*' | '/') unary }
//   unary      = { '+' } ( '-' unary | operand )
//   operand    = Number | '(' addsub ')' | Identifier
//              | Identifier '(' addsub { ',' addsub } ')'
//
// Grammar errors raise SyntaxException: "Unexpect token: {0}" (the token's
// member name), "Missing close parenthesis", "Unexpected characters at end of
// expression", and a nesting deeper than kMaxDepth.
#include <string_view>

#include "core/formula/Node.h"
#include "core/formula/Tokenizer.h"

namespace SimpleExpressionEngine {

class Parser {
public:
    explicit Parser(Tokenizer& tokenizer) noexcept : _tokenizer(tokenizer) {}

    // The whole text; the text is UTF-8 and read as UTF-16 code units.
    static NodePtr Parse(std::string_view text);
    static NodePtr Parse(Tokenizer& tokenizer);

    NodePtr ParseExpression();

private:
    NodePtr ParseAddSubtract();
    NodePtr ParseMultiplyDivide();
    NodePtr ParseUnary();
    NodePtr ParseLeaf();
    static NodePtr Checked(NodePtr node);

    Tokenizer& _tokenizer;
    int _depth = 0;
};

}  // namespace SimpleExpressionEngine

#pragma once
// The formula tokenizer: UTF-16 code units of a text read one at a time.
//
// White space and letters by their Unicode class; a NUL (or the end of the
// text) gives EOF. Numbers are runs of digits and single dots converted with
// the invariant rules: a run such as 1.2.3 raises rt::FormatError, a number
// too large for a double rt::OverflowException.
//
// A character that begins no token is not consumed and leaves the current
// token as it was, so the parser meets that token again. After '+', '-' or
// '(' that would loop for ever; there the tokenizer raises SyntaxException
// "Unexpected character '{0}' at {1}" (the character and its code-unit
// index) instead.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace SimpleExpressionEngine {

enum class Token : int32_t {
    EOF_ = 0,  // named "EOF" in messages
    Add = 1,
    Subtract = 2,
    Multiply = 3,
    Divide = 4,
    OpenParens = 5,
    CloseParens = 6,
    Comma = 7,
    Identifier = 8,
    Number = 9,
};

// The member name: "EOF", "Add", ... "Number"; the number for any other value.
std::string TokenName(Token t);

// Every grammar error of a formula.
class SyntaxException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parentheses, negations, call arguments and the tree below any node nest at
// most this deep; deeper formulas raise SyntaxException, so neither parsing
// nor evaluation can run out of stack.
inline constexpr int kMaxDepth = 256;

class Tokenizer {
public:
    // Reads the first character and the first token.
    explicit Tokenizer(std::u16string text);
    explicit Tokenizer(std::string_view utf8);

    SimpleExpressionEngine::Token Token() const noexcept { return _currentToken; }
    double Number() const noexcept { return _number; }
    const std::string& Identifier() const noexcept { return _identifier; }  // UTF-8

    void NextToken();

private:
    void NextChar() noexcept;
    void ReadNumber();

    std::u16string _reader;
    size_t _pos = 0;
    size_t _charPos = 0;  // index of _currentChar
    char16_t _currentChar = 0;
    SimpleExpressionEngine::Token _currentToken = SimpleExpressionEngine::Token::EOF_;
    double _number = 0;
    std::string _identifier;
};

}  // namespace SimpleExpressionEngine

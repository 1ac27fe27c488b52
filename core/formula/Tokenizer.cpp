/*
 * Splits a formula into tokens, holding one character and one token of lookahead. NextToken skips
 * white space, picks the token from the current character and stops on the first character behind
 * it, which is where the next call starts. Numbers and names are also stored beside the token, and
 * a later token of another kind does not clear them, so they belong to the current token only
 * while it is Number or Identifier.
 */
#include "core/formula/Tokenizer.h"

#include <utility>

#include "core/formula/CharClass.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/TypeErrors.h"
#include "runtime/Utf16.h"

namespace SimpleExpressionEngine {

std::string TokenName(Token t) {
    switch (t) {
        case Token::EOF_: return "EOF";
        case Token::Add: return "Add";
        case Token::Subtract: return "Subtract";
        case Token::Multiply: return "Multiply";
        case Token::Divide: return "Divide";
        case Token::OpenParens: return "OpenParens";
        case Token::CloseParens: return "CloseParens";
        case Token::Comma: return "Comma";
        case Token::Identifier: return "Identifier";
        case Token::Number: return "Number";
    }
    return std::to_string(int32_t(t));
}

Tokenizer::Tokenizer(std::u16string text) : _reader(std::move(text)) {
    // The order matters: the current character is still 0 here, and NextToken would take that for
    // the end of the text.
    NextChar();
    NextToken();
}

Tokenizer::Tokenizer(std::string_view utf8) : Tokenizer(rt::Utf8ToUtf16(utf8)) {}

void Tokenizer::NextChar() noexcept {
    // Saved before _pos moves on, so an error can give the index of the character itself. At the
    // end of the text it equals the text's length.
    _charPos = _pos;
    if (_pos < _reader.size()) {
        _currentChar = _reader[_pos++];
    } else {
        _currentChar = 0;
    }
}

void Tokenizer::NextToken() {
    while (IsWhiteSpace(_currentChar)) NextChar();

    switch (_currentChar) {
        // No NextChar here, so further calls keep giving EOF, also at a NUL with text behind it.
        // The enum needs its namespace because plain Token names the accessor inside this class.
        case 0: _currentToken = SimpleExpressionEngine::Token::EOF_; return;
        case '+': NextChar(); _currentToken = SimpleExpressionEngine::Token::Add; return;
        case '-': NextChar(); _currentToken = SimpleExpressionEngine::Token::Subtract; return;
        case '*': NextChar(); _currentToken = SimpleExpressionEngine::Token::Multiply; return;
        case '/': NextChar(); _currentToken = SimpleExpressionEngine::Token::Divide; return;
        case '(': NextChar(); _currentToken = SimpleExpressionEngine::Token::OpenParens; return;
        case ')': NextChar(); _currentToken = SimpleExpressionEngine::Token::CloseParens; return;
        case ',': NextChar(); _currentToken = SimpleExpressionEngine::Token::Comma; return;
        default: break;
    }

    if (IsDigit(_currentChar) || _currentChar == '.') {
        ReadNumber();
        return;
    }

    if (IsLetter(_currentChar) || _currentChar == '_') {
        std::u16string name;
        // Dots and digits are accepted after the first character, so a.b_1 is one name, while 2x
        // gives a Number and then an Identifier.
        while (IsLetter(_currentChar) || IsDigit(_currentChar) || _currentChar == '.' || _currentChar == '_') {
            name.push_back(_currentChar);
            NextChar();
        }
        _identifier = rt::Utf16ToUtf8(name);
        _currentToken = SimpleExpressionEngine::Token::Identifier;
        return;
    }

    // A character that begins no token. After these tokens the parser would
    // read the same token again without end.
    if (_currentToken == SimpleExpressionEngine::Token::Add || _currentToken == SimpleExpressionEngine::Token::Subtract || _currentToken == SimpleExpressionEngine::Token::OpenParens) {
        throw SyntaxException(rt::Format("Unexpected character '{0}' at {1}",
                                         rt::Utf16ToUtf8(std::u16string_view(&_currentChar, 1)), _charPos));
    }
}

void Tokenizer::ReadNumber() {
    std::string text;
    bool ascii = true;
    int dots = 0;
    bool haveDot = false;
    while (IsDigit(_currentChar) || (_currentChar == '.' && !haveDot)) {
        // Tells only whether the previous character was a dot. 1.2.3 is therefore read whole and
        // refused below for its two dots, while 1..2 stops at the second dot and leaves .2 for the
        // next token.
        haveDot = _currentChar == '.';
        if (haveDot) ++dots;
        if (_currentChar >= 0x80) ascii = false;
        text.push_back(char(_currentChar < 0x80 ? _currentChar : '?'));
        NextChar();
    }
    // Digits of other scripts, a second dot or a lone dot are no number in
    // the invariant culture.
    const bool hasDigit = text.size() > size_t(dots);
    if (!ascii || dots > 1 || !hasDigit) throw rt::FormatError("Input string was not in a correct format.");
    double value = 0;
    // The text is plain digits with at most one dot by now, so a failed conversion is reported as
    // a matter of range.
    if (!rt::TryParseDouble(text, value)) throw rt::OverflowException("Value was either too large or too small for a Double.");
    _number = value;
    _currentToken = SimpleExpressionEngine::Token::Number;
}

}  // namespace SimpleExpressionEngine

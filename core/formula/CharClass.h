#pragma once
// Unicode classes of single UTF-16 code units, as the formula tokenizer
// reads them: letters (Lu, Ll, Lt, Lm, Lo), decimal digits (Nd) and white
// space (Zs, Zl, Zp and the control white space). A surrogate is none.
namespace SimpleExpressionEngine {

bool IsLetter(char16_t c) noexcept;
bool IsDigit(char16_t c) noexcept;
bool IsWhiteSpace(char16_t c) noexcept;

}  // namespace SimpleExpressionEngine

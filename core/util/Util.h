#pragma once
// Table cells: booleans, numbers and lists of them, and delimited lines.
//
// The number parsers follow the runtime's parse rules (rt::TryParse*): white
// space around, one sign, decimal digits; floats also take '.', ',' groups and
// an exponent. A malformed cell logs an error and gives the default; an empty
// cell gives the default silently.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Util {

// Empty → def; first character '0' → false; "FALSE" in any case → false;
// anything else → true ("no", "1" and "abc" are true).
bool BoolParse(std::string_view v, bool def);
// One BoolParse(piece, false) per piece between `split`s; an empty text is one
// piece, so it gives {false}.
std::vector<bool> BoolsParse(std::string_view v, char split);

int32_t IntParse(std::string_view v, int32_t def);
float FloatParse(std::string_view v, float def);
int64_t LongParse(std::string_view v, int64_t def);

// Empty text → no elements; otherwise every piece parsed with default 0.
std::vector<int32_t> IntsParse(std::string_view text, char split);
std::vector<float> FloatsParse(std::string_view text, char split);

// Splits a line at every `compart` into `vsField` (cleared first). Empty
// fields between separators stay, a trailing separator adds no field. A field
// holding "\n" (backslash, n) gets a line feed in its place. No quoting.
// False for an empty line.
bool Split(std::string_view src, std::vector<std::string>& vsField, char compart);

// Each row's fields joined by `compart`, every row followed by '\n'.
std::string Write(const std::vector<std::vector<std::string>>& dataList, char compart);

}  // namespace Util

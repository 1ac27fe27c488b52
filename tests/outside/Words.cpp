/*
 * Gives "hello" for index 0 and "outside" for every other index.
 */
#include "Words.h"

namespace Outside {
std::string Word(int i) { return i == 0 ? "hello" : "outside"; }
}  // namespace Outside

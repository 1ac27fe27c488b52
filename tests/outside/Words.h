/*
 * Declares the word lookup that Greeter.cpp calls and Words.cpp defines.
 */
#pragma once
#include <string>

namespace Outside {
std::string Word(int i);
}

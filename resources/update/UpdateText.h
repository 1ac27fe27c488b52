#pragma once
// The user-facing texts of the update: translated, then filled.
#include <string>
#include <string_view>

#include "runtime/Format.h"

namespace BF::update {

// The current language's text. The built-in language is the texts' own, so
// until a translation table is installed this is the text itself.
inline std::string Tr(std::string_view text) { return std::string(text); }

template <class... A>
std::string Tr(std::string_view format, const A&... args) {
    return rt::Format(Tr(format), args...);
}

}  // namespace BF::update

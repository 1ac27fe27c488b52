#pragma once
// The user-facing texts of the update: translated (Lang.To), then filled.
// Translation tables are main-thread only, so the texts that the pool-thread
// steps make (unzip and merge) are translated on the main thread by Prepare,
// before a run moves there, and read from that cache.
#include <string>
#include <string_view>

#include "runtime/Format.h"

namespace BF::update {

std::string Tr(std::string_view text);

template <class... A>
std::string Tr(std::string_view format, const A&... args) {
    return rt::Format(Tr(format), args...);
}

// Main thread: translates the pool-thread texts into the cache and marks
// the calling thread as the one that may translate.
void Prepare();

}  // namespace BF::update

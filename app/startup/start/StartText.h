#pragma once
// Texts of the server info with their placeholders filled. The formats come
// from outside: one that does not parse (a stray brace, a placeholder past
// the arguments) is logged and shown as it stands, so a damaged server info
// never stops the loading screen.
#include <exception>
#include <string>
#include <string_view>

#include "core/log/Log.h"
#include "runtime/Format.h"

namespace BF {

template <class... A>
std::string StartText(std::string_view format, const A&... a) {
    try {
        return rt::Format(format, a...);
    } catch (const std::exception& e) {
        Log::Error("StartInit: the text \"{0}\" is no valid format ({1})", std::string(format), std::string(e.what()));
    } catch (...) {
        Log::Error("StartInit: the text \"{0}\" is no valid format", std::string(format));
    }
    return std::string(format);
}

}  // namespace BF

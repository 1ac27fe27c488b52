/*
 * Keeps one process-wide string in a function-local static, built on first use, which the calls
 * read, replace or empty.
 */
#include "engine/input/Clipboard.h"

namespace engine {
namespace {
std::string& Buffer() {
    static std::string s;
    return s;
}
}  // namespace

const std::string& Clipboard::text() { return Buffer(); }
void Clipboard::text(std::string value) { Buffer() = std::move(value); }
void Clipboard::Reset() {
    Buffer().clear();
    Buffer().shrink_to_fit();
}

}  // namespace engine

/*
 * Captures the stack while the exception is constructed, so the trace shows where it was raised;
 * the text function later finds that trace by dynamic_cast.
 */
#include "runtime/Exception.h"

#include <typeinfo>

namespace rt {

Exception::Exception(const std::string& message)
    : std::runtime_error(message), trace_(StackTrace::Capture(1)) {}

std::string ExceptionText(const std::exception& e) {
    std::string text = Demangle(typeid(e).name());
    text += ": ";
    text += e.what();
    if (auto* own = dynamic_cast<const Exception*>(&e); own && own->stackTrace().FrameCount() > 0) {
        text += '\n';
        text += own->stackTrace().ToString();
    }
    return text;
}

}  // namespace rt

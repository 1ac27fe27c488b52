#pragma once
// An error that remembers where it was raised.
#include <exception>
#include <stdexcept>
#include <string>

#include "runtime/StackTrace.h"

namespace rt {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);
    const StackTrace& stackTrace() const noexcept { return trace_; }

private:
    StackTrace trace_;
};

// The full text of an exception: its demangled type name, ": ", its message,
// and, when it carries one, a line end and its stack trace.
std::string ExceptionText(const std::exception& e);

}  // namespace rt

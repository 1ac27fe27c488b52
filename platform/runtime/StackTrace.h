#pragma once
// Stack traces of the running process with function names, source files and
// line numbers (read from the binaries' debug information). Capturing only
// records return addresses; names are looked up when a frame is first asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt {

struct StackFrame {
    uintptr_t address = 0;
    std::string function;  // demangled; empty when unknown
    std::string file;      // source file; empty when the binary has no line information
    int line = 0;
};

class StackTrace {
public:
    StackTrace() = default;
    // A trace made of given frames (innermost first), for code that examines traces.
    explicit StackTrace(std::vector<StackFrame> frames);

    // The calling thread's stack, innermost first (a function inlined into
    // another counts as a frame of its own), starting with the caller of
    // Capture; `skip` drops that many further frames.
    static StackTrace Capture(int skip = 0);

    size_t FrameCount() const;
    // Resolved frames, innermost first.
    const std::vector<StackFrame>& Frames() const;
    // One line per frame: "  at function in file:line" (or the address when no
    // source is known), lines joined by "\n" with no final line end.
    std::string ToString() const;

private:
    struct State;
    // Shared by copies; the frames are resolved once, by whichever thread asks first.
    std::shared_ptr<State> state_;
};

// Demangles a C++ symbol or type name; gives the input back when it is not mangled.
std::string Demangle(const char* mangled);

}  // namespace rt

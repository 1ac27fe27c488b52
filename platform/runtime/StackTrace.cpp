#include "runtime/StackTrace.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace rt {

struct StackTrace::State {
    std::vector<uintptr_t> addresses;
    std::once_flag once;
    std::vector<StackFrame> frames;
};

namespace {

// Debug information is read from each binary itself; no separate files are
// looked for (and nothing is fetched from anywhere).
int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                        char**) {
    return -1;
}

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    NoSeparateDebugInfo,
    nullptr,
    nullptr,
};

// One session over the process's modules, shared by every thread. It is made
// again when an address lies in a module loaded after it was made.
class Symbolizer {
public:
    ~Symbolizer() {
        if (dwfl_) dwfl_end(dwfl_);
    }

    StackFrame Lookup(uintptr_t address) {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(address); it != cache_.end()) return it->second;
        StackFrame frame = Resolve(address);
        cache_.emplace(address, frame);
        return frame;
    }

private:
    void Report() {
        if (dwfl_) dwfl_end(dwfl_);
        dwfl_ = dwfl_begin(&kCallbacks);
        if (!dwfl_) return;
        if (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
            dwfl_end(dwfl_);
            dwfl_ = nullptr;
        }
    }

    Dwfl_Module* Module(Dwarf_Addr pc) {
        if (!dwfl_) Report();
        Dwfl_Module* mod = dwfl_ ? dwfl_addrmodule(dwfl_, pc) : nullptr;
        if (!mod) {
            Report();
            mod = dwfl_ ? dwfl_addrmodule(dwfl_, pc) : nullptr;
        }
        return mod;
    }

    StackFrame Resolve(uintptr_t address) {
        StackFrame frame;
        frame.address = address;
        // A return address points after the call; look up the call itself.
        Dwarf_Addr pc = address > 0 ? address - 1 : 0;
        Dwfl_Module* mod = Module(pc);
        if (!mod) return frame;
        if (const char* name = dwfl_module_addrname(mod, pc)) frame.function = Demangle(name);
        if (Dwfl_Line* line = dwfl_module_getsrc(mod, pc)) {
            int lineNo = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
                frame.file = file;
                frame.line = lineNo;
            }
        }
        return frame;
    }

    std::mutex mutex_;
    Dwfl* dwfl_ = nullptr;
    std::unordered_map<uintptr_t, StackFrame> cache_;
};

Symbolizer& TheSymbolizer() {
    static Symbolizer s;
    return s;
}

}  // namespace

std::string Demangle(const char* mangled) {
    if (!mangled) return {};
    int status = 0;
    char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !out) return mangled;
    std::string text(out);
    std::free(out);
    return text;
}

StackTrace::StackTrace(std::vector<StackFrame> frames) : state_(std::make_shared<State>()) {
    state_->frames = std::move(frames);
    std::call_once(state_->once, [] {});
}

StackTrace StackTrace::Capture(int skip) {
    constexpr int kMax = 128;
    void* raw[kMax];
    int n = backtrace(raw, kMax);
    StackTrace trace;
    trace.state_ = std::make_shared<State>();
    // Frame 0 is Capture itself.
    for (int i = 1 + (skip > 0 ? skip : 0); i < n; ++i)
        trace.state_->addresses.push_back(reinterpret_cast<uintptr_t>(raw[i]));
    return trace;
}

const std::vector<StackFrame>& StackTrace::Frames() const {
    static const std::vector<StackFrame> kNone;
    if (!state_) return kNone;
    std::call_once(state_->once, [s = state_.get()] {
        s->frames.reserve(s->addresses.size());
        for (uintptr_t a : s->addresses) s->frames.push_back(TheSymbolizer().Lookup(a));
    });
    return state_->frames;
}

size_t StackTrace::FrameCount() const {
    if (!state_) return 0;
    return state_->addresses.empty() ? state_->frames.size() : state_->addresses.size();
}

std::string StackTrace::ToString() const {
    std::string text;
    for (const StackFrame& f : Frames()) {
        if (!text.empty()) text += '\n';
        text += "  at ";
        text += f.function.empty() ? "??" : f.function;
        if (!f.file.empty()) {
            text += " in ";
            text += f.file;
            text += ':';
            text += std::to_string(f.line);
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, " [0x%zx]", static_cast<size_t>(f.address));
            text += buf;
        }
    }
    return text;
}

}  // namespace rt

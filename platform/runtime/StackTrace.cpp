/*
 * Captures the stack as raw return addresses and turns them into named frames later. Capture
 * stores the addresses in a State that copies of the trace share; the first call to Frames
 * resolves them through one process-wide Symbolizer, built on elfutils, and ToString and
 * FrameCount go through Frames. The Symbolizer keeps a libdwfl session and a cache by address,
 * both guarded by its mutex.
 */
#include "runtime/StackTrace.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace rt {

// Capture fills addresses, and Frames fills frames from them under the once flag. After that
// frames is not changed, so threads may read it without a lock.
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
    // A result of -1 tells libdwfl that no separate debug file was found.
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

    // The frames of one return address: functions inlined at the call come
    // first, then the function that holds the code.
    std::vector<StackFrame> Lookup(uintptr_t address) {
        // The lock covers the session as well as the cache, because a lookup may end and replace
        // dwfl_. Results are returned as copies, so Frames can move strings out of them without
        // emptying the cached entry.
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(address); it != cache_.end()) return it->second;
        std::vector<StackFrame> frames = Resolve(address);
        cache_.emplace(address, frames);
        return frames;
    }

private:
    // Builds the session anew from the process's current memory map. On failure dwfl_ is left
    // null, and the next Module call tries again.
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
        // A miss may mean the module was loaded after the last report, so the map is read once
        // more before giving up. Lookup caches the outcome, so an address in no module does not
        // cost this again.
        if (!mod) {
            Report();
            mod = dwfl_ ? dwfl_addrmodule(dwfl_, pc) : nullptr;
        }
        return mod;
    }

    // The linkage name is preferred because it demangles to the fully qualified name, while the
    // plain DIE name is just the bare identifier. dwarf_attr_integrate follows references to the
    // abstract function, where an inlined instance usually keeps its name.
    static std::string ScopeName(Dwarf_Die* die) {
        Dwarf_Attribute attr;
        for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
            if (dwarf_attr_integrate(die, name, &attr))
                if (const char* s = dwarf_formstring(&attr)) return Demangle(s);
        }
        const char* s = dwarf_diename(die);
        return s ? s : "";
    }

    // Fills in where the inlined function was called from. When an attribute is missing,
    // dwarf_attr gives null and dwarf_formudata fails, so the field keeps its default.
    static void CallSite(Dwarf_Die* cu, Dwarf_Die* inlined, StackFrame& frame) {
        Dwarf_Attribute attr;
        Dwarf_Word fileIndex = 0, line = 0;
        if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attr), &line) == 0)
            frame.line = static_cast<int>(line);
        Dwarf_Files* files = nullptr;
        size_t count = 0;
        if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attr), &fileIndex) == 0 &&
            dwarf_getsrcfiles(cu, &files, &count) == 0 && fileIndex < count)
            if (const char* name = dwarf_filesrc(files, fileIndex, nullptr, nullptr)) frame.file = name;
    }

    // Works outwards from the innermost code, with `frame` carrying a position until its function
    // name is known. Say f is inlined into g, the address is at f.cpp:10 and the inlined call at
    // g.cpp:20: the line table gives f.cpp:10, the inlined scope names it f and it is pushed, then
    // CallSite sets g.cpp:20 and the symbol lookup names that frame g.
    std::vector<StackFrame> Resolve(uintptr_t address) {
        std::vector<StackFrame> out;
        StackFrame frame;
        frame.address = address;
        // A return address points after the call; look up the call itself.
        Dwarf_Addr pc = address > 0 ? address - 1 : 0;
        Dwfl_Module* mod = Module(pc);
        if (!mod) {
            out.push_back(frame);
            return out;
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(mod, pc)) {
            int lineNo = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
                frame.file = file;
                frame.line = lineNo;
            }
        }
        Dwarf_Addr bias = 0;
        Dwarf_Die* cu = dwfl_module_addrdie(mod, pc, &bias);
        Dwarf_Die* scopes = nullptr;
        // DWARF holds link-time addresses, so the load bias is subtracted. Scopes come innermost
        // first, and a failure gives n <= 0, which skips the loop.
        int n = cu ? dwarf_getscopes(cu, pc - bias, &scopes) : 0;
        for (int i = 0; i < n; ++i) {
            if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
            frame.function = ScopeName(&scopes[i]);
            out.push_back(frame);
            frame = StackFrame{};
            frame.address = address;
            CallSite(cu, &scopes[i], frame);
        }
        // dwarf_getscopes allocates the array with malloc and leaves freeing it to the caller.
        std::free(scopes);
        // This name comes from the ELF symbol table, so a function without debug information can
        // still be named.
        if (const char* name = dwfl_module_addrname(mod, pc)) frame.function = Demangle(name);
        out.push_back(std::move(frame));
        return out;
    }

    std::mutex mutex_;
    Dwfl* dwfl_ = nullptr;
    std::unordered_map<uintptr_t, std::vector<StackFrame>> cache_;
};

// Never destroyed: stack traces may be taken while other statics go away at exit.
Symbolizer& TheSymbolizer() {
    // Plain byte storage has no destructor to run at exit, and the local static pointer makes
    // construction happen once even when threads race.
    alignas(Symbolizer) static unsigned char storage[sizeof(Symbolizer)];
    static Symbolizer* s = new (storage) Symbolizer;
    return *s;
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
    // Uses up the flag, so Frames returns the given frames without looking anything up.
    std::call_once(state_->once, [] {});
}

// Must not be inlined, or the return address read below would belong to another function. If raw
// holds Capture, A, B, main, the caller matches at index 1, and skip = 1 starts the trace at B. A
// negative skip counts as 0, and the 128 slots include the frames dropped here.
[[gnu::noinline]] StackTrace StackTrace::Capture(int skip) {
    constexpr int kMax = 128;
    void* raw[kMax];
    int n = backtrace(raw, kMax);
    // The caller's frame is the one returning to it; instrumented builds may
    // add or drop frames of their own before it.
    void* caller = __builtin_return_address(0);
    int first = 1;
    for (int i = 0; i < n; ++i) {
        if (raw[i] == caller) {
            first = i;
            break;
        }
    }
    StackTrace trace;
    trace.state_ = std::make_shared<State>();
    for (int i = first + (skip > 0 ? skip : 0); i < n; ++i)
        trace.state_->addresses.push_back(reinterpret_cast<uintptr_t>(raw[i]));
    return trace;
}

const std::vector<StackFrame>& StackTrace::Frames() const {
    static const std::vector<StackFrame> kNone;
    if (!state_) return kNone;
    // Threads that arrive during the lookup wait here until the frames are complete. One address
    // may add several frames because of inlining.
    std::call_once(state_->once, [s = state_.get()] {
        s->frames.reserve(s->addresses.size());
        for (uintptr_t a : s->addresses)
            for (StackFrame& f : TheSymbolizer().Lookup(a)) s->frames.push_back(std::move(f));
    });
    return state_->frames;
}

size_t StackTrace::FrameCount() const {
    return Frames().size();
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

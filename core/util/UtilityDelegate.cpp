/*
 * Turns C++ type information into short names for log lines. Names are demangled first, then cut
 * down by small text helpers that look for scopes, template brackets and parameter lists.
 * GetDelegateInfo() picks one of three readings of the demangled text: lambda, function pointer or
 * function object. The helpers return views into the string they are given, so that string has to
 * outlive the views.
 */
#include "core/util/UtilityDelegate.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "runtime/Format.h"

namespace {

std::string Demangle(const char* mangled) {
    int status = 0;
    // __cxa_demangle() returns a buffer from malloc, so the owner must release it with std::free
    // and not delete.
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    &std::free);
    // A name that cannot be demangled is returned in its mangled form, so callers still get some
    // text.
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

// Position of the last "::" outside <...> and (...), or npos.
size_t LastScope(std::string_view s) {
    int depth = 0;
    // Walks backwards and stops at index 1 so that s[i - 1] exists. In "A::B<C::D>" the inner "::"
    // is passed at depth 1 and the result is 1, the one before B.
    for (size_t i = s.size(); i-- > 1;) {
        char c = s[i];
        if (c == '>' || c == ')') ++depth;
        else if (c == '<' || c == '(') --depth;
        else if (depth == 0 && c == ':' && s[i - 1] == ':') return i - 1;
    }
    return std::string_view::npos;
}

// "A::B::f(int) const" -> "A::B::f"
std::string_view StripParameters(std::string_view s) {
    // Trailing qualifiers go one word at a time until the text ends in ")". Text without a
    // parameter list or a space comes back whole.
    while (!s.empty() && s.back() != ')') {
        size_t sp = s.rfind(' ');
        if (sp == std::string_view::npos) return s;
        s = s.substr(0, sp);  // drop " const", " &", ...
    }
    // Matching brackets from the end finds the outer "(", also when a parameter is itself a
    // function pointer with brackets of its own.
    int depth = 0;
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] == ')') ++depth;
        else if (s[i] == '(' && --depth == 0) return s.substr(0, i);
    }
    return s;
}

std::string_view ShortName(std::string_view s) {
    size_t at = LastScope(s);
    return at == std::string_view::npos ? s : s.substr(at + 2);
}

std::string Dotted(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

namespace Utility {

std::string GetNativeTypeName(const std::type_info& type) { return Dotted(Demangle(type.name())); }

std::string GetNativeShortTypeName(const std::type_info& type) {
    std::string full = Demangle(type.name());
    std::string_view s = full;
    // The template arguments are split off before the scopes are cut and then put back unchanged:
    // "std::vector<BF::Item>" gives "vector<BF::Item>".
    size_t lt = s.find('<');
    std::string_view head = lt == std::string_view::npos ? s : s.substr(0, lt);
    std::string_view tail = lt == std::string_view::npos ? std::string_view{} : s.substr(lt);
    return std::string(ShortName(head)) + std::string(tail);
}

std::string GetDelegateInfo(const std::type_info* callable, std::string_view description) {
    if (!callable) return "null";
    if (!description.empty()) return rt::Format("method target:null {0}", description);
    const std::string name = Demangle(callable->name());
    std::string_view s = name;
    std::string cls, method;
    // The first match is taken, so a lambda nested in another is named after the outermost
    // function. "BF::TimerMgr::Start(int)::{lambda()#1}" is cut to "BF::TimerMgr::Start" and gives
    // class "TimerMgr" and method "Start".
    size_t lambda = s.find("{lambda");
    if (lambda != std::string_view::npos) {
        // A lambda: named after the function it was written in.
        std::string_view scope = s.substr(0, lambda);
        if (scope.ends_with("::")) scope.remove_suffix(2);
        scope = StripParameters(scope);
        size_t at = LastScope(scope);
        if (scope.empty()) {
            cls = "lambda";
            method = "Invoke";
        } else if (at == std::string_view::npos) {
            cls = "lambda";
            method = std::string(scope);
        } else {
            cls = std::string(ShortName(scope.substr(0, at)));
            method = std::string(scope.substr(at + 2));
        }
    } else if (s.find("(*)") != std::string_view::npos || s.find("(&)") != std::string_view::npos) {
        cls = name;
        method = "Invoke";
    } else {
        cls = GetNativeShortTypeName(*callable);
        method = "operator()";
    }
    return rt::Format("method target:null {0}.{1}", cls, method);
}

}  // namespace Utility

#include "core/events/EventArg.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace BF::Ev {

namespace {

std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// Drops the namespaces and enclosing scopes of the outermost name:
// "BF::Ev::Foo*" -> "Foo*"; names inside template arguments stay whole.
std::string DropScopes(const std::string& name) {
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == '>' || c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return name.substr(start);
}

}  // namespace

std::string ShortTypeName(const std::type_info& type) {
    if (type == typeid(std::string) || type == typeid(const char*)) return "string";
    if (type == typeid(std::string_view)) return "string_view";
    if (type == typeid(Arg)) return "object";
    return DropScopes(Demangle(type.name()));
}

namespace detail {

bool ConvertPointer(const std::type_info& from, const std::type_info& to, void*& object) noexcept {
    if (from == to) return true;
#if defined(__GLIBCXX__)
    // The C++ runtime's own test of whether a handler of pointer type `to`
    // catches a thrown pointer of type `from`: derived-to-base (adjusting
    // the address) and added const, nothing else. It needs no throw.
    void* adjusted = object;
    if (!to.__do_catch(&from, &adjusted, 1)) return false;
    object = adjusted;
    return true;
#else
    return false;  // only the exact type on other runtimes
#endif
}

namespace {
struct WholeRegistry {
    std::mutex lock;
    std::unordered_map<std::type_index, WholeFn> fns;
};
WholeRegistry& Wholes() {
    static WholeRegistry r;
    return r;
}
}  // namespace

void RegisterWhole(const std::type_info& cls, WholeFn fn) {
    WholeRegistry& r = Wholes();
    std::lock_guard lock(r.lock);
    r.fns[std::type_index(cls)] = fn;
}

WholeFn FindWhole(const std::type_info& pointerType) noexcept {
#if defined(__GLIBCXX__)
    const auto* pointer = dynamic_cast<const abi::__pbase_type_info*>(&pointerType);
    if (!pointer || !pointer->__pointee) return nullptr;
    WholeRegistry& r = Wholes();
    std::lock_guard lock(r.lock);
    const auto it = r.fns.find(std::type_index(*pointer->__pointee));
    return it == r.fns.end() ? nullptr : it->second;
#else
    (void)pointerType;
    return nullptr;
#endif
}

bool UpcastWhole(const std::type_info& whole, const std::type_info& to, void*& object) noexcept {
#if defined(__GLIBCXX__)
    const auto* pointer = dynamic_cast<const abi::__pbase_type_info*>(&to);
    if (!pointer || !pointer->__pointee) return false;
    const std::type_info& target = *pointer->__pointee;
    if (whole == target) return true;
    if (!dynamic_cast<const abi::__class_type_info*>(&target)) return false;
    // The C++ runtime's own walk of a class's bases, the one dynamic_cast
    // uses: the target must be an unambiguous public base of `whole`.
    void* adjusted = object;
    if (!whole.__do_upcast(static_cast<const abi::__class_type_info*>(&target), &adjusted)) return false;
    object = adjusted;
    return true;
#else
    (void)whole;
    (void)to;
    (void)object;
    return false;  // only the static conversion on other runtimes
#endif
}

}  // namespace detail

const std::type_info& Arg::type() const noexcept {
    switch (kind_) {
        case Kind::Value:
            return *type_;
        case Kind::Text:
            return typeid(std::string_view);
        case Kind::Null:
            break;
    }
    return typeid(void);
}

const std::string& Arg::typeName() const {
    static const std::string null = "null";
    switch (kind_) {
        case Kind::Value:
            return name_();
        case Kind::Text:
            return ShortName<std::string>();
        case Kind::Null:
            break;
    }
    return null;
}

}  // namespace BF::Ev

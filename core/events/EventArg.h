#pragma once
// Arguments of events. A fire hands its arguments to every subscriber as
// `Arg`: a view of the caller's value with its type, valid during the fire.
// Typed subscribers convert it back with ArgCast, which checks the type at run
// time, so a subscriber of the wrong type is reported, not miscalled.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "runtime/RefCounted.h"

namespace BF::Ev {

class Arg;

// Short, readable name of a type for log lines: namespaces dropped at the top
// level, "string" for std::string and C strings, "object" for Arg itself.
std::string ShortTypeName(const std::type_info& type);
template <class T>
const std::string& ShortName() {
    static const std::string name = ShortTypeName(typeid(T));
    return name;
}

// Description of a callback for log lines: "method target:null {type}.operator()",
// or "null" when there is no callback.
std::string CallbackInfo(const std::type_info* callable);
template <class R, class... A>
std::string CallbackInfo(const std::function<R(A...)>& fn) {
    return fn ? CallbackInfo(&fn.target_type()) : CallbackInfo(nullptr);
}

// Raised when an argument does not convert to the type a subscriber takes.
class ArgCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Types that hold "nothing" as a null value: pointers and handles.
template <class T>
struct IsNullable : std::bool_constant<std::is_pointer_v<T> || std::is_member_pointer_v<T>> {};
template <class U>
struct IsNullable<std::shared_ptr<U>> : std::true_type {};
template <class U, class D>
struct IsNullable<std::unique_ptr<U, D>> : std::true_type {};
template <class U>
struct IsNullable<rt::Ref<U>> : std::true_type {};
template <class S>
struct IsNullable<std::function<S>> : std::true_type {};

// Values an Arg views as they are; text and null have their own constructors.
template <class T>
concept ArgValue = !std::is_same_v<T, Arg> && !std::is_array_v<T> && !std::is_same_v<T, std::string_view> &&
                   !std::is_same_v<T, std::nullptr_t> && !std::is_same_v<T, char*>;

// Never kept beyond the call it is passed to: it refers to the caller's value.
class Arg {
public:
    enum class Kind : unsigned char { Null, Value, Text };

    Arg() noexcept = default;
    Arg(std::nullptr_t) noexcept {}
    // C strings and literals travel as text.
    Arg(const char* s) noexcept {
        if (s) {
            kind_ = Kind::Text;
            text_ = s;
        }
    }
    Arg(std::string_view s) noexcept : kind_(Kind::Text), text_(s) {}
    template <ArgValue T>
    Arg(const T& v) noexcept {
        if constexpr (IsNullable<T>::value) {
            if (v == nullptr) return;  // a null pointer or handle passes as null
        }
        kind_ = Kind::Value;
        value_ = &v;
        type_ = &typeid(T);
        name_ = &ShortName<T>;
    }

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    // Exact type of the value; typeid(void) for null, typeid(std::string_view) for text.
    const std::type_info& type() const noexcept;
    // Short name of the value's type ("null" for a null argument).
    const std::string& typeName() const;
    std::string_view text() const noexcept { return text_; }
    // The value when it is exactly a T, else null.
    template <class T>
    const T* get() const noexcept {
        if (kind_ == Kind::Value && *type_ == typeid(T)) return static_cast<const T*>(value_);
        return nullptr;
    }

private:
    Kind kind_ = Kind::Null;
    const void* value_ = nullptr;
    const std::type_info* type_ = nullptr;
    const std::string& (*name_)() = nullptr;
    std::string_view text_;
};

// Converts `a` for a subscriber that takes a P: the same type passes as it is,
// null passes as a null P when P is a pointer or handle, and text (C strings,
// std::string) converts to std::string and std::string_view.
// Anything else throws ArgCastError. `scratch` holds a converted value.
template <class P>
const P& ArgCast(const Arg& a, std::optional<P>& scratch) {
    if constexpr (std::is_same_v<P, Arg>) {
        return a;
    } else {
        if (const P* v = a.get<P>()) return *v;
        if (a.isNull()) {
            if constexpr (IsNullable<P>::value) return scratch.emplace(nullptr);
        } else if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>) {
            if (a.kind() == Arg::Kind::Text) return scratch.emplace(a.text());
            if (const std::string* s = a.get<std::string>()) return scratch.emplace(*s);
        }
        throw ArgCastError("cannot convert " + a.typeName() + " to " + ShortName<P>());
    }
}

}  // namespace BF::Ev

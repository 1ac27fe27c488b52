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

namespace engine {
class Object;
template <class T>
class Handle;
}  // namespace engine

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
template <class U>
struct IsNullable<engine::Handle<U>> : std::true_type {};

// How a value holds an object of a class: a plain pointer, or one of the
// handles. A subscriber of a pointer or handle to a base class takes such a
// value through a conversion to its base.
enum class Holder : unsigned char { None, Raw, Ref, Shared, Unique, Handle };
template <class T>
struct HolderOf {
    static constexpr Holder kind = Holder::None;
};
template <class U>
requires std::is_class_v<U> struct HolderOf<U*> {
    static constexpr Holder kind = Holder::Raw;
    using Element = U;
    static U* get(U* v) noexcept { return v; }
};
template <class U>
struct HolderOf<rt::Ref<U>> {
    static constexpr Holder kind = Holder::Ref;
    using Element = U;
    static U* get(const rt::Ref<U>& v) noexcept { return v.get(); }
};
template <class U>
struct HolderOf<std::shared_ptr<U>> {
    static constexpr Holder kind = Holder::Shared;
    using Element = U;
    static U* get(const std::shared_ptr<U>& v) noexcept { return v.get(); }
};
template <class U, class D>
struct HolderOf<std::unique_ptr<U, D>> {
    static constexpr Holder kind = Holder::Unique;
    using Element = U;
    static U* get(const std::unique_ptr<U, D>& v) noexcept { return v.get(); }
};
template <class U>
struct HolderOf<engine::Handle<U>> {
    static constexpr Holder kind = Holder::Handle;
    using Element = U;
    static U* get(const engine::Handle<U>& v) noexcept { return v.get(); }
};

namespace detail {
// Converts `object`, of the type a plain pointer of type `from` points to,
// to the class `to` points to, as the language converts a pointer to a
// derived class into one to its (unambiguous, public) base, adding const
// where `to` has it. False when `to` is no such base.
bool ConvertPointer(const std::type_info& from, const std::type_info& to, void*& object) noexcept;

// The whole object behind a pointer to a polymorphic class: its address and
// its own (most derived) class.
struct WholeObject {
    void* object;
    const std::type_info* type;
};
template <class U>
WholeObject WholeOf(const void* p) noexcept {
    const U* u = static_cast<const U*>(p);
    return {const_cast<void*>(dynamic_cast<const void*>(u)), &typeid(*u)};
}
using WholeFn = WholeObject (*)(const void*) noexcept;
template <class U>
concept CompleteClass = std::is_class_v<U> && requires {
    sizeof(U);
};
// The whole-object function registered for the class a plain pointer type
// points to (RegisterPolymorphic), or null.
WholeFn FindWhole(const std::type_info& pointerType) noexcept;
void RegisterWhole(const std::type_info& cls, WholeFn fn);

// Converts the whole object `object`, of class `whole`, to the class that
// the plain pointer type `to` points to, when that is `whole` or an
// unambiguous public base of it. (A pointer type, as the class may be
// incomplete where the subscriber is made.)
bool UpcastWhole(const std::type_info& whole, const std::type_info& to, void*& object) noexcept;
}  // namespace detail

// A pointer to a polymorphic class goes by its object's own class. Code
// that fires pointers to a class it sees only declared (the panel base, in
// the core) cannot tell; the owner of the class registers it here once, where
// the class is complete.
template <class U>
void RegisterPolymorphic() {
    static_assert(std::is_polymorphic_v<U>,
                  "only a class with virtual functions has a class of its object to go by");
    detail::RegisterWhole(typeid(U), &detail::WholeOf<U>);
}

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
        using H = HolderOf<T>;
        if constexpr (H::kind != Holder::None) {
            holder_ = H::kind;
            object_ = const_cast<void*>(static_cast<const void*>(H::get(v)));
            objectType_ = &typeid(typename H::Element*);
            objectConst_ = std::is_const_v<typename H::Element>;
            using C = std::remove_cv_t<typename H::Element>;
            if constexpr (detail::CompleteClass<C>) {
                if constexpr (std::is_polymorphic_v<C>) whole_ = &detail::WholeOf<C>;
            }
            if constexpr (H::kind == Holder::Shared)
                share_ = [](const void* p) -> std::shared_ptr<const void> { return *static_cast<const T*>(p); };
            if constexpr (H::kind == Holder::Handle) engineObject_ = v.get();
        }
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

    // A pointer or handle to a class: the object as a P's element type E,
    // when the value's own element type is E or derives from it, or, for a
    // polymorphic class, when the object's own class is E or derives from
    // it (a Base* whose object is a Derived passes to a Derived*, as the
    // script runtime casts by the object's class; const is never lost).
    // Plain pointers take any holder, the handles only their own kind.
    // Engine handles go by the object's own class too.
    template <class P>
    std::optional<P> convert() const {
        using H = HolderOf<P>;
        if constexpr (H::kind == Holder::None || H::kind == Holder::Unique) {
            return std::nullopt;
        } else {
            using E = typename H::Element;
            if (kind_ != Kind::Value || holder_ == Holder::None) return std::nullopt;
            if (H::kind != Holder::Raw && H::kind != holder_) return std::nullopt;
            if constexpr (H::kind == Holder::Handle) {
                auto* e = dynamic_cast<E*>(const_cast<engine::Object*>(engineObject_));
                if (!e) return std::nullopt;
                return P(e);
            }
            void* object = object_;
            if (!object) return std::nullopt;
            if (!detail::ConvertPointer(*objectType_, typeid(E*), object)) {
                if constexpr (!std::is_class_v<E>) {
                    return std::nullopt;
                } else {
                    if (objectConst_ && !std::is_const_v<E>) return std::nullopt;
                    const detail::WholeFn whole = whole_ ? whole_ : detail::FindWhole(*objectType_);
                    if (!whole) return std::nullopt;
                    const detail::WholeObject w = whole(object_);
                    object = w.object;
                    if (!object || !detail::UpcastWhole(*w.type, typeid(E*), object)) return std::nullopt;
                }
            }
            E* e = static_cast<E*>(object);
            if constexpr (H::kind == Holder::Raw) return P(e);
            else if constexpr (H::kind == Holder::Ref) return P(e);
            else if constexpr (H::kind == Holder::Shared) return P(share_(value_), e);  // shares ownership
            else return P(e);
        }
    }

private:
    Kind kind_ = Kind::Null;
    Holder holder_ = Holder::None;
    const void* value_ = nullptr;
    const std::type_info* type_ = nullptr;
    const std::string& (*name_)() = nullptr;
    std::string_view text_;
    void* object_ = nullptr;                       // the held object, for holders
    const std::type_info* objectType_ = nullptr;   // a plain pointer to the held object's class
    detail::WholeObject (*whole_)(const void*) noexcept = nullptr;  // for polymorphic classes
    bool objectConst_ = false;                                      // the held object is const
    std::shared_ptr<const void> (*share_)(const void*) = nullptr;  // the owner, for shared_ptr
    const engine::Object* engineObject_ = nullptr;                 // the object, for engine handles
};

// Converts `a` for a subscriber that takes a P: the same type passes as it is,
// null passes as a null P when P is a pointer or handle, a pointer or handle
// to a derived class passes as one to its base (Arg::convert), and text (C
// strings, std::string) converts to std::string and std::string_view.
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
        } else if constexpr (HolderOf<P>::kind != Holder::None) {
            if (auto base = a.template convert<P>()) return scratch.emplace(std::move(*base));
        }
        throw ArgCastError("cannot convert " + a.typeName() + " to " + ShortName<P>());
    }
}

}  // namespace BF::Ev

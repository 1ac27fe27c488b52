#pragma once
// The registration builder: one line per member, next to the class.
//
//   rt::Class<Player>(m, "TQ.Player").Base<Actor>().Attr<Marker>()
//       .Field("hp", &Player::hp)
//       .Field("secret", &Player::secret).NonPublic().Attr<SerializeField>()
//       .Property("Level", &Player::Level, &Player::SetLevel)
//       .Method("Show", rt::Overload<>(&Player::Show))
//       .Method("Show", rt::Overload<int>(&Player::Show))
//       .StaticMethod("Init", &Player::Init)
//       .Ctor<int>();
//   rt::Enum<Color>(m, "TQ.Color").Flags().Value("Red", Color::Red).Value("Blue", Color::Blue);
//
// Counted classes (deriving rt::RefCounted, usually rt::Instance) are
// reference types; other copyable classes are value types (structs). A
// default-constructible, non-abstract type gets its parameterless
// constructor without asking. `.NonPublic` applies to the member declared
// last; `.Attr` to what was declared just before it (that member, or the
// type right after the type's own settings); `.TypeAttr` always to the type.
#include <functional>
#include <new>
#include <typeinfo>
#include <tuple>
#include <utility>

#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace rt {

// Picks one overload of a member function: rt::Overload<int>(&C::Show).
template <class... A>
struct OverloadOf {
    template <class R, class C>
    constexpr auto operator()(R (C::*f)(A...)) const noexcept { return f; }
    template <class R, class C>
    constexpr auto operator()(R (C::*f)(A...) const) const noexcept { return f; }
    template <class R>
    constexpr auto operator()(R (*f)(A...)) const noexcept { return f; }
};
template <class... A>
inline constexpr OverloadOf<A...> Overload{};

namespace detail {

[[noreturn]] void ThrowArgCount(size_t expected, size_t given);
const std::string& EmptyString() noexcept;

template <class T>
struct HasRefAccess : std::false_type {};

// The rare numeric argument, kept out of the call path: null passes the zero
// value, other types convert or raise.
template <class D>
[[gnu::noinline, gnu::cold]] D PrimArgOther(const Object& o) {
    if (o.kind() == ObjectKind::Null) return D{};
    return o.template As<D>();
}

// An argument as the parameter type wants it; strings and structs by reference.
template <class P, bool Published = false>
[[gnu::always_inline]] inline decltype(auto) ArgAs(const Object& o) {
    using D = std::remove_cvref_t<P>;
    static_assert(!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                  "parameters are passed by value or const reference");
    if constexpr (std::is_same_v<D, Object>) {
        return (o);
    } else if constexpr (std::is_same_v<D, std::string>) {
        if (o.kind() == ObjectKind::Null) return (EmptyString());
        return (o.StringRef());
    } else if constexpr (std::is_class_v<D> && !HasOwnBoxing<D>::value && !std::is_base_of_v<RefCounted, D> &&
                         !std::is_same_v<D, std::string_view>) {
        // A null struct argument passes the zero value, as for numbers.
        if constexpr (std::is_default_constructible_v<D>) {
            if (o.kind() == ObjectKind::Null) {
                static const D zero{};
                return (zero);
            }
        }
        return (Boxing<D>::Ref(o));
    } else if constexpr (PrimOf<D>::value != Prim::None) {
        // The usual argument, a number of exactly the parameter's type, costs
        // one compare; a null one passes the zero value; others convert or raise.
        const void* exact;
        if constexpr (Published)
            exact = g_primTypesPublished[size_t(PrimOf<D>::value)];
        else
            exact = PrimTypeOrUnbuilt(PrimOf<D>::value);
        if (o.GetType() == exact) [[likely]] {
            D v;
            std::memcpy(&v, o.InlineBytes(), sizeof v);
            return v;
        }
        return PrimArgOther<D>(o);
    } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) {
        // A null argument for a value-type parameter passes the zero value.
        if (o.kind() == ObjectKind::Null) return D{};
        return o.template As<D>();
    } else {
        return o.template As<D>();
    }
}

// A value for a field: null stores the type's default.
template <class F>
F StoreAs(const Object& o) {
    if (o.kind() == ObjectKind::Null) return F{};
    return o.template As<F>();
}

// A method's result as an Object. Once the core types are published (every
// method registered after that), a number boxes with the published type and
// no check; before, through Boxing.
template <bool Published, class R>
[[gnu::always_inline]] inline Object BoxResult(R&& v) {
    using D = std::remove_cvref_t<R>;
    if constexpr (Published && PrimOf<D>::value != Prim::None) {
        D value = v;
        return Object::FromInline(g_primTypesPublished[size_t(PrimOf<D>::value)], &value, sizeof value);
    } else {
        return Object(std::forward<R>(v));
    }
}

template <class C, class F, class R, class... A>
struct MemberInvoker final : Invoker {
    explicit MemberInvoker(F f) : fn(f) {}
    F fn;
    Object Invoke(void* self, const Object* args, size_t n) const override {
        return Run<false>(self, args, n);
    }
    template <bool Published>
    Object Run(void* self, const Object* args, size_t n) const {
        if (n != sizeof...(A)) ThrowArgCount(sizeof...(A), n);
        return Call<Published>(static_cast<C*>(self), args, std::index_sequence_for<A...>{});
    }
    template <bool Published, size_t... I>
    Object Call(C* c, [[maybe_unused]] const Object* args, std::index_sequence<I...>) const {
        if constexpr (std::is_void_v<R>) {
            (c->*fn)(ArgAs<A, Published>(args[I])...);
            return Object();
        } else {
            return BoxResult<Published>((c->*fn)(ArgAs<A, Published>(args[I])...));
        }
    }
};

// A free function taking the instance first: R f(C&, A...).
template <class C, class R, class... A>
struct SelfInvoker final : Invoker {
    using Fn = R (*)(C&, A...);
    explicit SelfInvoker(Fn f) : fn(f) {}
    Fn fn;
    Object Invoke(void* self, const Object* args, size_t n) const override {
        return Run<false>(self, args, n);
    }
    template <bool Published>
    Object Run(void* self, const Object* args, size_t n) const {
        if (n != sizeof...(A)) ThrowArgCount(sizeof...(A), n);
        return Call<Published>(*static_cast<C*>(self), args, std::index_sequence_for<A...>{});
    }
    template <bool Published, size_t... I>
    Object Call(C& c, [[maybe_unused]] const Object* args, std::index_sequence<I...>) const {
        if constexpr (std::is_void_v<R>) {
            fn(c, ArgAs<A, Published>(args[I])...);
            return Object();
        } else {
            return BoxResult<Published>(fn(c, ArgAs<A, Published>(args[I])...));
        }
    }
};

template <class R, class... A>
struct StaticInvoker final : Invoker {
    using Fn = R (*)(A...);
    explicit StaticInvoker(Fn f) : fn(f) {}
    Fn fn;
    Object Invoke(void* self, const Object* args, size_t n) const override {
        return Run<false>(self, args, n);
    }
    template <bool Published>
    Object Run(void*, const Object* args, size_t n) const {
        if (n != sizeof...(A)) ThrowArgCount(sizeof...(A), n);
        return Call<Published>(args, std::index_sequence_for<A...>{});
    }
    template <bool Published, size_t... I>
    Object Call([[maybe_unused]] const Object* args, std::index_sequence<I...>) const {
        if constexpr (std::is_void_v<R>) {
            fn(ArgAs<A, Published>(args[I])...);
            return Object();
        } else {
            return BoxResult<Published>(fn(ArgAs<A, Published>(args[I])...));
        }
    }
};

template <class T, class... A>
struct CtorInvoker final : Invoker {
    Object Invoke(void*, const Object* args, size_t n) const override {
        if (n != sizeof...(A)) ThrowArgCount(sizeof...(A), n);
        return Call(args, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    Object Call([[maybe_unused]] const Object* args, std::index_sequence<I...>) const {
        if constexpr (std::is_base_of_v<RefCounted, T>) return Object(New<T>(StoreAs<std::remove_cvref_t<A>>(args[I])...));
        else return Object(T(StoreAs<std::remove_cvref_t<A>>(args[I])...));
    }
};

template <class C, class F>
struct MemberFieldAccess final : FieldInfo::Access {
    explicit MemberFieldAccess(F C::*p) : ptr(p) {}
    F C::*ptr;
    Object Get(void* self) const override { return Object(static_cast<C*>(self)->*ptr); }
    void Set(void* self, const Object& v) const override { static_cast<C*>(self)->*ptr = StoreAs<F>(v); }
    // `long long` fields hold values of the runtime's 64-bit types, whose
    // C++ type is `long`: they have no storage of that type to hand out.
    void* Address(void* self) const noexcept override {
        if constexpr (std::is_same_v<F, long long> || std::is_same_v<F, unsigned long long>) return nullptr;
        else return &(static_cast<C*>(self)->*ptr);
    }
};

template <class F>
struct StaticFieldAccess final : FieldInfo::Access {
    explicit StaticFieldAccess(F* p) : ptr(p) {}
    F* ptr;
    Object Get(void*) const override { return Object(*ptr); }
    void Set(void*, const Object& v) const override { *ptr = StoreAs<F>(v); }
    void* Address(void*) const noexcept override {
        if constexpr (std::is_same_v<F, long long> || std::is_same_v<F, unsigned long long>) return nullptr;
        else return ptr;
    }
};

template <class T>
std::unique_ptr<ValueOps> MakeValueOps() {
    auto ops = std::make_unique<ValueOps>();
    ops->size = sizeof(T);
    ops->align = alignof(T);
    ops->inlineStorage = Boxing<T>::Inline;
    ops->copy = [](void* dst, const void* src) { new (dst) T(*static_cast<const T*>(src)); };
    ops->destroy = [](void* p) noexcept { static_cast<T*>(p)->~T(); };
    if constexpr (std::is_default_constructible_v<T>) ops->construct = [](void* dst) { new (dst) T(); };
    if constexpr (std::equality_comparable<T>)
        ops->equals = [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); };
    return ops;
}

// Makes an attribute when the module is sealed; null when its class is not
// registered (the module then fails, naming the class).
template <class A, class... Args>
std::function<Object()> AttributeMaker(Args... args) {
    return [=]() -> Object {
        if (!TypeOf<Ref<A>>()) return {};
        return Object(New<A>(args...));
    };
}

template <class D, class B>
ptrdiff_t BaseOffset() noexcept {
    // Offsets of non-virtual bases are fixed; measure one on a dummy address.
    alignas(D) static unsigned char probe[sizeof(D)];
    D* d = reinterpret_cast<D*>(probe);
    return reinterpret_cast<unsigned char*>(static_cast<B*>(d)) - probe;
}

// Counted, polymorphic and non-copyable classes are reference types; other
// classes are value types.
template <class T>
constexpr TypeKind KindOf() {
    if constexpr (std::is_base_of_v<RefCounted, T> || std::is_polymorphic_v<T> || !std::is_copy_constructible_v<T>)
        return TypeKind::Class;
    else return TypeKind::Struct;
}

}  // namespace detail

template <class T>
class Class {
public:
    Class(ModuleBuilder& m, std::string_view fullName) : m_(m), t_(m.NewType(fullName, detail::KindOf<T>())) {
        m.Claim(TypeSlot<T>::value, &t_);
        if constexpr (detail::KindOf<T>() == TypeKind::Struct) {
            t_.ops_ = detail::MakeValueOps<T>();
            t_.baseGetter_ = &ValueTypeRoot;
        } else {
            t_.baseGetter_ = &TypeOf<Object>;
        }
        if constexpr (std::is_abstract_v<T>) t_.abstract_ = true;
        // Counted classes and structs can be made here; other classes (engine
        // objects) only by their owner.
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T> &&
                      (std::is_base_of_v<RefCounted, T> || detail::KindOf<T>() == TypeKind::Struct))
            Ctor<>();
        last_ = nullptr;
    }

    // The registered base class (its members and attributes are inherited).
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
        last_ = nullptr;
        t_.baseGetter_ = &Resolve<B>;
        t_.baseOffset_ = detail::BaseOffset<T, B>();
        return *this;
    }
    template <class I>
    Class& Implements() {
        static_assert(std::is_base_of_v<I, T>);
        last_ = nullptr;
        t_.interfaces_.push_back({nullptr, &Resolve<I>, detail::BaseOffset<T, I>()});
        return *this;
    }
    Class& Interface() {
        last_ = nullptr;
        t_.kind_ = TypeKind::Interface;
        t_.abstract_ = true;
        t_.ctors_.clear();
        return *this;
    }
    Class& Abstract() {
        last_ = nullptr;
        t_.abstract_ = true;
        t_.ctors_.clear();
        return *this;
    }
    // A static class: no instances, only static members.
    Class& Static() {
        last_ = nullptr;
        t_.kind_ = TypeKind::Class;
        t_.abstract_ = true;
        t_.ops_.reset();
        t_.ctors_.clear();
        t_.baseGetter_ = &TypeOf<Object>;
        return *this;
    }
    Class& Serializable() {
        last_ = nullptr;
        t_.serializable_ = true;
        return *this;
    }
    // Nested types name their outer type: "Outer+Inner".
    template <class O>
    Class& NestedIn() {
        last_ = nullptr;
        t_.declaringGetter_ = &Resolve<O>;
        return *this;
    }
    // Instances belong to an outside owner (engine objects); derived types share it.
    Class& External(const IExternalOwner* owner) {
        last_ = nullptr;
        t_.external_ = owner;
        return *this;
    }
    // For attribute classes.
    Class& Usage(bool inherited, bool allowMultiple) {
        last_ = nullptr;
        t_.attrInherited_ = inherited;
        t_.attrAllowMultiple_ = allowMultiple;
        t_.attrUsageSet_ = true;
        return *this;
    }

    // An attribute on what was declared just before it: the member declared
    // last (a field, property, method or constructor, also after its
    // .NonPublic()), or the type when it follows the type's own settings
    // (right after Class(...), .Base, .Implements, .Serializable, ...).
    // .TypeAttr puts one on the type wherever it stands.
    template <class A, class... Args>
    Class& Attr(Args... args) {
        AddAttr<A>(last_ ? last_->attrs_ : t_.attrs_, last_ ? t_.fullName_ + "." + last_->name_ : t_.fullName_,
                   args...);
        return *this;
    }
    template <class A, class... Args>
    Class& TypeAttr(Args... args) {
        AddAttr<A>(t_.attrs_, t_.fullName_, args...);
        return *this;
    }
    Class& NonPublic() {
        if (last_) last_->public_ = false;
        return *this;
    }

    template <class F, class C>
    Class& Field(std::string_view name, F C::*ptr) {
        static_assert(std::is_base_of_v<C, T>);
        auto f = NewMember<FieldInfo>(t_.fields_, name);
        f->typeGetter_ = &TypeOf<F>;
        f->access_ = std::make_unique<detail::MemberFieldAccess<T, F>>(static_cast<F T::*>(ptr));
        f->storage_ = &typeid(F);
        return *this;
    }
    template <class F>
    Class& StaticField(std::string_view name, F* ptr) {
        auto f = NewMember<FieldInfo>(t_.fields_, name);
        f->static_ = true;
        f->typeGetter_ = &TypeOf<F>;
        f->access_ = std::make_unique<detail::StaticFieldAccess<F>>(ptr);
        f->storage_ = &typeid(F);
        return *this;
    }

    template <class R, class C, class... A>
    Class& Method(std::string_view name, R (C::*fn)(A...)) {
        return AddMethod<R, A...>(name, std::make_unique<detail::MemberInvoker<T, R (T::*)(A...), R, A...>>(fn), false);
    }
    template <class R, class C, class... A>
    Class& Method(std::string_view name, R (C::*fn)(A...) const) {
        return AddMethod<R, A...>(name,
                                  std::make_unique<detail::MemberInvoker<const T, R (T::*)(A...) const, R, A...>>(fn),
                                  false);
    }
    // An instance method written as a free function of the instance.
    template <class R, class... A>
    Class& Method(std::string_view name, R (*fn)(T&, A...)) {
        return AddMethod<R, A...>(name, std::make_unique<detail::SelfInvoker<T, R, A...>>(fn), false);
    }
    template <class R, class... A>
    Class& StaticMethod(std::string_view name, R (*fn)(A...)) {
        return AddMethod<R, A...>(name, std::make_unique<detail::StaticInvoker<R, A...>>(fn), true);
    }

    template <class G, class C>
    Class& Property(std::string_view name, G (C::*get)() const) {
        auto p = NewMember<PropertyInfo>(t_.properties_, name);
        p->typeGetter_ = &TypeOf<G>;
        p->getter_ = std::make_unique<detail::MemberInvoker<const T, G (T::*)() const, G>>(get);
        return *this;
    }
    template <class G, class C, class S, class C2>
    Class& Property(std::string_view name, G (C::*get)() const, void (C2::*set)(S)) {
        Property(name, get);
        auto* p = static_cast<PropertyInfo*>(last_);
        p->setter_ = std::make_unique<detail::MemberInvoker<T, void (T::*)(S), void, S>>(set);
        return *this;
    }
    template <class G>
    Class& StaticProperty(std::string_view name, G (*get)(), void (*set)(G) = nullptr) {
        auto p = NewMember<PropertyInfo>(t_.properties_, name);
        p->static_ = true;
        p->typeGetter_ = &TypeOf<G>;
        p->getter_ = std::make_unique<detail::StaticInvoker<G>>(get);
        if (set) p->setter_ = std::make_unique<detail::StaticInvoker<void, G>>(set);
        return *this;
    }

    template <class... A>
    Class& Ctor() {
        if constexpr (sizeof...(A) == 0) {
            for (auto& c : t_.ctors_)
                if (c->paramGetters_.empty()) {
                    last_ = c.get();
                    return *this;
                }
        }
        auto c = NewMember<ConstructorInfo>(t_.ctors_, ".ctor");
        c->paramGetters_ = {&TypeOf<A>...};
        c->invoker_ = std::make_unique<detail::CtorInvoker<T, A...>>();
        return *this;
    }

    Type& type() noexcept { return t_; }

private:
    static const Type* ValueTypeRoot();
    template <class B>
    static const Type* Resolve() {
        if constexpr (std::is_base_of_v<RefCounted, B>) return TypeOf<Ref<B>>();
        else return detail::SlotOrFramework(TypeSlot<B>::value);
    }

    template <class A, class... Args>
    void AddAttr(std::vector<Object>& target, std::string where, Args... args) {
        static_assert(std::is_base_of_v<Attribute, A>, "an attribute class derives rt::Attribute");
        m_.AddAttribute(target, detail::AttributeMaker<A>(args...), std::move(where), typeid(A).name());
    }

    template <class M>
    M* NewMember(std::vector<std::unique_ptr<M>>& list, std::string_view name) {
        auto m = std::make_unique<M>();
        m->name_ = std::string(name);
        m->declaring_ = &t_;
        M* raw = m.get();
        list.push_back(std::move(m));
        last_ = raw;
        return raw;
    }
    template <class R, class... A, class I>
    Class& AddMethod(std::string_view name, std::unique_ptr<I> inv, bool isStatic) {
        static_assert(std::is_final_v<I>, "invokers are final, so the thunk below calls them directly");
        (void)detail::CoreTypes();  // builds and publishes the core types first
        auto m = NewMember<MethodInfo>(t_.methods_, name);
        m->static_ = isStatic;
        if constexpr (!std::is_void_v<R>) m->returnGetter_ = &TypeOf<R>;
        m->paramGetters_ = {&TypeOf<A>...};
        m->invoker_ = std::move(inv);
        // Methods registered once the core types are published (all but the
        // core module's own) box their results without checking for them.
        if (detail::PrimTypeOrUnbuilt(Prim::Int32) != &detail::g_primUnbuilt) {
            m->call_ = [](const Invoker& i, void* self, const Object* args, size_t n) {
                return static_cast<const I&>(i).template Run<true>(self, args, n);
            };
        } else {
            m->call_ = [](const Invoker& i, void* self, const Object* args, size_t n) {
                return static_cast<const I&>(i).template Run<false>(self, args, n);
            };
        }
        return *this;
    }

    ModuleBuilder& m_;
    Type& t_;
    MemberInfo* last_ = nullptr;
};

namespace detail {
const Type* ValueTypeRoot() noexcept;
}
template <class T>
const Type* Class<T>::ValueTypeRoot() {
    return detail::ValueTypeRoot();
}

template <class E>
class Enum {
public:
    static_assert(std::is_enum_v<E>);
    Enum(ModuleBuilder& m, std::string_view fullName) : m_(m), t_(m.NewType(fullName, TypeKind::Enum)) {
        m.Claim(TypeSlot<E>::value, &t_);
        t_.enum_ = std::make_unique<EnumInfo>();
        t_.enum_->underlying_ = PrimOf<std::underlying_type_t<E>>::value;
        t_.baseGetter_ = &EnumRoot;
    }
    Enum& Flags() {
        t_.enum_->flags_ = true;
        return *this;
    }
    Enum& Value(std::string_view name, E value) {
        t_.enum_->entries_.push_back({std::string(name), int64_t(value)});
        return *this;
    }
    // An attribute on the enum type.
    template <class A, class... Args>
    Enum& Attr(Args... args) {
        static_assert(std::is_base_of_v<Attribute, A>, "an attribute class derives rt::Attribute");
        m_.AddAttribute(t_.attrs_, detail::AttributeMaker<A>(args...), t_.FullName(), typeid(A).name());
        return *this;
    }
    Type& type() noexcept { return t_; }

private:
    static const Type* EnumRoot();
    ModuleBuilder& m_;
    Type& t_;
};

namespace detail {
const Type* EnumRoot() noexcept;
}
template <class E>
const Type* Enum<E>::EnumRoot() {
    return detail::EnumRoot();
}

}  // namespace rt

#pragma once
// zel::RefType: the pooled handle of one hot instance, or of a hot type for
// its static members, with field, property and method access by name.
// Missing members are logged (the Try forms are silent); whatever a call
// raises is logged and gives null: calls through a handle never throw.
//
// Handles are counted (they box as "zel.RefType", so hot classes can hold
// them in fields). Create takes a handle from the pool and Free gives it
// back; a handle that someone else still holds is emptied but not reused.
// The pool is locked, so Free and Create(instance) may run on any thread; the
// forms that look a type up or make an instance read the registry and its
// caches, and they and the calls belong to the main thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/host/ILObjects.h"
#include "core/containers/IFree.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace zel {

class CacheType;

namespace detail {
// A separate argument of a call by name (anything that boxes, but not an
// argument list, which goes to the array forms).
template <class A>
concept CallArg = std::is_constructible_v<rt::Object, A> &&
                  !std::is_convertible_v<A, std::span<const rt::Object>> &&
                  !std::is_convertible_v<A, const ::IL::ObjectArray&>;
}  // namespace detail

class RefType final : public rt::Instance, public BF::IFree {
public:
    // ---- handles
    static rt::Ref<RefType> Create(std::string_view fullType) { return CreateByName(fullType, nullptr); }
    static rt::Ref<RefType> Create(const char* fullType) { return CreateByName(fullType, nullptr); }
    static rt::Ref<RefType> Create(const std::string& fullType) { return CreateByName(fullType, nullptr); }
    static rt::Ref<RefType> Create(std::string_view fullType, const rt::Object& param) {
        return CreateByName(fullType, &param);
    }
    static rt::Ref<RefType> Create(const char* fullType, const rt::Object& param) {
        return CreateByName(fullType, &param);
    }
    static rt::Ref<RefType> Create(const std::string& fullType, const rt::Object& param) {
        return CreateByName(fullType, &param);
    }
    static rt::Ref<RefType> Create(const rt::Type* type, const rt::Object& param = {});
    // A handle around an existing instance.
    static rt::Ref<RefType> Create(const rt::Object& instance);
    // A handle for the type's static members (the flag is not looked at).
    static rt::Ref<RefType> Create(bool isStatic, const rt::Type* type);
    // Empties the handle and leaves `handle` null; the object goes back to
    // the pool unless another holder still has it.
    static void Free(rt::Ref<RefType>& handle);
    static void Free(rt::Ref<RefType>&& handle) {
        rt::Ref<RefType> h(std::move(handle));
        Free(h);
    }

    RefType() = default;
    void Free() override { Release(); }
    void Release() noexcept;

    const rt::Object& Instance() const noexcept { return instance; }
    const std::string& FullName() const noexcept { return fullType; }
    const rt::Type* Type() const noexcept { return type; }
    // Replaces the instance only.
    void SetInstance(const rt::Object& value) { instance = value; }

    // ---- fields and properties
    rt::Object GetField(std::string_view name) const;
    void SetField(std::string_view name, const rt::Object& value) const;
    rt::Object TryGetField(std::string_view name) const;
    void TrySetField(std::string_view name, const rt::Object& value) const;
    rt::Object GetProperty(std::string_view name) const;
    void SetProperty(std::string_view name, const rt::Object& value) const;
    rt::Object TryGetProperty(std::string_view name) const;
    void TrySetProperty(std::string_view name, const rt::Object& value) const;

    // ---- methods; the array forms take the arguments as they are
    rt::Object InvokeMethodReturn(std::string_view name, std::span<const rt::Object> args) const;
    void InvokeMethod(std::string_view name, std::span<const rt::Object> args) const { InvokeMethodReturn(name, args); }
    rt::Object TryInvokeMethodReturn(std::string_view name, std::span<const rt::Object> args) const;
    void TryInvokeMethod(std::string_view name, std::span<const rt::Object> args) const {
        TryInvokeMethodReturn(name, args);
    }
    const rt::MethodInfo* TryGetMethod(std::string_view name) const;

    // Separate arguments (up to ten) travel in a pooled array.
    template <detail::CallArg... A>
        requires(sizeof...(A) <= 10)
    rt::Object InvokeMethodReturn(std::string_view name, A&&... a) const {
        return ::IL::WithArgs([&](std::span<const rt::Object> args) { return InvokeMethodReturn(name, args); },
                              std::forward<A>(a)...);
    }
    template <detail::CallArg... A>
        requires(sizeof...(A) <= 10)
    void InvokeMethod(std::string_view name, A&&... a) const {
        InvokeMethodReturn(name, std::forward<A>(a)...);
    }
    template <detail::CallArg... A>
        requires(sizeof...(A) <= 10)
    rt::Object TryInvokeMethodReturn(std::string_view name, A&&... a) const {
        return ::IL::WithArgs([&](std::span<const rt::Object> args) { return TryInvokeMethodReturn(name, args); },
                              std::forward<A>(a)...);
    }
    template <detail::CallArg... A>
        requires(sizeof...(A) <= 10)
    void TryInvokeMethod(std::string_view name, A&&... a) const {
        TryInvokeMethodReturn(name, std::forward<A>(a)...);
    }

    // Handles waiting in the pool (for tests and diagnostics).
    static size_t PooledCount();

private:
    static rt::Ref<RefType> Take();
    static rt::Ref<RefType> CreateByName(std::string_view fullType, const rt::Object* param);
    rt::Object Call(std::string_view name, std::span<const rt::Object> args, bool quiet, const char* what) const;
    // Runs `op(member)`: a missing member logs `missing` with the full name
    // and the member name (null: silent) and gives null; whatever `op` raises
    // is logged as "{what} type:{short name} name:{name}", then the exception,
    // and gives null.
    template <class M, class Op>
    rt::Object Use(const M* member, std::string_view name, const char* missing, const char* what, Op op) const;
    // The type's reflection cache, kept until the registry is released.
    CacheType* Cache() const;
    const rt::FieldInfo* FindField(std::string_view name) const;
    const rt::PropertyInfo* FindProperty(std::string_view name) const;
    const rt::MethodInfo* FindMethod(std::string_view name) const;

    rt::Object instance;
    std::string fullType;
    const rt::Type* type = nullptr;
    mutable CacheType* cache_ = nullptr;
    mutable uint32_t cacheGeneration_ = 0;
};

}  // namespace zel

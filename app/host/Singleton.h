#pragma once
// Singleton<T>: one instance of a plain class, reached through static members.
// Counted classes are held by rt::Ref, others by shared ownership.
#include <memory>
#include <type_traits>

#include "runtime/Object.h"

template <class T>
class Singleton {
    using Holder = std::conditional_t<std::is_base_of_v<rt::RefCounted, T>, rt::Ref<T>, std::shared_ptr<T>>;

public:
    // The instance; null before CreateInstance.
    static T* Instance() noexcept { return sInstance.get(); }
    static const Holder& Shared() noexcept { return sInstance; }
    static bool IsHas() noexcept { return IsCreate; }
    // Creates the instance once; later calls do nothing.
    static void CreateInstance() {
        if (IsCreate) return;
        IsCreate = true;
        if constexpr (std::is_base_of_v<rt::RefCounted, T>) sInstance = rt::New<T>();
        else sInstance = std::make_shared<T>();
    }
    // Drops the instance; nothing is called on it.
    static void ReleaseInstance() noexcept {
        sInstance = Holder();
        IsCreate = false;
    }

protected:
    static inline Holder sInstance{};
    static inline bool IsCreate = false;
};

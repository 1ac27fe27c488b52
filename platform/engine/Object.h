#pragma once
// Engine objects and weak handles.
//
// Every engine object (scene object, component, asset) has a 32-bit instance
// id and is owned by the engine. Code keeps objects through Handle<T>, which
// reads as null once the object is destroyed. Destroy is deferred to the end
// of the frame (or later, with a delay); DestroyImmediate is not.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    int32_t GetInstanceID() const noexcept { return instanceId_; }
    virtual const std::string& name() const { return name_; }
    virtual void name(std::string value) { name_ = std::move(value); }

    // Whether the object with this id is still alive (not yet destroyed).
    static bool IsAlive(int32_t instanceId) noexcept;
    static Object* FindByInstanceID(int32_t instanceId) noexcept;

    // Destroys at the end of the frame whose time has passed `delay` scaled seconds.
    static void Destroy(Object* object, float delay = 0.0f);
    static void DestroyImmediate(Object* object);
    // Marks a scene object (or a component's object) to survive scene loads.
    static void DontDestroyOnLoad(Object* object);

protected:
    explicit Object(std::string name = {});

private:
    int32_t instanceId_;
    std::string name_;
};

// A null-safe test that also covers destroyed objects.
inline bool IsAlive(const Object* o) noexcept { return o && Object::IsAlive(o->GetInstanceID()); }

// A weak reference to an engine object.
template <class T>
class Handle {
public:
    Handle() noexcept = default;
    Handle(std::nullptr_t) noexcept {}
    Handle(T* object) noexcept : id_(object ? object->GetInstanceID() : 0), ptr_(object) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& o) noexcept : id_(o.id()), ptr_(o.get()) {}

    // The object, or null once it has been destroyed.
    T* get() const noexcept { return id_ != 0 && Object::IsAlive(id_) ? ptr_ : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    int32_t id() const noexcept { return id_; }
    void reset() noexcept { id_ = 0, ptr_ = nullptr; }

    // Compares like the engine: two destroyed handles are equal (both null).
    friend bool operator==(const Handle& a, const Handle& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Handle& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
    friend bool operator==(const Handle& a, const T* b) noexcept { return a.get() == b; }

private:
    int32_t id_ = 0;
    T* ptr_ = nullptr;
};

}  // namespace engine
